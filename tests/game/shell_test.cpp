// The game shell: splash and gameplay loaders, the sound switch, the menu and the timed loading
// screens, over the real runtime with the simulated ad network.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "game/ads/DemoCalling.h"
#include "game/shell/loadingManager.h"
#include "tests/game/game_fixture.h"

namespace bh::test {
namespace {

// ---------------------------------------------------------------- splash and gameplay loaders

TEST_F(GameTest, SplashWaitsThreeSecondsAndItsDuplicateRemovesItself) {
  // The raw pointers are kept for comparing and for wiring during the build; the visuals are held
  // as Ref because the second one goes away with its duplicate parent.
  std::vector<splashLoad*> loaders;
  std::vector<Ref<GameObject>> visuals;
  world.register_scene("Splash", [&](World& w) {
    for (int i = 0; i < 2; ++i) {
      GameObject& o = make(w, "Splash" + std::to_string(i));
      loaders.push_back(&o.add_component<splashLoad>());
      visuals.emplace_back(&make(w, "Loading", &o, false));
      loaders.back()->Loading = visuals.back();
    }
  });
  world.load_scene_now("Splash");
  // The first loader finds no registered one and takes the "else...." branch; the second finds the
  // first and takes "If....". Both run inside the scene load, so the four lines are there before a
  // single frame has been stepped.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Awake call", "else....", "Awake call", "If...."}));
  steps(1);
  EXPECT_FALSE(world.find("Splash1")) << "the duplicate removes its own object";
  EXPECT_EQ(splashLoad::loadScreen.get(), loaders[0]);

  // With the frame already stepped this reaches about 2.97 s, just short of the three-second wait.
  // The four frames further down take it to about 3.03 s, just past it, so the pair brackets the
  // moment from both sides.
  world.step_for(2.95);
  EXPECT_EQ(log.count("ienum"), 0);
  EXPECT_FALSE(active(visuals[0]));
  EXPECT_FALSE(world.load_pending());
  steps(4);
  EXPECT_EQ(log.count("ienum"), 1) << "only the first loader runs its sequence";
  EXPECT_TRUE(active(visuals[0]));
  ASSERT_TRUE(world.load_pending());
  ASSERT_TRUE(step_until_loaded());
  EXPECT_EQ(world.scene_name(), "ui_scene");
}

TEST_F(GameTest, SplashLoadScreenStartsAnotherWaitAndTheFirstToFinishLoads) {
  world.register_scene("Splash", [](World& w) {
    GameObject& o = make(w, "Splash");
    o.add_component<splashLoad>().Loading = &make(w, "Loading", &o, false);
  });
  world.load_scene_now("Splash");
  world.step_for(1);
  // The call comes 1 s into the wait that the loader began by itself, so two waits now overlap:
  // the first ends at 3 s, this one would end at 4 s.
  splashLoad::loadScreen.get()->Load_Screen("gamplay");  // the argument is not used
  EXPECT_TRUE(log.contains("Load sccene function call"));
  // 1 s and 2.05 s make 3.05 s: past the end of the first wait and well before that of the second.
  // That is why "ienum" is expected once, and the load already pending belongs to the first wait.
  world.step_for(2.05);
  EXPECT_EQ(log.count("ienum"), 1);
  ASSERT_TRUE(world.load_pending());
  EXPECT_TRUE(step_until_loaded());
  EXPECT_EQ(world.scene_name(), "ui_scene");
}

TEST_F(GameTest, GameplayLoaderFillsItsBarInTwoFramesAndLogsTheClampedProgress) {
  world.load_scene_now("ui_scene");
  menu.ui->levelbtn(5);
  EXPECT_EQ(settings::get_int("activelevel"), 5);
  EXPECT_TRUE(log.contains("5"));
  EXPECT_TRUE(log.contains("Awake call") && log.contains("else...."));
  // The click itself logs the level number and the loader's Awake lines. Clearing here leaves the
  // log to the load sequence, whose first two lines are compared by position below.
  log.clear();
  // The bar belongs to the menu scene and is destroyed when gameplay replaces it. Holding it as a
  // Ref lets the loop test that it still exists before reading its value.
  Ref<Slider> slider = menu.bar;
  std::vector<float> bar;
  // One sample is taken per frame until the scene name changes, so bar[1] is the value after the
  // second frame. The limit of 20 frames ends the loop if the load never completes.
  for (int i = 0; i < 20 && world.scene_name() == "ui_scene"; ++i) {
    world.step();
    if (slider) bar.push_back(slider.get()->value());
  }
  ASSERT_GE(bar.size(), 3u);
  EXPECT_FLOAT_EQ(bar[1], 1.0f) << "full after two frames";
  EXPECT_GE(bar.size(), 5u) << "while the load goes on";

  std::vector<std::string> expect_start = {"Load sccene function call", "ienum"};
  ASSERT_GE(log.lines().size(), 2u);
  EXPECT_EQ(std::vector<std::string>(log.lines().begin(), log.lines().begin() + 2), expect_start);
  // "Slider" has six letters, so parsing from offset 6 reads the number behind it: "Slider0.2"
  // gives 0.2.
  std::vector<float> logged;
  for (auto& l : log.lines())
    if (l.starts_with("Slider")) logged.push_back(std::strtof(l.c_str() + 6, nullptr));
  // Six load frames report 0, 0.18, 0.36, 0.54, 0.72 and 0.95: the log shows each over 0.9, capped.
  ASSERT_GE(logged.size(), 5u);
  // Dividing by 0.9 turns 0.18, 0.36, 0.54 and 0.72 into 0.2, 0.4, 0.6 and 0.8. The values were
  // printed and parsed back, hence the small tolerance instead of an exact comparison.
  EXPECT_TRUE(std::is_sorted(logged.begin(), logged.end()));
  for (float want : {0.2f, 0.4f, 0.6f, 0.8f})
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](float v) { return std::abs(v - want) < 1e-5f; })) << want;
  EXPECT_EQ(log.count("Slider1"), 1) << "0.95 / 0.9 is capped at 1";
  EXPECT_EQ(logged.back(), 1);
  EXPECT_EQ(world.scene_name(), "gamplay");
}

