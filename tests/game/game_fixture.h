#pragma once
// Headless runtimes with the game's shell and level components, built in code: a menu, a gameplay
// scene with 13 levels, a splash, the persistent sound switch and ad manager. Frames are stepped by
// hand; each fixture records the log.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/adnet/ad_network.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/ads/AdManager.h"
#include "game/level/GameManager.h"
#include "game/level/UI_manager.h"
#include "game/level/levelmanger.h"
#include "game/mechanics/Hose.h"
#include "game/shell/FakeLoadingScript.h"
#include "game/shell/LoadingScreen.h"
#include "game/shell/SoundManager.h"
#include "game/shell/splashLoad.h"
#include "game/shell/ui_levels.h"
#include "platform/Audio.h"
#include "platform/Character.h"
#include "platform/Particles.h"
#include "platform/UI.h"

namespace bh::test {

inline GameObject& make(World& w, const std::string& name, GameObject* parent = nullptr, bool active = true) {
  GameObject& o = w.create_object(name, parent);
  if (!active) o.set_active(false);
  return o;
}

inline std::vector<Ref<GameObject>> make_list(World& w, GameObject& parent, const std::string& prefix, int n,
                                              bool active = false) {
  std::vector<Ref<GameObject>> out;
  for (int i = 0; i < n; ++i) out.emplace_back(&make(w, prefix + std::to_string(i), &parent, active));
  return out;
}

inline bool active(const Ref<GameObject>& o) { return o && o.get()->active_self(); }

// The persistent sound switch: two tracks and the click, as children of its object.
struct SoundRig {
  SoundManager* manager = nullptr;
  AudioSource* track[2] = {};
  AudioSource* click = nullptr;

  void build(World& w) {
    GameObject& root = make(w, "Sound");
    for (int i = 0; i < 2; ++i) {
      track[i] = &make(w, "Track" + std::to_string(i), &root).add_component<AudioSource>();
      track[i]->loop = true;
    }
    click = &make(w, "Click", &root).add_component<AudioSource>();
    click->clip_length = 0.1f;
    manager = &root.add_component<SoundManager>();
    manager->source = {track[0], track[1]};
    manager->BtnAudio = click;
  }
};

// The menu: 12 level buttons with locks, three pager pages, the panels, the loading panel with its
// gameplay loader.
struct MenuRig {
  ui_levels* ui = nullptr;
  LoadingScreen* loader = nullptr;
  Slider* bar = nullptr;
  std::vector<Button*> buttons;

  void build(World& w) {
    GameObject& canvas = make(w, "Canvas");
    canvas.add_component<Canvas>();
    GameObject& menu = make(w, "Menu");
    ui = &menu.add_component<ui_levels>();
    buttons.clear();
    for (int i = 0; i < ui_levels::kMenuLevels; ++i) {
      GameObject& b = make(w, "Level" + std::to_string(i), &canvas);
      buttons.push_back(&b.add_component<Button>());
      ui->Lock_system.push_back({&b, &make(w, "Lock", &b)});
    }
    ui->patches = make_list(w, canvas, "Page", 3);
    ui->patches[0].get()->set_active(true);
    for (auto* f : {&ui->MainMenu, &ui->ModeSel, &ui->LevelSelectionD1, &ui->Setting, &ui->Exit, &ui->Privacy,
                    &ui->Music_on, &ui->Music_off, &ui->loadingd2, &ui->loadingd3, &ui->LevelSelectionD2,
                    &ui->LevelSelectionD3})
      *f = &make(w, "Panel", &canvas);
    GameObject& loading = make(w, "Loading", &canvas, false);
    ui->Loading = &loading;
    loader = &loading.add_component<LoadingScreen>();
    loader->Loader = &make(w, "Loader", &loading, false);
    bar = &make(w, "Bar", &loading).add_component<Slider>();
    loader->slider = bar;
  }
};

// The gameplay scene: the director over 13 level roots and hint panels, the player, the hose, the
// panels and the timed loading screen.
struct GameplayRig {
  std::vector<float> times = std::vector<float>(GameManager::kLevelCount, 120.0f);
  float loading_time = 4;

