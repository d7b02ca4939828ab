#pragma once
// Collision shapes, bodies, ray casts and contacts.
//
// A collider takes part in the physics world exactly while its object is active in the hierarchy
// and the component is enabled. Its pose follows its object's transform (and the transform's
// scale); moved, animated or teleported objects are picked up before every physics step and every
// query. Shape fields (center, size, radius, height, direction, is_trigger) are read when the
// collider is enabled and again before every physics step.
//
// Bodies: a Rigidbody on the collider's object or an ancestor makes the object that carries it the
// collider's body object; every body is kinematic (it moves only by its transform). Colliders
// without a body are static. Colliders of one body never touch each other.
//
// Contacts are found after each fixed physics step (0.02 s; none while the time scale is 0) and
// delivered through the contact hooks of platform/Component.h to every component on both
// colliders' objects that overrides the hook, has started and is not being destroyed:
//   on_trigger_enter  the first step in which a trigger overlaps another collider
//   on_trigger_stay   every step in which they overlap, the first one included (after the enter)
//   on_trigger_exit   the first step in which they no longer overlap
//   on_collision_stay every step in which two solid colliders touch, that is, lie within
//                     physics::kContactOffset of each other (a character controller standing
//                     against an object counts, though its skin keeps it a little apart)
// Per step the exits come first, then the enters, then the stays; within each, pairs in the order
// the colliders were created, lower first, and for a pair the components of the earlier
// collider's object first. A collider that is deactivated, disabled or destroyed leaves its pairs
// without an exit.
#include <cstdint>
#include <limits>

#include "platform/GameObject.h"

namespace bh {

namespace engine {
class PhysicsWorld;
struct ColliderState;
}  // namespace engine

// Layers 0..31 of GameObject::layer(). Rays leave out "Ignore Raycast" unless asked.
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr uint32_t kAllLayers = 0xffffffffu;
inline constexpr uint32_t kDefaultRaycastLayers = kAllLayers & ~(1u << kIgnoreRaycastLayer);

enum class ColliderKind { box, sphere, capsule, character };

class Collider : public Component {
 public:
  ~Collider() override;

  bool is_trigger = false;  // overlaps are reported, nothing is blocked by it
  Vec3 center{};            // shape centre in the object's local space (scaled by it)

  ColliderKind kind() const { return kind_; }
  // The object of the body this collider belongs to: the nearest object, from its own up, that
  // carries a Rigidbody; its own object when none does.
  GameObject& body_object() const;
  // Whether it is in the physics world now (active, enabled, not being destroyed).
  bool in_world() const { return state_ != nullptr; }

  void on_enable() override;
  void on_disable() override;

 protected:
  explicit Collider(ColliderKind kind);

 private:
  friend class engine::PhysicsWorld;
  ColliderKind kind_;
  uint64_t serial_ = 0;  // creation order; orders contact delivery
  engine::ColliderState* state_ = nullptr;
};

class BoxCollider : public Collider {
 public:
  BoxCollider() : Collider(ColliderKind::box) {}
  Vec3 size{1, 1, 1};  // full edge lengths, local space
};

class SphereCollider : public Collider {
 public:
  SphereCollider() : Collider(ColliderKind::sphere) {}
  float radius = 0.5f;  // scaled by the largest axis of the object's scale
};

class CapsuleCollider : public Collider {
 public:
  CapsuleCollider() : Collider(ColliderKind::capsule) {}
  float radius = 0.5f;
  float height = 2;   // end to end, hemispheres included
  int direction = 1;  // local axis: 0 X, 1 Y, 2 Z
};

// Makes its object a body: colliders on it and on its descendants belong to it and move with it as
// one kinematic mover. Dynamic simulation is not offered; is_kinematic = false is refused with a
// warning and the body stays kinematic.
class Rigidbody : public Component {
 public:
  bool is_kinematic = true;

  void on_enable() override;
  void on_disable() override;
};

// The closest hit of a ray.
struct RaycastHit {
  Ref<Collider> collider;        // the hit shape
  Ref<GameObject> object;        // the shape's own object
  Ref<GameObject> body_object;   // Collider::body_object() of the hit shape
  Vec3 point{};                  // world
  Vec3 normal{};                 // world, unit, facing the ray
  float distance = 0;            // from the origin along the ray
};

namespace physics {
inline constexpr float kUnlimited = std::numeric_limits<float>::infinity();
// Solid colliders closer than this count as touching (collision stay), metres.
inline constexpr float kContactOffset = 0.02f;

// Casts a ray from `origin` along `direction` (any length; normalised here) up to `max_distance`
// metres against colliders on the layers of `layer_mask`, triggers included when `hit_triggers`.
// A collider the origin lies inside is not hit. Returns whether something was hit and fills `hit`
// with the closest hit; on a miss `hit` is reset to empty.
bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float max_distance = kUnlimited,
             uint32_t layer_mask = kDefaultRaycastLayers, bool hit_triggers = true);
}  // namespace physics

}  // namespace bh