TEST_F(GameTest, AReturnToTheMenuRegistersItsNewGameplayLoader) {
  world.load_scene_now("ui_scene");
  menu.ui->levelbtn(0);
  // The whole round trip is needed: the static loadScreen still refers to the loader of the first
  // menu, which was destroyed with its scene. If that reference counted as a living loader, the
  // new one would take the duplicate's branch.
  ASSERT_TRUE(step_until_scene("gamplay"));
  enter("ui_scene");
  log.clear();
  menu.ui->levelbtn(1);
  EXPECT_EQ(log.count("else...."), 1) << "the loader of the unloaded menu counts as absent";
  EXPECT_EQ(log.count("If...."), 0);
  EXPECT_EQ(LoadingScreen::loadScreen.get(), menu.loader);
}

// ---------------------------------------------------------------- sound switch

TEST_F(GameTest, CleanDeviceStartsWithSoundOnAndOneTrackPlaying) {
  boot();
  // A stored 0 means sound on. The fallback of -1 tells a key that was really written from one
  // that is missing, which a fallback of 0 would hide.
  EXPECT_EQ(settings::get_int("Sound", -1), 0);
  EXPECT_TRUE(sound.track[0]->enabled() && sound.track[1]->enabled() && sound.click->enabled());
  // Adding the two flags checks that exactly one track plays without fixing which one.
  EXPECT_EQ(sound.track[0]->is_playing() + sound.track[1]->is_playing(), 1);
  SoundManager::click();
  EXPECT_TRUE(sound.click->is_playing());
}

