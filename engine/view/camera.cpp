// Cameras, the main-camera choice and the target indicator's placement.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/world.h"
#include "engine/view/hierarchy.h"
#include "engine/view/view_service.h"

namespace bh {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

engine::DeviceState& device_of(const Component& c) { return c.game_object().world().device(); }

// Both sizes are at least 1, so a window with no area yet cannot cause a division by zero in the
// methods that divide by them.
Vec2 screen_size(const Component& c) {
  const auto& d = device_of(c);
  return {static_cast<float>(std::max(d.width, 1)), static_cast<float>(std::max(d.height, 1))};
}
}  // namespace

// ---------------------------------------------------------------- Camera

Vec3 Camera::position() const { return game_object().transform().position(); }
Quat Camera::rotation() const { return game_object().transform().rotation(); }
Vec3 Camera::forward() const { return game_object().transform().forward(); }

float Camera::aspect() const {
  Vec2 s = screen_size(*this);
  return s.x / s.y;
}

Vec3 Camera::screen_to_viewport_point(Vec3 screen) const {
  Vec2 s = screen_size(*this);
  return {screen.x / s.x, screen.y / s.y, screen.z};
}

Vec3 Camera::viewport_to_screen_point(Vec3 viewport) const {
  Vec2 s = screen_size(*this);
  return {viewport.x * s.x, viewport.y * s.y, viewport.z};
}

// Turns the point into the camera's own frame, with +Z ahead, then divides by the half-extent of
// the view at that depth. With a field of view of 90 (tan_half 1) and an aspect of 2, local (2, 0,
// 4) gives x = 0.5 + 0.5 * 2 / (4 * 1 * 2) = 0.625 and y = 0.5. The returned z is the unclamped
// depth, so a caller can tell a point behind the camera by its sign.
Vec3 Camera::world_to_viewport_point(Vec3 world) const {
  Vec3 local = rotation().inverse().rotate(world - position());
  const float tan_half = std::tan(field_of_view * kDegToRad * 0.5f);
  float z = local.z;
  if (std::fabs(z) < 1e-6f) z = z < 0 ? -1e-6f : 1e-6f;  // on the camera's plane: far off to the side
  return {0.5f + 0.5f * local.x / (z * tan_half * aspect()), 0.5f + 0.5f * local.y / (z * tan_half), local.z};
}

Vec3 Camera::world_to_screen_point(Vec3 world) const { return viewport_to_screen_point(world_to_viewport_point(world)); }

CameraRay Camera::screen_point_to_ray(Vec2 screen) const {
  Vec3 v = screen_to_viewport_point({screen.x, screen.y, 0});
  const float tan_half = std::tan(field_of_view * kDegToRad * 0.5f);
  // The inverse of the projection at depth 1: viewport 0..1 becomes -1..1, then is scaled by the
  // half-extents. The screen's centre gives (0, 0, 1), straight ahead.
  Vec3 local{(2 * v.x - 1) * tan_half * aspect(), (2 * v.y - 1) * tan_half, 1};
  return {position(), rotation().rotate(local).normalized()};
}

void Camera::on_enable() { game_object().world().service<engine::ViewService>().add(*this); }

void Camera::on_disable() {
  // The service may be absent here, unlike in on_enable, so it is looked up and tested.
  if (auto* s = game_object().world().find_service<engine::ViewService>()) s->remove(*this);
}

Camera* main_camera() {
  World* w = World::current();
  if (!w) return nullptr;
  auto* s = w->find_service<engine::ViewService>();
  return s ? s->main_camera() : nullptr;
}

namespace engine {
Camera* ViewService::main_camera() const {
  Camera* best = nullptr;
  for (Camera* c : cameras_) {
    if (!c->is_active_and_enabled()) continue;  // destroyed this frame, disabled at the frame's end
    // The comparison is strict, so a full tie keeps the camera already chosen. With priorities 0,
    // 5, 5 the first is replaced, and hierarchy order decides between the other two, whatever
    // order they were enabled in.
    if (!best || c->priority > best->priority ||
        (c->priority == best->priority && before_in_hierarchy(c->game_object(), best->game_object())))
      best = c;
  }
  return best;
}
}  // namespace engine

// ---------------------------------------------------------------- TargetIndicator

TargetIndicator::Placement TargetIndicator::placement(const Camera& camera) const {
  const Vec2 size = screen_size(*this);
  const Vec3 v = camera.world_to_viewport_point(game_object().transform().position());
  const Vec2 centre = size * 0.5f;
  Vec2 d = Vec2{v.x * size.x, v.y * size.y} - centre;
  Placement p;
  // The depth test is needed because a point behind the camera can also project inside 0..1.
  p.on_screen = v.z > 0 && v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1;
  if (p.on_screen) {
    p.point = centre + d;
    p.angle = std::atan2(d.y, d.x);
    return p;
  }
  // A point behind and to the right has negative depth, so its x lands left of centre; negating
  // the offset puts it right again.
  if (v.z <= 0) d = d * -1.0f;              // behind: the projection comes out mirrored
  if (d.length() < 1e-3f) d = {0, -1};      // straight behind: point down, towards turning round
  // A margin wider than half the screen gives 0, which keeps the point on the centre line of that
  // axis.
  const float hx = std::max(centre.x - edge_margin, 0.0f);
  const float hy = std::max(centre.y - edge_margin, 0.0f);
  // The factors stretch or shrink d to reach the side edges (tx) and the top or bottom (ty); the
  // smaller one meets the border first. On 800x600 with a margin of 50, hx is 350 and hy is 250; d
  // = (700, 100) gives tx 0.5 and ty 2.5, so the point is (750, 350). Both cannot be infinite,
  // since d is at least 1e-3 long.
  const float tx = std::fabs(d.x) > 1e-6f ? hx / std::fabs(d.x) : INFINITY;
  const float ty = std::fabs(d.y) > 1e-6f ? hy / std::fabs(d.y) : INFINITY;
  p.point = centre + d * std::min(tx, ty);
  p.angle = std::atan2(d.y, d.x);
  return p;
}

void TargetIndicator::on_enable() { game_object().world().service<engine::ViewService>().add(*this); }

void TargetIndicator::on_disable() {
  if (auto* s = game_object().world().find_service<engine::ViewService>()) s->remove(*this);
}

}  // namespace bh
