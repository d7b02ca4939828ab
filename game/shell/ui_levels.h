#pragma once
// The menu: opening panel, top banner, level locks, panel navigation, sound toggles, the pager and
// the level buttons that store the chosen level and start the gameplay loader.
#include <vector>

#include "game/shell/Lock_Levels.h"
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

class ui_levels : public Component {
 public:
  static inline Ref<ui_levels> ui;

  // Level buttons the menu shows (indices 0 to 11); level 12 is reached only through next level.
  static constexpr int kMenuLevels = 12;

  std::vector<Lock_Levels> Lock_system;
  std::vector<Ref<GameObject>> patches;
  Ref<GameObject> MainMenu;
  Ref<GameObject> ModeSel;
  Ref<GameObject> LevelSelectionD1;
  Ref<GameObject> Setting;
  Ref<GameObject> Exit;
  Ref<GameObject> Loading;
  Ref<GameObject> Privacy;
  Ref<GameObject> Music_on;
  Ref<GameObject> Music_off;
  Ref<GameObject> loadingd2;
  Ref<GameObject> loadingd3;
  Ref<GameObject> LevelSelectionD2;
  Ref<GameObject> LevelSelectionD3;
  int patch_counter = 0;
  int temp = 0;
  int leveltext = 0;

  void on_create() override;
  void on_start() override;

  void levelbtn(int activelevel);
  void Play();
  void Current_Mode();
  void Mode_Back();
  void LevelSel_Back();
  void Setting_panel();
  void Setting_panel_Back();
  void Exit_panel();
  void Exit_No();
  void Exit_Yes();
  void Privacy_Panel();
  void Privacy_Decline();
  void Privacy_Accept();
  void Rateus_fun();
  void Music_on_fun();
  void Music_off_fun();
  void nextbtn();
  void prevbtn();

  static void describe(Fields<ui_levels>& f);
};

}  // namespace bh