TEST_F(GameTest, StoredSoundOffDisablesEverySourceTheClickIncluded) {
  // The value has to be stored before boot, since the sources are switched according to it while
  // the sound objects start. 1 means off.
  settings::set_int("Sound", 1);
  boot();
  EXPECT_FALSE(sound.track[0]->enabled() || sound.track[1]->enabled() || sound.click->enabled());
  EXPECT_FALSE(sound.track[0]->is_playing() || sound.track[1]->is_playing());
  SoundManager::click();
  EXPECT_FALSE(sound.click->is_playing());
  EXPECT_EQ(settings::get_int("Sound"), 1);
}

TEST_F(GameTest, ASecondSoundSwitchIsDestroyedAndTheFirstKeepsItsState) {
  boot();
  SoundManager* first = SoundManager::sound.get();
  // The flag serves as a mark on the first manager: it would be lost if the second took over or
  // reset the state.
  first->sceneChange = true;
  // The scene builder captures this rig by reference, so it must stay alive until the scene
  // "Again" has been entered.
  SoundRig second;
  world.register_scene("Again", [&](World& w) { second.build(w); });
  enter("Again");
  steps(1);
  EXPECT_EQ(SoundManager::sound.get(), first);
  EXPECT_TRUE(first->sceneChange);
  EXPECT_EQ(first->BtnAudio.get(), sound.click);
  // The static pointer would look right even if the duplicate lived on beside it, so the managers
  // in the world are counted as well.
  int managers = 0;
  world.for_each_object([&](GameObject& o) { managers += o.get_component<SoundManager>() != nullptr; }, true);
  EXPECT_EQ(managers, 1);
}

TEST_F(GameTest, SoundOffInTheMenuLeavesTheGameplaySourcesAsAuthored) {
  boot();
  enter("ui_scene");
  menu.ui->Music_off_fun();
  // A click is asked for after the switch-off on purpose: the gain check that follows then also
  // covers a source that was told to play while disabled.
  SoundManager::click();
  steps(1);
  for (AudioSource* a : scenes::find_all<AudioSource>(true))
    EXPECT_EQ(a->heard().gain, 0) << a->game_object().name() << ": the mix hears nothing of a switched-off source";
  EXPECT_FALSE(sound.track[0]->enabled() || sound.click->enabled());
  EXPECT_TRUE(active(menu.ui->Music_on));
  EXPECT_FALSE(active(menu.ui->Music_off));
  EXPECT_EQ(settings::get_int("Sound"), 1);
  // The setting is stored as off by now, but it is not applied to the sources of the newly loaded
  // scene. The music track lives through the scene change and stays disabled.
  enter("gamplay");
  EXPECT_TRUE(game.ambience->enabled()) << "a source loaded later keeps its authored flag";
  EXPECT_FALSE(sound.track[0]->enabled());
}

// ---------------------------------------------------------------- menu

TEST_F(GameTest, CleanDeviceFirstMenuUnlocksOnlyLevelZero) {
  settings::set_int("Sound", 1);  // the toggles open on "on" whatever is stored
  boot();
  enter("ui_scene");
  EXPECT_EQ(settings::get_int("Level0Status"), 1);
  // The menu works with level 0 as the default of a missing key and does not write it, so both the
  // absent key and the value read are checked.
  EXPECT_FALSE(settings::has_key("activelevel"));
  EXPECT_EQ(settings::get_int("activelevel"), 0);
  for (int i = 0; i < ui_levels::kMenuLevels; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(menu.buttons[static_cast<size_t>(i)]->interactable, i == 0);
    EXPECT_EQ(active(menu.ui->Lock_system[static_cast<size_t>(i)].buttons_lock), i != 0);
  }
  EXPECT_TRUE(active(menu.ui->MainMenu));
  EXPECT_FALSE(active(menu.ui->ModeSel) || active(menu.ui->Loading) || active(menu.ui->Setting));
  EXPECT_TRUE(active(menu.ui->Music_on));
  EXPECT_FALSE(active(menu.ui->Music_off));
  EXPECT_TRUE(settings::has_key("leveltext"));
  EXPECT_TRUE(banner_drawn("banner")) << "the menu shows the top banner";
}

