#pragma once
// A trigger volume the player walks through. The first entry opens the fridge door and brings out
// the puppy (on a volume marked 10 also the second basement door); every entry with item 6 opens
// the basement door. Every exit closes the doors behind the player and shows the level's hint
// panel again with its second hint in place of the first.
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

class DoorOpen;
class UI_manager;

class doorClose : public Component {
 public:
  Ref<bh::DoorOpen> DoorOpen;  // qualified: the member takes the type's name
  Ref<UI_manager> uI_Manager;
  int activelevel = 0;  // 10 marks the volume that also opens basmentdoor1
  bool open = true;     // until the player first enters

  void on_start() override;
  void on_trigger_enter(Collider& other) override;
  void on_trigger_exit(Collider& other) override;

  static void describe(Fields<doorClose>& f);

 private:
  void opendoor();
};

}  // namespace bh
