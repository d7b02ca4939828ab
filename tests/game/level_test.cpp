// The level director, the hint and close buttons, the level roots and the hose.
#include <climits>

#include "tests/game/game_fixture.h"

namespace bh::test {
namespace {

// A test may call play several times. Settings, the sound switch and the ad manager carry over
// from one call to the next, while the gameplay objects are built afresh, so a test that repeats
// levels has to reset the carried state it checks.
class LevelTest : public GameTest {
 protected:
  // Boots the ads and the sound switch, then starts the gameplay scene on `level`.
  void play(int level) {
    // The boot scene must come first, because its sound switch and ad manager then survive into
    // the gameplay scene. Later calls return at once.
    boot();
    // Stored before the load because the director picks its level from this setting when the scene
    // starts.
    settings::set_int("activelevel", level);
    enter("gamplay");
  }
  // Read through `game` on each call, since every load of the gameplay scene points game.gm at a
  // new object. Don't keep the reference across a load.
  GameManager& gm() { return *game.gm; }
  // Tells "exactly one active" from none and several. With entries 1, 4 and 6 active, `found` goes
  // 1, -2, -2: once a second one is seen it cannot return to an index.
  static int active_index(const std::vector<Ref<GameObject>>& list) {
    int found = -1;
    for (size_t i = 0; i < list.size(); ++i)
      if (active(list[i])) found = found == -1 ? static_cast<int>(i) : -2;
    return found;  // -1 none, -2 several
  }
};

TEST_F(LevelTest, LevelStartPlacesThePlayerAndRunsTheOpening) {
  struct Case {
    int level;
    double opening;
  };
  // The two openings differ in length, 25 s for level 1 and 15 s for level 0, so one shared
  // duration would fail one of the cases.
  for (const Case c : {Case{1, 25}, Case{0, 15}}) {
    SCOPED_TRACE(c.level);
    play(c.level);
    const size_t n = static_cast<size_t>(c.level);
    EXPECT_EQ(gm().currentSelectedLevel, c.level);
    EXPECT_TRUE(log.contains("the value of x: " + std::to_string(c.level)));
    EXPECT_EQ(active_index(game.roots->levels), c.level);
    EXPECT_EQ(active_index(game.hints->levels), c.level);
    // The fixture puts root i at (10 × i, 1, 2), so level 1 expects the player at (10, 1, 2) and a
    // wrong root would show up in x.
    const Vec3 root = game.roots->levels[n].get()->transform().position();
    EXPECT_EQ(game.player->transform().position(), root);
    EXPECT_TRUE(log.contains(log::vec(root)));
    EXPECT_TRUE(game.cc->enabled() && game.fp->enabled()) << "enabled again once the player is placed";
    // The fixture builds these marker lists with every entry active, so a single active index, or
    // -1, shows that the level start switched the others off.
    EXPECT_EQ(active_index(gm().StartAnimations), c.level);
    EXPECT_EQ(active_index(gm().startingFoot), c.level);
    EXPECT_EQ(active_index(gm().EndingFoot), -1);
    EXPECT_EQ(active_index(gm().dance), -1);
    EXPECT_FALSE(active(gm().cutter) || active(gm().meat) || active(gm().enemy) || active(gm().Loading_panel));
    EXPECT_EQ(time::scale(), 1);

    // The end of the opening is bracketed by 0.1 s on each side: for level 1, still running at
    // 24.9 s and over at 25.1 s.
    world.step_for(c.opening - 0.1);
    EXPECT_FALSE(game.player->active_self());
    EXPECT_FALSE(active(gm().gameplay));
    EXPECT_TRUE(active(gm().StartAnimations[n]));
    world.step_for(0.2);
    EXPECT_TRUE(game.player->active_self());
    EXPECT_TRUE(active(gm().gameplay));
    EXPECT_FALSE(active(gm().StartAnimations[n]));
    EXPECT_EQ(settings::get_int("levels"), GameManager::kLevelCount) << "the level roots counted";
  }
}

TEST_F(LevelTest, StoredLevelOutsideTheLevelsPlaysLevelZero) {
  // 13 is the first index past the 13 levels, -1 lies below them, and INT_MAX is the far end of
  // the range. Each must also be replaced in the settings, not just ignored.
  for (int stored : {13, -1, INT_MAX}) {
    SCOPED_TRACE(stored);
    log.clear();
    play(stored);
    EXPECT_EQ(gm().currentSelectedLevel, 0);
    EXPECT_EQ(settings::get_int("activelevel"), 0);
    EXPECT_TRUE(log.contains("stored activelevel " + std::to_string(stored) +
                             " is not a level index (0 to 12); playing level 0"));
    EXPECT_EQ(active_index(game.roots->levels), 0);
    EXPECT_EQ(active_index(gm().startingFoot), 0);
    // The limit is 120 s, and the frames already run have taken it just below that, so the whole
    // seconds read 119.
    EXPECT_EQ(game.timer->text, "01:59");
  }
}

TEST(Countdown, TextShowsWholeMinutesAndSecondsWithTwoDigitsAndSigns) {
  // Both parts round down, also below zero. For -61 the minutes are -61 / 60 rounded down to -2
  // and the remainder is -1, giving "-02:-01"; -0.5 gives -1 for both. Minutes may grow past two
  // digits.
  const std::vector<std::pair<float, std::string>> cases = {
      {125.3f, "02:05"}, {59.9f, "00:59"},   {0.4f, "00:00"},     {0, "00:00"},       {-0.0f, "00:00"},
      {3599.5f, "59:59"}, {6000, "100:00"}, {-0.5f, "-01:-01"}, {-61, "-02:-01"}, {600000, "10000:00"},
  };
  for (auto& [seconds, text] : cases) EXPECT_EQ(GameManager::countdown_text(seconds), text) << seconds;
}

TEST_F(LevelTest, CountdownFailsTheLevelTheFrameAfterZeroAndRunsOnBelowIt) {
  // Has to be set before play, because the rig copies `times` into the director while the scene is
  // built.
  game.times[2] = 10;  // shorter than the opening: the countdown includes it
  play(2);
  EXPECT_EQ(game.timer->text, "00:09");
  world.step_for(9.9);
  EXPECT_FALSE(active(gm().LevelFail_Panel));
  int frames_past_zero = -1;
  for (int i = 0; i < 30 && !active(gm().LevelFail_Panel); ++i) {
    // The time is read before the step, so frames_past_zero stays -1 if the panel comes up in a
    // frame that began with time left.
    const bool was_zero = !(gm().levelTime > 0);
    world.step();
    if (was_zero && frames_past_zero < 0) frames_past_zero = 0;
  }
  ASSERT_TRUE(active(gm().LevelFail_Panel));
  EXPECT_EQ(frames_past_zero, 0) << "shown on the first frame that starts at or below zero";
  EXPECT_LT(gm().levelTime, 0);
  EXPECT_TRUE(active(gm().StartAnimations[2])) << "the opening still plays";
  // Only a fraction of a second below zero, but rounding down already turns both parts into -1.
  EXPECT_EQ(game.timer->text, "-01:-01");
  // Hiding the panel by hand shows that the expiry check is not a one-time event: the next frame
  // brings it back.
  gm().LevelFail_Panel.get()->set_active(false);
  world.step();
  EXPECT_TRUE(active(gm().LevelFail_Panel)) << "expiry is tested on every later frame";
}

TEST_F(LevelTest, PauseFreezesTheOpeningAndTheCountdownAndAsksForAnInterstitial) {
  play(0);
  // Five of the 15 opening seconds are used up here, which leaves ten for after the pause.
  world.step_for(5);
  const float left = gm().levelTime;
  gm().PauseBtn();
  EXPECT_EQ(time::scale(), 0);
  EXPECT_TRUE(active(gm().Pause_panel));
  EXPECT_FALSE(active(gm().pause_btn) || active(gm().gameplay));
  EXPECT_TRUE(step_until_fullscreen() && interstitial_showing()) << "an interstitial was available";
  // The ad must go before time is stepped. Frames are held while it shows, and that alone would
  // keep the countdown still without proving anything about the pause.
  net.close_fullscreen_ad();
  world.step_for(30);
  EXPECT_FLOAT_EQ(gm().levelTime, left);
  EXPECT_FALSE(game.player->active_self()) << "the opening is held too";
  gm().ResumeBtn();
  EXPECT_EQ(time::scale(), 1);
  EXPECT_TRUE(active(gm().gameplay)) << "shown at once, before the opening has ended";
  EXPECT_TRUE(active(gm().pause_btn));
  EXPECT_FALSE(active(gm().Pause_panel));
  // 5 + 9.9 = 14.9 s of opening, just short of 15; the next 0.2 s pass the end. The 30 s spent
  // paused count for nothing.
  world.step_for(9.9);
  EXPECT_FALSE(game.player->active_self());
  world.step_for(0.2);
  EXPECT_TRUE(game.player->active_self());
}

TEST_F(LevelTest, NextLevelUnlocksWhenCompleteAdvancesAndLeaves) {
  struct Case {
    int level;
    bool complete;
    const char* scene;
  };
  // Level 3 is the one that leads back to the menu. The last case repeats level 5 without the
  // complete panel: it still advances, but unlocks nothing.
  for (const Case c : {Case{5, true, "gamplay"}, Case{3, true, "ui_scene"}, Case{5, false, "gamplay"}}) {
    SCOPED_TRACE(std::to_string(c.level) + (c.complete ? " complete" : " not complete"));
    play(c.level);
    const std::string next_key = "Level" + std::to_string(c.level + 1) + "Status";
    // Settings outlast a pass, and the first case leaves Level6Status at 1, which the last case
    // would otherwise read as an unlock.
    settings::set_int(next_key, 0);
    // The sound switch survives scene loads, so the flag that the level 3 case raises has to be
    // lowered before the next one.
    SoundManager::sound.get()->sceneChange = false;
    if (c.complete) gm().LevelCom_Panel.get()->set_active(true);
    time::set_scale(0);  // the dog swap leaves the complete panel at time scale 0
    // The click source lives on across loads and its serial keeps counting, so only the difference
    // is compared.
    const uint32_t clicks = sound.click->play_serial();
    gm().NextLevel();
    EXPECT_EQ(settings::get_int(next_key), c.complete ? 1 : 0);
    EXPECT_EQ(settings::get_int("activelevel"), c.level + 1);
    // Without this the loading screen, which counts scaled time, would stand still and the next
    // scene would not load.
    EXPECT_EQ(time::scale(), 1);
    EXPECT_EQ(SoundManager::sound.get()->sceneChange, c.level == 3);
    EXPECT_TRUE(active(gm().Loading_panel));
    EXPECT_FALSE(active(gm().LevelCom_Panel) || active(gm().gameplay));
    EXPECT_EQ(*FakeLoadingScript::sceneNameToLoad, c.scene);
    EXPECT_TRUE(game.screen->game_object().active_self());
    EXPECT_TRUE(log.contains("Next Level Start"));
    EXPECT_EQ(sound.click->play_serial(), clicks + 1);
    // The fixture's loading screen takes 4 s. The extra 0.1 s gets past its end, and
    // step_until_loaded then waits for the scene switch itself.
    play_for(4.1);
    ASSERT_TRUE(step_until_loaded());
    EXPECT_EQ(world.scene_name(), c.scene);
    if (world.scene_name() == "gamplay") {
      EXPECT_EQ(gm().currentSelectedLevel, c.level + 1);
    }
  }
}

TEST_F(LevelTest, NextLevelAfterTheLargestStoredIndexDoesNotOverflow) {
  play(0);
  // Stored after the level has started, so the start-up correction to level 0 does not touch it.
  // NextLevel counts on from the stored value: from the running level 0 the result would be 1.
  // Adding 1 to INT_MAX would be signed overflow, so the value has to stay put.
  settings::set_int("activelevel", INT_MAX);
  gm().LevelCom_Panel.get()->set_active(true);
  gm().NextLevel();
  EXPECT_EQ(settings::get_int("activelevel"), INT_MAX);
}

TEST_F(LevelTest, ReplayAfterFailureReloadsTheSameLevelWithoutAClick) {
  // A limit of one second makes the level fail by itself within the 1.5 s stepped below, while the
  // opening is still on.
  game.times[6] = 1;
  play(6);
  world.step_for(1.5);
  ASSERT_TRUE(active(gm().LevelFail_Panel));
  const uint32_t clicks = sound.click->play_serial();
  gm().ReplayLevel();
  EXPECT_EQ(sound.click->play_serial(), clicks);
  EXPECT_TRUE(active(gm().Loading_panel));
  EXPECT_EQ(*FakeLoadingScript::sceneNameToLoad, "gamplay");
  play_for(4.1);
  ASSERT_TRUE(step_until_loaded());
  // A replay leaves the stored index alone, which is why the reloaded scene comes up on level 6
  // again.
  EXPECT_EQ(settings::get_int("activelevel"), 6);
  EXPECT_EQ(gm().currentSelectedLevel, 6);
  EXPECT_FALSE(active(gm().LevelFail_Panel));
}

TEST_F(LevelTest, HomeFromPauseResumesTimeAndLeavesForTheMenu) {
  play(4);
  gm().PauseBtn();
  step_until_fullscreen();
  // With the interstitial closed, the loading screen's frames can run once Home is pressed.
  net.close_fullscreen_ad();
  const uint32_t clicks = sound.click->play_serial();
  gm().HomeBtn();
  EXPECT_EQ(time::scale(), 1) << "the loading screen counts scaled time";
  EXPECT_FALSE(active(gm().Pause_panel));
  EXPECT_TRUE(active(gm().Loading_panel));
  EXPECT_EQ(sound.click->play_serial(), clicks + 1);
  EXPECT_EQ(*FakeLoadingScript::sceneNameToLoad, "ui_scene");
  play_for(4.1);
  ASSERT_TRUE(step_until_loaded());
  EXPECT_EQ(world.scene_name(), "ui_scene");
  // Going home does not advance or clear the stored level.
  EXPECT_EQ(settings::get_int("activelevel"), 4);
  EXPECT_TRUE(active(menu.ui->MainMenu));
}

TEST_F(LevelTest, CloseAndHintButtonsHideAndShowTheStoredLevelsPanel) {
  play(4);
  // Held as a reference of its own, so the checks below compare against the panel itself and not
  // whatever the list holds by then.
  const Ref<GameObject> panel = game.hints->levels[4];
  EXPECT_FALSE(game.hints->currentLevel) << "empty before the first close";
  uint32_t clicks = sound.click->play_serial();
  game.hints->closebtn();
  EXPECT_FALSE(active(panel));
  EXPECT_EQ(game.hints->currentLevel, panel);
  EXPECT_EQ(sound.click->play_serial(), clicks) << "closing plays no click";
  game.hints->hintBtn();
  EXPECT_TRUE(active(panel));
  EXPECT_EQ(sound.click->play_serial(), clicks + 1);

  // With an index outside the 13 panels both buttons do nothing at all: the remembered panel
  // stays, no other panel changes and even the hint button's click is left out.
  for (int stored : {13, -1}) {
    SCOPED_TRACE(stored);
    settings::set_int("activelevel", stored);
    clicks = sound.click->play_serial();
    game.hints->closebtn();
    game.hints->hintBtn();
    EXPECT_EQ(game.hints->currentLevel, panel);
    EXPECT_EQ(active_index(game.hints->levels), 4);
    EXPECT_EQ(sound.click->play_serial(), clicks);
  }
}

TEST_F(LevelTest, HosePowerFallsWithTheFrameTimeAndCutsTheJetsAtMinimum) {
  play(0);
  world.step_for(15.1);  // the player, and with it the hose, is active after the opening
  ASSERT_TRUE(game.hose->is_active_and_enabled());
  const float dt = static_cast<float>(world.delta());
  // The power is one step from maxPower towards minPower, not a running total: several frames have
  // passed since the opening, yet just the last delta counts. At 1/60 s that is 10 - 8 / 60, about
  // 9.87.
  EXPECT_FLOAT_EQ(game.hose->m_Power, 10 + (2 - 10) * dt);
  EXPECT_FLOAT_EQ(game.jet->start_speed, game.hose->m_Power);
  EXPECT_TRUE(game.jet->emission_enabled);
  // A step factor of 1 lands exactly on minPower. The jets need more than 2 × 1.1 = 2.2, so a
  // power of 2 turns their emission off.
  game.hose->changeSpeed = 1 / dt;  // delta × changeSpeed = 1
  world.step();
  EXPECT_FLOAT_EQ(game.hose->m_Power, 2);
  EXPECT_FALSE(game.jet->emission_enabled) << "minPower is not above minPower × 1.1";

  // The next check compares the whole log, so earlier lines have to go.
  log.clear();
  game.hose->fireestuigshstop();
  EXPECT_EQ(log.lines(), std::vector<std::string>{"water particle Stop...."});
  EXPECT_FALSE(game.spray->is_playing());
  game.hose->fireestuigsh();
  EXPECT_TRUE(log.contains("water particle play"));
  EXPECT_TRUE(game.spray->is_playing()) << "the first particle system on the hose is its spray";
}

TEST_F(LevelTest, ThirdLevelRootWithThreeChildrenStopsTheSprayEveryFrame) {
  play(7);
  world.step_for(15.1);
  game.hose->fireestuigsh();
  // Root 2 is not the level being played and is inactive here. The fixture builds the roots
  // without children, so the rule has nothing to act on until three are added.
  GameObject& root = *game.roots->levels[2].get();
  for (int i = 0; i < 3; ++i) make(world, "Fire" + std::to_string(i), &root);
  log.clear();
  steps(3);
  // Just the third child is switched off; the second shows that its siblings are left alone.
  EXPECT_FALSE(root.child(2)->active_self());
  EXPECT_TRUE(root.child(1)->active_self());
  EXPECT_FALSE(game.spray->is_playing());
  EXPECT_EQ(log.count("water particle Stop...."), 3) << "whatever level is played, on every frame";
}

}  // namespace
}  // namespace bh::test