TEST_F(GameTest, MenuOpensOnModeSelectionOnceAfterSceneChange) {
  boot();
  SoundManager::sound.get()->sceneChange = true;
  // Level 3 is opened while level 2 is not, to show that each button follows its own stored status
  // and not the highest level reached.
  settings::set_int("Level3Status", 1);
  enter("ui_scene");
  EXPECT_TRUE(active(menu.ui->ModeSel));
  EXPECT_FALSE(active(menu.ui->MainMenu));
  EXPECT_FALSE(SoundManager::sound.get()->sceneChange);
  EXPECT_TRUE(menu.buttons[3]->interactable);
  EXPECT_FALSE(menu.buttons[2]->interactable);
  // The first entry has consumed the flag, so a second one without setting it again must come up
  // on the main menu.
  enter("ui_scene");
  EXPECT_TRUE(active(menu.ui->MainMenu));
  EXPECT_FALSE(active(menu.ui->ModeSel));
}

TEST_F(GameTest, PagerWalksForwardInACycleAndBackDownToPageZero) {
  boot();
  enter("ui_scene");
  struct Step {
    const char* op;
    int page;
    bool click;
  };
  // From page 0 (temp 0): forward to 1, 2, wrap to 0 (temp 2, silent); back does nothing there;
  // forward again to 1, back to 0, back again does nothing.
  const std::vector<Step> walk = {{"next", 1, true}, {"next", 2, true}, {"next", 0, false}, {"prev", 0, false},
                                  {"next", 1, true}, {"prev", 0, true}, {"prev", 0, false}};
  // The page and the hidden counter carry over from one entry to the next, so each expected value
  // holds only in this order. Inserting or removing an entry changes what the later ones should
  // expect.
  for (size_t i = 0; i < walk.size(); ++i) {
    SCOPED_TRACE(i);
    // The serial is compared before and after the call, because a click started by an earlier
    // entry may still be sounding and is_playing could not tell it from a new one.
    const uint32_t clicks = sound.click->play_serial();
    if (std::string(walk[i].op) == "next")
      menu.ui->nextbtn();
    else
      menu.ui->prevbtn();
    EXPECT_EQ(menu.ui->patch_counter, walk[i].page);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(active(menu.ui->patches[static_cast<size_t>(p)]), p == walk[i].page) << p;
    EXPECT_EQ(sound.click->play_serial() - clicks, walk[i].click ? 1u : 0u);
  }
}

TEST_F(GameTest, RateUsPlaysNoClickAndExitYesQuitsThenClicks) {
  boot();
  enter("ui_scene");
  uint32_t clicks = sound.click->play_serial();
  menu.ui->Rateus_fun();
  EXPECT_EQ(sound.click->play_serial(), clicks);
  // Quitting is only a request here: the handler runs on after making it, so its click is still
  // counted.
  menu.ui->Exit_Yes();
  EXPECT_TRUE(world.quit_requested());
  EXPECT_EQ(sound.click->play_serial(), clicks + 1);
}

// ---------------------------------------------------------------- timed loading screens

struct ScreenTimes {
  // -1 means that the step did not happen. Callers rely on the sign, as in `t.interstitial >= 0`,
  // so a real time must not be negative.
  double ad_check = -1, interstitial = -1, banner_object_off = -1, load = -1;
};

