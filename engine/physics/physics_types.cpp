// Content fields of the colliders, bodies and character controllers.
#include "engine/register_types.h"
#include "platform/Character.h"
#include "platform/Physics.h"

namespace bh::engine {

namespace {

template <class T>
void collider_fields(Fields<T>& f) {
  f.optional("isTrigger", &Collider::is_trigger);
  f.optional("center", &Collider::center);
}

void describe_box(Fields<BoxCollider>& f) {
  collider_fields(f);
  f.optional("size", &BoxCollider::size);
}

void describe_sphere(Fields<SphereCollider>& f) {
  collider_fields(f);
  f.optional("radius", &SphereCollider::radius).above(0);
}

void describe_capsule(Fields<CapsuleCollider>& f) {
  collider_fields(f);
  f.optional("radius", &CapsuleCollider::radius).above(0);
  f.optional("height", &CapsuleCollider::height).above(0);
  f.optional("direction", &CapsuleCollider::direction);
  f.check([](const CapsuleCollider& c) -> std::optional<FieldProblem> {
    if (c.direction < 0 || c.direction > 2) return FieldProblem{"direction", "the axis is 0 (X), 1 (Y) or 2 (Z)"};
    return std::nullopt;
  });
}

void describe_body(Fields<Rigidbody>& f) { f.optional("isKinematic", &Rigidbody::is_kinematic); }

void describe_character(Fields<CharacterController>& f) {
  collider_fields(f);
  f.optional("radius", &CharacterController::radius).above(0);
  f.optional("height", &CharacterController::height).above(0);
  f.optional("stepOffset", &CharacterController::step_offset);
  f.optional("slopeLimit", &CharacterController::slope_limit);
  f.optional("skinWidth", &CharacterController::skin_width).above(0);
  f.optional("gravity", &CharacterController::gravity);
}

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
