#pragma once
// The player's character: a capsule that moves against the world, and the first-person control that
// drives it from the HUD's move stick and look area.
#include "platform/Physics.h"
#include "platform/UI.h"

namespace bh {

namespace engine {
struct CharacterMotor;
}

// An upright capsule moved by move(): it collides and slides along walls, steps up onto steps no
// higher than step_offset, walks slopes up to slope_limit, sticks to the ground going down steps
// and ramps, and falls under gravity (in the physics steps) when nothing holds it up. It takes
// part in contacts like any solid collider; its own object and descendants never block it.
// Disabled (or inactive) it neither moves nor collides. Its position is its object's: setting the
// transform is a teleport, never a sweep (while it is disabled as well as while it is enabled).
class CharacterController : public Collider {
 public:
  CharacterController() : Collider(ColliderKind::character) {}

  float radius = 0.5f;       // metres, scaled by the larger horizontal axis of the object's scale
  float height = 2;          // end to end, scaled by the object's Y scale
  float step_offset = 0.3f;  // highest step climbed, metres
  float slope_limit = 45;    // steepest walkable slope, degrees
  float skin_width = 0.02f;  // gap kept to surfaces, metres (0.001 to 0.06)
  float gravity = 9.81f;     // fall acceleration, m/s^2; 0 floats

  // Moves the object by `displacement` (metres, world), as far as the world lets it. Does
  // nothing while disabled or inactive.
  void move(Vec3 displacement);
  // Standing on walkable ground after the last move or physics step.
  bool is_grounded() const { return grounded_; }
  // Downward speed gained from gravity while falling, m/s (0 when grounded).
  float fall_speed() const { return fall_speed_; }

  void on_enable() override;
  void on_disable() override;

 private:
  friend struct engine::CharacterMotor;
  bool grounded_ = false;
  float fall_speed_ = 0;
};

// Turns the HUD's inputs into the character's motion: the move vector walks the sibling
// CharacterController at walk_speed in the direction the body faces; the look delta turns the
// body about the vertical (yaw) and the camera child about its local X axis (pitch, clamped).
// Inputs given while the component is disabled or inactive are ignored.
class FirstPersonController : public Component {
 public:
  float walk_speed = 3;          // m/s at full stick
  float look_sensitivity = 1;    // degrees of turn per unit of look delta
  float min_pitch = -80;         // degrees; negative looks up
  float max_pitch = 80;          // degrees; positive looks down
  Ref<GameObject> camera;        // the child that carries the pitch
  // The HUD's stick and look area, read every frame when set: every driver of the player (touch,
  // keys and mouse, the autoplay tour) reaches it through them.
  Ref<MoveStick> move_stick;
  Ref<LookArea> look_area;

  // x: strafe right, y: forward, each in [-1, 1] (clamped; the vector's length is capped at 1).
  // Held until changed.
  void set_move_input(Vec2 v);
  // x turns right, y looks up; deltas add up until the next frame tick uses them.
  void add_look_input(Vec2 delta);
  Vec2 move_input() const { return move_; }

  void on_tick() override;
  void on_disable() override;

 private:
  Vec2 move_{};
  Vec2 look_{};
  bool warned_no_camera_ = false;
};

}  // namespace bh