// Runs a started loading screen until its load is requested, closing a shown interstitial at once,
// and notes when each step happened (scaled seconds since `t0`).
ScreenTimes run_screen(World& world, engine::adnet::AdNetwork& net, double t0, const Ref<GameObject>& banner_object) {
  ScreenTimes t;
  // The counter is static and goes on from screen to screen, so the check is recognised by a
  // change from this value and not by a fixed number.
  const int ads_before = *FakeLoadingScript::adCount;
  // 600 frames are 10 s, well over the 4 s a screen takes. If the limit is reached first, `load`
  // stays at -1 and a timing check on it fails.
  for (int i = 0; i < 600 && !world.load_pending(); ++i) {
    world.step();
    // Events are read after the step, so a noted time can lag the real one by up to a frame. The
    // callers allow 1.01 frames for this reason.
    if (*FakeLoadingScript::adCount != ads_before && t.ad_check < 0) t.ad_check = world.now() - t0;
    if (net.fullscreen() && t.interstitial < 0) {
      t.interstitial = world.now() - t0;
      net.close_fullscreen_ad();
    }
    // With a null banner object this is skipped and the time stays at -1. The first moment is
    // kept, since later frames find the time already set.
    if (banner_object && !active(banner_object) && t.banner_object_off < 0) t.banner_object_off = world.now() - t0;
  }
  if (world.load_pending()) t.load = world.now() - t0;
  return t;
}

TEST_F(GameTest, LoadingScreenChecksForAnInterstitialAtThreeSwitchesTheBannerOffAtThreePointSixAndLoadsAtFour) {
  boot();
  enter("gamplay");
  GameObject& banner_object = make(world, "MrBanner", nullptr, false);
  game.screen->mr_bannerObject = &banner_object;
  // The screen raises the count to 2 at its check, and an even count brings the interstitial.
  // Starting from 0 would give 1 and no ad.
  FakeLoadingScript::adCount = 1;  // this screen is the second of the run
  // The time is taken before LoadScene, because the 3, 3.6 and 4 s below are counted from the
  // start of the screen.
  const double t0 = world.now();
  FakeLoadingScript::LoadScene("ui_scene");
  EXPECT_TRUE(banner_object.active_self()) << "the banner object shows the banner while the screen runs";
  const ScreenTimes t = run_screen(world, net, t0, &banner_object);
  const double frame = 1.0 / 60;
  EXPECT_NEAR(t.ad_check, 3.0, frame * 1.01);
  EXPECT_GE(t.interstitial, t.ad_check) << "the second screen shows the interstitial it asked for";
  // The request and the ad are separate events: the network may need a few frames to show it, so
  // up to 0.1 s, or six frames, is allowed.
  EXPECT_LT(t.interstitial, t.ad_check + 0.1);
  // 3.6 s is 90 % of the four-second bar.
  EXPECT_NEAR(t.banner_object_off, 3.6, frame * 1.01);
  EXPECT_NEAR(t.load, 4.0, frame * 1.01);
  EXPECT_FLOAT_EQ(game.screen_bar->value(), 1);
  EXPECT_EQ(*FakeLoadingScript::adCount, 2);
  ASSERT_TRUE(step_until_loaded());
  EXPECT_EQ(world.scene_name(), "ui_scene");
  EXPECT_EQ(*FakeLoadingScript::sceneNameToLoad, "") << "cleared when the screen went with its scene";
}

TEST_F(GameTest, LoadingScreenWithoutBannerObjectKeepsTheMediumRectangleUntilItGoes) {
  boot();
  enter("gamplay");
  FakeLoadingScript::LoadScene("gamplay");
  steps(1);
  EXPECT_TRUE(banner_drawn("mrec"));
  // With the first frame this is about 3.92 s: beyond 90 % of the bar, but some five frames before
  // the load is requested. The loop below covers that rest with room to spare.
  world.step_for(3.9);
  EXPECT_TRUE(banner_drawn("mrec")) << "past 90 % without a banner object nothing hides it";
  for (int i = 0; i < 10 && !world.load_pending(); ++i) world.step();
  ASSERT_TRUE(world.load_pending());
  EXPECT_TRUE(banner_drawn("mrec")) << "the screen stays up, banner and all, until its scene goes";
  ASSERT_TRUE(step_until_loaded());
  steps(2);  // the network answers the hide on a later frame
  EXPECT_FALSE(banner_drawn("mrec")) << "hidden when the screen's scene was unloaded";
}

