// Costs of the simulated ad network: the per-frame round trip to its worker, and a busy frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/adnet/ad_network.h"
#include "engine/core/world.h"
#include "platform/Ads.h"

namespace {

using namespace bh;

// A frame of an empty world with the network running: the hand-over to the worker and back.
void BM_FrameWithIdleAdNetwork(benchmark::State& state) {
  World world;
  world.service<engine::adnet::AdNetwork>();
  world.step();
  for (auto _ : state) world.step();
}
BENCHMARK(BM_FrameWithIdleAdNetwork);

// Frames in which `range(0)` banner views are each reloaded and answered (latency 0).
void BM_FrameWithBannerReloads(benchmark::State& state) {
  World world;
  engine::adnet::Config c;
  c.default_unit.load_latency = 0;
  world.service<engine::adnet::AdNetwork>().configure(c);
  std::vector<std::unique_ptr<ads::BannerView>> views;
  int loaded = 0;
  for (int64_t i = 0; i < state.range(0); ++i) {
    views.push_back(std::make_unique<ads::BannerView>("b", ads::AdSize::banner(), ads::AdPosition::top));
    views.back()->on_ad_loaded = [&] { ++loaded; };
  }
  const auto request = ads::AdRequest::Builder().add_extra("npa", "1").build();
  for (auto _ : state) {
    for (auto& v : views) v->load_ad(request);
    world.step();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  benchmark::DoNotOptimize(loaded);
}
BENCHMARK(BM_FrameWithBannerReloads)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
