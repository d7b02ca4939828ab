/*
 * Fills a World that the caller owns with objects for render benchmarks, through three independent
 * functions: one for the room, one for the particles, one for the interface. Each adds to what is
 * already there and clears nothing, so a second call doubles the content. The room brings the
 * camera, and the sprays are placed to stand in front of it. Sizes, positions and colours are
 * constants or come from a fixed seed, which keeps runs comparable; the prop and particle counts
 * are the parameters for load.
 */
#pragma once
// A generated level for the render benchmarks: a 40 m floor with walls, 500 props of 5 shapes in
// 4 colours (20 instanced batches), a sun and three lamps, seen from one end of the room; and the
// gameplay HUD and particle sprays to go with it.
#include <numbers>
#include <random>

#include "engine/core/world.h"
#include "platform/Camera.h"
#include "platform/Particles.h"
#include "platform/Render.h"
#include "platform/UI.h"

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
  // Stands inside the open end of the room, 2.5 m up, looking along +z and 12 degrees down. No
  // wall is built on this side.
  place("Camera", {0, 2.5f, -19}, {1, 1, 1}, Quat::euler(12 * kDeg, 0)).add_component<Camera>();
  // The plane is 10 units wide before scaling, so 4 gives the 40 m floor. The walls are unit boxes
  // scaled to full size, centred at y = 2 so that their 4 m height starts at the floor.
  mesh(place("Floor", {0, 0, 0}, {4, 1, 4}), PrimitiveShape::plane, {0.6f, 0.58f, 0.55f, 1});
  const Color wall{0.8f, 0.78f, 0.72f, 1};
  mesh(place("WallN", {0, 2, 20}, {40, 4, 0.3f}), PrimitiveShape::box, wall);
  mesh(place("WallE", {20, 2, 0}, {0.3f, 4, 40}), PrimitiveShape::box, wall);
  mesh(place("WallW", {-20, 2, 0}, {0.3f, 4, 40}), PrimitiveShape::box, wall);

  // Box is listed twice, so two props in five are boxes.
  const PrimitiveShape shapes[] = {PrimitiveShape::box, PrimitiveShape::sphere, PrimitiveShape::cylinder,
                                   PrimitiveShape::capsule, PrimitiveShape::box};
  const Color colours[] = {{0.7f, 0.3f, 0.2f, 1}, {0.2f, 0.5f, 0.7f, 1}, {0.3f, 0.6f, 0.3f, 1}, {0.8f, 0.7f, 0.3f, 1}};
  // A fixed seed gives the same room on each run with the same standard library.
  std::mt19937 rng(7);
  // Positions stay within 18 m of the middle, so even a turned 1.2 m prop clears the side walls at
  // 20 m. The lower bound of -15 leaves space in front of the camera at z = -19.
  std::uniform_real_distribution<float> across(-18, 18), along(-15, 18), size(0.3f, 1.2f), turn(0, 360);
  for (int i = 0; i < props; ++i) {
    const float s = size(rng);
    const PrimitiveShape shape = shapes[i % 5];
    // Cylinders and capsules are 2 units tall before scaling, boxes and spheres 1. With s = 0.8 a
    // cylinder's centre goes to 0.8 and a box's to 0.4, and both rest on the floor.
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

// Four sprays of small particles in view, `particles` alive in all once 2 s of game time have run.
inline void add_particle_sprays(World& w, int particles = 2000) {
  const Vec3 at[] = {{-6, 0.5f, -6}, {6, 0.5f, -4}, {-2, 0.5f, 2}, {3, 0.5f, 6}};
  const Color colours[] = {{1, 0.5f, 0.2f, 0.8f}, {0.6f, 0.8f, 1, 0.7f}, {1, 0.9f, 0.4f, 0.8f}, {0.7f, 0.7f, 0.7f, 0.6f}};
  for (int i = 0; i < 4; ++i) {
    GameObject& o = w.create_object("Spray");
    o.transform().set_local_position(at[i]);
    o.transform().set_local_rotation(Quat::euler(-1.2f, 0));  // upwards
    auto& p = o.add_component<ParticleSystem>();
    // Integer division: 2,000 gives 500 a spray, a remainder is dropped, and fewer than 4 gives
    // none.
    p.max_particles = particles / 4;
    p.start_lifetime = 2;
    // Births balance deaths at the cap: 500 / 2 s = 250 a second, each living 2 s, keeps 500
    // alive. The lifetime has to be set before this line.
    p.emission_rate = static_cast<float>(p.max_particles) / p.start_lifetime;
    p.start_speed = 2;
    p.start_size = 0.08f;
    p.gravity_modifier = 0.3f;
    p.start_color = colours[i];
  }
}

// The gameplay HUD: look area, move stick, seven labelled buttons, the countdown and a hint line.
inline void add_hud(World& w) {
  GameObject& hud = w.create_object("HUD");
  auto& canvas = hud.add_component<Canvas>();
  canvas.reference_resolution = {1280, 720};
  canvas.match_width_or_height = 1;
  auto child = [&](const char* name, Vec2 anchor, Vec2 at, Vec2 size) -> GameObject& {
    GameObject& o = w.create_object(name, &hud);
    auto& r = o.add_component<UIRect>();
    // Equal anchors pin the element to one point of its parent, so size_delta is its whole size.
    // The button labels below anchor from corner to corner with a zero delta instead, and so fill
    // their button.
    r.anchor_min = r.anchor_max = anchor;
    r.anchored_position = at;
    r.size_delta = size;
    return o;
  };
  // Covers the right half of the 1280 x 720 layout; the stick covers the left half up to 432, its
  // centre at 0.3 * 720 = 216.
  GameObject& look = child("Look", {0.75f, 0.5f}, {}, {640, 720});
  look.add_component<LookArea>();
  child("Stick", {0.25f, 0.3f}, {}, {640, 432}).add_component<MoveStick>();
  const char* buttons[] = {"PauseBtn", "PickupBtn", "UseBtn", "DoorBtn", "WeaponBtn", "AttackBtn", "HintBtn"};
  for (int i = 0; i < 7; ++i) {
    // Counts from the bottom right corner, four to a row, going left and then up. Button 5 is in
    // column 1 of row 1: x = -90 - 140 = -230, y = 70 + 130 = 200.
    GameObject& b = child(buttons[i], {1, 0}, {-90.0f - 140.0f * static_cast<float>(i % 4), 70.0f + 130.0f * static_cast<float>(i / 4)}, {120, 96});
    b.add_component<Image>().color = {0.95f, 0.6f, 0.25f, 0.85f};
    b.add_component<Button>();
    GameObject& label = w.create_object("Label", &b);
    auto& r = label.add_component<UIRect>();
    r.anchor_min = {0, 0};
    r.anchor_max = {1, 1};
    r.size_delta = {0, 0};
    auto& t = label.add_component<Text>();
    t.text = buttons[i];
    t.font_size = 18;
    t.alignment = TextAlignment::middle_center;
  }
  auto& clock = child("Clock", {0.5f, 1}, {0, -40}, {240, 60}).add_component<Text>();
  clock.text = "02:45";
  clock.font_size = 40;
  clock.alignment = TextAlignment::middle_center;
  // The clock reaches from 10 to 70 below the top edge and this line from 80 to 120, so they don't
  // overlap.
  auto& hint = child("Hint", {0.5f, 1}, {0, -100}, {900, 40}).add_component<Text>();
  hint.text = "Find the puppy before the time runs out. Look out for the guards!";
  hint.font_size = 24;
  hint.alignment = TextAlignment::middle_center;
}

}  // namespace bh::bench
