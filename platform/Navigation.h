#pragma once
// Walking over the navigation mesh.
//
// The navigation mesh is baked from the solid colliders marked navigation-static: those on an
// object that carries NavStatic or below one (the house's floors, walls, stairs and ramps; not
// doors, blockers or props that move), active or not. It is made for a human-sized agent (radius
// 0.3, height 1.8, climb 0.35, slopes up to 45 degrees) when a scene's first agent needs it, and
// kept for the scene; the same geometry is baked only once per run.
#include <string>

#include "platform/GameObject.h"

namespace bh {

namespace engine {
struct AgentState;
}

// Marks the colliders of its object and of every descendant as navigation-static.
class NavStatic : public Component {};

// Walks its object over the navigation mesh towards the current position of `target`, at `speed`,
// stopping once the rest of the way is no longer than `stopping_distance`. It follows the corners
// of the path and plans again when the target moves or every `repath_interval` seconds. A target
// it cannot reach (off the mesh, or on a part not joined to the agent's) leaves it standing where
// it is, with one log line. It moves in the physics steps, so not while the time scale is 0.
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
