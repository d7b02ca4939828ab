#pragma once
// A generated house for navigation tests and benchmarks: two floors of rooms_x by rooms_z square
// rooms, doorways in every inner wall, and a ramp from room (0, 0) of the ground floor down to the
// room below it. Floors, walls and the ramp sit under "House", marked navigation-static; optional
// props (boxes) sit under "Props", which is not.
//
// The ground floor's top is at y = 0, the basement's at y = -2.5. The ramp (35 degrees) lies along the
// south wall of room (0, 0): its top meets the ground floor at x = room - 1.3, its foot the basement
// at x = 1.2, each with a landing beside it.
#include <cmath>

#include "platform/Navigation.h"
#include "tests/physics/fixtures.h"

namespace bh::test {

struct HouseLayout {
  int rooms_x = 2;
  int rooms_z = 1;
  float room = 6;
  int props_per_room = 0;
};

struct House {
  HouseLayout layout;
  GameObject* root = nullptr;
  int boxes = 0;
  static constexpr float kFloorY[2] = {0, -2.5f};
  // A point on the floor of room (ix, iz), offset from its centre.
  Vec3 room_point(int floor, int ix, int iz, float dx = 0, float dz = 0) const {
    return {(ix + 0.5f) * layout.room + dx, kFloorY[floor], (iz + 0.5f) * layout.room + dz};
  }
};

inline House build_house(World& w, const HouseLayout& layout) {
  House h;
  h.layout = layout;
  h.root = &w.create_object("House");
  h.root->add_component<NavStatic>();
  const float R = layout.room, T = 0.2f, door = 1.2f;
  const float width = layout.rooms_x * R, depth = layout.rooms_z * R;
  auto box = [&](const char* name, Vec3 min, Vec3 max, GameObject* parent) -> BoxCollider& {
    ++h.boxes;
    return add_box(w, name, (min + max) * 0.5f, max - min, parent);
  };

  // Slabs: the basement's whole; the ground floor's with a hole over the ramp in room (0, 0).
  const float hole_x0 = 1.2f, hole_x1 = R - 1.3f, hole_z1 = 1.7f;
  box("BasementFloor", {0, -2.7f, 0}, {width, -2.5f, depth}, h.root);
  box("GroundFloor", {0, -0.2f, hole_z1}, {width, 0, depth}, h.root);
  box("GroundFloor", {0, -0.2f, 0}, {hole_x0, 0, hole_z1}, h.root);
  box("GroundFloor", {hole_x1, -0.2f, 0}, {width, 0, hole_z1}, h.root);

  // Walls with doorways (2.2 m high) in the inner ones.
  for (int f = 0; f < 2; ++f) {
    const float y0 = House::kFloorY[f], y1 = f == 0 ? 3.0f : -0.2f, lintel = y0 + 2.2f;
    for (int i = 0; i <= layout.rooms_x; ++i)
      for (int j = 0; j < layout.rooms_z; ++j) {
        const float x = i * R, z0 = j * R, z1 = z0 + R, zm = z0 + R / 2;
        if (i == 0 || i == layout.rooms_x) {
          box("Wall", {x - T / 2, y0, z0}, {x + T / 2, y1, z1}, h.root);
        } else {
          box("Wall", {x - T / 2, y0, z0}, {x + T / 2, y1, zm - door / 2}, h.root);
          box("Wall", {x - T / 2, y0, zm + door / 2}, {x + T / 2, y1, z1}, h.root);
          box("Lintel", {x - T / 2, lintel, zm - door / 2}, {x + T / 2, y1, zm + door / 2}, h.root);
        }
      }
    for (int j = 0; j <= layout.rooms_z; ++j)
      for (int i = 0; i < layout.rooms_x; ++i) {
        const float z = j * R, x0 = i * R, x1 = x0 + R, xm = x0 + R / 2;
        if (j == 0 || j == layout.rooms_z) {
          box("Wall", {x0, y0, z - T / 2}, {x1, y1, z + T / 2}, h.root);
        } else {
          box("Wall", {x0, y0, z - T / 2}, {xm - door / 2, y1, z + T / 2}, h.root);
          box("Wall", {xm + door / 2, y0, z - T / 2}, {x1, y1, z + T / 2}, h.root);
          box("Lintel", {xm - door / 2, lintel, z - T / 2}, {xm + door / 2, y1, z + T / 2}, h.root);
        }
      }
  }

  // The ramp: its top surface runs from (hole_x0, -2.5) up to (hole_x1, 0).
  const float run = hole_x1 - hole_x0, rise = 2.5f, a = std::atan2(rise, run), len = std::sqrt(run * run + rise * rise);
  const Vec3 along{std::cos(a), std::sin(a), 0}, up{-std::sin(a), std::cos(a), 0};
  const Vec3 top_mid = Vec3{hole_x0, -rise, (T / 2 + hole_z1) / 2} + along * (len / 2);
  auto& ramp = add_box(w, "Ramp", top_mid - up * 0.1f, {len, 0.2f, hole_z1 - T / 2}, h.root);
  ramp.game_object().transform().set_rotation(Quat::axis_angle({0, 0, 1}, a));
  ++h.boxes;

  if (layout.props_per_room > 0) {
    auto& props = w.create_object("Props");
    uint32_t seed = 12345;
    auto next = [&]() {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int f = 0; f < 2; ++f)
      for (int i = 0; i < layout.rooms_x; ++i)
        for (int j = 0; j < layout.rooms_z; ++j)
          for (int k = 0; k < layout.props_per_room; ++k) {
            const Vec3 c = h.room_point(f, i, j, (next() - 0.5f) * (R - 2), (next() - 0.5f) * (R - 2)) + Vec3{0, 2.4f, 0};
            add_box(w, "Prop", c, {0.3f, 0.3f, 0.3f}, &props);  // shelves up high: out of everyone's way
            ++h.boxes;
          }
  }
  return h;
}

}  // namespace bh::test
