// The window build on the generated level of 500 props with its particle sprays and HUD: the
// game's own window and frame loop, for whole-process figures (bench/render_bench.sh runs it under
// /usr/bin/time -v). Prints the time
// from process start to the first frame on screen, and the frame rate of the paced loop.
//   render_startup [--frames N] [--gles]
// The process start is BARKHAUS_LAUNCH_NS (nanoseconds of CLOCK_REALTIME, taken by the caller just
// before starting it) or else the kernel's start time of the process (10 ms steps).
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/generated_level.h"
#include "engine/core/log.h"
#include "frontend/frame_loop.h"
#include "frontend/window.h"

namespace {

double realtime_seconds() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds of CLOCK_REALTIME at which this process started.
double process_start() {
  if (const char* launch = std::getenv("BARKHAUS_LAUNCH_NS")) return std::strtod(launch, nullptr) * 1e-9;
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) rest >> field;  // field 22: start time in clock ticks after boot
  std::ifstream uptime_file("/proc/uptime");
  double uptime = 0;
  uptime_file >> uptime;
  const double started_after_boot = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return realtime_seconds() - uptime + started_after_boot;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace bh;
  const double started = process_start();
  int64_t frames = 300;
  frontend::WindowConfig config;
  config.offscreen_without_display = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) frames = std::atoll(argv[++i]);
    else if (a == "--gles") config.gles = true;
    else {
      std::fprintf(stderr, "usage: render_startup [--frames N] [--gles]\n");
      return 2;
    }
  }
  frontend::WindowError error;
  auto window = frontend::Window::open(config, error);
  if (!window) {
    std::fprintf(stderr, "render_startup: %s\n", error.message.c_str());
    return 1;
  }
  World world;
  bench::build_generated_level(world);
  bench::add_particle_sprays(world, 2000);
  bench::add_hud(world);

  double first_frame = 0, loop_start = 0, loop_end = 0;
  frontend::RunOptions run;
  run.frames = frames;
  run.after_frame = [&](int64_t frame, frontend::Renderer& r) {
    if (frame == 1) {
      r.gl().glFinish();
      first_frame = realtime_seconds();
      loop_start = first_frame;
    }
    loop_end = realtime_seconds();
  };
  const int code = frontend::run_window(world, *window, run);
  std::printf("%s\n", window->description().c_str());
  std::printf("first frame: %.1f ms after process start\n", (first_frame - started) * 1e3);
  if (frames > 1)
    std::printf("paced loop: %.1f frames per second over %lld frames\n",
                static_cast<double>(frames - 1) / (loop_end - loop_start), static_cast<long long>(frames));
  return code;
}
