#pragma once
// The player's interaction component. Every frame it casts the aim ray from the player's camera and
// shows the pick-up, use and door-open buttons for what the ray rests on; goal objects and enemies
// are recognised by their tags. Its two buttons move an item between the world and the player's
// hand and put the held item to use, with each level's own changes to the scene, and it owns the
// sequences that end a level: a celebration followed by the level-complete panel, or the
// level-failed panel. Other components recognise the player in contacts by this component, and
// read `temp`, the current item id.
#include <vector>

#include "platform/Camera.h"
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Physics.h"
#include "platform/Registry.h"

namespace bh {

class Pc;

class object_pickup : public Component {
 public:
  Ref<Pc> pc;
  float range = 0;
  Ref<Camera> cam;
  Ref<GameObject> pickupbtn;
  Ref<GameObject> downbtn;
  Ref<GameObject> dooropenBt;
  std::vector<Ref<GameObject>> pickup;  // held copies, by item id
  Ref<GameObject> exitDoor;
  Ref<GameObject> glass;
  Ref<GameObject> glassBreak;
  Ref<GameObject> arrow;
  std::vector<Ref<GameObject>> Pick_img;  // by level index
  std::vector<Ref<GameObject>> drop_img;
  Ref<GameObject> doorhundels;
  Ref<GameObject> level2Windowblock;
  Ref<GameObject> CardPick;
  Ref<GameObject> cutterBoxCollider;
  Ref<GameObject> LevelElevenBox;
  Ref<GameObject> knifeLevel11;
  Ref<GameObject> windowBlock12;
  Ref<GameObject> USBPickup;

  // Current item id: -1 until the aim ray first rests on a pickable object.
  int temp = -1;
  RaycastHit hit;  // the last aim ray's hit

  void on_start() override;
  void on_tick() override;

  void pickupBtn();
  void downBtn();

  static void describe(Fields<object_pickup>& f);

 private:
  Sequence danceWait();
  Sequence objActive();
  Sequence Comp_Wait();
  Sequence Fail();
};

}  // namespace bh
