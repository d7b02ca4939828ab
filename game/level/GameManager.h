#pragma once
// The gameplay scene's director: places the player at the chosen level's root, runs the opening and
// the countdown, answers pause, resume, home, next level and replay, and is the hub through which
// the mechanics reach the scene's shared objects.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Registry.h"
#include "platform/UI.h"

namespace bh {

class UI_manager;
class levelmanger;
class Hose;
class object_pickup;

class GameManager : public Component {
 public:
  static inline Ref<GameManager> instance;

  Ref<UI_manager> uI_Manager1;
  Ref<bh::levelmanger> levelmanger;  // qualified: the member takes the type's name
  Ref<object_pickup> object_Pickup;
  Ref<Hose> hose;
  std::vector<Ref<GameObject>> pickupINScene;
  std::vector<Ref<GameObject>> waypoints;
  std::vector<Ref<GameObject>> waypointsofbasement;
  Ref<GameObject> enemy1;
  Ref<GameObject> enemybasement;
  Ref<GameObject> door2;
  Ref<GameObject> fridgedoor;
  Ref<GameObject> puppy;
  Ref<GameObject> basmentdoor;
  Ref<GameObject> basmentdoor1;
  Ref<GameObject> player;
  Ref<GameObject> pause_btn;
  Ref<GameObject> Pause_panel;
  Ref<GameObject> LevelCom_Panel;
  Ref<GameObject> LevelFail_Panel;
  Ref<GameObject> Loading_panel;
  Ref<GameObject> gameplay;
  std::vector<Ref<GameObject>> StartAnimations;
  std::vector<Ref<GameObject>> startingFoot;
  std::vector<Ref<GameObject>> EndingFoot;
  std::vector<Ref<GameObject>> dance;
  std::vector<float> LevelTimes;
  float levelTime = 0;
  Ref<Text> timer;
  Ref<GameObject> cutter;
  Ref<GameObject> meat;
  Ref<GameObject> Next_Btn;
  Ref<GameObject> enemy;
  int Current = 0;
  int current1 = 0;
  int currentSelectedLevel = 0;
  // Run-time, ours: how often each route's enemy has been sent to a new target, and the send for
  // which a route trigger already holding the enemy counted an entry (see IsCharacterEnter).
  int house_sends = 0, house_counted_send = -1;
  int basement_sends = 0, basement_counted_send = -1;

  void on_create() override;
  void on_start() override;
  void on_tick() override;
  void on_application_pause(bool paused) override;

  void levelActivation();
  void PauseBtn();
  void ResumeBtn();
  void HomeBtn();
  void NextLevel();
  void ReplayLevel();
  // The pause the game takes by itself when it comes back from the background during play: the
  // pause panel and the paused state as PauseBtn() leaves them, without its click and without the
  // full-screen ad (the player did not come back for one).
  void PauseWithoutAd();

  // Levels the director can play: indices 0 to kLevelCount - 1.
  static constexpr int kLevelCount = 13;
  // The "{0:00}:{1:00}" countdown text for `seconds` left (whole minutes and seconds, each at least
  // two digits, a minus sign on negative values).
  static std::string countdown_text(float seconds);

  static void describe(Fields<GameManager>& f);

 private:
  Vec3 temp{};
  Sequence ChangeCam();
  Sequence TimeTaken();
};

}  // namespace bh
