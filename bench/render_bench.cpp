// Frame cost of the renderer at 1280x720 on the generated level of 500 props, through SDL's
// offscreen driver and Mesa's software rasteriser (2 threads). BARKHAUS_GLES=1 takes the ES path.
// items/s is frames per second, including the rasteriser finishing the frame. The second run adds
// what a level shows besides: 2,000 particles and the gameplay HUD, drawn by the window's passes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>

#include "bench/generated_level.h"
#include "engine/core/log.h"
#include "engine/fx/particle_service.h"
#include "frontend/frame_loop.h"
#include "frontend/particle_pass.h"
#include "frontend/ui_pass.h"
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
  world.device().width = w;
  world.device().height = h;
  bench::build_generated_level(world, static_cast<int>(state.range(0)));
  const bool extras = state.range(1) != 0;
  frontend::ParticlePass particles(world, window->gl(), window->dialect());
  auto ui = frontend::UiPass::create(world, *renderer, why);
  if (!ui || !particles.error().empty()) {
    state.SkipWithError(why.empty() ? particles.error().c_str() : why.c_str());
    return;
  }
  if (extras) {
    bench::add_particle_sprays(world, 2000);
    bench::add_hud(world);
    renderer->add_pass(frontend::RenderStage::world, &particles);
    renderer->add_pass(frontend::RenderStage::overlay, ui.get());
  }
  world.service<engine::ParticleService>();
  world.add_system(FramePhase::render, renderer.get());
  for (int i = 0; i < (extras ? 150 : 1); ++i) world.step();  // meshes, shaders, glyphs; particles at full count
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
  state.counters["particles"] = particles.particles_drawn();
  state.counters["ui_draw_calls"] = extras ? ui->draw_calls() : 0;
  state.SetLabel(window->description());
  world.remove_system(renderer.get());
}
BENCHMARK(BM_DrawGeneratedLevel)->Args({500, 0})->Args({500, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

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
