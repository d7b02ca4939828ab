// The life a phone gives the game, in the real window loop on SDL's offscreen driver: SDL's
// background, foreground, low-memory and terminating events (and a window's focus) are pushed
// into SDL's own queue, so they reach the loop the way the system delivers them. Play is paused
// on the way back without an ad; a menu, a loading screen or a finished level goes on exactly
// where it was held; the store is committed (read back by a second store on the same file, and by
// this process after a child was killed the moment it went to the background) and
// the sound is silenced without touching the stored "Sound" setting. Touch alone: fingers pushed
// as SDL finger events walk, look and press a button at once, and the mouse events SDL makes
// from touches press nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/game_session.h"
#include "engine/adnet/ad_network.h"
#include "engine/core/log.h"
#include "engine/store/settings_store.h"
#include "engine/ui/ui_service.h"
#include "frontend/audio_mixer.h"
#include "frontend/frame_loop.h"
#include "frontend/window.h"
#include "game/ads/AdManager.h"
#include "game/level/GameManager.h"
#include "platform/Character.h"
#include "platform/GameObject.h"

namespace bh::frontend {
namespace {

const std::filesystem::path kContentDir = BARKHAUS_CONTENT_DIR;
const std::filesystem::path kOutputDir = std::filesystem::path(BARKHAUS_TEST_OUTPUT_DIR) / "lifecycle";

void push(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void push_window(Window& w, Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  e.window.windowID = SDL_GetWindowID(w.sdl_window());
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// A finger at a point of the layout (pixels, origin bottom-left), as SDL reports touches:
// fractions of the window, origin top-left.
void push_finger(Uint32 type, SDL_FingerID finger, Vec2 at, Window& w) {
  int dw = 1, dh = 1;
  w.drawable_size(dw, dh);
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = finger;
  e.tfinger.x = at.x / static_cast<float>(dw);
  e.tfinger.y = 1 - at.y / static_cast<float>(dh);
  e.tfinger.pressure = type == SDL_FINGERUP ? 0 : 1;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// The mouse click SDL makes of a touch for programs that read only the mouse.
void push_touch_mouse_click(Vec2 at, Window& w) {
  int dw = 1, dh = 1;
  w.drawable_size(dw, dh);
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.which = SDL_TOUCH_MOUSEID;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<int>(at.x);
    e.button.y = dh - static_cast<int>(at.y);
    e.button.windowID = SDL_GetWindowID(w.sdl_window());
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
}

bool shown(const Ref<GameObject>& o) { return o.get() && o.get()->active_in_hierarchy(); }

class PhoneLife : public ::testing::Test {
 public:
  void SetUp() override {
    dir_ = kOutputDir / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    app::Options options;
    options.ads_fill = 1;  // every ad fills: an interstitial waits whenever the game might show one
    options.ads_init_seconds = 0;
    std::string error;
    session_ = app::GameSession::start(options, kContentDir, dir_ / "data", error);
    ASSERT_TRUE(session_) << error;
    WindowConfig config;
    config.width = 640;
    config.height = 360;
    WindowError why;
    window_ = Window::open(config, why);
    ASSERT_TRUE(window_) << why.message;
    std::string keys_error;
    auto keys = load_key_bindings(kContentDir / "keys.json", keys_error);
    ASSERT_TRUE(keys) << keys_error;
    bindings_ = *keys;
  }

  World& world() { return session_->world(); }
  std::filesystem::path store_file() const { return dir_ / "data" / "settings.db"; }

  // What a second store on the same file reads: what the first has committed.
  std::optional<int> committed(const std::string& key) {
    return engine::SettingsStore::open(store_file())->get(key);
  }

  // The window loop for `frames` frames; `each` after every frame drawn, `held` while held.
  int run(int64_t frames, std::function<void(int64_t, Renderer&)> each, std::function<void(int64_t)> held = {}) {
    RunOptions run;
    run.frames = frames;
    run.bindings = bindings_;
    run.data_dir = dir_;
    run.after_frame = std::move(each);
    run.while_held = std::move(held);
    run.on_mixer = [this](AudioMixer* m) { mixer_ = m; };
    return run_window(world(), *window_, run);
  }

  // Level 0 after its opening, with the HUD up and an interstitial ready.
  GameManager& play_level() {
    world().load_scene_now("ui_scene");  // the sound switch and its track come with the menu
    world().step();
    settings::set_int("activelevel", 0);
    world().load_scene_now("gamplay");
    world().step_for(16);
    GameManager* director = GameManager::instance.get();
    EXPECT_TRUE(director);
    EXPECT_TRUE(shown(director->gameplay)) << "the HUD shows after the opening";
    for (int i = 0; i < 600 && !AdManager::isInterstitialAvailable(); ++i) world().step();
    EXPECT_TRUE(AdManager::isInterstitialAvailable()) << "an ad the pause button would show";
    return *director;
  }

  const std::optional<engine::adnet::FullscreenState>& fullscreen_ad() {
    return world().service<engine::adnet::AdNetwork>().fullscreen();
  }

  std::unique_ptr<app::GameSession> session_;
  std::unique_ptr<Window> window_;
  KeyBindings bindings_;
  std::filesystem::path dir_;
  AudioMixer* mixer_ = nullptr;
};

// The ways the system takes the game away and gives it back.
struct Away {
  const char* name;
  std::function<void(Window&)> leave, back;
};
const Away kAways[] = {
    {"phone", [](Window&) { push(SDL_APP_WILLENTERBACKGROUND); push(SDL_APP_DIDENTERBACKGROUND); },
     [](Window&) { push(SDL_APP_WILLENTERFOREGROUND); push(SDL_APP_DIDENTERFOREGROUND); }},
    {"window focus", [](Window& w) { push_window(w, SDL_WINDOWEVENT_FOCUS_LOST); },
     [](Window& w) { push_window(w, SDL_WINDOWEVENT_FOCUS_GAINED); }},
};

TEST_F(PhoneLife, PlayIsHeldSilencedAndCommittedAndComesBackPausedWithoutAnAd) {
  for (const Away& away : kAways) {
    SCOPED_TRACE(away.name);
    GameManager& director = play_level();
    const int sound = settings::get_int("Sound", -1);
    int64_t frames_at_leave = -1, wakes = 0, clock_held = -1;
    double now_at_leave = 0;
    bool checked_return = false;
    const int code = run(
        40,
        [&](int64_t frame, Renderer&) {
          if (frame == 5) {
            ASSERT_TRUE(mixer_ && mixer_->active());
            EXPECT_GT(mixer_->audible(), 0) << "the menu's track plays on in the level";
            settings::set_int("probe", 41);
            away.leave(*window_);  // the watch acts at once, before the loop polls the event
            EXPECT_EQ(committed("probe"), 41) << "committed on the way out";
            EXPECT_TRUE(mixer_->silenced());
            EXPECT_EQ(mixer_->audible(), 0) << "silent in the background";
            frames_at_leave = world().frame();
            now_at_leave = world().now();
          } else if (frames_at_leave >= 0 && !checked_return) {
            checked_return = true;
            EXPECT_TRUE(shown(director.Pause_panel)) << "the pause panel waits for the player";
            EXPECT_FALSE(shown(director.gameplay));
            EXPECT_FALSE(shown(director.pause_btn));
            EXPECT_EQ(world().time_scale(), 0);
            EXPECT_FALSE(fullscreen_ad()) << "no ad the player did not come for";
            EXPECT_TRUE(AdManager::isInterstitialAvailable());
            EXPECT_GT(mixer_->audible(), 0) << "the sound is back";
          } else if (frame == 30 && clock_held >= 0) {
            EXPECT_GT(mixer_->device_clock(), clock_held) << "the device mixes again";
          }
        },
        [&](int64_t frames) {
          EXPECT_EQ(frames, 5);
          EXPECT_EQ(world().frame(), frames_at_leave) << "no frame runs while held";
          EXPECT_EQ(world().now(), now_at_leave);
          EXPECT_EQ(world().time_scale(), 1) << "the time scale is left alone while held";
          EXPECT_EQ(mixer_->audible(), 0);
          if (++wakes == 1) {
            push_window(*window_, SDL_WINDOWEVENT_EXPOSED);  // drawn again, not stepped
            clock_held = mixer_->device_clock();
          }
          if (wakes == 3) {
            // 200 ms on: the device's output stood still (where the device has a clock to read).
            if (clock_held >= 0) {
              EXPECT_EQ(mixer_->device_clock(), clock_held) << "the device does not mix while held";
            }
            away.back(*window_);
          }
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(checked_return);
    EXPECT_GE(wakes, 3);
    EXPECT_EQ(settings::get_int("Sound", -1), sound) << "the stored sound switch is not touched";
    EXPECT_TRUE(shown(director.Pause_panel)) << "35 frames later: still paused, never resumed by itself";
    EXPECT_EQ(world().time_scale(), 0);
    EXPECT_FALSE(fullscreen_ad());
    // The pause panel's own button resumes as always.
    director.ResumeBtn();
    EXPECT_TRUE(shown(director.gameplay));
    EXPECT_EQ(world().time_scale(), 1);
  }
}

// Away from play, the game goes on where it was held: same panels, same time scale, and the
// time away counts as one frame, not as the seconds spent away.
TEST_F(PhoneLife, MenuLoadingScreenAndFinishedLevelResumeExactly) {
  struct Case {
    const char* name;
    std::function<void(PhoneLife&)> arrange;
    float time_scale;
  };
  const Case cases[] = {
      {"menu", [](PhoneLife& t) { t.world().load_scene_now("ui_scene"); t.world().step(); }, 1},
      {"loading screen",
       [](PhoneLife& t) {
         t.play_level().ReplayLevel();  // leaves through the timed loading screen
         t.world().step_for(0.5);
       },
       1},
      {"complete after the dog swap",
       [](PhoneLife& t) {
         GameManager& d = t.play_level();
         d.gameplay.with([](GameObject& o) { o.set_active(false); });
         d.LevelCom_Panel.with([](GameObject& o) { o.set_active(true); });
         t.world().set_time_scale(0);  // as the dog swap leaves it
         t.world().step();
       },
       0},
      {"paused", [](PhoneLife& t) { t.play_level().PauseBtn(); t.world().step(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    if (fullscreen_ad()) world().service<engine::adnet::AdNetwork>().close_fullscreen_ad();
    const std::string scene = world().scene_name();
    auto active_paths = [&] {
      std::vector<std::string> paths;
      world().for_each_object([&](GameObject& o) { paths.push_back(o.path()); });
      return paths;
    };
    std::vector<std::string> before;
    double now_before = 0, now_after = 0;
    int64_t wakes = 0;
    run(
        8,
        [&](int64_t frame, Renderer&) {
          if (frame == 3) {
            before = active_paths();
            now_before = world().now();
            push(SDL_APP_WILLENTERBACKGROUND);
            push(SDL_APP_DIDENTERBACKGROUND);
          } else if (frame == 4) {
            now_after = world().now();
            EXPECT_EQ(active_paths(), before) << "the same objects show";
          }
        },
        [&](int64_t) {
          if (++wakes == 4) push(SDL_APP_DIDENTERFOREGROUND);  // 300 ms and more away
        });
    EXPECT_EQ(world().scene_name(), scene);
    EXPECT_EQ(world().time_scale(), c.time_scale) << "the time scale is as it was";
    EXPECT_LE(now_after - now_before, 1.0 / 60 + 1e-6) << "one frame's time, not the time away";
    if (GameManager* d = GameManager::instance.get(); d && scene == "gamplay" && std::string(c.name) != "paused") {
      EXPECT_FALSE(shown(d->Pause_panel)) << "no pause panel away from play";
    }
  }
}

TEST_F(PhoneLife, LowMemoryDropsTexturesNotShownAndTheGameDrawsOn) {
  world().load_scene_now("ui_scene");
  world().step();
  settings::set_int("activelevel", 0);
  size_t before = 0, after = 0, back_in_menu = 0;
  int drawn = 0;
  run(14, [&](int64_t frame, Renderer& r) {
    if (frame == 3) world().load_scene_now("gamplay");  // the menu's pictures stay loaded
    if (frame == 6) {
      before = r.texture_count();
      push(SDL_APP_LOWMEMORY);
    }
    if (frame == 7) after = r.texture_count();
    if (frame == 10) {
      drawn = r.stats().draw_calls;
      world().load_scene_now("ui_scene");
    }
    if (frame == 14) back_in_menu = r.texture_count();
  });
  EXPECT_GT(before, 0u);
  EXPECT_LT(after, before) << "the menu's pictures went";
  EXPECT_GT(drawn, 0) << "the game draws on";
  EXPECT_GE(back_in_menu, before - after) << "and the menu's pictures load again when it shows";
}

// Thumbs on the stick and the look area at once, a third finger on a button; the mouse click SDL
// makes of that touch presses nothing more.
TEST_F(PhoneLife, FingersAloneWalkLookAndTapAtOnce) {
  GameManager& director = play_level();
  GameObject& player = *director.player.get();
  auto& ui = world().service<engine::UiService>();
  MoveStick* stick = nullptr;
  LookArea* look = nullptr;
  Vec2 stick_at, weapon_at, look_from;
  int weapon_taps = 0, attacks = 0;
  // Where the widgets are on the window's screen, once it has laid them out.
  auto find_widgets = [&] {
    for (const engine::UiNode& n : ui.layout()) {
      if (auto* m = n.object->get_component<MoveStick>()) stick = m, stick_at = n.screen.center();
      if (auto* l = n.object->get_component<LookArea>())
        look = l, look_from = {n.screen.x + n.screen.width * 0.3f, n.screen.y + n.screen.height * 0.5f};
      if (n.object->name() == "WeaponBtn") {
        weapon_at = n.screen.center();
        n.object->get_component<Button>()->on_click.add([&] { ++weapon_taps; });
      }
      if (n.object->name() == "AttackBtn") n.object->get_component<Button>()->on_click.add([&] { ++attacks; });
    }
  };
  const Vec3 from = player.transform().position();
  const Quat facing = player.transform().rotation();
  bool both_held = false, released_on_hold = false;
  int64_t wakes = 0;

  run(30, [&](int64_t frame, Renderer&) {
    if (frame == 1) find_widgets();
    if (frame == 20) push(SDL_APP_WILLENTERBACKGROUND);  // a call comes in, thumbs still down
    if (frame == 21) released_on_hold = !stick->held() && !look->held();
    if (frame == 2) {
      ASSERT_TRUE(stick && look && weapon_at.x > 0) << "the HUD's stick, look area and weapon button";
      push_finger(SDL_FINGERDOWN, 11, stick_at, *window_);
      push_finger(SDL_FINGERDOWN, 12, look_from, *window_);
    } else if (frame > 2 && frame < 24) {
      const float t = std::min(1.0f, static_cast<float>(frame - 2) / 4);
      push_finger(SDL_FINGERMOTION, 11, stick_at + Vec2{0, stick->radius * 0.9f * t}, *window_);  // forward
      push_finger(SDL_FINGERMOTION, 12, look_from + Vec2{static_cast<float>(frame - 2) * 6, 0}, *window_);
    }
    if (frame == 12) {
      both_held = stick->held() && look->held();
      push_finger(SDL_FINGERDOWN, 13, weapon_at, *window_);
      push_finger(SDL_FINGERUP, 13, weapon_at, *window_);
    }
    if (frame == 13) push_touch_mouse_click(weapon_at, *window_);  // what SDL adds for the same touch
    if (frame == 24) {  // lifted where they are
      push_finger(SDL_FINGERUP, 11, stick_at + Vec2{0, stick->radius * 0.9f}, *window_);
      push_finger(SDL_FINGERUP, 12, look_from + Vec2{21 * 6, 0}, *window_);
    }
  }, [&](int64_t) {
    if (++wakes == 2) push(SDL_APP_DIDENTERFOREGROUND);
  });
  EXPECT_TRUE(released_on_hold) << "the fingers down when the game was held let go: nothing walks on by itself";
  EXPECT_TRUE(both_held) << "two thumbs down at once when the third finger taps";
  EXPECT_EQ(weapon_taps, 1) << "one tap, one press";
  EXPECT_EQ(attacks, 0) << "the mouse click made of the touch presses nothing";
  const Vec3 to = player.transform().position();
  EXPECT_GT(std::hypot(to.x - from.x, to.z - from.z), 0.2f) << "walked";
  const Quat q = player.transform().rotation();
  EXPECT_GT(std::fabs(q.y - facing.y) + std::fabs(q.w - facing.w), 0.01f) << "turned";
  EXPECT_FALSE(stick->held() || look->held()) << "the thumbs let go";
  EXPECT_TRUE(shown(director.Pause_panel));
}

// The system may end the process at once once it is in the background: a child process goes to
// the background just after a setting changed and is killed there (SIGKILL, no exit path runs);
// this process then reads the setting from the file.
TEST_F(PhoneLife, ASettingSurvivesAKillRightAfterTheBackground) {
  const std::string data = (dir_ / "child").string();
  std::string self(4096, '\0');
  self.resize(static_cast<size_t>(std::max<ssize_t>(readlink("/proc/self/exe", self.data(), self.size()), 0)));
  std::vector<std::string> args = {self, "--killed-in-the-background", data};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ran to the end: status " << status;
  EXPECT_EQ(engine::SettingsStore::open(std::filesystem::path(data) / "settings.db")->get("probe"), 41);
}

TEST_F(PhoneLife, TerminatingCommitsAndEndsTheLoop) {
  world().load_scene_now("ui_scene");
  world().step();
  int64_t last = 0;
  const int code = run(1000, [&](int64_t frame, Renderer&) {
    last = frame;
    if (frame == 3) {
      settings::set_int("probe", 7);
      push(SDL_APP_TERMINATING);
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(last, 3) << "no frame after the system ended the game";
  EXPECT_EQ(committed("probe"), 7);
}

}  // namespace
}  // namespace bh::frontend

// The child of ASettingSurvivesAKillRightAfterTheBackground: the menu in the window, a setting
// changed, the background, and the kill the moment SDL has told the game.
int killed_in_the_background(const std::filesystem::path& data) {
  using namespace bh;
  app::Options options;
  options.offline = true;
  std::string error;
  auto session = app::GameSession::start(options, BARKHAUS_CONTENT_DIR, data, error);
  frontend::WindowError why;
  auto window = frontend::Window::open({640, 360}, why);
  if (!session || !window) return 3;
  session->world().load_scene_now("ui_scene");
  frontend::RunOptions run;
  run.frames = 100;
  run.after_frame = [](int64_t frame, frontend::Renderer&) {
    if (frame != 3) return;
    settings::set_int("probe", 41);
    SDL_Event e{};
    e.type = SDL_APP_WILLENTERBACKGROUND;
    SDL_PushEvent(&e);  // SDL tells its event watches at once, before the loop sees the event
    raise(SIGKILL);     // and the system ends the process without another word
  };
  frontend::run_window(session->world(), *window, run);
  return 4;  // not reached
}

int main(int argc, char** argv) {
#if defined(BARKHAUS_SANITIZE)
  for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                          "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so", "libGL.so.1", "libGLESv2.so.2"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
#endif
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);  // OpenAL's device that plays nothing (but mixes, on its clock)
  bh::engine::set_stderr_level(bh::engine::LogLevel::error);
  if (argc == 3 && std::string(argv[1]) == "--killed-in-the-background") return killed_in_the_background(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
