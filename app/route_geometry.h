#pragma once
// Geometry the content check and the patrol report share: whether two collider boxes overlap
// (what makes a trigger contact), and whether a movement goes through a door's leaf.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_world.h"

namespace bh::app {

inline Vec3 box_axis(const engine::OrientedBox& b, int i) {
  return b.rotation.rotate(i == 0 ? Vec3{1, 0, 0} : i == 1 ? Vec3{0, 1, 0} : Vec3{0, 0, 1});
}

inline float half_along(const engine::OrientedBox& b, int i) { return i == 0 ? b.half.x : i == 1 ? b.half.y : b.half.z; }

// Separating-axis test of two oriented boxes; touching faces count as no overlap, as a trigger
// contact needs penetration.
inline bool boxes_overlap(const engine::OrientedBox& a, const engine::OrientedBox& b) {
  Vec3 axes[15];
  int n = 0;
  for (int i = 0; i < 3; ++i) axes[n++] = box_axis(a, i);
  for (int i = 0; i < 3; ++i) axes[n++] = box_axis(b, i);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const Vec3 c = Vec3::cross(box_axis(a, i), box_axis(b, j));
      if (c.length() > 1e-5f) axes[n++] = c * (1.0f / c.length());
    }
  const Vec3 d = b.center - a.center;
  for (int k = 0; k < n; ++k) {
    const Vec3 axis = axes[k];
    float ra = 0, rb = 0;
    for (int i = 0; i < 3; ++i) {
      ra += std::fabs(half_along(a, i) * Vec3::dot(box_axis(a, i), axis));
      rb += std::fabs(half_along(b, i) * Vec3::dot(box_axis(b, i), axis));
    }
    if (std::fabs(Vec3::dot(d, axis)) >= ra + rb) return false;
  }
  return true;
}

// Whether moving from `from` to `to` passes through the leaf: the two points lie on either side of
// the leaf's middle plane (across its thinnest side) and the crossing point lies within the leaf.
inline bool crosses_leaf(const engine::OrientedBox& leaf, Vec3 from, Vec3 to) {
  int thin = 0;
  for (int i = 1; i < 3; ++i)
    if (half_along(leaf, i) < half_along(leaf, thin)) thin = i;
  const Vec3 n = box_axis(leaf, thin);
  const float s0 = Vec3::dot(from - leaf.center, n), s1 = Vec3::dot(to - leaf.center, n);
  if ((s0 > 0) == (s1 > 0) || s0 == s1) return false;
  const Vec3 p = from + (to - from) * (s0 / (s0 - s1));
  for (int i = 0; i < 3; ++i)
    if (i != thin && std::fabs(Vec3::dot(p - leaf.center, box_axis(leaf, i))) > half_along(leaf, i)) return false;
  return true;
}

}  // namespace bh::app