  GameManager* gm = nullptr;
  UI_manager* hints = nullptr;
  levelmanger* roots = nullptr;
  Hose* hose = nullptr;
  ParticleSystem* spray = nullptr;
  ParticleSystem* jet = nullptr;
  FakeLoadingScript* screen = nullptr;
  Slider* screen_bar = nullptr;
  GameObject* player = nullptr;
  CharacterController* cc = nullptr;
  FirstPersonController* fp = nullptr;
  Text* timer = nullptr;
  AudioSource* ambience = nullptr;

  void build(World& w) {
    ambience = &make(w, "Ambience").add_component<AudioSource>();
    GameObject& levels = make(w, "Levels");
    roots = &levels.add_component<levelmanger>();
    roots->levels = make_list(w, levels, "Level", GameManager::kLevelCount);
    for (int i = 0; i < GameManager::kLevelCount; ++i)
      roots->levels[static_cast<size_t>(i)].get()->transform().set_position({10.0f * static_cast<float>(i), 1, 2});

    player = &make(w, "Player");
    cc = &player->add_component<CharacterController>();
    cc->gravity = 0;
    fp = &player->add_component<FirstPersonController>();
    fp->camera = &make(w, "Camera", player);

    GameObject& hose_obj = make(w, "Hose", player);
    hose = &hose_obj.add_component<Hose>();
    spray = &make(w, "Spray", &hose_obj).add_component<ParticleSystem>();
    spray->play_on_load = false;
    jet = &make(w, "Jet", &hose_obj).add_component<ParticleSystem>();
    hose->maxPower = 10;
    hose->minPower = 2;
    hose->changeSpeed = 1;
    hose->hoseWaterSystems = {jet};

    GameObject& hint_root = make(w, "Hints");
    hints = &hint_root.add_component<UI_manager>();
    hints->levels = make_list(w, hint_root, "Hint", GameManager::kLevelCount);
    for (auto& h : hints->levels) make_list(w, *h.get(), "Part", 3, true);

    GameObject& gm_obj = make(w, "GameManager");
    gm = &gm_obj.add_component<GameManager>();
    gm->uI_Manager1 = hints;
    gm->levelmanger = roots;
    gm->hose = hose;
    gm->player = player;
    GameObject& canvas = make(w, "Canvas");
    gm->gameplay = &make(w, "HUD", &canvas);
    gm->pause_btn = &make(w, "PauseBtn", &canvas);
    gm->Pause_panel = &make(w, "PausePanel", &canvas, false);
    gm->LevelCom_Panel = &make(w, "Complete", &canvas, false);
    gm->LevelFail_Panel = &make(w, "Fail", &canvas, false);
    gm->Loading_panel = &make(w, "Cover", &canvas, false);
    gm->Next_Btn = &make(w, "Next", gm->LevelCom_Panel.get());
    timer = &make(w, "Timer", &canvas).add_component<Text>();
    gm->timer = timer;
    gm->cutter = &make(w, "Cutter");
    gm->meat = &make(w, "Meat");
    gm->enemy = &make(w, "Catch");
    GameObject& markers = make(w, "Markers");
    gm->StartAnimations = make_list(w, markers, "Opening", GameManager::kLevelCount, true);
    gm->startingFoot = make_list(w, markers, "Start", GameManager::kLevelCount, true);
    gm->EndingFoot = make_list(w, markers, "End", GameManager::kLevelCount, true);
    gm->dance = make_list(w, markers, "Dance", 8, true);
    gm->LevelTimes = times;

    GameObject& screen_obj = make(w, "Screen", &canvas);
    screen = &screen_obj.add_component<FakeLoadingScript>();
    screen->maxLoadingTime = loading_time;
    screen->bgImage = &make(w, "Background", &screen_obj).add_component<Image>();
    screen_bar = &make(w, "Bar", &screen_obj).add_component<Slider>();
    screen->loadingSlider = screen_bar;
  }
};

// A runtime with the three scenes built in code; the ad manager and the sound switch are added by
// the scene that `boot` names (both survive loads).
class GameTest : public ::testing::Test {
 protected:
  static World::Config config() {
    World::Config c;
    c.load_frames = 6;  // loads that take longer than the gameplay loader's bar
    return c;
  }
  World world{config()};
  engine::LogCapture log;
  engine::adnet::AdNetwork& net = world.service<engine::adnet::AdNetwork>();
  SoundRig sound;
  MenuRig menu;
  GameplayRig game;
  std::function<void(World&)> extra_splash;  // more objects for the splash scene

