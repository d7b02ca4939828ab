// barkhaus: picks the frontend, opens the stored settings and runs the game.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/autoplay/tour.h"
#include "app/autoplay/window_tour.h"
#include "app/check_content.h"
#include "app/device_profiles.h"
#include "app/game_session.h"
#include "app/options.h"
#include "app/patrol_report.h"
#include "app/register_types.h"
#include "app/replay_run.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/mesh_library.h"
#include "frontend/frame_loop.h"
#include "frontend/window.h"

namespace {

// How long a run that wanted a window but got none plays headless (10 s of game time).
constexpr int64_t kFallbackFrames = 600;

// The whole run after its first frame (which makes the shaders and the first meshes).
void print_fps(const bh::frontend::FrameStats& stats) {
  const auto s = stats.span(1, stats.frames());
  // Frame 0 is left out of the average and reported on its own from seconds[0]; a run that
  // recorded no frame prints 0.0 there instead of reading an empty list.
  std::fprintf(stdout, "fps: %.1f frames per second over %lld frames after the first (%.1f s); slowest frame %.1f ms (frame %lld); first frame %.1f ms\n",
               s.frames_per_second(), static_cast<long long>(s.frames), s.seconds, s.slowest_seconds * 1e3,
               static_cast<long long>(s.slowest_frame), stats.frames() > 0 ? stats.seconds[0] * 1e3 : 0.0);
  std::fflush(stdout);
}

}  // namespace

