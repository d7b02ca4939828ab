// The character controller: collide and slide on convex sweeps of its capsule, with its own step-up,
// step-down and ground check (Bullet's kinematic character controller is not used: its ground test
// is weak and it needs ghost-pair callbacks registered by hand).
//
// A move splits into its horizontal and vertical parts. Walking on the ground tries a stepped move
// first: up by the step offset, across, then down by as much again plus the rise, landing on
// walkable ground; that climbs steps and gentle ramps and keeps the feet on ramps and stairs going
// down. When the stepped move lands on nothing walkable, or gets less far, the plain slide counts.
// In the horizontal slide a surface steeper than the slope limit acts as a vertical wall, so
// steep ramps are not climbed. Every sweep stops short of the surface by the skin width.
#include "engine/physics/character_motor.h"

#include "engine/core/transform_epoch.h"

#include <algorithm>
#include <cmath>

namespace bh::engine {

namespace {

constexpr float kGroundProbe = 0.05f;  // how far below the skin the ground check looks
constexpr float kMinMove = 1e-5f;
constexpr int kSlideIterations = 4;
constexpr float kMaxFallSpeed = 50;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

float horizontal_length(Vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }
bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Motion {
  PhysicsWorld& pw;
  const CharacterController& cc;
  float skin;
  float min_ground_normal_y;
  float step;

  explicit Motion(const CharacterController& c)
      : pw(PhysicsWorld::of(c.game_object().world())),
        cc(c),
        skin(std::clamp(std::isfinite(c.skin_width) ? c.skin_width : 0.02f, 0.001f, 0.06f)),
        min_ground_normal_y(std::cos(std::clamp(std::isfinite(c.slope_limit) ? c.slope_limit : 45.0f, 0.0f, 90.0f) * kDegrees)),
        step(std::isfinite(c.step_offset) ? std::max(0.0f, c.step_offset) : 0.0f) {}

  bool walkable(Vec3 n) const { return n.y > 1e-3f && n.y >= min_ground_normal_y - 1e-4f; }

  // Whether the capsule, touching at `h`, stands on walkable ground. Resting on the edge of a step
  // or a ledge gives a slanted sweep normal, so then the surface just beyond the touch point
  // decides: a step's top is walkable, the face of a steep ramp is not.
  bool supported(Vec3 center, const SweepHit& h) {
    if (walkable(h.normal)) return true;
    if (h.normal.y <= 1e-3f) return false;
    Vec3 out{h.point.x - center.x, 0, h.point.z - center.z};
    out = out.normalized();
    RaycastHit under;
    const Vec3 from = h.point + out * 0.01f + kUp * 0.05f;
    return pw.raycast_except(&cc, from, -kUp, under, 0.1f, kAllLayers, false) && walkable(under.normal) &&
           std::fabs(under.point.y - h.point.y) < 0.06f;
  }
  bool cast(Vec3 p, Vec3 motion, SweepHit& h) { return pw.sweep(cc, p, p + motion, h); }

  // Sweeps `len` along unit `dir` plus the skin, so that a surface closer than the skin past the
  // end of the move still stops it short. `travel` is how far the capsule may go.
  bool advance(Vec3 p, Vec3 dir, float len, SweepHit& h, float& travel) {
    if (cast(p, dir * (len + skin), h) && h.distance - skin < len) {
      travel = std::max(0.0f, h.distance - skin);
      return true;
    }
    travel = len;
    return false;
  }

  // Collide and slide; `horizontal` makes unwalkable surfaces vertical walls.
  Vec3 slide(Vec3 p, Vec3 motion, bool horizontal) {
    const Vec3 original = motion;
    Vec3 previous{};
    bool have_previous = false;
    for (int i = 0; i < kSlideIterations; ++i) {
      const float len = motion.length();
      if (len < kMinMove) break;
      const Vec3 dir = motion / len;
      SweepHit h;
      float travel;
      if (!advance(p, dir, len, h, travel)) {
        p += motion;
        break;
      }
      p += dir * travel;
      Vec3 n = h.normal;
      if (horizontal && !walkable(n)) {
        const Vec3 flat{n.x, 0, n.z};
        if (flat.length() > 1e-3f) n = flat.normalized();
      }
      Vec3 rest = dir * (len - travel);
      rest -= n * Vec3::dot(rest, n);
      if (have_previous && Vec3::dot(rest, previous) < 0) {  // into a corner: follow the crease
        const Vec3 crease = Vec3::cross(previous, n).normalized();
        rest = crease * Vec3::dot(rest, crease);
      }
      previous = n;
      have_previous = true;
      if (Vec3::dot(rest, original) <= 0) break;
      motion = rest;
    }
    return p;
  }

  // Moves down by `dist`, sliding down unwalkable slopes; `landed` when walkable ground stops it.
  Vec3 fall(Vec3 p, float dist, bool& landed) {
    landed = false;
    Vec3 motion{0, -dist, 0};
    for (int i = 0; i < kSlideIterations; ++i) {
      const float len = motion.length();
      if (len < kMinMove) break;
      const Vec3 dir = motion / len;
      SweepHit h;
      float travel;
      if (!advance(p, dir, len, h, travel)) {
        p += motion;
        break;
      }
      p += dir * travel;
      if (supported(p, h)) {
        landed = true;
        break;
      }
      Vec3 rest = dir * (len - travel);
      rest -= h.normal * Vec3::dot(rest, h.normal);
      if (rest.y >= 0) break;
      motion = rest;
    }
    return p;
  }

  // Walkable ground within the skin plus the probe distance below p.
  bool ground(Vec3 p, SweepHit& h) { return cast(p, {0, -(skin + kGroundProbe), 0}, h) && supported(p, h); }
};

Vec3 capsule_center(const CharacterController& cc) { return cc.game_object().transform().transform_point(cc.center); }

void place(PhysicsWorld& pw, CharacterController& cc, Vec3 old_center, Vec3 new_center) {
  const Vec3 delta = new_center - old_center;
  if (delta.length() <= 1e-6f || !finite(delta)) return;
  Transform& t = cc.game_object().transform();
  const uint64_t before = transform_epoch();
  t.set_position(t.position() + delta);
  pw.moved(cc.game_object(), before);
}

}  // namespace

void CharacterMotor::reset(CharacterController& cc) {
  cc.grounded_ = false;
  cc.fall_speed_ = 0;
}

void CharacterMotor::move(CharacterController& cc, Vec3 d) {
  if (!cc.in_world() || !cc.is_active_and_enabled() || !finite(d)) return;
  Motion m(cc);
  m.pw.sync();
  const Vec3 c0 = capsule_center(cc);
  Vec3 c = c0;  // pushed out of anything that came into it at the physics steps
  bool grounded = cc.grounded_;
  bool ground_known = false;

  const Vec3 horizontal{d.x, 0, d.z};
  const float want = horizontal.length();
  if (want > kMinMove) {
    Vec3 best{};
    bool stepped = false;
    if (cc.grounded_ && m.step > 0) {
      SweepHit h;
      float up, down;
      m.advance(c, kUp, m.step, h, up);
      Vec3 p = m.slide(c + Vec3{0, up, 0}, horizontal, true);
      if (m.advance(p, -kUp, up + m.step, h, down) && m.supported(p, h)) {
        p.y -= down;
        best = p;
        stepped = true;
      }
    }
    if (stepped) {
      const float got = horizontal_length(best - c);
      if (got < want * 0.999f) {
        const Vec3 plain = m.slide(c, horizontal, true);
        if (horizontal_length(plain - c) > got + 1e-4f) {
          best = plain;
          stepped = false;
        }
      }
    } else {
      best = m.slide(c, horizontal, true);
    }
    c = best;
    if (stepped) grounded = ground_known = true;
  }

  if (d.y > kMinMove) {
    c = m.slide(c, {0, d.y, 0}, false);
    ground_known = false;
  } else if (d.y < -kMinMove) {
    bool landed = false;
    c = m.fall(c, -d.y, landed);
    if (landed) grounded = ground_known = true;
  }
  if (!ground_known) {
    SweepHit h;
    grounded = m.ground(c, h);
  }
  cc.grounded_ = grounded;
  if (grounded) cc.fall_speed_ = 0;
  place(m.pw, cc, c0, c);
}

void CharacterMotor::physics_step(CharacterController& cc, float dt) {
  if (!cc.in_world()) return;
  Motion m(cc);
  const Vec3 c0 = capsule_center(cc);
  // Pushed out when the last step found it overlapping something (a teleport, a closing door).
  Vec3 c = m.pw.penetrating(cc) ? m.pw.depenetrate(cc, c0) : c0;
  if (cc.grounded_) {
    SweepHit h;
    if (m.ground(c, h)) {
      const float snap = h.distance - m.skin;
      if (snap > 1e-4f) c.y -= snap;
      cc.fall_speed_ = 0;
    } else {
      cc.grounded_ = false;
    }
  }
  const float g = std::isfinite(cc.gravity) ? std::max(0.0f, cc.gravity) : 0.0f;
  if (!cc.grounded_ && g > 0) {
    cc.fall_speed_ = std::min(cc.fall_speed_ + g * dt, kMaxFallSpeed);
    bool landed = false;
    c = m.fall(c, cc.fall_speed_ * dt, landed);
    if (landed) {
      cc.grounded_ = true;
      cc.fall_speed_ = 0;
    }
  } else if (!cc.grounded_) {
    SweepHit h;
    cc.grounded_ = m.ground(c, h);
  }
  place(m.pw, cc, c0, c);
}

}  // namespace bh::engine
