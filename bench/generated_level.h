#pragma once
// A generated level for the render benchmarks: a 40 m floor with walls, 500 props of 5 shapes in
// 4 colours (20 instanced batches), a sun and three lamps, seen from one end of the room.
#include <numbers>
#include <random>

#include "engine/core/world.h"
#include "platform/Camera.h"
#include "platform/Render.h"

namespace bh::bench {

inline void build_generated_level(World& w, int props = 500) {
  auto place = [&](const char* name, Vec3 at, Vec3 scale, Quat rotation = {}) -> GameObject& {
    GameObject& o = w.create_object(name);
    o.transform().set_local_position(at);
    o.transform().set_local_scale(scale);
    o.transform().set_local_rotation(rotation);
    return o;
  };
  auto mesh = [](GameObject& o, PrimitiveShape s, Color c) {
    o.add_component<MeshRenderer>(meshes::primitive(s), Material{c, "", false});
  };
  constexpr float kDeg = std::numbers::pi_v<float> / 180;
  place("Camera", {0, 2.5f, -19}, {1, 1, 1}, Quat::euler(12 * kDeg, 0)).add_component<Camera>();
  mesh(place("Floor", {0, 0, 0}, {4, 1, 4}), PrimitiveShape::plane, {0.6f, 0.58f, 0.55f, 1});
  const Color wall{0.8f, 0.78f, 0.72f, 1};
  mesh(place("WallN", {0, 2, 20}, {40, 4, 0.3f}), PrimitiveShape::box, wall);
  mesh(place("WallE", {20, 2, 0}, {0.3f, 4, 40}), PrimitiveShape::box, wall);
  mesh(place("WallW", {-20, 2, 0}, {0.3f, 4, 40}), PrimitiveShape::box, wall);

  const PrimitiveShape shapes[] = {PrimitiveShape::box, PrimitiveShape::sphere, PrimitiveShape::cylinder,
                                   PrimitiveShape::capsule, PrimitiveShape::box};
  const Color colours[] = {{0.7f, 0.3f, 0.2f, 1}, {0.2f, 0.5f, 0.7f, 1}, {0.3f, 0.6f, 0.3f, 1}, {0.8f, 0.7f, 0.3f, 1}};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> across(-18, 18), along(-15, 18), size(0.3f, 1.2f), turn(0, 360);
  for (int i = 0; i < props; ++i) {
    const float s = size(rng);
    const PrimitiveShape shape = shapes[i % 5];
    const float lift = shape == PrimitiveShape::cylinder || shape == PrimitiveShape::capsule ? s : s / 2;
    mesh(place("Prop", {across(rng), lift, along(rng)}, {s, s, s}, Quat::euler(0, turn(rng) * kDeg)), shape,
         colours[(i / 5) % 4]);
  }
  Light& sun = place("Sun", {}, {1, 1, 1}, Quat::euler(50 * kDeg, 30 * kDeg)).add_component<Light>();
  sun.type = LightType::directional;
  sun.intensity = 0.6f;
  const Vec3 lamps[] = {{-10, 3, 0}, {10, 3, 8}, {0, 3, -10}};
  for (Vec3 at : lamps) {
    Light& l = place("Lamp", at, {1, 1, 1}).add_component<Light>();
    l.range = 12;
    l.intensity = 1.2f;
    l.color = {1, 0.85f, 0.6f, 1};
  }
}

}  // namespace bh::bench
