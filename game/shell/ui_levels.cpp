/*
 * Runs the menu by switching panels on and off. Start chooses the opening panel and sets the level
 * locks from stored settings; after that, each button handler changes the visible panels and most
 * play the shared click. The chosen level passes to gameplay through the settings store, and the
 * pager keeps its position in two counters.
 */
#include "game/shell/ui_levels.h"

#include <string>

#include "game/ads/AdManager.h"
#include "game/links/InformationProvider.h"
#include "game/shell/SoundManager.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/UI.h"

namespace bh {

namespace {
void set_active(const Ref<GameObject>& o, bool on) {
  o.with([on](GameObject& g) { g.set_active(on); });
}
// For level 3 this gives "Level3Status". A stored value other than 0 means unlocked.
std::string status_key(int level) { return "Level" + std::to_string(level) + "Status"; }
// A pager page; none for a counter outside the list (authored start values are not checked).
Ref<GameObject> page(const std::vector<Ref<GameObject>>& pages, int i) {
  return i >= 0 && static_cast<size_t>(i) < pages.size() ? pages[static_cast<size_t>(i)] : Ref<GameObject>();
}
}  // namespace

void ui_levels::on_create() { ui = this; }

void ui_levels::on_start() {
  AdManager::ShowBanner(BannerAdType::BANNER, BannerAdPosition::TOP_CENTER);
  SoundManager* sound = SoundManager::sound.get();
  // The flag survives the scene load because the sound manager does. When set, the menu opens at
  // mode selection; without a sound manager it opens at the main menu.
  if (sound && sound->sceneChange) {
    set_active(ModeSel, true);
    set_active(MainMenu, false);
    // Used up here, so the next menu start shows the main menu unless the flag is set again.
    sound->sceneChange = false;
  } else {
    set_active(ModeSel, false);
    set_active(MainMenu, true);
  }
  // Closes the other panels whatever state they were authored in, so that only the one chosen
  // above is open.
  for (auto* o : {&LevelSelectionD1, &LevelSelectionD2, &LevelSelectionD3, &Setting, &Exit, &Privacy, &Loading,
                  &loadingd2, &loadingd3})
    set_active(*o, false);
  // Whatever the stored sound state: the toggles always open on "on".
  set_active(Music_on, true);
  set_active(Music_off, false);

  settings::set_int("leveltext", leveltext);
  leveltext = settings::get_int("leveltext", 0);
  // Level 0 is unlocked before the loop reads the states, so it can be played even with nothing
  // stored.
  settings::set_int(status_key(0), 1);

  // Both limits count: entries beyond kMenuLevels are left alone, and a shorter list ends the loop
  // early.
  for (int i = 0; i < kMenuLevels && static_cast<size_t>(i) < Lock_system.size(); ++i) {
    const bool unlocked = settings::get_int(status_key(i), 0) != 0;
    const Lock_Levels& lock = Lock_system[static_cast<size_t>(i)];
    lock.buttons.with([unlocked](GameObject& o) {
      // Only the button's response is switched; the object itself stays visible, with the lock
      // drawn over it while the level is locked.
      if (auto* b = o.get_component<Button>()) b->interactable = unlocked;
    });
    set_active(lock.buttons_lock, !unlocked);
  }
}

void ui_levels::levelbtn(int activelevel) {
  // Stored before the loading panel is shown, because activating that panel can start the gameplay
  // load, which should find the new choice.
  settings::set_int("activelevel", activelevel);
  set_active(Loading, true);
  log::line(std::to_string(activelevel));
  SoundManager::click();
}

void ui_levels::Play() { SoundManager::click(); }
void ui_levels::Current_Mode() { SoundManager::click(); }

// Returns to the main menu from mode selection or from a level list, so it closes all four panels
// first.
void ui_levels::Mode_Back() {
  for (auto* o : {&ModeSel, &LevelSelectionD1, &LevelSelectionD2, &LevelSelectionD3}) set_active(*o, false);
  set_active(MainMenu, true);
  SoundManager::click();
}

// Goes back one step only, to mode selection, and therefore keeps the main menu closed.
void ui_levels::LevelSel_Back() {
  for (auto* o : {&LevelSelectionD1, &LevelSelectionD2, &LevelSelectionD3, &MainMenu}) set_active(*o, false);
  set_active(ModeSel, true);
  SoundManager::click();
}

void ui_levels::Setting_panel() {
  set_active(Setting, true);
  set_active(MainMenu, false);
  SoundManager::click();
}

void ui_levels::Setting_panel_Back() {
  set_active(MainMenu, true);
  set_active(Setting, false);
  SoundManager::click();
}

void ui_levels::Exit_panel() {
  set_active(Exit, true);
  set_active(MainMenu, false);
  SoundManager::click();
}

void ui_levels::Exit_No() {
  set_active(Exit, false);
  set_active(MainMenu, true);
  SoundManager::click();
}

void ui_levels::Exit_Yes() {
  app::quit();
  SoundManager::click();
}

void ui_levels::Privacy_Panel() {
  set_active(Privacy, true);
  set_active(MainMenu, false);
  SoundManager::click();
}

void ui_levels::Privacy_Decline() {
  set_active(MainMenu, true);
  set_active(Privacy, false);
  SoundManager::click();
}

// Like declining, this ends at the main menu, but it also opens the privacy policy.
void ui_levels::Privacy_Accept() {
  set_active(Privacy, false);
  InformationProvider::OpenPrivacyPolicy();
  set_active(MainMenu, true);
  SoundManager::click();
}

void ui_levels::Rateus_fun() { InformationProvider::OpenRateUs(); }

void ui_levels::Music_on_fun() {
  set_active(Music_on, false);
  set_active(Music_off, true);
  // The switch comes before the click, so the click's source has been enabled by the time it is
  // played.
  SoundManager::sound.with([](SoundManager& s) { s.Sound_On(); });
  SoundManager::click();
}

void ui_levels::Music_off_fun() {
  set_active(Music_off, false);
  set_active(Music_on, true);
  SoundManager::sound.with([](SoundManager& s) { s.Sound_off(); });
  SoundManager::click();
}

// Moves one page forward and wraps after the third. From patch_counter 0, the first press shows
// page 1 and hides 0, the second shows 2 and hides 1, and the third returns to 0 and hides 2.
void ui_levels::nextbtn() {
  if (patch_counter <= 1 && temp < 3) {
    // Keeps the page being left, since patch_counter moves on before that page is hidden.
    temp = patch_counter;
    ++patch_counter;
    set_active(page(patches, patch_counter), true);
    SoundManager::click();
    set_active(page(patches, temp), false);
  } else {
    patch_counter = 0;
    set_active(page(patches, 0), true);
    temp = 2;
    set_active(page(patches, 2), false);
  }
}

// Moves one page back and stops at page 0 instead of wrapping. From patch_counter 2 it hides page
// 2 and shows page 1; at 0 nothing changes. It leaves temp alone, because nextbtn sets it again
// before using it.
void ui_levels::prevbtn() {
  if (patch_counter >= 1 && temp >= 0) {
    set_active(page(patches, patch_counter), false);
    --patch_counter;
    set_active(page(patches, patch_counter), true);
    SoundManager::click();
  }
}

void ui_levels::describe(Fields<ui_levels>& f) {
  f("Lock_system", &ui_levels::Lock_system).min_size(kMenuLevels);
  // The pager uses pages 0, 1 and 2, so at least three are required.
  f("patches", &ui_levels::patches).min_size(3);
  f("MainMenu", &ui_levels::MainMenu);
  f("ModeSel", &ui_levels::ModeSel);
  f("LevelSelectionD1", &ui_levels::LevelSelectionD1);
  f("Setting", &ui_levels::Setting);
  f("Exit", &ui_levels::Exit);
  f("Loading", &ui_levels::Loading);
  f("Privacy", &ui_levels::Privacy);
  f("Music_on", &ui_levels::Music_on);
  f("Music_off", &ui_levels::Music_off);
  f("loadingd2", &ui_levels::loadingd2);
  f("loadingd3", &ui_levels::loadingd3);
  f("LevelSelectionD2", &ui_levels::LevelSelectionD2);
  f("LevelSelectionD3", &ui_levels::LevelSelectionD3);
  // The pager's starting position may be authored. It should match the page that is visible at
  // first, since start does not switch the pages.
  f.optional("patch_counter", &ui_levels::patch_counter);
  f.optional("temp", &ui_levels::temp);
  f.optional("leveltext", &ui_levels::leveltext);
  // From here on, handlers are registered by name so that content can call them; levelbtn also
  // takes the level number.
  f.op("levelbtn", &ui_levels::levelbtn);
  f.op("Play", &ui_levels::Play);
  f.op("Current_Mode", &ui_levels::Current_Mode);
  f.op("Mode_Back", &ui_levels::Mode_Back);
  f.op("LevelSel_Back", &ui_levels::LevelSel_Back);
  f.op("Setting_panel", &ui_levels::Setting_panel);
  f.op("Setting_panel_Back", &ui_levels::Setting_panel_Back);
  f.op("Exit_panel", &ui_levels::Exit_panel);
  f.op("Exit_No", &ui_levels::Exit_No);
  f.op("Exit_Yes", &ui_levels::Exit_Yes);
  f.op("Privacy_Panel", &ui_levels::Privacy_Panel);
  f.op("Privacy_Decline", &ui_levels::Privacy_Decline);
  f.op("Privacy_Accept", &ui_levels::Privacy_Accept);
  f.op("Rateus_fun", &ui_levels::Rateus_fun);
  f.op("Music_on_fun", &ui_levels::Music_on_fun);
  f.op("Music_off_fun", &ui_levels::Music_off_fun);
  f.op("nextbtn", &ui_levels::nextbtn);
  f.op("prevbtn", &ui_levels::prevbtn);
}

}  // namespace bh
