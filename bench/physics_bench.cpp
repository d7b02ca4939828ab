// Costs of physics and navigation: a closest-hit ray, one fixed step of a furnished house with the
// player and two agents walking, the character controller's move, the navigation mesh's bake and
// cache load, and a path across floors; over the game's own house, its bake, a door opening or
// shutting (its leaf carved again, the tiles it touches rebuilt), and the bake's refusal of
// geometry beyond its budget.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/nav/navigation.h"
#include "platform/Engine.h"
#include "tests/app/game_content.h"
#include "tests/physics/house.h"

namespace {

using namespace bh;
using namespace bh::test;

uint32_t g_seed = 1;
float random01() {
  g_seed = g_seed * 1664525u + 1013904223u;
  return static_cast<float>(g_seed >> 8) / 16777216.0f;
}

// 500 boxes of assorted sizes scattered over 50 m x 50 m; rays 20 m long from head height.
void BM_RaycastClosest500Boxes(benchmark::State& state) {
  World world;
  for (int i = 0; i < 500; ++i)
    add_box(world, "Box", {random01() * 50, random01() * 3, random01() * 50},
            {0.2f + random01() * 2, 0.2f + random01() * 3, 0.2f + random01() * 2});
  struct Ray {
    Vec3 o, d;
  };
  std::vector<Ray> rays;
  for (int i = 0; i < 256; ++i) {
    const float a = random01() * 2 * kPi;
    rays.push_back({{random01() * 50, 1.6f, random01() * 50}, {std::sin(a), -0.1f, std::cos(a)}});
  }
  world.step_for(0.5);
  RaycastHit hit;
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Ray& r = rays[i++ & 255];
    hits += physics::raycast(r.o, r.d, hit, 20);
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastClosest500Boxes);

// A two-floor house of 20 rooms with props (about 500 boxes), 20 route triggers, the player
// walking circles and two agents walking between the floors. One iteration: one fixed step.
void BM_PhysicsStep(benchmark::State& state) {
  engine::set_stderr_level(engine::LogLevel::error);
  World world;
  House house = build_house(world, {5, 2, 6, 20});
  for (int i = 0; i < 20; ++i)
    add_trigger(world, "Route", house.room_point(i / 10, i % 5, (i / 5) % 2, 1, 1) + Vec3{0, 1, 0}, {1, 2, 1});
  auto& player = add_player(world, house.room_point(0, 2, 0));
  std::vector<GameObject*> ends = {&object_at(world, "Up", house.room_point(0, 3, 1)),
                                   &object_at(world, "Down", house.room_point(1, 2, 1))};
  std::vector<NavAgent*> agents;
  for (int k = 0; k < 2; ++k) {
    auto& o = object_at(world, "Enemy", house.room_point(k, 1, 0));
    auto& cap = o.add_component<CapsuleCollider>();
    cap.radius = 0.3f;
    cap.center = {0, 0.9f, 0};
    cap.height = 1.8f;
    agents.push_back(&o.add_component<NavAgent>());
    agents.back()->target = ends[static_cast<size_t>(k)];
  }
  auto& physics = engine::PhysicsWorld::of(world);
  float angle = 0;
  StepHook walker(world, [&](double dt) {
    angle += static_cast<float>(dt);
    player.move(Vec3{std::cos(angle), 0, std::sin(angle)} * (3 * static_cast<float>(dt)));
    for (size_t k = 0; k < agents.size(); ++k)  // back and forth between the floors
      if (!agents[k]->has_path() && physics.steps() > 5)
        agents[k]->target = agents[k]->target.get() == ends[0] ? ends[1] : ends[0];
  });
  world.step_for(1);
  for (auto _ : state) physics.run(FramePhase::physics, World::kFixedStep);
  state.counters["colliders"] = static_cast<double>(physics.collider_count());
  state.counters["touching"] = static_cast<double>(physics.touching_pairs());
}
BENCHMARK(BM_PhysicsStep);

// The controller walking over a floor among walls and props: one move() of one frame's walk.
void BM_ControllerMove(benchmark::State& state) {
  World world;
  House house = build_house(world, {5, 2, 6, 20});
  auto& player = add_player(world, house.room_point(0, 2, 0));
  world.step_for(0.5);
  float angle = 0;
  for (auto _ : state) {
    angle += 0.02f;
    player.move(Vec3{std::cos(angle), 0, std::sin(angle)} * 0.05f);
  }
}
BENCHMARK(BM_ControllerMove);

engine::NavGeometry ten_room_house(World& world) {
  build_house(world, {5, 1, 6, 0});
  return engine::Navigation::of(world).collect_geometry();
}

void BM_NavMeshBuildTenRooms(benchmark::State& state) {
  World world;
  const auto geometry = ten_room_house(world);
  auto& nav = engine::Navigation::of(world);
  for (auto _ : state) nav.build(geometry, false);
  state.counters["polygons"] = nav.last_build().polygons;
  state.counters["triangles_in"] = nav.last_build().triangles_in;
}
BENCHMARK(BM_NavMeshBuildTenRooms)->Unit(benchmark::kMillisecond);

void BM_NavMeshCacheLoadTenRooms(benchmark::State& state) {
  World world;
  const auto geometry = ten_room_house(world);
  auto& nav = engine::Navigation::of(world);
  nav.build(geometry, false);
  for (auto _ : state) nav.build(geometry, true);
  if (!nav.last_build().from_cache) state.SkipWithError("not from the cache");
}
BENCHMARK(BM_NavMeshCacheLoadTenRooms)->Unit(benchmark::kMicrosecond);

// From the far room of the ground floor to the far room of the basement, down the ramp.
void BM_PathAcrossFloors(benchmark::State& state) {
  World world;
  build_house(world, {5, 1, 6, 0});
  auto& nav = engine::Navigation::of(world);
  nav.rebuild();
  House h;
  h.layout = {5, 1, 6, 0};
  std::vector<Vec3> corners;
  for (auto _ : state) {
    const auto status = nav.find_path(h.room_point(0, 4, 0), h.room_point(1, 4, 0, 1, 1), corners);
    benchmark::DoNotOptimize(status);
  }
  state.counters["corners"] = static_cast<double>(corners.size());
}
BENCHMARK(BM_PathAcrossFloors);

// 1,000 unit boxes piled on one spot, children of one object: one fixed step. Arg 0: static boxes;
// 1: each a body of its own; 2: bodies, the pile's parent moving every step (so every box moves);
// 3: bodies, one of them carrying a contact listener (its 999 pairs are tested); 4: trigger bodies,
// moving; 5: trigger bodies, moving, every one listening (all 499,500 pairs tested: the worst case).
struct Listener : Component {
  int heard = 0;
  void on_collision_stay(Collider&) override { ++heard; }
  void on_trigger_stay(Collider&) override { ++heard; }
};

void BM_StepThousandOverlapping(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  engine::set_stderr_level(engine::LogLevel::error);
  World world;
  auto& pile = object_at(world, "Pile", {0, 0.5f, 0});
  for (int i = 0; i < 1000; ++i) {
    auto& o = object_at(world, "Box", {0.0005f * static_cast<float>(i), 0.5f, 0}, &pile);
    if (kind >= 1) o.add_component<Rigidbody>();
    auto& box = o.add_component<BoxCollider>();
    box.size = {1, 1, 1};
    box.is_trigger = kind >= 4;
    if ((kind == 3 && i == 500) || kind == 5) o.add_component<Listener>();
  }
  auto& physics = engine::PhysicsWorld::of(world);
  float t = 0;
  StepHook mover(world, [&](double dt) {
    if (kind != 2 && kind < 4) return;
    t += static_cast<float>(dt);
    pile.transform().set_position({0.01f * std::sin(t), 0.5f, 0});
  });
  world.step_for(0.04);
  for (auto _ : state) physics.run(FramePhase::physics, World::kFixedStep);
  state.counters["pairs"] = static_cast<double>(physics.touching_pairs());
}
BENCHMARK(BM_StepThousandOverlapping)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond)->MinTime(0.2);

