#pragma once
// The physics world of a runtime: the colliders of the running scenes mirrored into Bullet, the
// fixed physics step with its contacts, ray casts, and the capsule sweeps the character controller
// is built on. Lives as a World service (World::service<PhysicsWorld>()) and steps in
// FramePhase::physics. Bullet stays inside physics_world.cpp.
#include <cstddef>
#include <memory>

#include "engine/core/world.h"
#include "platform/Character.h"
#include "platform/Physics.h"

namespace bh::engine {

// Something that moves objects in the physics steps (navigation agents, character gravity); runs
// at the start of each step, before transforms are synced and contacts found.
class StepListener {
 public:
  virtual ~StepListener() = default;
  virtual void before_physics_step(double dt) = 0;
};

struct SweepHit {
  float distance = 0;  // along the motion, metres
  Vec3 normal{};       // surface normal at the hit, facing the moving capsule
  Vec3 point{};
  Collider* collider = nullptr;
};

// A collider's shape in world space as an oriented box: exact for boxes, the bounding box of the
// others. Read from its transform and fields, whether or not it is in the world.
struct OrientedBox {
  Vec3 center{};
  Quat rotation{};
  Vec3 half{};
};
OrientedBox collider_box(const Collider& c);

class PhysicsWorld final : public FrameSystem {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  static PhysicsWorld& of(World& world) { return world.service<PhysicsWorld>(); }

  // One fixed step: listeners, sync, contact detection, contact delivery.
  void run(FramePhase phase, double dt) override;

  void add(Collider& c);
  void remove(Collider& c);
  // A body (Rigidbody) or a character controller came or went: colliders regroup at the next sync.
  void bodies_changed();
  // Brings moved, reparented or regrouped colliders up to date; cheap when nothing moved.
  void sync();
  // Tells that the engine itself just moved `obj` (transform_epoch() was `epoch_before` right
  // before): when the world was in sync then, only that object's subtree is brought up to date.
  void moved(GameObject& obj, uint64_t epoch_before);

  bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float max_distance, uint32_t layer_mask,
               bool hit_triggers);
  // The same, leaving out the colliders grouped with `ignore` (its body's or controller's).
  bool raycast_except(const Collider* ignore, Vec3 origin, Vec3 direction, RaycastHit& hit, float max_distance,
                      uint32_t layer_mask, bool hit_triggers);

  // Sweeps the controller's capsule, centred at `from`, to `to` against solid colliders other than
  // its own and its descendants'. False when the way is free.
  bool sweep(const CharacterController& cc, Vec3 from, Vec3 to, SweepHit& hit);
  // The capsule centre nearest to `center` at which the controller does not penetrate solid
  // colliders (a few push-out iterations).
  Vec3 depenetrate(const CharacterController& cc, Vec3 center);
  // Whether a solid contact of the last step overlapped the controller's capsule.
  bool penetrating(const CharacterController& cc) const;

  void add_step_listener(StepListener* l);
  void remove_step_listener(StepListener* l);

  // For tests and benchmarks.
  size_t collider_count() const;
  size_t mover_count() const;
  size_t touching_pairs() const;
  int64_t steps() const { return steps_; }

 private:
  struct Impl;
  World& world_;
  std::unique_ptr<Impl> impl_;
  int64_t steps_ = 0;
};

}  // namespace bh::engine
