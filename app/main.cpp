// barkhaus: picks the frontend, opens the stored settings and runs the game.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/autoplay/tour.h"
#include "app/autoplay/window_tour.h"
#include "app/check_content.h"
#include "app/options.h"
#include "engine/adnet/ad_config.h"
#include "engine/adnet/ad_network.h"
#include "app/register_types.h"
#include "engine/content/content.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/mesh_library.h"
#include "engine/store/settings_store.h"
#include "game/ads/AdManager.h"
#include "frontend/frame_loop.h"
#include "frontend/window.h"

int main(int argc, char** argv) {
  using namespace bh;
  auto parsed = app::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "barkhaus: %s\n", parsed.error.c_str());
    return 2;
  }
  const app::Options& opt = parsed.options;
  if (opt.help) {
    std::fputs(app::usage().c_str(), stdout);
    return 0;
  }

  const std::filesystem::path data_dir = opt.data_dir.empty() ? engine::default_data_dir() : std::filesystem::path(opt.data_dir);
  engine::open_log_file(data_dir / "barkhaus.log");

  std::unique_ptr<engine::SettingsBackend> settings = engine::SettingsStore::open(data_dir / "settings.db");
  if (!settings) {
    engine::write_log(engine::LogLevel::warn, "stored settings unavailable; progress will not be kept this run");
    settings = std::make_unique<engine::MemorySettings>();
  }

  // Declared before the world: the scenes it builds refer to the registered types and the assets.
  TypeRegistry types;
  app::register_types(types);
  engine::AssetCache assets;
  app::register_asset_loaders(assets);

  if (opt.check_content) {
    const std::filesystem::path dir = opt.content_dir.empty() ? std::filesystem::path(BARKHAUS_CONTENT_DIR) : std::filesystem::path(opt.content_dir);
    engine::set_content_root(dir);
    engine::set_stderr_level(engine::LogLevel::warn);  // the scenes' own start-up lines are not faults
    const std::vector<std::string> faults = app::check_content(dir, types, assets);
    for (const std::string& f : faults) std::printf("%s\n", f.c_str());
    engine::flush_log();
    if (!faults.empty()) std::fprintf(stderr, "barkhaus: %zu content fault(s)\n", faults.size());
    return faults.empty() ? 0 : 1;
  }

  World::Config config;
  config.seed = opt.seed;
  config.settings = settings.get();
  World world(config);
  world.device().reachability = opt.offline ? app::Reachability::not_reachable : engine::system_reachability();

  const std::filesystem::path content_dir =
      opt.content_dir.empty() ? std::filesystem::path(BARKHAUS_CONTENT_DIR) : std::filesystem::path(opt.content_dir);
  std::string ads_error;
  auto ads = engine::adnet::load_config(content_dir / "ads.json", ads_error);
  if (!ads) {
    std::fprintf(stderr, "barkhaus: %s\n", ads_error.c_str());
    return 1;
  }
  if (opt.ads_fill) ads->set_fill_rate_everywhere(*opt.ads_fill);
  if (opt.ads_init_never) ads->initialize_after.reset();
  if (opt.ads_init_seconds) ads->initialize_after = *opt.ads_init_seconds;
  ads->seed = opt.seed;
  world.service<engine::adnet::AdNetwork>().configure(*ads);
  AdManager::IS_DEBUG_ALLOWED = opt.ads_debug;  // after the World: a new runtime resets class-level state

  engine::set_content_root(content_dir);
  if (std::string error = engine::load_content(world, content_dir, types, assets); !error.empty()) {
    std::fprintf(stderr, "barkhaus: %s\n", error.c_str());
    engine::flush_log();
    return 1;
  }

  std::unique_ptr<frontend::Window> window;
  frontend::KeyBindings bindings;
  if (!opt.headless) {
    std::string keys_error;
    auto keys = frontend::load_key_bindings(content_dir / "keys.json", keys_error);
    if (!keys) {
      std::fprintf(stderr, "barkhaus: %s\n", keys_error.c_str());
      return 1;
    }
    bindings = std::move(*keys);
    frontend::WindowConfig wc;
    wc.width = opt.window_width;
    wc.height = opt.window_height;
    const char* gles_env = std::getenv("BARKHAUS_GLES");
    wc.gles = opt.gles || (gles_env && std::string_view(gles_env) == "1");
    wc.offscreen_without_display = !opt.screenshot.empty() || !opt.screenshots_dir.empty();
    frontend::WindowError error;
    window = frontend::Window::open(wc, error);
    if (window) {
      engine::write_log(engine::LogLevel::info, window->description());
    } else if (!opt.screenshot.empty()) {
      std::fprintf(stderr, "barkhaus: cannot draw the screenshot: %s\n", error.message.c_str());
      return 1;
    } else if (error.no_display) {
      std::fprintf(stderr, "barkhaus: no display (%s); running headless\n", error.message.c_str());
    } else {
      std::fprintf(stderr, "barkhaus: cannot open the window: %s; running headless\n", error.message.c_str());
    }
  }

  if (world.has_scene(opt.scene)) {
    world.load_scene_now(opt.scene);
  } else if (opt.scene != "Splash") {
    std::fprintf(stderr, "barkhaus: there is no scene named '%s'\n", opt.scene.c_str());
    return 1;
  } else {
    engine::write_log(engine::LogLevel::warn, "no content yet: running an empty world");
  }

  if (opt.autoplay) {
    if (world.scene_name() != "Splash") {
      std::fprintf(stderr, "barkhaus: --autoplay starts at the splash; there is no scene \"Splash\"\n");
      return 1;
    }
    app::autoplay::TourConfig tour;
    tour.walkthroughs = opt.walkthroughs_dir.empty() ? content_dir / "walkthroughs" : std::filesystem::path(opt.walkthroughs_dir);
    tour.only_level = opt.autoplay_level;
    tour.max_frames = opt.frames;
    auto print = [](const std::string& line) {
      std::fprintf(stdout, "%s\n", line.c_str());
      std::fflush(stdout);
    };
    app::autoplay::TourResult result;
    if (window) {
      const int code = app::autoplay::run_tour_in_window(world, *window, tour, data_dir, opt.screenshots_dir, print, result);
      if (code != 0) {
        engine::flush_log();
        return code;
      }
    } else {
      if (!opt.screenshots_dir.empty()) std::fprintf(stderr, "barkhaus: no window: --screenshots saves nothing\n");
      result = app::autoplay::run_tour(world, tour, print);
    }
    std::fprintf(stdout, "autoplay: closed %d full-screen ads\n", result.ads_closed);
    if (result.back_in_menu) std::fprintf(stdout, "autoplay: back in the menu\n");
    engine::flush_log();
    return result.all_completed() ? 0 : 1;
  }

  if (window) {
    frontend::RunOptions run;
    run.frames = opt.frames;
    run.screenshot = opt.screenshot;
    run.data_dir = data_dir;
    run.bindings = std::move(bindings);
    const int code = frontend::run_window(world, *window, run);
    engine::flush_log();
    return code;
  }
  for (int64_t f = 0; !world.quit_requested() && (!opt.frames || f < *opt.frames); ++f) world.step();
  engine::flush_log();
  return 0;
}