// The gameplay scene of level 1 (index 0), loaded through the game's own registration.
struct GameHouse {
  GameContent content;
  World world;
  bool ok = false;
  GameHouse() {
    engine::set_stderr_level(engine::LogLevel::error);
    settings::set_int("activelevel", 0);
    ok = content.load(world, BARKHAUS_CONTENT_DIR).empty();
    if (ok) world.load_scene_now("gamplay");
  }
};

void BM_NavBakeGameHouse(benchmark::State& state) {
  GameHouse h;
  if (!h.ok) return state.SkipWithError("content");
  auto& nav = engine::Navigation::of(h.world);
  const auto geometry = nav.collect_geometry();
  for (auto _ : state) nav.build(geometry, false);
  state.counters["polygons"] = nav.last_build().polygons;
  state.counters["triangles_in"] = nav.last_build().triangles_in;
}
BENCHMARK(BM_NavBakeGameHouse)->Unit(benchmark::kMillisecond);

// A level loaded again: the tiles from the cache, the mesh built from them.
void BM_NavCacheLoadGameHouse(benchmark::State& state) {
  GameHouse h;
  if (!h.ok) return state.SkipWithError("content");
  auto& nav = engine::Navigation::of(h.world);
  const auto geometry = nav.collect_geometry();
  nav.build(geometry, false);
  for (auto _ : state) nav.build(geometry, true);
  if (!nav.last_build().from_cache) state.SkipWithError("not from the cache");
}
BENCHMARK(BM_NavCacheLoadGameHouse)->Unit(benchmark::kMillisecond);