TEST_F(GameTest, ASecondLoadSceneOnlyReplacesTheName) {
  boot();
  enter("gamplay");
  const double t0 = world.now();
  FakeLoadingScript::LoadScene("ui_scene");
  world.step_for(2);
  // The name is replaced halfway through. A restarted screen would request its load at 6 s after
  // t0, so the 4 s measured below prove that the clock ran on.
  FakeLoadingScript::LoadScene("gamplay");
  EXPECT_EQ(*FakeLoadingScript::sceneNameToLoad, "gamplay");
  const ScreenTimes t = run_screen(world, net, t0, nullptr);
  EXPECT_NEAR(t.load, 4.0, 1.01 / 60) << "the screen did not restart";
  ASSERT_TRUE(step_until_loaded());
  EXPECT_EQ(world.scene_name(), "gamplay");
}

TEST_F(GameTest, LoadingScreenWithoutASceneNameRunsItsTimeAndHidesItself) {
  boot();
  enter("gamplay");
  // Activating the object directly skips LoadScene, so the screen runs its four seconds without a
  // target and, at the end, hides instead of loading.
  game.screen->game_object().set_active(true);
  world.step_for(3.9);
  EXPECT_TRUE(game.screen->game_object().active_self());
  world.step_for(0.2);
  EXPECT_FALSE(game.screen->game_object().active_self());
  EXPECT_FALSE(world.load_pending());
}

TEST_F(GameTest, EverySecondLoadingScreenOfTheRunShowsAnInterstitial) {
  boot();
  enter("gamplay");
  std::vector<bool> shown;
  for (int i = 0; i < 4; ++i) {
    FakeLoadingScript::LoadScene("gamplay");
    // The start time is taken after LoadScene, which is good enough here: only whether an
    // interstitial appeared is used, not when.
    const ScreenTimes t = run_screen(world, net, world.now(), nullptr);
    shown.push_back(t.interstitial >= 0);
    ASSERT_TRUE(step_until_loaded());
    world.step_for(1);  // the shown interstitial reloads
  }
  EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(*FakeLoadingScript::adCount, 4);
}

TEST_F(GameTest, LoadSceneWithoutALoadingScreenLoadsDirectly) {
  boot();
  enter("ui_scene");
  FakeLoadingScript::LoadScene("gamplay");
  EXPECT_EQ(*FakeLoadingScript::sceneNameToLoad, "");
  EXPECT_TRUE(log.contains("no loading screen in scene \"ui_scene\"; loading \"gamplay\" directly"));
  // No frame is stepped between the call and this check: without a screen the load is requested at
  // once.
  ASSERT_TRUE(world.load_pending());
  ASSERT_TRUE(step_until_loaded());
  EXPECT_EQ(world.scene_name(), "gamplay");
}

// A timed panel in its own scene: previous and next panels, a bar, the panel itself.
struct PanelRig {
  // The pointers are filled when the scene is built, so a test may use them only after entering
  // it.
  loadingManager* lm = nullptr;
  Slider* bar = nullptr;
  GameObject *previous = nullptr, *next = nullptr;
  void build(World& w, float time, bool panel_mode) {
    previous = &make(w, "Previous");
    next = &make(w, "Next", nullptr, false);
    // The panel starts inactive, so its time does not run until a test activates it.
    GameObject& o = make(w, "Timed", nullptr, false);
    lm = &o.add_component<loadingManager>();
    bar = &make(w, "Bar", &o).add_component<Slider>();
    lm->loadingSlider = bar;
    lm->LoadingTime = time;
    lm->IsNextPanel = panel_mode;
    lm->NextPanal = next;
    lm->PreviousPanal = previous;
    // The target scene is set in both modes. In panel mode it must be ignored, which the panel
    // test checks by expecting no pending load.
    lm->NextScen = all_Scen::gamplay;
  }
};

