// Content fields of the colliders, bodies and character controllers.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/physics/physics_world.h"
#include "engine/register_types.h"
#include "platform/Character.h"
#include "platform/Physics.h"

namespace bh::engine {

namespace {

// A collider reaches at most this far along each of its axes in the world, after its object's and
// parents' scales (a level's floor is 400 m). Beyond it the navigation bake and the broadphase pay
// for space nobody walks.
constexpr float kMostExtent = 1000;
// Floats near this distance are still about 8 mm apart; farther out positions get coarser.
constexpr float kMostDistance = 100000;

// Returns the first problem found, size before centre, or nullopt when both are within limits. The
// size problem is reported against size_field, the field the caller names.
std::optional<FieldProblem> collider_reach(const Collider& c, const char* size_field) {
  const engine::OrientedBox box = engine::collider_box(c);
  // Measured along the collider's own axes, so rotation does not matter. A box of size 600 under a
  // scale of 2 has a half extent of 600 and reaches 1200 m, which is refused.
  const float extent = 2 * std::max({box.half.x, box.half.y, box.half.z});
  // Written as a negated <= so that a NaN extent is refused too.
  if (!(extent <= kMostExtent)) {
    char text[64];
    // A non-finite extent is printed as a huge number. Even the largest float has 39 digits here,
    // which fits the buffer.
    std::snprintf(text, sizeof text, "%.0f", std::isfinite(extent) ? extent : 1e30f);
    return FieldProblem{size_field, std::string("the collider reaches ") + text +
                                        " m across in the world (its size times its object's and parents' scales); at most " +
                                        std::to_string(static_cast<int>(kMostExtent)) + " m"};
  }
  const float distance = box.center.length();
  if (!(distance <= kMostDistance))
    return FieldProblem{"center", "the collider's centre lies farther than " + std::to_string(static_cast<int>(kMostDistance)) +
                                      " m from the origin"};
  return std::nullopt;
}

// The check keeps the size_field pointer, not a copy of the text, so callers must pass a string
// that outlives it, such as a literal.
template <class T>
void collider_fields(Fields<T>& f, const char* size_field) {
  f.optional("isTrigger", &Collider::is_trigger);
  f.optional("center", &Collider::center);
  f.check([size_field](const T& c) { return collider_reach(c, size_field); });
}

// Size has no lower bound: negative sizes are taken as absolute, and the physics world widens a
// zero one to a tiny thickness.
void describe_box(Fields<BoxCollider>& f) {
  collider_fields(f, "size");
  f.optional("size", &BoxCollider::size);
}

void describe_sphere(Fields<SphereCollider>& f) {
  collider_fields(f, "radius");
  f.optional("radius", &SphereCollider::radius).above(0);
}

// A height below the diameter is accepted and raised to it: radius 0.5 with height 0.6 acts as a
// sphere 1 m across.
void describe_capsule(Fields<CapsuleCollider>& f) {
  collider_fields(f, "height");
  f.optional("radius", &CapsuleCollider::radius).above(0);
  f.optional("height", &CapsuleCollider::height).above(0);
  f.optional("direction", &CapsuleCollider::direction);
  f.check([](const CapsuleCollider& c) -> std::optional<FieldProblem> {
    if (c.direction < 0 || c.direction > 2) return FieldProblem{"direction", "the axis is 0 (X), 1 (Y) or 2 (Z)"};
    return std::nullopt;
  });
}

// A false value is accepted here, but the body's on_enable sets it back to true with a warning.
void describe_body(Fields<Rigidbody>& f) { f.optional("isKinematic", &Rigidbody::is_kinematic); }

// The motor limits these values when it uses them: a negative step offset or gravity counts as 0,
// the slope limit is held to 0 to 90 degrees and the skin to 0.001 to 0.06, so a skin of 0.2 acts
// as 0.06.
void describe_character(Fields<CharacterController>& f) {
  collider_fields(f, "height");
  f.optional("radius", &CharacterController::radius).above(0);
  f.optional("height", &CharacterController::height).above(0);
  f.optional("stepOffset", &CharacterController::step_offset);
  f.optional("slopeLimit", &CharacterController::slope_limit);
  f.optional("skinWidth", &CharacterController::skin_width).above(0);
  f.optional("gravity", &CharacterController::gravity);
}

// Nothing is range-checked here because the controller copes at run time: it orders swapped pitch
// limits, replaces non-finite speeds and sensitivities, and skips a stick, look area or camera
// that is not set.
void describe_first_person(Fields<FirstPersonController>& f) {
  f.optional("walkSpeed", &FirstPersonController::walk_speed);
  f.optional("lookSensitivity", &FirstPersonController::look_sensitivity);
  f.optional("minPitch", &FirstPersonController::min_pitch);
  f.optional("maxPitch", &FirstPersonController::max_pitch);
  f.optional("camera", &FirstPersonController::camera);
  f.optional("moveStick", &FirstPersonController::move_stick);
  f.optional("lookArea", &FirstPersonController::look_area);
}

}  // namespace

void register_physics_types(TypeRegistry& types) {
  types.component<BoxCollider>("BoxCollider", describe_box);
  types.component<SphereCollider>("SphereCollider", describe_sphere);
  types.component<CapsuleCollider>("CapsuleCollider", describe_capsule);
  types.component<Rigidbody>("Rigidbody", describe_body);
  types.component<CharacterController>("CharacterController", describe_character);
  types.component<FirstPersonController>("FirstPersonController", describe_first_person);
}

}  // namespace bh::engine
