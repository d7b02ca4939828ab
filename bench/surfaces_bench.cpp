// Costs of the surfaces: a tap's dispatch through a full canvas, a big particle system's step, a
// prewarmed system cleared and refilled as a shrinking fire is on every physics step.
#include <benchmark/benchmark.h>

#include "engine/core/world.h"
#include "engine/fx/particle_service.h"
#include "engine/ui/pointer_driver.h"
#include "engine/ui/ui_service.h"

namespace {

using namespace bh;

// A tap (down and up in one frame, and that frame) on a canvas of 200 buttons in 20 rows, each
// with its picture. The tapped button is drawn first, so the search passes every node above it.
void BM_UiTapDispatch(benchmark::State& state) {
  World world;
  world.device().width = 1080;
  world.device().height = 1920;
  auto& canvas = world.create_object("Canvas");
  canvas.add_component<Canvas>().reference_resolution = {1080, 1920};
  int presses = 0;
  for (int row = 0; row < 20; ++row) {
    auto& line = world.create_object("Row", &canvas);
    auto& lr = line.add_component<UIRect>();
    lr.anchor_min = {0, 0};
    lr.anchor_max = {1, 1};
    lr.size_delta = {};
    for (int col = 0; col < 10; ++col) {
      auto& b = world.create_object("Button", &line);
      auto& r = b.add_component<UIRect>();
      r.anchor_min = r.anchor_max = r.pivot = {0, 0};
      r.anchored_position = {static_cast<float>(col * 100), static_cast<float>(row * 90)};
      r.size_delta = {90, 80};
      b.add_component<Image>();
      b.add_component<Button>().on_click.add([&] { ++presses; });
    }
  }
  auto& ui = world.service<engine::UiService>();
  const Vec2 target = engine::pointer::centre_of(*world.find("Canvas/Row/Button"));
  for (auto _ : state) {
    ui.queue({ui::PointerPhase::down, 0, target});
    ui.queue({ui::PointerPhase::up, 0, target});
    world.step();
  }
  if (presses != static_cast<int>(state.iterations())) state.SkipWithError("a tap missed its button");
  state.counters["nodes"] = static_cast<double>(ui.layout().size());
}
BENCHMARK(BM_UiTapDispatch);

// One frame of a system holding 2,000 live particles, emitting and retiring 33 a frame.
void BM_ParticleStep(benchmark::State& state) {
  World world;
  auto& o = world.create_object("Fire");
  auto& ps = o.add_component<ParticleSystem>();
  ps.emission_rate = 2000;
  ps.start_lifetime = 1;
  ps.max_particles = 2000;
  ps.gravity_modifier = -0.2f;
  world.step_for(1.2);
  for (auto _ : state) world.step();
  state.counters["particles"] = ps.particle_count();
  state.SetItemsProcessed(state.iterations() * ps.particle_count());
}
BENCHMARK(BM_ParticleStep);

// The fire scaler's step on one system of a burning fire: clear it and play it again, which fills
// a prewarmed system at once with its flow's live particles (here 360, as the level's Flames held
// before they were thinned).
void BM_PrewarmedReplay(benchmark::State& state) {
  World world;
  auto& fire = world.create_object("Fire");
  auto& flames = world.create_object("Flames", &fire);
  flames.set_active(false);
  auto& ps = flames.add_component<ParticleSystem>();
  ps.prewarm = true;
  ps.shape_follows_size = true;
  ps.min_lifetime_multiplier = ps.min_speed_multiplier = 1;
  ps.emission_rate = 600;
  ps.start_lifetime = 0.6f;
  ps.max_particles = 500;
  ps.cone_radius = 0.2f;
  flames.set_active(true);
  world.step();
  for (auto _ : state) {
    ps.start_size_multiplier = 0.9f;
    ps.clear(false);
    ps.play(false);
  }
  state.counters["particles"] = ps.particle_count();
  state.SetItemsProcessed(state.iterations() * ps.particle_count());
}
BENCHMARK(BM_PrewarmedReplay);

}  // namespace

BENCHMARK_MAIN();