  GameTest() {
    world.register_scene("Boot", [this](World& w) {
      sound.build(w);
      auto& m = make(w, "AdManager").add_component<AdManager>();
      m.android_AppID = "app";
      m.Android_arrayOfBannerID = {std::make_shared<BannerData>(BannerData{BannerAdType::BANNER, "banner"}),
                                   std::make_shared<BannerData>(BannerData{BannerAdType::MEDIUM_RECTANGLE, "mrec"})};
      m.Android_arrayOfInterstitialID = {"inter"};
      m.Android_arrayOfRewardedVideoID = {"rewarded"};
    });
    world.register_scene("ui_scene", [this](World& w) { menu.build(w); });
    world.register_scene("gamplay", [this](World& w) { game.build(w); });
    engine::adnet::Config c;
    c.initialize_after = 0.5;
    c.default_unit.load_latency = 0.5;
    c.close_after.reset();  // full-screen ads stay until the test closes them
    net.configure(c);
  }

  // Loads the boot scene and waits until the ads have loaded; the sound switch and the ad manager
  // then live across every later load.
  void boot() {
    if (booted_) return;
    booted_ = true;
    world.load_scene_now("Boot");
    for (int i = 0; i < 600 && !(AdManager::isInterstitialAvailable() && mrec_loaded()); ++i) world.step();
    ASSERT_TRUE(AdManager::isInterstitialAvailable());
  }

  bool booted_ = false;

  bool mrec_loaded() const {
    for (auto& b : net.banners())
      if (b.ad_unit_id == "mrec" && b.has_ad) return true;
    return false;
  }
  bool banner_drawn(const std::string& id) const {
    for (auto& b : net.banners())
      if (b.ad_unit_id == id && b.drawn()) return true;
    return false;
  }
  bool interstitial_showing() const {
    return net.fullscreen() && net.fullscreen()->kind == engine::adnet::AdKind::interstitial;
  }

  void steps(int n) {
    for (int i = 0; i < n; ++i) world.step();
  }
  // Steps until the named scene is the current one; false after `max_frames`.
  bool step_until_scene(const std::string& name, int max_frames = 2000) {
    for (int i = 0; i < max_frames && world.scene_name() != name; ++i) world.step();
    return world.scene_name() == name;
  }
  // One frame; a full-screen ad that shows is closed at once (its frames would be held).
  void step_closing_ads() {
    world.step();
    if (net.fullscreen()) net.close_fullscreen_ad();
  }
  // Steps `seconds` of game time, closing full-screen ads as they show.
  void play_for(double seconds) {
    const double end = world.now() + seconds - 1e-9;
    for (int i = 0; i < 100000 && world.now() < end; ++i) step_closing_ads();
  }
  // Steps until no load is pending (the scene switch done); false after `max_frames`.
  bool step_until_loaded(int max_frames = 2000) {
    for (int i = 0; i < max_frames && world.load_pending(); ++i) step_closing_ads();
    return !world.load_pending();
  }
  // Steps until a full-screen ad shows; false when none does within `max_frames`.
  bool step_until_fullscreen(int max_frames = 10) {
    for (int i = 0; i < max_frames && !net.fullscreen(); ++i) world.step();
    return net.fullscreen().has_value();
  }
  // Loads a scene through frames, as the game does, so the persistent objects stay.
  void enter(const std::string& name) {
    scenes::load_async(name);
    ASSERT_TRUE(step_until_loaded());
    ASSERT_EQ(world.scene_name(), name);
  }
};

}  // namespace bh::test
