#pragma once
// Walking over the navigation mesh.
//
// The navigation mesh is baked from the solid colliders marked navigation-static: those on an
// object that carries NavStatic or below one (the house's floors, walls, stairs and ramps; not
// doors, blockers or props that move), active or not. It is made for a human-sized agent (radius
// 0.3, height 1.8, climb 0.35, slopes up to 45 degrees) when a scene's first agent needs it, and
// kept for the scene; the same geometry is baked only once per run. Geometry too large to bake (more
// cells than the bake's budget, coordinates that are not finite) is refused with one log line and
// agents stand still.
//
// Objects that move and block, door leaves above all, carry NavObstacle instead: their colliders are
// carved out of the mesh where they stand, while they are active.
#include <string>

#include "platform/GameObject.h"

namespace bh {

namespace engine {
struct AgentState;
struct ObstacleState;
}

// Marks the colliders of its object and of every descendant as navigation-static.
class NavStatic : public Component {};

// Carves the solid colliders of its object and of its descendants out of the navigation mesh,
// widened by the agent's radius, while it is active and where they stand at each physics step (a
// swinging door's leaf where it is mid-swing): agents walk around it, or stop at it when it shuts
// their way. Never baked as navigation-static, even below a NavStatic.
class NavObstacle : public Component {
 public:
  NavObstacle();
  ~NavObstacle() override;

  // For reports and checks only (it carves in every state): the state of the nearest Animator on
  // its object or above it in which the obstacle counts as shut. Without an Animator it is shut.
  std::string shut_state = "closed";

  void on_enable() override;
  void on_disable() override;

 private:
  friend struct engine::ObstacleState;
  engine::ObstacleState* state_ = nullptr;
};

// Walks its object over the navigation mesh towards the current position of `target`, at `speed`,
// stopping once the rest of the way is no longer than `stopping_distance`. It follows the corners
// of the path and plans again when the target moves or every `repath_interval` seconds. A target
// it cannot reach (off the mesh, or on a part not joined to the agent's) leaves it standing where
// it is, with one log line; one whose way an obstacle shuts (a shut door) walks up to the obstacle
// and waits there, planning again when the mesh changes. It moves in the physics steps, so not
// while the time scale is 0.
// Setting the object's position puts the agent there (snapped onto the mesh at its next step).
class NavAgent : public Component {
 public:
  NavAgent();
  ~NavAgent() override;

  Ref<GameObject> target;
  float speed = 3.5f;              // m/s
  float angular_speed = 120;       // degrees/s the object turns towards where it walks
  float stopping_distance = 0;     // metres
  float base_offset = 0;           // height of the object's origin above the mesh, metres
  float repath_interval = 1;       // seconds
  bool update_rotation = true;

  void set_target(GameObject* t) { target = t; }
  // Whether a path to the target is known and the agent has not arrived.
  bool has_path() const;
  // Length of the path still to walk, metres; 0 with no path.
  float remaining_distance() const;
  // Whether the target is known to be unreachable.
  bool target_unreachable() const;

  void on_enable() override;
  void on_disable() override;

 private:
  friend struct engine::AgentState;
  engine::AgentState* state_ = nullptr;
};

}  // namespace bh