// One iteration: the storage door's leaf swung between shut and open (as an animation frame
// would set it), then the obstacles synced: its old carve removed, the new one added, the tiles
// it touches rebuilt. arg 0: shut <-> open in one go; arg 1: one physics step of a swing (2.25
// degrees).
void BM_NavDoorToggle(benchmark::State& state) {
  GameHouse h;
  if (!h.ok) return state.SkipWithError("content");
  auto& nav = engine::Navigation::of(h.world);
  nav.ensure_built();
  nav.sync_obstacles();
  GameObject* hinge = h.world.find("House/Doors/BasementDoor1/Hinge");
  if (!hinge) return state.SkipWithError("no storage door");
  const float step = (state.range(0) == 0 ? -90.0f : -2.25f) * kPi / 180;
  bool out = false;
  const int before = nav.last_build().obstacle_updates;
  for (auto _ : state) {
    out = !out;
    hinge->transform().set_local_rotation(Quat::euler(0, out ? step : 0, 0));
    nav.sync_obstacles();
  }
  state.counters["updates"] = static_cast<double>(nav.last_build().obstacle_updates - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NavDoorToggle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A physics step of the game house with both enemies walking and every door at rest: the
// obstacles' check costs this much when nothing moved.
void BM_NavObstacleCheckAtRest(benchmark::State& state) {
  GameHouse h;
  if (!h.ok) return state.SkipWithError("content");
  auto& nav = engine::Navigation::of(h.world);
  nav.ensure_built();
  h.world.step_for(1);
  GameObject* enemy = h.world.find("Enemies/HouseEnemy");
  if (!enemy) return state.SkipWithError("no enemy");
  float x = 0;
  for (auto _ : state) {
    x = x > 0 ? 0.0f : 0.001f;  // something moved somewhere, as every step
    enemy->transform().set_position(enemy->transform().position() + Vec3{x, 0, 0});
    nav.sync_obstacles();
  }
}
BENCHMARK(BM_NavObstacleCheckAtRest);

// One step of an enemy's feet checked against every obstacle's leaf (what a patrol report asks
// per enemy and step).
void BM_NavCrossedObstacle(benchmark::State& state) {
  GameHouse h;
  if (!h.ok) return state.SkipWithError("content");
  auto& nav = engine::Navigation::of(h.world);
  nav.ensure_built();
  nav.sync_obstacles();
  const Vec3 a{11.5f, -3, 46}, b{11.45f, -3, 46};
  size_t hits = 0;
  for (auto _ : state) hits += nav.crossed_obstacle(a, b) != nullptr;
  benchmark::DoNotOptimize(hits);
  state.counters["obstacles"] = static_cast<double>(nav.obstacles().size());
}
BENCHMARK(BM_NavCrossedObstacle);

// Geometry over the bake's budget is refused before Recast is asked for anything. arg: the size
// of a navigation-static floor added to the test house, metres (scale 20,000 and 100,000).
void BM_NavRefuseOversized(benchmark::State& state) {
  engine::set_stderr_level(engine::LogLevel::error);
  World world;
  build_house(world, {5, 1, 6, 0});
  const float size = static_cast<float>(state.range(0));
  add_box(world, "Huge", {0, -0.1f, 0}, {size, 0.2f, size}).game_object().add_component<NavStatic>();
  auto& nav = engine::Navigation::of(world);
  const auto geometry = nav.collect_geometry();
  for (auto _ : state) nav.build(geometry, false);
  if (!nav.last_build().refused) state.SkipWithError("baked");
}
BENCHMARK(BM_NavRefuseOversized)->Arg(5000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The largest floor the budget takes (290 m x 290 m), baked: the longest a start can stall.
void BM_NavBakeAtTheBudget(benchmark::State& state) {
  engine::set_stderr_level(engine::LogLevel::error);
  World world;
  add_box(world, "Floor", {0, -0.1f, 0}, {290, 0.2f, 290}).game_object().add_component<NavStatic>();
  auto& nav = engine::Navigation::of(world);
  const auto geometry = nav.collect_geometry();
  for (auto _ : state) nav.build(geometry, false);
  if (nav.last_build().refused) state.SkipWithError("refused");
  state.counters["tiles"] = nav.last_build().tiles;
}
BENCHMARK(BM_NavBakeAtTheBudget)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
