// First-person control: the move vector walks the character, the look delta turns body and camera.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "platform/Character.h"
#include "platform/Engine.h"

namespace bh {

namespace {
constexpr float kDegrees = 3.14159265358979f / 180.0f;
// NaN and infinities count as no input.
float clamp_unit(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }
}  // namespace

// The vector is shortened only when longer than 1, so (1, 1) becomes about (0.71, 0.71) and
// diagonals are no faster, while a half-pushed stick stays at half speed. It holds until the next
// call or a disable.
void FirstPersonController::set_move_input(Vec2 v) {
  if (!is_active_and_enabled()) return;
  v = {clamp_unit(v.x), clamp_unit(v.y)};
  const float len = v.length();
  move_ = len > 1 ? v * (1 / len) : v;
}

// Deltas add up between ticks; on_tick applies the sum once and clears it.
void FirstPersonController::add_look_input(Vec2 delta) {
  if (!is_active_and_enabled() || !std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
  look_ = look_ + delta;
}

// Input left from before must not move or turn the character once it is enabled again.
void FirstPersonController::on_disable() {
  move_ = {};
  look_ = {};
}

void FirstPersonController::on_tick() {
  if (MoveStick* stick = move_stick.get()) set_move_input(stick->move_vector());
  if (LookArea* look = look_area.get()) add_look_input(look->consume_delta());
  Transform& body = game_object().transform();
  const Vec3 f = body.forward();
  float yaw = std::atan2(f.x, f.z);

  if (look_.x != 0 || look_.y != 0) {
    const float sensitivity = std::isfinite(look_sensitivity) ? look_sensitivity : 1.0f;
    if (look_.x != 0) {
      yaw += look_.x * sensitivity * kDegrees;
      // Built from yaw alone, so any tilt the body had is dropped.
      body.set_rotation(Quat::axis_angle(kUp, yaw));
    }
    if (look_.y != 0) {
      if (GameObject* cam = camera.get()) {
        // Pitch is read back from the camera instead of being stored, so a rotation set elsewhere
        // is carried on from.
        const Vec3 cf = cam->transform().local_rotation().rotate(kForward);
        const float pitch = std::atan2(-cf.y, std::sqrt(cf.x * cf.x + cf.z * cf.z)) / kDegrees;  // + looks down
        // Limits given in the wrong order are swapped, because std::clamp needs lo <= hi.
        const float lo = std::min(min_pitch, max_pitch), hi = std::max(min_pitch, max_pitch);
        // With pitch 10, look_.y 4 and sensitivity 0.5, next is 8: a positive delta looks up.
        const float next = std::clamp(pitch - look_.y * sensitivity, lo, hi);
        cam->transform().set_local_rotation(Quat::axis_angle(kRight, next * kDegrees));
      } else if (!warned_no_camera_) {
        warned_no_camera_ = true;
        engine::write_log(engine::LogLevel::warn,
                          "FirstPersonController on \"" + game_object().path() + "\" has no camera; pitch is ignored");
      }
    }
    look_ = {};
  }

  if (move_.x != 0 || move_.y != 0) {
    if (auto* cc = game_object().get_component<CharacterController>()) {
      // Uses the yaw just turned to, so walking follows this tick's look at once.
      const Vec3 forward{std::sin(yaw), 0, std::cos(yaw)};
      const Vec3 right{std::cos(yaw), 0, -std::sin(yaw)};
      const float speed = std::isfinite(walk_speed) ? walk_speed : 0.0f;
      cc->move((right * move_.x + forward * move_.y) * (speed * time::delta()));
    }
  }
}

}  // namespace bh
