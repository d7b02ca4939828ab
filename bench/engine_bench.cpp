// Costs of the runtime core: frame dispatch, sequences, scene changes.
#include <benchmark/benchmark.h>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace {

using namespace bh;

struct Ticker : Component {
  int n = 0;
  void on_tick() override { ++n; }
};

struct Idle : Component {};

struct Waiter : Component {
  Sequence forever_waiting() { co_await wait_seconds(1e9); }
  Sequence every_frame() {
    for (;;) co_await next_frame();
  }
};

// One frame with `range(0)` ticking components; items = components, so the rate is per component.
void BM_FrameDispatch(benchmark::State& state) {
  World world;
  const auto n = state.range(0);
  for (int64_t i = 0; i < n; ++i) world.create_object("o").add_component<Ticker>();
  world.step();
  for (auto _ : state) world.step();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameDispatch)->Arg(1000)->Arg(10000)->Arg(100000);

// The same frame with components that have no tick: the fixed cost of a frame.
void BM_EmptyFrame(benchmark::State& state) {
  World world;
  for (int i = 0; i < 10000; ++i) world.create_object("o").add_component<Idle>();
  world.step();
  for (auto _ : state) world.step();
}
BENCHMARK(BM_EmptyFrame);

void BM_WaitingSequences(benchmark::State& state) {
  World world;
  auto& w = world.create_object("o").add_component<Waiter>();
  for (int64_t i = 0; i < state.range(0); ++i) w.start_sequence(w.forever_waiting());
  world.step();
  for (auto _ : state) world.step();
}
BENCHMARK(BM_WaitingSequences)->Arg(0)->Arg(10000);

// Sequences that wait a few seconds of game time, again and again, each its own length: what the
// game's countdowns, openings and level-end sequences look like in bulk. items = resumes.
struct TimedWaiter : Component {
  int64_t resumes = 0;
  Sequence keep_waiting(uint64_t seed) {
    for (;;) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      co_await wait_seconds(0.02 + static_cast<double>(seed >> 40) * (0.98 / 16777216.0));
      ++resumes;
    }
  }
};

void BM_TimedSequences(benchmark::State& state) {
  World world;
  auto& w = world.create_object("o").add_component<TimedWaiter>();
  const auto n = state.range(0);
  for (int64_t i = 0; i < n; ++i) w.start_sequence(w.keep_waiting(static_cast<uint64_t>(i) * 2654435761u + 1));
  for (int i = 0; i < 180; ++i) world.step();  // past the first round: due times spread out
  const int64_t before = w.resumes;
  for (auto _ : state) world.step();
  state.SetItemsProcessed(w.resumes - before);
}
BENCHMARK(BM_TimedSequences)->Arg(1000)->Arg(10000)->Arg(100000);

// items = resumed sequences.
void BM_ResumedSequences(benchmark::State& state) {
  World world;
  auto& w = world.create_object("o").add_component<Waiter>();
  const auto n = state.range(0);
  for (int64_t i = 0; i < n; ++i) w.start_sequence(w.every_frame());
  world.step();
  for (auto _ : state) world.step();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ResumedSequences)->Arg(10000);

void build_scene(World& w, int objects) {
  GameObject* parent = nullptr;
  for (int i = 0; i < objects; ++i) {
    auto& o = w.create_object("obj" + std::to_string(i), i % 10 ? parent : nullptr);
    if (i % 10 == 0) parent = &o;
    o.add_component<Ticker>();
  }
}

// Tearing down one 500-object scene and building and starting the other.
void BM_SceneChange(benchmark::State& state) {
  World world;
  world.register_scene("a", [](World& w) { build_scene(w, 500); });
  world.register_scene("b", [](World& w) { build_scene(w, 500); });
  bool flip = false;
  world.load_scene_now("a");
  for (auto _ : state) {
    world.load_scene_now(flip ? "a" : "b");
    flip = !flip;
  }
}
BENCHMARK(BM_SceneChange);

}  // namespace

BENCHMARK_MAIN();
