// The player's aim: one frame tick of object_pickup, with its ray cast, in a furnished two-floor
// house of about 500 colliders with pickable items, tagged objects and the player's capsule.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/log.h"
#include "game/level/GameManager.h"
#include "game/level/idFinder.h"
#include "game/mechanics/object_pickup.h"
#include "platform/Camera.h"
#include "tests/physics/house.h"

namespace {

using namespace bh;
using namespace bh::test;

struct AimLevel {
  World world;
  House house;
  object_pickup* pickup = nullptr;
  GameObject* eye = nullptr;
  GameObject* player = nullptr;
  size_t colliders = 0;

  AimLevel() {
    engine::set_stderr_level(engine::LogLevel::error);
    house = build_house(world, {5, 2, 6, 20});
    auto& director = world.create_object("Director");
    director.set_active(false);
    auto& gm = director.add_component<GameManager>();
    GameManager::instance = &gm;
    gm.currentSelectedLevel = 5;
    for (const char* name : {"Gameplay", "Next", "PickupButton", "UseButton", "DoorButton"}) world.create_object(name);
    gm.gameplay = world.find("Gameplay");
    gm.Next_Btn = world.find("Next");
    // Pickable items and tagged props lying about the rooms (the use button's tags, no goals).
    const char* tags[] = {"PC", "mirror", "E-box", "puppy2"};
    for (int i = 0; i < 40; ++i) {
      const Vec3 at = house.room_point(i % 2, (i / 2) % 5, (i / 10) % 2, -2 + (i % 3) * 2.0f, 1.5f);
      auto& b = add_box(world, "Thing", at + Vec3{0, 1.2f, 0}, {0.4f, 0.4f, 0.4f});
      if (i % 2 == 0) {
        b.game_object().add_component<idFinder>().id = i % 8;
        gm.pickupINScene.push_back(&b.game_object());
      } else {
        b.game_object().set_tag(tags[(i / 2) % 4]);
      }
    }
    player = &add_player(world, house.room_point(0, 2, 0)).game_object();
    eye = &world.create_object("Camera", player);
    eye->transform().set_local_position({0, 1.6f, 0});
    auto& cam = eye->add_component<Camera>();
    pickup = &player->add_component<object_pickup>();
    pickup->cam = &cam;
    pickup->range = 4;
    pickup->pickupbtn = world.find("PickupButton");
    pickup->downbtn = world.find("UseButton");
    pickup->dooropenBt = world.find("DoorButton");
    world.step_for(0.2);
    colliders = engine::PhysicsWorld::of(world).collider_count();
  }
};

// Arg 0: the aim stands still (on a wall); arg 1: the player turns a little every frame, as when
// looking about, so the ray cast first brings the moved transforms into the physics world.
void BM_ObjectPickupTick(benchmark::State& state) {
  AimLevel l;
  const bool turning = state.range(0) != 0;
  float yaw = 0.5f;
  l.player->transform().set_rotation(Quat::axis_angle(kUp, yaw));
  size_t hits = 0;
  for (auto _ : state) {
    if (turning) {
      yaw += 0.05f;
      l.player->transform().set_rotation(Quat::axis_angle(kUp, yaw));
    }
    l.pickup->on_tick();
    hits += l.pickup->hit.collider ? 1 : 0;
  }
  state.counters["colliders"] = static_cast<double>(l.colliders);
  state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ObjectPickupTick)->Arg(0)->Arg(1);

// The share of the turning case that is the physics world's catching up with a turned player,
// which the frame pays once, in whichever ray cast or physics step comes first.
void BM_PhysicsSyncAfterTurn(benchmark::State& state) {
  AimLevel l;
  auto& physics = engine::PhysicsWorld::of(l.world);
  float yaw = 0;
  for (auto _ : state) {
    yaw += 0.05f;
    l.player->transform().set_rotation(Quat::axis_angle(kUp, yaw));
    physics.sync();
  }
}
BENCHMARK(BM_PhysicsSyncAfterTurn);

}  // namespace

BENCHMARK_MAIN();
