// Frame cost of the renderer at 1280x720 on the generated level of 500 props, through SDL's
// offscreen driver and Mesa's software rasteriser (2 threads). BARKHAUS_GLES=1 takes the ES path.
// items/s is frames per second, including the rasteriser finishing the frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>

#include "bench/generated_level.h"
#include "engine/core/log.h"
#include "frontend/frame_loop.h"
#include "frontend/renderer.h"
#include "frontend/window.h"

namespace {

using namespace bh;

bool want_gles() {
  const char* v = std::getenv("BARKHAUS_GLES");
  return v && std::string_view(v) == "1";
}

void BM_DrawGeneratedLevel(benchmark::State& state) {
  frontend::WindowConfig config;
  config.width = 1280;
  config.height = 720;
  config.gles = want_gles();
  frontend::WindowError error;
  auto window = frontend::Window::open(config, error);
  if (!window) {
    state.SkipWithError(error.message.c_str());
    return;
  }
  std::string why;
  auto renderer = frontend::Renderer::create(window->gl(), window->dialect(), {}, why);
  if (!renderer) {
    state.SkipWithError(why.c_str());
    return;
  }
  int w = 0, h = 0;
  window->drawable_size(w, h);
  renderer->set_viewport(w, h);
  World world;
  bench::build_generated_level(world, static_cast<int>(state.range(0)));
  world.add_system(FramePhase::render, renderer.get());
  world.step();  // uploads meshes and compiles the shader's variants
  window->gl().glFinish();
  // As the game's loop, unpaced: the next frame's vertex work overlaps this one's rasterisation,
  // one frame ahead at most.
  {
    frontend::FrameThrottle throttle(window->gl());
    for (auto _ : state) {
      world.step();
      window->swap();
      throttle.frame_submitted();
    }
  }
  window->gl().glFinish();
  state.SetItemsProcessed(state.iterations());
  state.counters["draw_calls"] = renderer->stats().draw_calls;
  state.counters["drawn"] = renderer->stats().instances;
  state.counters["culled"] = renderer->stats().culled;
  state.SetLabel(window->description());
  world.remove_system(renderer.get());
}
BENCHMARK(BM_DrawGeneratedLevel)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  bh::engine::set_stderr_level(bh::engine::LogLevel::warn);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
