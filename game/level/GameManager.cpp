/*
 * Runs one level of the gameplay scene, from its opening to its pause, replay or exit. on_start
 * reads the stored level index, places the player and starts two sequences side by side:
 * ChangeCam, which ends the opening, and TimeTaken, which counts down and shows the fail panel.
 * The button methods switch panels, set the time scale and load scenes. The "activelevel" setting
 * carries the choice from one scene load to the next, so NextLevel writes it and ReplayLevel
 * leaves it alone.
 */
#include "game/level/GameManager.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "game/ads/AdManager.h"
#include "game/level/UI_manager.h"
#include "game/level/level_index.h"
#include "game/level/levelmanger.h"
#include "game/mechanics/Hose.h"
#include "game/mechanics/director_rules.h"
#include "game/mechanics/object_pickup.h"
#include "game/shell/FakeLoadingScript.h"
#include "game/shell/SoundManager.h"
#include "platform/Character.h"

namespace bh {

namespace {

void set_active(const Ref<GameObject>& o, bool on) {
  o.with([on](GameObject& g) { g.set_active(on); });
}

void set_all_active(const std::vector<Ref<GameObject>>& list, bool on) {
  for (auto& o : list) set_active(o, on);
}

// A whole number as "{0:00}" writes it: at least two digits, a minus sign when negative.
std::string two_digits(double v) {
  // The sign is taken off first so that padding counts digits only: -1 becomes "1", then "01",
  // then "-01".
  const bool negative = v < 0;
  // The largest finite double prints as 309 digits, so 512 bytes hold every finite value.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.0f", std::fabs(v));
  std::string s = buf;
  if (s.size() < 2) s.insert(0, 2 - s.size(), '0');
  return negative ? "-" + s : s;
}

}  // namespace

// 125.5 seconds gives 2 whole minutes and 5.5 left over, shown as "02:05". Both parts are rounded
// down, also below zero, so -0.5 gives "-01:-01".
std::string GameManager::countdown_text(float seconds) {
  const float minutes = std::floor(seconds / 60.0f);
  const float secs = std::floor(std::fmod(seconds, 60.0f));
  return two_digits(minutes) + ":" + two_digits(secs);
}

// The last manager created is the one the static reference names.
void GameManager::on_create() { instance = this; }

void GameManager::on_start() {
  for (auto* o : {&Loading_panel, &cutter, &meat, &player, &enemy, &gameplay}) set_active(*o, false);
  // Both controllers stay off until levelActivation has moved the player and switches them on
  // again.
  player.with([](GameObject& p) {
    if (auto* cc = p.get_component<CharacterController>()) cc->set_enabled(false);
    if (auto* fp = p.get_component<FirstPersonController>()) fp->set_enabled(false);
  });

  // NextLevel stores 13 after level 12, which is no level, so play starts over at 0. The corrected
  // value is written back because UI_manager reads the setting itself and has to agree with this
  // class.
  int stored = level::stored_active_level();
  if (!level::is_level(stored)) {
    log::warn("stored activelevel " + std::to_string(stored) + " is not a level index (0 to 12); playing level 0");
    stored = 0;
    settings::set_int("activelevel", 0);
  }
  currentSelectedLevel = stored;
  log::line("the value of x: " + std::to_string(currentSelectedLevel));

  // Both sequences and levelActivation use currentSelectedLevel, so it has to be set before they
  // start.
  start_sequence(ChangeCam());
  levelActivation();
  time::set_scale(1);
  start_sequence(TimeTaken());
  set_active(gameplay, false);

  // Everything is switched off before the selected entry goes on, so whatever the scene was saved
  // with, one opening at most is left active.
  set_all_active(StartAnimations, false);
  set_active(level::entry(StartAnimations, currentSelectedLevel), true);
  set_all_active(startingFoot, false);
  set_active(level::entry(startingFoot, currentSelectedLevel), true);
  set_all_active(EndingFoot, false);
  set_all_active(dance, false);
}

// Does its work only for the selected index. The level root's position is the player's start, and
// the level's hint panel is opened along with it. Without a root the player stays where it is and
// temp keeps its former value.
void GameManager::levelActivation() {
  for (int i = 0; i < level::kLevelCount; ++i) {
    if (i != currentSelectedLevel) continue;
    GameObject* root = levelmanger ? level::entry(levelmanger.get()->levels, i).get() : nullptr;
    if (root) {
      temp = root->transform().position();
      player.with([this](GameObject& p) { p.transform().set_position(temp); });
      root->set_active(true);
    }
    if (UI_manager* hints = uI_Manager1.get()) set_active(level::entry(hints->levels, i), true);
    log::line(log::vec(temp));
  }
  player.with([](GameObject& p) {
    if (auto* cc = p.get_component<CharacterController>()) cc->set_enabled(true);
    if (auto* fp = p.get_component<FirstPersonController>()) fp->set_enabled(true);
  });
}

// Level 1 has a longer opening than the others, 25 seconds against 15. TimeTaken was started in
// on_start too and does not wait for this sequence.
Sequence GameManager::ChangeCam() {
  co_await wait_seconds(currentSelectedLevel == 1 ? 25.0 : 15.0);
  set_active(gameplay, true);
  set_active(level::entry(StartAnimations, currentSelectedLevel), false);
  set_active(player, true);
}

Sequence GameManager::TimeTaken() {
  levelTime = level::entry(LevelTimes, currentSelectedLevel);
  // The first pass skips the test, so even a level whose time is missing, which entry gives as 0,
  // gets one countdown step before it fails. The loop has no exit: after expiry the fail branch
  // runs again on each step and keeps gameplay hidden.
  for (bool first = true;; first = false) {
    // Tested on the value the previous step left, so expiry shows one frame after zero.
    if (!first && !(levelTime > 0)) {
      time::set_scale(1);
      set_active(gameplay, false);
      set_active(LevelFail_Panel, true);
    }
    levelTime -= time::delta();
    timer.with([this](Text& t) { t.text = countdown_text(levelTime); });
    co_await next_frame();
  }
}

// Looks at level 2's root whichever level is selected. A count of exactly 3 means child(2) exists
// and is the last; it is then hidden and the hose stopped, again on each tick while the count
// stays 3.
void GameManager::on_tick() {
  bh::levelmanger* roots = levelmanger.get();
  if (!roots) return;
  GameObject* root = level::entry(roots->levels, 2).get();
  if (root && root->child_count() == 3) {
    root->child(2)->set_active(false);
    hose.with([](Hose& h) { h.fireestuigshstop(); });
  }
}

void GameManager::PauseBtn() {
  set_active(Pause_panel, true);
  set_active(pause_btn, false);
  set_active(gameplay, false);
  time::set_scale(0);
  SoundManager::click();
  // Comes after the pause state is complete: an application resume that follows finds gameplay
  // hidden and changes nothing.
  if (AdManager::isInterstitialAvailable()) AdManager::ShowInterstitial();
}

// ResumeBtn reverses these same three switches and the time scale, so a change here belongs there
// and in PauseBtn as well.
void GameManager::PauseWithoutAd() {
  set_active(Pause_panel, true);
  set_active(pause_btn, false);
  set_active(gameplay, false);
  time::set_scale(0);
}

void GameManager::on_application_pause(bool paused) {
  // Back in the middle of play (the HUD up, not paused, no end panel, not leaving): the player
  // finds the level paused and resumes it themselves. Anywhere else the game goes on from where it
  // was held.
  auto shown = [](const Ref<GameObject>& o) { return o.get() && o.get()->active_in_hierarchy(); };
  // Leaving the app does nothing; only the return is handled. An object under an inactive parent
  // counts as not shown.
  if (paused || !shown(gameplay) || shown(Pause_panel) || shown(LevelCom_Panel) || shown(LevelFail_Panel) ||
      shown(Loading_panel))
    return;
  PauseWithoutAd();
}

void GameManager::ResumeBtn() {
  set_active(Pause_panel, false);
  set_active(pause_btn, true);
  set_active(gameplay, true);
  time::set_scale(1);
  SoundManager::click();
}

void GameManager::HomeBtn() {
  // PauseBtn left the scale at 0; it is put back before the scene is left.
  time::set_scale(1);
  set_active(Pause_panel, false);
  SoundManager::click();
  set_active(Loading_panel, true);
  FakeLoadingScript::LoadScene("ui_scene");
}

// Counts on from the stored index, not from currentSelectedLevel. With 3 in both, it stores 4,
// sets "Level4Status" to 1 if the complete panel is up, and loads "ui_scene".
void GameManager::NextLevel() {
  const int next = level::next_level(level::stored_active_level());
  // Has to run before the complete panel is hidden below, since that panel being active is what
  // marks the next level as opened.
  if (LevelCom_Panel && LevelCom_Panel.get()->active_self()) settings::set_int("Level" + std::to_string(next) + "Status", 1);
  settings::set_int("activelevel", next);
  time::set_scale(1);
  std::string scene = "gamplay";
  // These two levels lead to "ui_scene", with sceneChange set on the sound manager; the others go
  // straight on to the next level.
  if (currentSelectedLevel == 3 || currentSelectedLevel == 7) {
    SoundManager::sound.with([](SoundManager& s) { s.sceneChange = true; });
    scene = "ui_scene";
  }
  set_active(Loading_panel, true);
  set_active(LevelCom_Panel, false);
  set_active(gameplay, false);
  FakeLoadingScript::LoadScene(scene);
  log::line("Next Level Start");
  SoundManager::click();
}

// "activelevel" is not touched, so on_start picks the same level again.
void GameManager::ReplayLevel() {
  set_active(LevelCom_Panel, false);
  time::set_scale(1);
  set_active(Loading_panel, true);
  FakeLoadingScript::LoadScene("gamplay");
}

void GameManager::describe(Fields<GameManager>& f) {
  f("uI_Manager1", &GameManager::uI_Manager1);
  f("levelmanger", &GameManager::levelmanger);
  f("object_Pickup", &GameManager::object_Pickup);
  f("hose", &GameManager::hose);
  f("pickupINScene", &GameManager::pickupINScene);
  f("waypoints", &GameManager::waypoints);
  f("waypointsofbasement", &GameManager::waypointsofbasement);
  f("enemy1", &GameManager::enemy1);
  f("enemybasement", &GameManager::enemybasement);
  f("door2", &GameManager::door2);
  f("fridgedoor", &GameManager::fridgedoor);
  f("puppy", &GameManager::puppy);
  f("basmentdoor", &GameManager::basmentdoor);
  f("basmentdoor1", &GameManager::basmentdoor1);
  f("player", &GameManager::player);
  f("pause_btn", &GameManager::pause_btn);
  f("Pause_panel", &GameManager::Pause_panel);
  f("LevelCom_Panel", &GameManager::LevelCom_Panel);
  f("LevelFail_Panel", &GameManager::LevelFail_Panel);
  f("Loading_panel", &GameManager::Loading_panel);
  f("gameplay", &GameManager::gameplay);
  // One entry per level index, 0 to 12, for each of the per-level lists.
  f("StartAnimations", &GameManager::StartAnimations).min_size(level::kLevelCount);
  f("startingFoot", &GameManager::startingFoot).min_size(level::kLevelCount);
  f("EndingFoot", &GameManager::EndingFoot).min_size(level::kLevelCount);
  f("dance", &GameManager::dance).min_size(8);  // the level-end sequences use dance[0] to dance[7]
  f("LevelTimes", &GameManager::LevelTimes).min_size(level::kLevelCount);
  f("timer", &GameManager::timer);
  f("cutter", &GameManager::cutter);
  f("meat", &GameManager::meat);
  f("Next_Btn", &GameManager::Next_Btn);
  f("enemy", &GameManager::enemy);
  f.check(check_routes);
  // The operations content can call by name; PauseWithoutAd is called from on_application_pause
  // instead.
  f.op("PauseBtn", &GameManager::PauseBtn);
  f.op("ResumeBtn", &GameManager::ResumeBtn);
  f.op("HomeBtn", &GameManager::HomeBtn);
  f.op("NextLevel", &GameManager::NextLevel);
  f.op("ReplayLevel", &GameManager::ReplayLevel);
}

}  // namespace bh
