#pragma once
// Exact ray tests against the collider shapes, in the shape's own frame (centred at the origin,
// capsules along Y). Each returns the distance of the entry point along the unit direction `d`, or
// a negative value when the ray misses, enters beyond `max_t`, or starts inside the shape.
#include <algorithm>
#include <cmath>

#include "platform/Math.h"

namespace bh::engine {

inline float ray_box(Vec3 o, Vec3 d, Vec3 half, float max_t, Vec3& normal) {
  const float oa[3] = {o.x, o.y, o.z}, da[3] = {d.x, d.y, d.z}, ha[3] = {half.x, half.y, half.z};
  if (std::fabs(o.x) <= half.x && std::fabs(o.y) <= half.y && std::fabs(o.z) <= half.z) return -1;
  float t_enter = -INFINITY, t_exit = INFINITY;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (da[i] == 0) {
      if (std::fabs(oa[i]) > ha[i]) return -1;
      continue;
    }
    const float inv = 1.0f / da[i];
    float t0 = (-ha[i] - oa[i]) * inv, t1 = (ha[i] - oa[i]) * inv;
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > t_enter) {
      t_enter = t0;
      axis = i;
    }
    t_exit = std::min(t_exit, t1);
  }
  if (axis < 0 || t_enter > t_exit || t_enter < 0 || t_enter > max_t) return -1;
  float n[3] = {0, 0, 0};
  n[axis] = da[axis] > 0 ? -1.0f : 1.0f;
  normal = {n[0], n[1], n[2]};
  return t_enter;
}

inline float ray_sphere(Vec3 o, Vec3 d, float r, float max_t, Vec3& normal) {
  const float b = Vec3::dot(o, d), c = Vec3::dot(o, o) - r * r;
  if (c <= 0) return -1;  // inside
  const float disc = b * b - c;
  if (disc < 0) return -1;
  const float t = -b - std::sqrt(disc);
  if (t < 0 || t > max_t) return -1;
  normal = ((o + d * t) / r).normalized();
  return t;
}

// Capsule: the segment from (0, -half_segment, 0) to (0, half_segment, 0) swept by radius r.
inline float ray_capsule(Vec3 o, Vec3 d, float r, float half_segment, float max_t, Vec3& normal) {
  const float cy = std::clamp(o.y, -half_segment, half_segment);
  const Vec3 closest{0, cy, 0};
  if (Vec3::dot(o - closest, o - closest) <= r * r) return -1;  // inside
  float best = -1;
  Vec3 best_n{};
  const float a = d.x * d.x + d.z * d.z;
  const float c = o.x * o.x + o.z * o.z - r * r;
  if (a > 1e-12f && c > 0) {
    const float b = o.x * d.x + o.z * d.z;
    const float disc = b * b - a * c;
    if (disc >= 0) {
      const float t = (-b - std::sqrt(disc)) / a;
      const float y = o.y + d.y * t;
      if (t >= 0 && t <= max_t && std::fabs(y) <= half_segment) {
        best = t;
        best_n = Vec3{o.x + d.x * t, 0, o.z + d.z * t} / r;
      }
    }
  }
  for (float sy : {-half_segment, half_segment}) {
    Vec3 n;
    const float t = ray_sphere(o - Vec3{0, sy, 0}, d, r, max_t, n);
    if (t >= 0 && (best < 0 || t < best)) {
      best = t;
      best_n = n;
    }
  }
  if (best >= 0) normal = best_n.normalized();
  return best;
}

}  // namespace bh::engine