TEST_F(GameTest, TimedPanelSwapsPanelsAndShowsOneInterstitialAtFiveSeconds) {
  boot();
  PanelRig rig;
  world.register_scene("Panels", [&](World& w) { rig.build(w, 6, true); });
  enter("Panels");
  // Both runs use the same component, so what it remembers about its interstitial carries over.
  // The objects the first run swapped have to be put back by hand.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    rig.previous->set_active(true);
    rig.next->set_active(false);
    rig.lm->game_object().set_active(true);
    const double t0 = world.now();
    double interstitial = -1;
    for (int i = 0; i < 600 && rig.lm->game_object().active_self(); ++i) {
      world.step();
      if (net.fullscreen() && interstitial < 0) {
        interstitial = world.now() - t0;
        net.close_fullscreen_ad();
      }
      // i starts at 0, so this is the 61st step, while the bar still shows 60 frames: 1 s of 6, or
      // 0.1667. One frame is worth 0.0028, far more than the tolerance.
      if (i == 60) {
        EXPECT_NEAR(rig.bar->value(), 60.0 / 60 / 6, 1e-4) << "the time before this frame's advance";
      }
    }
    EXPECT_NEAR(world.now() - t0, 6.0, 1.01 / 60);
    if (run == 0)
      EXPECT_NEAR(interstitial, 5.0, 1.01 / 60);
    else
      EXPECT_LT(interstitial, 0) << "a second run requests no interstitial";
    EXPECT_FALSE(rig.previous->active_self());
    EXPECT_TRUE(rig.next->active_self());
    EXPECT_FALSE(world.load_pending());
    // This gives the closed interstitial time to load again, so a missing ad in the second run
    // comes from the panel and not from an empty network.
    world.step_for(1);
  }
}

TEST_F(GameTest, TimedPanelInSceneModeLoadsItsSceneWithoutAnInterstitialBeforeFive) {
  boot();
  PanelRig rig;
  // A panel of 3 s ends before the five-second mark at which the interstitial is requested, so
  // none may appear.
  world.register_scene("Panels", [&](World& w) { rig.build(w, 3, false); });
  enter("Panels");
  rig.lm->game_object().set_active(true);
  world.step_for(2.95);
  EXPECT_FALSE(world.load_pending());
  world.step_for(0.1);
  EXPECT_TRUE(world.load_pending());
  EXPECT_FALSE(net.fullscreen());
  ASSERT_TRUE(step_until_loaded());
  EXPECT_EQ(world.scene_name(), "gamplay");
}

// ---------------------------------------------------------------- ad demo panel

TEST_F(GameTest, AdDemoPanelLogsTheRewardOnlyOnceEarnedAndFlipsObjects) {
  boot();
  enter("gamplay");
  auto& demo = make(world, "Demo").add_component<DemoCalling>();
  GameObject& panel = make(world, "Panel");
  demo.ChangeObjectActiveStatus(&panel);
  EXPECT_FALSE(panel.active_self());
  demo.ChangeObjectActiveStatus(&panel);
  EXPECT_TRUE(panel.active_self());

  // The rewarded video has to load first; 120 frames give the network two seconds for it.
  for (int i = 0; i < 120 && !AdManager::isRewardedVideoAvailable(); ++i) world.step();
  ASSERT_TRUE(AdManager::isRewardedVideoAvailable());
  demo.ShowRewardBasedVideo();
  ASSERT_TRUE(step_until_fullscreen());
  // 2.5 s and the 1 s further down bracket the reward at 3 s: nothing may be logged for merely
  // showing the video.
  world.step_for(2.5);  // the network rewards after 3 s of showing
  EXPECT_FALSE(log.contains("Rewarded Complete."));
  world.step_for(1);
  EXPECT_EQ(log.count("Rewarded Complete."), 1);
  net.close_fullscreen_ad();

  demo.LoadScene("ui_scene");
  EXPECT_EQ(*FakeLoadingScript::sceneNameToLoad, "ui_scene");
  EXPECT_TRUE(game.screen->game_object().active_self()) << "it leaves through the timed loading screen";
}

}  // namespace
}  // namespace bh::test
