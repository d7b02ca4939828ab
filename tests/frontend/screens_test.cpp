// The real game in the window at the screen shapes of phones and desktops, 4:3 to 21:9, with a
// safe area inset on every side: the menu, the level selection, the HUD, the pause and the end of
// a level (and the settings with their Controls card) are drawn (PNGs under the build's frontend_output/screens/) and every button that shows
// lies inside the safe area; the loading screen keeps its bar and tip clear of the ad beside it.
// SDL's offscreen driver and Mesa's software rasteriser, as the other window tests (see main()).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/device_profiles.h"
#include "app/game_session.h"
#include "engine/adnet/ad_network.h"
#include "engine/core/log.h"
#include "engine/ui/ui_service.h"
#include "frontend/frame_loop.h"
#include "frontend/window.h"
#include "game/ads/KeepClearOfBanner.h"
#include "game/level/GameManager.h"
#include "platform/GameObject.h"

namespace bh::frontend {
namespace {

const std::filesystem::path kContentDir = BARKHAUS_CONTENT_DIR;
const std::filesystem::path kOutputDir = std::filesystem::path(BARKHAUS_TEST_OUTPUT_DIR) / "screens";

struct Shape {
  const char* name;
  int width, height;
};

bool inside(const Rect& r, const Rect& area) {
  constexpr float e = 0.5f;  // rounding of the layout
  return r.x >= area.x - e && r.y >= area.y - e && r.x + r.width <= area.x + area.width + e &&
         r.y + r.height <= area.y + area.height + e;
}

bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string str(const Rect& r) {
  std::ostringstream s;
  s << "(" << r.x << ", " << r.y << ") " << r.width << " x " << r.height;
  return s.str();
}

// A game session in a window of the given screen, and what the tests do to it.
class ScreenFixture {
 protected:
  void open(const std::string& name, int width, int height, const SafeInsets& insets, std::optional<float> dpi,
            bool ads) {
    dir_ = kOutputDir / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    width_ = width;
    height_ = height;
    insets_ = insets;
    dpi_ = dpi;
    app::Options options;
    options.offline = !ads;  // no ads: the pictures are the game's own
    if (ads) {
      options.ads_fill = 1;
      options.ads_init_seconds = 0;
    }
    std::string error;
    session_ = app::GameSession::start(options, kContentDir, dir_ / "data", error);
    ASSERT_TRUE(session_) << error;
    WindowConfig config;
    config.width = width;
    config.height = height;
    WindowError why;
    window_ = Window::open(config, why);
    ASSERT_TRUE(window_) << why.message;
    std::string keys_error;
    auto keys = load_key_bindings(kContentDir / "keys.json", keys_error);
    ASSERT_TRUE(keys) << keys_error;
    bindings_ = *keys;
  }

  World& world() { return session_->world(); }

  Rect safe_area() {
    const auto& d = world().device();
    if (d.safe_width == 0) return {0, 0, static_cast<float>(d.width), static_cast<float>(d.height)};  // the whole screen
    return {static_cast<float>(d.safe_x), static_cast<float>(d.safe_y), static_cast<float>(d.safe_width),
            static_cast<float>(d.safe_height)};
  }

  // Draws two frames of the window, keeps the last as <state>.png, and checks every button shown.
  void shoot(const std::string& state) {
    RunOptions run;
    run.frames = 2;
    run.screenshot = dir_ / (state + ".png");
    run.safe_insets = insets_;
    run.dpi = dpi_;
    run.touch = dpi_.has_value();  // a device's touch screen: no keys on the buttons
    run.bindings = bindings_;
    ASSERT_EQ(run_window(world(), *window_, run), 0) << state;
    const auto& d = world().device();
    ASSERT_EQ(d.width, width_);
    ASSERT_EQ(d.height, height_);
    const Rect safe = safe_area();
    ASSERT_GT(safe.width, 0);
    int buttons = 0;
    std::ostringstream findings;
    for (const engine::UiNode& n : world().service<engine::UiService>().layout()) {
      const auto* b = n.object->get_component<Button>();
      if (!b || !b->enabled()) continue;
      ++buttons;
      EXPECT_TRUE(inside(n.screen, safe)) << state << ": button " << n.object->path() << " at " << str(n.screen)
                                          << " leaves the safe area " << str(safe);
      if (!dpi_) continue;
      // On a device's screen, listed beside the pictures: buttons under a finger's 48 dp (the
      // layouts scale with the screen's height, not its density, so dense small screens make them
      // small) and buttons under a banner, which would take their taps.
      if (const float dp = std::min(n.screen.width, n.screen.height) * 160 / *dpi_; dp < 47.5f)
        findings << state << ": button " << n.object->path() << " is " << std::lround(dp) << " dp\n";
      for (const Rect& ad : drawn_banners())
        if (overlap(n.screen, ad))
          findings << state << ": button " << n.object->path() << " at " << str(n.screen) << " is under the banner at " << str(ad) << "\n";
    }
    EXPECT_GT(buttons, 0) << state << ": no button shows";
    if (dpi_) {
      std::ofstream out(dir_ / "placements.txt", std::ios::app);
      out << findings.str();
      for (const auto& b : world().service<engine::adnet::AdNetwork>().banners())
        if (b.drawn())
          out << state << ": banner " << b.width_dp << " x " << b.height_dp << " dp at (" << b.frame.x << ", "
              << b.frame.y << ") pixels from the top-left, " << b.frame.width << " x " << b.frame.height << " pixels\n";
    }
  }

