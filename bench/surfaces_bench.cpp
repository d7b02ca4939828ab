// Costs of the surfaces: a tap's dispatch through a full canvas, a big particle system's step, a
// prewarmed system cleared and refilled as a shrinking fire is on every physics step, the audio mix.
#include <benchmark/benchmark.h>

#include "engine/audio/audio_service.h"
#include "engine/core/world.h"
#include "engine/fx/particle_service.h"
#include "engine/ui/pointer_driver.h"
#include "engine/ui/ui_service.h"
#include "engine/store/settings_store.h"
#include "platform/Camera.h"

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

// The engine's audio mix of one frame: 32 playing placed sources around a moving listener, each
// heard (gain, pan, direction, storeys) and captioned; the frame's other phases are not counted.
void BM_AudioMix32(benchmark::State& state) {
  World world;
  world.settings().set(audio::kCaptionsKey, 1);
  auto& eyes = world.create_object("Eyes");
  eyes.add_component<Camera>();
  for (int i = 0; i < 32; ++i) {
    auto& o = world.create_object("Speaker");
    o.transform().set_position({static_cast<float>(i % 8) * 2 - 7, (i / 16) ? -1.5f : 1.0f, static_cast<float>(i / 8) * 3 - 4});
    auto& s = o.add_component<AudioSource>();
    s.loop = true;
    s.spatial_blend = 1;
    s.rolloff = i % 2 ? AudioRolloff::linear : AudioRolloff::logarithmic;
    s.caption = "cue " + std::to_string(i % 6);
    s.play();
  }
  world.step();
  auto& mix = world.service<engine::AudioService>();
  float yaw = 0;
  float sum = 0;
  for (auto _ : state) {
    yaw += 0.01f;
    eyes.transform().set_rotation(Quat::euler(0, yaw));
    mix.mix();
    sum += mix.sources().front()->heard().gain;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["sources"] = static_cast<double>(mix.sources().size());
  state.counters["captions"] = static_cast<double>(mix.captions().size());
}
BENCHMARK(BM_AudioMix32);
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
