// barkhaus: picks the frontend, opens the stored settings and runs the game.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/autoplay/tour.h"
#include "app/check_content.h"
#include "app/game_session.h"
#include "app/options.h"
#include "app/patrol_report.h"
#include "app/register_types.h"
#include "app/window_frontend.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/mesh_library.h"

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

  if (opt.patrol_report) {
    // Before the log file opens: the report's jobs run in processes of their own.
    app::PatrolConfig patrol;
    patrol.content = app::content_dir_of(opt, BARKHAUS_CONTENT_DIR);
    if (opt.patrol_level) patrol.levels = {*opt.patrol_level};
    patrol.first_seed = opt.patrol_first_seed;
    patrol.last_seed = opt.patrol_last_seed;
    patrol.seconds = opt.patrol_seconds;
    return app::run_patrol_report(patrol, [](const std::string& line) {
      std::fprintf(stdout, "%s\n", line.c_str());
      std::fflush(stdout);
    });
  }

  const std::filesystem::path data_dir = opt.data_dir.empty() ? engine::default_data_dir() : std::filesystem::path(opt.data_dir);
  engine::open_log_file(data_dir / "barkhaus.log");

  const std::filesystem::path content_dir = app::content_dir_of(opt, BARKHAUS_CONTENT_DIR);
  if (opt.check_content) {
    TypeRegistry types;
    app::register_types(types);
    engine::AssetCache assets;
    app::register_asset_loaders(assets);
    engine::set_content_root(content_dir);
    engine::set_stderr_level(engine::LogLevel::warn);  // the scenes' own start-up lines are not faults
    const std::vector<std::string> faults = app::check_content(content_dir, types, assets);
    for (const std::string& f : faults) std::printf("%s\n", f.c_str());
    engine::flush_log();
    if (!faults.empty()) std::fprintf(stderr, "barkhaus: %zu content fault(s)\n", faults.size());
    return faults.empty() ? 0 : 1;
  }

  std::string start_error;
  const auto session = app::GameSession::start(opt, content_dir, data_dir, start_error);
  if (!session) {
    std::fprintf(stderr, "barkhaus: %s\n", start_error.c_str());
    engine::flush_log();
    return 1;
  }
  World& world = session->world();

  std::unique_ptr<app::WindowFrontend> window;  // loaded only for a window: headless never maps it
  if (!opt.headless) {
    app::WindowOpening opening = app::open_window_frontend(opt, content_dir);
    if (opening.exit_code) return *opening.exit_code;
    window = std::move(opening.frontend);
  }

  // Without its first scene the game would run an empty world for ever.
  if (!world.has_scene(opt.scene)) {
    std::fprintf(stderr, "barkhaus: there is no scene named '%s' in %s\n", opt.scene.c_str(), content_dir.string().c_str());
    engine::flush_log();
    return 1;
  }
  world.load_scene_now(opt.scene);

  if (opt.autoplay) {
    if (world.scene_name() != "Splash") {
      std::fprintf(stderr, "barkhaus: --autoplay starts at the splash; there is no scene \"Splash\"\n");
      return 1;
    }
    const app::autoplay::TourConfig tour = app::tour_config_of(opt, content_dir);
    auto print = [](const std::string& line) {
      std::fprintf(stdout, "%s\n", line.c_str());
      std::fflush(stdout);
    };
    app::autoplay::TourResult result;
    if (window) {
      const int code = window->run_tour(world, tour, data_dir, print, result);
      if (code != 0) {
        engine::flush_log();
        return code;
      }
    } else {
      if (!opt.screenshots_dir.empty()) std::fprintf(stderr, "barkhaus: no window: --screenshots saves nothing\n");
      if (opt.fps) std::fprintf(stderr, "barkhaus: no window: --fps measures nothing\n");
      result = app::autoplay::run_tour(world, tour, print);
    }
    std::fprintf(stdout, "autoplay: closed %d full-screen ads\n", result.ads_closed);
    if (result.back_in_menu) std::fprintf(stdout, "autoplay: back in the menu\n");
    engine::flush_log();
    return result.all_completed() ? 0 : 1;
  }

  if (window) {
    const int code = window->run(world, data_dir);
    engine::flush_log();
    return code;
  }
  for (int64_t f = 0; !world.quit_requested() && (!opt.frames || f < *opt.frames); ++f) world.step();
  engine::flush_log();
  return 0;
}