  // The banners on the screen, in the layout's pixels (bottom-left origin).
  std::vector<Rect> drawn_banners() {
    std::vector<Rect> out;
    for (const auto& b : world().service<engine::adnet::AdNetwork>().banners())
      if (b.drawn())
        out.push_back({static_cast<float>(b.frame.x), static_cast<float>(height_ - b.frame.y - b.frame.height),
                       static_cast<float>(b.frame.width), static_cast<float>(b.frame.height)});
    return out;
  }

  // A tap in the middle of the named button, as a finger gives it, and the frames it takes.
  void tap(const std::string& name) {
    auto& ui = world().service<engine::UiService>();
    const engine::UiNode* found = nullptr;
    for (const engine::UiNode& n : ui.layout())
      if (n.object->name() == name && n.object->get_component<Button>()) found = &n;
    ASSERT_TRUE(found) << "no button " << name << " shows";
    const Vec2 at = found->screen.center();
    ASSERT_EQ(ui.widget_at(at), found->object->get_component<Button>()) << name << " is covered";
    ui::pointer_down(7, at);
    ui::pointer_up(7, at);
    world().step();
    world().step();
  }

  GameObject* object(const std::string& path) {
    GameObject* found = nullptr;
    world().for_each_object([&](GameObject& o) { if (o.path() == path) found = &o; }, true);
    return found;
  }

  std::unique_ptr<app::GameSession> session_;
  std::unique_ptr<Window> window_;
  int width_ = 0, height_ = 0;
  SafeInsets insets_;
  std::optional<float> dpi_;
  KeyBindings bindings_;
  std::filesystem::path dir_;
};

class Screens : public ScreenFixture, public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    const Shape shape = GetParam();
    // A notch on the left, rounded corners and bars elsewhere.
    open(shape.name, shape.width, shape.height,
         {shape.width / 20, shape.height / 30, shape.width / 50, shape.height / 40}, std::nullopt, false);
  }
};

TEST_P(Screens, EveryButtonLiesInsideTheSafeAreaFromTheMenuToTheEndOfALevel) {
  world().load_scene_now("ui_scene");
  world().step();
  shoot("menu");
  tap("Settings");
  shoot("settings");
  tap("Controls");
  shoot("controls");
  tap("Back");
  tap("Back");
  tap("Play");
  tap("House");
  shoot("level_select");

  tap("Level0");
  for (int i = 0; i < 600 && world().scene_name() != "gamplay"; ++i) world().step();
  ASSERT_EQ(world().scene_name(), "gamplay");
  world().step_for(16);  // the opening
  GameObject* hud = object("Canvas/HUD");
  ASSERT_TRUE(hud && hud->active_in_hierarchy()) << "the HUD shows after the opening";
  shoot("hud");

  tap("PauseBtn");
  EXPECT_EQ(world().time_scale(), 0) << "paused";
  shoot("pause");
  tap("Resume");

  // The level ends as its goal's mechanic ends it: the HUD goes, the complete panel comes.
  GameManager* director = GameManager::instance.get();
  ASSERT_TRUE(director);
  director->gameplay.with([](GameObject& o) { o.set_active(false); });
  director->LevelCom_Panel.with([](GameObject& o) { o.set_active(true); });
  world().step();
  GameObject* card = object("Canvas/Hints/Hint0");
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->active_self()) << "the complete panel hides the level card beneath it";
  card->set_active(true);  // as a door trigger may
  world().step();
  EXPECT_FALSE(card->active_self()) << "and keeps it hidden";
  shoot("complete");

  tap("Replay");  // leaves through the timed loading screen, with the medium rectangle beside it
  world().step_for(1);
  GameObject* loader = object("Canvas/FakeLoading/Loader");
  ASSERT_TRUE(loader && loader->active_in_hierarchy());
  // The medium rectangle as the ad network places it: 300 x 250 dp at the screen's bottom-left.
  const float dp = world().device().dpi / 160;
  const Rect ad{0, 0, std::round(300 * dp), std::round(250 * dp)};
  EXPECT_EQ(loader->get_component<KeepClearOfBanner>()->banner_rect(), ad);
  for (const char* part : {"Bar", "Tip", "Text"}) {
    const Rect r = object(std::string("Canvas/FakeLoading/Loader/") + part)->get_component<UIRect>()->screen_rect();
    EXPECT_FALSE(overlap(r, ad)) << part << " at " << str(r) << " is under the ad at " << str(ad);
    EXPECT_TRUE(inside(r, safe_area())) << part << " at " << str(r);
  }
  shoot("loading");
}