// Modes that need no session of their own here (help, patrol report, replay, content check) return
// early. The rest share one session and one first scene, and split only at the end into the tour,
// the window's loop or the plain headless loop.
int main(int argc, char** argv) {
  using namespace bh;
  auto parsed = app::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "barkhaus: %s\n", parsed.error.c_str());
    // A command line that cannot be parsed ends with 2, apart from the 1 used below for a failed
    // start, content faults or an incomplete tour.
    return 2;
  }
  const app::Options& opt = parsed.options;
  if (opt.help) {
    std::fputs(app::usage().c_str(), stdout);
    return 0;
  }

  engine::set_stderr_level(opt.verbose ? engine::LogLevel::debug : engine::LogLevel::warn);
  if (opt.patrol_report) {
    // Before the log file opens: the report's jobs run in processes of their own.
    app::PatrolConfig patrol;
    patrol.content = app::content_dir_of(opt, BARKHAUS_CONTENT_DIR);
    // Without a chosen level the list keeps PatrolConfig's own default.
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

  if (!opt.replay.empty()) return app::run_replay(opt, data_dir, BARKHAUS_CONTENT_DIR);
  const std::filesystem::path content_dir = app::content_dir_of(opt, BARKHAUS_CONTENT_DIR);
  // The check makes its own types and loaders instead of a GameSession. Faults go to stdout, one
  // per line, with the summary last: two faults print three lines and end with 1.
  if (opt.check_content) {
    TypeRegistry types;
    app::register_types(types);
    engine::AssetCache assets;
    app::register_asset_loaders(assets);
    engine::set_content_root(content_dir);
    app::ContentCounts counts;
    const std::vector<std::string> faults = app::check_content(content_dir, types, assets, &counts);
    for (const std::string& f : faults) std::printf("%s\n", f.c_str());
    std::printf("%s\n", app::check_summary(counts, faults.size()).c_str());
    engine::flush_log();
    return faults.empty() ? 0 : 1;
  }

  std::string start_error;
  // Declared before the window and the recorder, so it is destroyed after both; the recorder is
  // started on this session, and world below is a reference into it.
  const auto session = app::GameSession::start(opt, content_dir, data_dir, start_error);
  if (!session) {
    std::fprintf(stderr, "barkhaus: %s\n", start_error.c_str());
    engine::flush_log();
    return 1;
  }
  World& world = session->world();
  // A device's screen: its density and safe area instead of the display's (the size is the window's).
  frontend::ScreenOverride screen;
  // A name that matches no profile, an empty one included, skips this block. For "phone-19.5x9" it
  // sets 460 dpi and insets of 141 left, 0 top, 141 right and 63 bottom, which leaves 2250 by 1107
  // of the 2532 by 1170 pixels clear.
  if (const app::DeviceProfile* p = app::find_device_profile(opt.device)) {
    screen.dpi = p->dpi;
    screen.touch = true;
    screen.safe_insets = frontend::SafeInsets{p->inset_left, p->inset_top, p->inset_right, p->inset_bottom};
    engine::write_log(engine::LogLevel::info, "device: " + std::string(p->name) + ", " + std::string(p->description) + ", " +
                                                  std::to_string(p->width) + "x" + std::to_string(p->height) + " landscape");
    world.device().dpi = p->dpi;  // headless runs read it too
    frontend::set_screen(world.device(), p->width, p->height, *screen.safe_insets);
  }

  std::unique_ptr<frontend::Window> window;
  bool fell_back_to_headless = false;
  frontend::KeyBindings bindings;
  frontend::FrameStats fps;
  if (!opt.headless) {
    std::string keys_error;
    // Read before the window is opened, so refused key bindings end the run even where no window
    // could have opened. With --headless the file is not read here.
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
    // Only the exact value "1" counts; "0" or "true" leaves the choice to the option. The pointer
    // is tested first because getenv gives null for an unset variable.
    wc.gles = opt.gles || (gles_env && std::string_view(gles_env) == "1");
    // Screenshots and frame timing need drawn frames but nobody watching, so these runs may do
    // without a display.
    wc.offscreen_without_display = !opt.screenshot.empty() || !opt.screenshots_dir.empty() || opt.fps;
    frontend::WindowError error;
    window = frontend::Window::open(wc, error);
    if (window) {
      engine::write_log(engine::LogLevel::info, window->description());
    } else if (!opt.screenshot.empty()) {
      // A single screenshot is the whole point of such a run, so it fails here instead of falling
      // back to headless.
      std::fprintf(stderr, "barkhaus: cannot draw the screenshot: %s\n", error.message.c_str());
      return 1;
    } else {
      // Nobody can close a window that never opened: without --frames the run stops by itself.
      fell_back_to_headless = true;
      // Same fallback as the headless loop at the end, to be kept in step with it: without
      // --frames the text says 600 frames, with --frames 120 it says 120.
      const std::string length = std::to_string(opt.frames.value_or(kFallbackFrames)) + " frames";
      if (error.no_display)
        std::fprintf(stderr, "barkhaus: no display (%s); running headless for %s. For a window, start it in a desktop "
                     "session (DISPLAY or WAYLAND_DISPLAY naming a running display server)\n", error.message.c_str(), length.c_str());
      else
        std::fprintf(stderr, "barkhaus: cannot open the window: %s; running headless for %s. The window needs OpenGL 3.3 "
                     "core, or OpenGL ES 3.0 with --gles\n", error.message.c_str(), length.c_str());
    }
  }
  // Has to wait until the window was tried: after a fallback the argument is false, and the run
  // follows the network only with --watch-network, like any headless one.
  session->follow_device(window != nullptr);

  // What decides the session, to replay it: asked for, and always in the window (the last few kept).
  std::unique_ptr<app::SessionRecorder> recorder;
  if (!opt.record.empty() || window) {
    const std::string file = !opt.record.empty() ? opt.record : app::new_session_recording(data_dir).string();
    std::string record_error;
    // Started before the first scene is loaded, so the recording can cover what that scene does.
    recorder = app::start_recording(file, *session, std::vector<std::string>(argv + 1, argv + argc), content_dir,
                                    window != nullptr, record_error);
    // A recording that was asked for by name must work or the run ends. The one the window makes
    // by itself is optional: its failure is only logged, and recorder stays null for the event
    // handler below.
    if (!recorder && !opt.record.empty()) {
      std::fprintf(stderr, "barkhaus: %s\n", record_error.c_str());
      return 1;
    }
    if (!recorder) engine::write_log(engine::LogLevel::warn, record_error);
  }

  // Without its first scene the game would run an empty world for ever.
  if (!world.has_scene(opt.scene)) {
    std::string names;
    for (const std::string& name : world.scene_names()) names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "barkhaus: there is no scene named '%s' in %s (its scenes: %s)\n", opt.scene.c_str(),
                 content_dir.string().c_str(), names.empty() ? "none" : names.c_str());
    engine::flush_log();
    return 1;
  }
  // Loaded before the mode is chosen, because the tour's check below reads scene_name() from the
  // loaded scene.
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
      // The windowed tour fills result through its reference and returns an exit code, while the
      // headless one returns the result itself.
      const int code = app::autoplay::run_tour_in_window(world, *window, tour, data_dir, opt.screenshots_dir, print, result,
                                                         opt.fps ? &fps : nullptr, screen);
      // Printed before the code is looked at, so a tour that ends early still reports its frame
      // rate.
      if (opt.fps) print_fps(fps);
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
    // Only the completed levels decide the exit code; not being back in the menu merely leaves out
    // a line above.
    return result.all_completed() ? 0 : 1;
  }

  if (window) {
    frontend::RunOptions run;
    run.frames = opt.frames;
    run.screenshot = opt.screenshot;
    run.data_dir = data_dir;
    run.bindings = std::move(bindings);
    // With --fps the loop runs unpaced, so the figure shows how fast frames can be made and not
    // the rate they are held to.
    run.unpaced = opt.fps;
    run.safe_insets = screen.safe_insets;
    run.dpi = screen.dpi;
    run.touch = screen.touch;
    run.stats = opt.fps ? &fps : nullptr;
    // The handler is given a plain pointer; main keeps the recorder alive until after run_window
    // returns.
    run.on_event = app::recording_event_handler(recorder.get(), data_dir);
    const int code = frontend::run_window(world, *window, run);
    if (opt.fps) print_fps(fps);
    engine::flush_log();
    return code;
  }
  // A fallback without --frames stops after 600 steps, and one with --frames 120 after 120. A run
  // started with --headless and no --frames has no limit and ends only when the game asks to quit,
  // which is tested before each step.
  const std::optional<int64_t> frames = fell_back_to_headless ? opt.frames.value_or(kFallbackFrames) : opt.frames;
  for (int64_t f = 0; !world.quit_requested() && (!frames || f < *frames); ++f) world.step();
  engine::flush_log();
  return 0;
}
