#pragma once
// The character controller's movement, on the physics world's capsule sweeps.
#include "engine/physics/physics_world.h"

namespace bh::engine {

struct CharacterMotor {
  // CharacterController::move.
  static void move(CharacterController& cc, Vec3 displacement);
  // Gravity, ground snapping and push-out, once per physics step for every controller in the world.
  static void physics_step(CharacterController& cc, float dt);
  static void reset(CharacterController& cc);
};

}  // namespace bh::engine