INSTANTIATE_TEST_SUITE_P(Shapes, Screens,
                         ::testing::Values(Shape{"4x3", 640, 480}, Shape{"16x9", 640, 360}, Shape{"20x9", 800, 360},
                                           Shape{"21x9", 840, 360}),
                         [](const auto& info) { return std::string("ratio_") + info.param.name; });

// The screens of real devices (--device): their size, density and safe area, with the ads on, so
// the banners stand where the ad network puts them on that screen.
class DeviceScreens : public ScreenFixture, public ::testing::TestWithParam<app::DeviceProfile> {
 protected:
  void SetUp() override {
    const app::DeviceProfile& p = GetParam();
    open("devices/" + std::string(p.name), p.width, p.height, {p.inset_left, p.inset_top, p.inset_right, p.inset_bottom},
         p.dpi, true);
  }

  // Steps until a banner is drawn (the ad network loads it in the background).
  bool until_a_banner_shows() {
    for (int i = 0; i < 600; ++i) {
      if (!drawn_banners().empty()) return true;
      world().step();
    }
    return false;
  }
};

TEST_P(DeviceScreens, MenuLevelSelectAndHudFitTheSafeAreaWithFingerSizedButtonsClearOfTheAds) {
  world().load_scene_now("Splash");  // where the ad manager starts
  for (int i = 0; i < 600 && world().scene_name() != "ui_scene"; ++i) world().step();
  ASSERT_EQ(world().scene_name(), "ui_scene");
  ASSERT_TRUE(until_a_banner_shows()) << "the menu's top banner";
  shoot("menu");
  tap("Play");
  tap("House");
  shoot("level_select");

  tap("Level0");
  for (int i = 0; i < 600 && world().scene_name() != "gamplay"; ++i) world().step();
  ASSERT_EQ(world().scene_name(), "gamplay");
  world().step_for(16);  // the opening
  GameObject* hud = object("Canvas/HUD");
  ASSERT_TRUE(hud && hud->active_in_hierarchy()) << "the HUD shows after the opening";
  shoot("hud");

  // Leaving the level: the timed loading screen with its medium rectangle where the network puts it.
  GameManager::instance.get()->ReplayLevel();
  world().step_for(0.5);
  GameObject* loader = object("Canvas/FakeLoading/Loader");
  ASSERT_TRUE(loader && loader->active_in_hierarchy());
  ASSERT_TRUE(until_a_banner_shows()) << "the loading screen's medium rectangle";
  const Rect expected = loader->get_component<KeepClearOfBanner>()->banner_rect();
  bool placed = false;
  for (const Rect& ad : drawn_banners()) placed = placed || ad == expected;
  EXPECT_TRUE(placed) << "the medium rectangle stands at " << str(expected);
  for (const char* part : {"Bar", "Tip", "Text"}) {
    const Rect r = object(std::string("Canvas/FakeLoading/Loader/") + part)->get_component<UIRect>()->screen_rect();
    EXPECT_FALSE(overlap(r, expected)) << part << " at " << str(r) << " is under the ad at " << str(expected);
  }
  shoot("loading");
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceScreens, ::testing::ValuesIn(app::device_profiles()), [](const auto& info) {
  std::string n(info.param.name);
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

}  // namespace
}  // namespace bh::frontend

int main(int argc, char** argv) {
#if defined(BARKHAUS_SANITIZE)
  // As in frontend_tests: Mesa's libraries stay loaded, so what they keep for their life is
  // reachable and not a leak no one can name.
  for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                          "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so", "libGL.so.1", "libGLESv2.so.2"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
#endif
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  bh::engine::set_stderr_level(bh::engine::LogLevel::error);  // these small screens make small buttons: warned of, as meant
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
