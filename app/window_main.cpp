// libbarkhaus_window.so: the window frontend behind app/window_frontend.h.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/autoplay/window_tour.h"
#include "app/window_frontend.h"
#include "engine/core/log.h"
#include "frontend/frame_loop.h"
#include "frontend/window.h"

namespace bh::app {
namespace {

// The whole run after its first frame (which makes the shaders and the first meshes).
void print_fps(const frontend::FrameStats& stats) {
  // The span starts at index 1 to leave out the first frame, which is reported separately from
  // `seconds[0]`. With no frames at all that element does not exist, hence the guard that prints
  // 0.0. Times are kept in seconds and printed in milliseconds, so 0.02 appears as 20.0.
  const auto s = stats.span(1, stats.frames());
  std::fprintf(stdout, "fps: %.1f frames per second over %lld frames after the first (%.1f s); slowest frame %.1f ms (frame %lld); first frame %.1f ms\n",
               s.frames_per_second(), static_cast<long long>(s.frames), s.seconds, s.slowest_seconds * 1e3,
               static_cast<long long>(s.slowest_frame), stats.frames() > 0 ? stats.seconds[0] * 1e3 : 0.0);
  std::fflush(stdout);
}

// Owns the open window and runs either the tour or the plain frame loop in it. Both share `fps_`:
// the loop fills it through a pointer, which is null unless frame rates were asked for, and it is
// printed once the loop has returned.
class SdlFrontend final : public WindowFrontend {
 public:
  SdlFrontend(const Options& opt, std::unique_ptr<frontend::Window> window, frontend::KeyBindings bindings)
      : opt_(opt), window_(std::move(window)), bindings_(std::move(bindings)) {}

  int run_tour(World& world, const autoplay::TourConfig& tour, const std::filesystem::path& data_dir,
               const std::function<void(const std::string&)>& print, autoplay::TourResult& result) override {
    const int code = autoplay::run_tour_in_window(world, *window_, tour, data_dir, opt_.screenshots_dir, print, result,
                                                  opt_.fps ? &fps_ : nullptr);
    if (opt_.fps) print_fps(fps_);
    return code;
  }

  int run(World& world, const std::filesystem::path& data_dir) override {
    frontend::RunOptions run;
    run.frames = opt_.frames;
    run.screenshot = opt_.screenshot;
    run.data_dir = data_dir;
    // The bindings are moved out of this object, so it can supply them to one run only.
    run.bindings = std::move(bindings_);
    // Pacing would hold the measured rate down, so a run that measures goes without it.
    run.unpaced = opt_.fps;
    run.stats = opt_.fps ? &fps_ : nullptr;
    const int code = frontend::run_window(world, *window_, run);
    if (opt_.fps) print_fps(fps_);
    return code;
  }

 private:
  // A copy, so the frontend does not depend on the caller's options staying alive.
  Options opt_;
  std::unique_ptr<frontend::Window> window_;
  frontend::KeyBindings bindings_;
  frontend::FrameStats fps_;
};

}  // namespace
}  // namespace bh::app

// The name must stay equal to kOpenWindowSymbol, and the default visibility keeps it exported even
// if the module is built with hidden symbols. `out` arrives empty and each path sets at most one
// of its members; leaving both unset sends the caller on headless.
extern "C" __attribute__((visibility("default"))) void barkhaus_open_window(const bh::app::Options& opt,
                                                                           const std::filesystem::path& content_dir,
                                                                           bh::app::WindowOpening& out) {
  using namespace bh;
  std::string keys_error;
  // Read before the window opens, so a key file that fails to load ends the run with code 1 and no
  // window appears.
  auto keys = frontend::load_key_bindings(content_dir / "keys.json", keys_error);
  if (!keys) {
    std::fprintf(stderr, "barkhaus: %s\n", keys_error.c_str());
    out.exit_code = 1;
    return;
  }
  frontend::WindowConfig wc;
  wc.width = opt.window_width;
  wc.height = opt.window_height;
  const char* gles_env = std::getenv("BARKHAUS_GLES");
  wc.gles = opt.gles || (gles_env && std::string_view(gles_env) == "1");
  // Runs that exist for their pictures or figures can do without a visible display, so they may
  // draw offscreen.
  wc.offscreen_without_display = !opt.screenshot.empty() || !opt.screenshots_dir.empty() || opt.fps;
  frontend::WindowError error;
  auto window = frontend::Window::open(wc, error);
  if (window) {
    engine::write_log(engine::LogLevel::info, window->description());
    out.frontend = std::make_unique<app::SdlFrontend>(opt, std::move(window), std::move(*keys));
  } else if (!opt.screenshot.empty()) {
    // Tested ahead of the headless fallbacks, because a headless run could not produce the
    // requested picture. A tour with a screenshots folder, or a frame rate run, does fall through
    // to them.
    std::fprintf(stderr, "barkhaus: cannot draw the screenshot: %s\n", error.message.c_str());
    out.exit_code = 1;
  } else if (error.no_display) {
    std::fprintf(stderr, "barkhaus: no display (%s); running headless\n", error.message.c_str());
  } else {
    std::fprintf(stderr, "barkhaus: cannot open the window: %s; running headless\n", error.message.c_str());
  }
}
