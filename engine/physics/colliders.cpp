// The platform's collider, body and ray-cast entry points, served by the running World's physics.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/character_motor.h"
#include "engine/physics/physics_world.h"

namespace bh {

namespace {
// Contact pairs are keyed and sorted by these serials, so events within a step follow the order in
// which the colliders were constructed.
uint64_t g_next_collider_serial = 1;

engine::PhysicsWorld& physics_of(const Component& c) { return engine::PhysicsWorld::of(c.game_object().world()); }
// Teardown paths look the service up this way and check for null, since the physics may already be
// gone.
engine::PhysicsWorld* existing_physics_of(const Component& c) {
  return c.game_object().world().find_service<engine::PhysicsWorld>();
}
}  // namespace

Collider::Collider(ColliderKind kind) : kind_(kind), serial_(g_next_collider_serial++) {}

// state_ is set only while the collider is registered. The physics world clears it on the
// colliders it still holds when it is destroyed, so whichever of the two goes first, nothing is
// removed twice.
Collider::~Collider() {
  if (state_)
    if (auto* pw = existing_physics_of(*this)) pw->remove(*this);
}

// Walks up from the collider's own object to the nearest live Rigidbody, skipping one that is
// being destroyed, the same rule by which the physics world picks a collider's body.
GameObject& Collider::body_object() const {
  for (GameObject* o = &game_object(); o; o = o->parent())
    if (auto* rb = o->get_component<Rigidbody>(); rb && !rb->destroying()) return *o;
  return game_object();
}

void Collider::on_enable() {
  if (!destroying()) physics_of(*this).add(*this);
}

void Collider::on_disable() {
  if (auto* pw = existing_physics_of(*this)) pw->remove(*this);
}

void Rigidbody::on_enable() {
  if (!is_kinematic) {
    engine::write_log(engine::LogLevel::warn, "Rigidbody on \"" + game_object().path() +
                                                  "\": dynamic bodies are not simulated; it moves only by its transform");
    // Forced back to true, so the warning does not repeat on the next enable unless something
    // clears the flag again.
    is_kinematic = true;
  }
  // Only marks the bodies dirty. The next sync regroups every collider, which turns those below
  // this body into movers.
  physics_of(*this).bodies_changed();
}

void Rigidbody::on_disable() {
  if (auto* pw = existing_physics_of(*this)) pw->bodies_changed();
}

void CharacterController::on_enable() {
  engine::CharacterMotor::reset(*this);
  Collider::on_enable();
}

void CharacterController::on_disable() {
  Collider::on_disable();
  engine::CharacterMotor::reset(*this);
}

void CharacterController::move(Vec3 displacement) { engine::CharacterMotor::move(*this, displacement); }

namespace engine {
// Scales are taken as absolute values, so a mirrored object still gets positive half extents. This
// has to agree with the pose the physics world computes for its own shapes.
OrientedBox collider_box(const Collider& c) {
  const Transform& t = c.game_object().transform();
  const Vec3 s = t.lossy_scale();
  const Vec3 a{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
  OrientedBox b{t.transform_point(c.center), t.rotation(), {}};
  // The radius grows with the larger scale across the axis, and the height never drops below the
  // diameter. With radius 0.5, height 2, axis 1 and scale (1, 2, 3), r is 1.5, h is max(4, 3) / 2
  // = 2, and the half extents are (1.5, 2, 1.5).
  auto capsule = [&](float radius, float height, int axis) {
    const float sa[3] = {a.x, a.y, a.z};
    const float r = std::fabs(radius) * std::max(sa[(axis + 1) % 3], sa[(axis + 2) % 3]);
    const float h = std::max(std::fabs(height) * sa[axis], 2 * r) / 2;
    float half[3] = {r, r, r};
    half[axis] = h;
    b.half = {half[0], half[1], half[2]};
  };
  switch (c.kind()) {
    case ColliderKind::box: {
      const Vec3 size = static_cast<const BoxCollider&>(c).size;
      b.half = Vec3::scale(Vec3{std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)}, a) * 0.5f;
      break;
    }
    case ColliderKind::sphere: {
      const float r = std::fabs(static_cast<const SphereCollider&>(c).radius) * std::max({a.x, a.y, a.z});
      b.half = {r, r, r};
      break;
    }
    case ColliderKind::capsule: {
      auto& p = static_cast<const CapsuleCollider&>(c);
      // A direction outside 0 to 2 falls back to Y.
      capsule(p.radius, p.height, p.direction >= 0 && p.direction <= 2 ? p.direction : 1);
      break;
    }
    case ColliderKind::character: {
      auto& p = static_cast<const CharacterController&>(c);
      capsule(p.radius, p.height, 1);
      // Controllers stay upright however their object is turned.
      b.rotation = {};
      break;
    }
  }
  return b;
}
}  // namespace engine

namespace physics {
bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float max_distance, uint32_t layer_mask, bool hit_triggers) {
  World* w = World::current();
  assert(w && "no runtime is running");
  return engine::PhysicsWorld::of(*w).raycast(origin, direction, hit, max_distance, layer_mask, hit_triggers);
}
}  // namespace physics

}  // namespace bh
