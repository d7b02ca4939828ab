// The game's content and scenes: checking the whole content folder at start, building the gameplay
// scene (a replay or next level), and one frame of the gameplay scene during play.
#include <benchmark/benchmark.h>

#include <string>

#include "app/register_types.h"
#include "engine/content/content.h"
#include "engine/core/world.h"
#include "platform/Engine.h"

namespace {

using namespace bh;

void BM_LoadGameContent(benchmark::State& state) {
  TypeRegistry types;
  app::register_types(types);
  for (auto _ : state) {
    engine::AssetCache assets;
    app::register_asset_loaders(assets);
    World world;
    std::string error = engine::load_content(world, BARKHAUS_CONTENT_DIR, types, assets);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_LoadGameContent)->Unit(benchmark::kMillisecond);

void BM_BuildGameplayScene(benchmark::State& state) {
  TypeRegistry types;
  app::register_types(types);
  engine::AssetCache assets;
  app::register_asset_loaders(assets);
  World world;
  if (std::string e = engine::load_content(world, BARKHAUS_CONTENT_DIR, types, assets); !e.empty()) state.SkipWithError(e.c_str());
  for (auto _ : state) world.load_scene_now("gamplay");
}
BENCHMARK(BM_BuildGameplayScene)->Unit(benchmark::kMicrosecond);

void BM_GameplayFrame(benchmark::State& state) {
  TypeRegistry types;
  app::register_types(types);
  engine::AssetCache assets;
  app::register_asset_loaders(assets);
  World world;
  if (std::string e = engine::load_content(world, BARKHAUS_CONTENT_DIR, types, assets); !e.empty()) state.SkipWithError(e.c_str());
  world.load_scene_now("gamplay");
  world.step_for(16);  // past the opening: the HUD, the player and the hose run
  for (auto _ : state) world.step();
}
BENCHMARK(BM_GameplayFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
