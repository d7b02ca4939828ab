// The colliders mirrored into a Bullet collision world (no dynamics: every body is kinematic).
//
// Filtering. Colliders without a body are static: they sit in Bullet's static filter group and
// their mask leaves that group out, so static pairs never reach the pair cache. Movers (colliders
// with a body, character controllers, and static colliders that turn out to move) sit in the
// default group with a full mask, so they meet static triggers. Bullet files kinematic objects
// under the static group when left to itself, which silently kills their trigger contacts; the
// groups here are always given explicitly. Colliders of one body (or one object) never pair.
// Nor does a pair nobody hears: contacts are delivered only to the components on the two
// colliders' own objects, so a trigger pair needs a trigger hook on either object, and a solid
// pair a collision hook or a character controller (which pushes out of what it penetrates).
// Everything else (a pile of bodies, say) never reaches the narrowphase, however much it overlaps.
//
// Contacts. Each step every pair the broadphase keeps (bounding boxes overlap) gets the distance
// between its two shapes from GJK alone, in the near callback: contacts need only whether and how
// near two shapes are, never a penetration depth or contact points, so Bullet's algorithms, EPA and
// the manifolds are left out, and a pair costs the same whether its shapes overlap or not. A
// trigger pair overlaps at a negative distance; a solid pair touches within kContactOffset plus the
// skin of a character controller.
//
// Rays. Bullet's broadphase finds the candidates; the shapes are tested exactly here, which makes
// "a ray that starts inside a collider does not hit it" exact and cheap.
#include "engine/physics/physics_world.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/transform_epoch.h"
#include "engine/physics/character_motor.h"
#include "engine/physics/shape_math.h"

namespace bh::engine {

namespace {

constexpr float kMinExtent = 1e-4f;
constexpr float kMaxRay = 1e4f;
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kStaticMask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
constexpr int kMoverGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kMoverMask = btBroadphaseProxy::AllFilter;
// Manifold points are kept up to this distance; it must cover kContactOffset plus the largest skin.
constexpr float kBreakingThreshold = 0.1f;

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
Vec3 abs3(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// Rotation taking local +Y to the capsule's axis.
Quat axis_rotation(int direction) {
  constexpr float kHalfPi = 1.57079632679f;
  if (direction == 0) return Quat::axis_angle({0, 0, 1}, -kHalfPi);
  if (direction == 2) return Quat::axis_angle({1, 0, 0}, kHalfPi);
  return {};
}

struct ShapeKey {
  float v[8] = {};
  bool operator==(const ShapeKey&) const = default;
};

ShapeKey key_of(const Collider& c) {
  ShapeKey k;
  k.v[0] = finite_or(c.center.x, 0);
  k.v[1] = finite_or(c.center.y, 0);
  k.v[2] = finite_or(c.center.z, 0);
  switch (c.kind()) {
    case ColliderKind::box: {
      auto& b = static_cast<const BoxCollider&>(c);
      k.v[3] = finite_or(b.size.x, 0);
      k.v[4] = finite_or(b.size.y, 0);
      k.v[5] = finite_or(b.size.z, 0);
      break;
    }
    case ColliderKind::sphere:
      k.v[3] = finite_or(static_cast<const SphereCollider&>(c).radius, 0);
      break;
    case ColliderKind::capsule: {
      auto& p = static_cast<const CapsuleCollider&>(c);
      k.v[3] = finite_or(p.radius, 0);
      k.v[4] = finite_or(p.height, 0);
      k.v[5] = static_cast<float>(p.direction);
      break;
    }
    case ColliderKind::character: {
      auto& p = static_cast<const CharacterController&>(c);
      k.v[3] = finite_or(p.radius, 0);
      k.v[4] = finite_or(p.height, 0);
      k.v[5] = std::clamp(finite_or(p.skin_width, 0.02f), 0.001f, 0.06f);
      break;
    }
  }
  k.v[7] = c.is_trigger && c.kind() != ColliderKind::character ? 1.0f : 0.0f;
  return k;
}

}  // namespace

struct ColliderState {
  Collider* collider = nullptr;
  GameObject* object = nullptr;
  uint64_t serial = 0;
  uint32_t registration = 0;
  size_t index = 0;  // in Impl::states
  GameObject* body = nullptr;   // object carrying the Rigidbody, or null
  GameObject* group = nullptr;  // colliders of one group never pair
  bool mover = false;
  bool promoted = false;  // a static collider that moved: a mover from then on
  bool trigger = false;
  bool character = false;
  // What the components of its object hear, as of `heard_components` components.
  bool hears_triggers = false;
  bool hears_collisions = false;
  int heard_components = -1;
  bool in_bullet = false;
  bool synced_once = false;
  uint64_t synced_version = 0;
  ShapeKey key;
  // World pose and extents, in the shape's own frame (capsules along local Y).
  ColliderKind kind = ColliderKind::box;
  Vec3 pos{};
  Quat rot{};
  Vec3 half{};
  float radius = 0;
  float half_segment = 0;
  float skin = 0;  // character controllers only
  bool penetrating = false;  // a solid contact of the last step overlaps (controllers push out)
  btCollisionObject bt;
  std::unique_ptr<btConvexShape> shape;

  float ray(Vec3 o, Vec3 d, float max_t, Vec3& normal) const {
    const Quat inv = rot.inverse();
    const Vec3 lo = inv.rotate(o - pos), ld = inv.rotate(d);
    Vec3 n;
    float t = -1;
    switch (kind) {
      case ColliderKind::box: t = ray_box(lo, ld, half, max_t, n); break;
      case ColliderKind::sphere: t = ray_sphere(lo, ld, radius, max_t, n); break;
      case ColliderKind::capsule:
      case ColliderKind::character: t = ray_capsule(lo, ld, radius, half_segment, max_t, n); break;
    }
    if (t >= 0) normal = rot.rotate(n);
    return t;
  }
};

namespace {

ColliderState* state_of(const btCollisionObject* o) { return static_cast<ColliderState*>(o->getUserPointer()); }
ColliderState* state_of(const btBroadphaseProxy* p) {
  return state_of(static_cast<const btCollisionObject*>(p->m_clientObject));
}

struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    const ColliderState* a = state_of(p0);
    const ColliderState* b = state_of(p1);
    if (a->group == b->group) return false;
    if (a->trigger || b->trigger) return a->hears_triggers || b->hears_triggers;
    return a->character || b->character || a->hears_collisions || b->hears_collisions;
  }
};

enum class EventKind : uint8_t { trigger_exit, trigger_enter, trigger_stay, collision_stay };

struct Pair {
  uint64_t lo = 0, hi = 0;  // serials, lo < hi
  ColliderState* a = nullptr;  // the one with serial lo
  ColliderState* b = nullptr;
  bool trigger = false;
  bool operator<(const Pair& o) const {
    if (lo != o.lo) return lo < o.lo;
    if (hi != o.hi) return hi < o.hi;
    return trigger < o.trigger;
  }
  bool same(const Pair& o) const { return lo == o.lo && hi == o.hi && trigger == o.trigger; }
};

// A pair's distance this step: negative when the shapes overlap (-infinity: deeper than their
// margins, which GJK does not measure).
struct Near {
  ColliderState* a;
  ColliderState* b;
  float distance;
};

struct Event {
  EventKind kind;
  Ref<Collider> a, b;
  uint32_t reg_a, reg_b;
};

bool solid_filter(const ColliderState* self, const ColliderState* s) {
  return s != self && !s->trigger && s->group != self->group && !s->collider->destroying();
}

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
  const ColliderState* self;
  ColliderState* hit = nullptr;
  btVector3 normal{0, 0, 0}, point{0, 0, 0};
  explicit SweepCallback(const ColliderState* s) : self(s) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return solid_filter(self, state_of(proxy)); }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
    if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    normal = normal_in_world ? r.m_hitNormalLocal
                             : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    point = r.m_hitPointLocal;
    hit = state_of(r.m_hitCollisionObject);
    return r.m_hitFraction;
  }
};

struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
  const ColliderState* self;
  btVector3 push{0, 0, 0};
  float deepest = 0;
  explicit PenetrationCallback(const ColliderState* s) : self(s) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return solid_filter(self, state_of(proxy)); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    const float depth = -cp.getDistance();
    if (depth <= deepest) return 0;
    // The normal points from body 1 towards body 0.
    const btVector3 n = w0->getCollisionObject() == &self->bt ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    deepest = depth;
    push = n * depth;
    return 0;
  }
};

struct RayCallback : btBroadphaseRayCallback {
  Vec3 o, d;
  float best;
  uint32_t mask;
  bool triggers;
  const ColliderState* ignore_group_of = nullptr;
  ColliderState* hit = nullptr;
  Vec3 normal{};
  RayCallback(Vec3 origin, Vec3 dir, float max_t, uint32_t m, bool t) : o(origin), d(dir), best(max_t), mask(m), triggers(t) {
    const btVector3 bd = bt(dir);
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = bd[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / bd[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = max_t;
  }
  bool process(const btBroadphaseProxy* proxy) override {
    ColliderState* s = state_of(proxy);
    if (s->trigger && !triggers) return true;
    const int layer = s->object->layer();
    if (layer < 0 || layer > 31 || !((mask >> layer) & 1u)) return true;
    if (s->collider->destroying()) return true;
    if (ignore_group_of && s->group == ignore_group_of->group) return true;
    Vec3 n;
    const float t = s->ray(o, d, best, n);
    if (t >= 0 && (t < best || !hit)) {
      best = t;
      hit = s;
      normal = n;
    }
    return true;
  }
};

}  // namespace

struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  PairFilter filter;
  btCollisionWorld bullet{&dispatcher, &broadphase, &config};

  std::vector<std::unique_ptr<ColliderState>> states;
  std::vector<ColliderState*> controllers;
  // Added since the last step: their fields may still be set after add_component, so queries
  // re-read them until the step does.
  std::vector<ColliderState*> fresh;
  std::vector<Pair> touching, current;
  std::vector<Near> nears;
  std::vector<Event> exits, enters, stays;
  std::vector<StepListener*> listeners;
  uint64_t synced_epoch = ~uint64_t{0};
  bool bodies_dirty = true;
  uint32_t next_registration = 1;
  size_t movers = 0;

  Impl() {
    // The broadphase boxes are widened by this, so pairs within the contact offset (plus skin) of
    // touching reach the near callback whatever the shapes' sizes; the controller's push-out
    // (contactTest) keeps its points up to it too, with the general convex algorithm for boxes
    // and spheres.
    gContactBreakingThreshold = kBreakingThreshold;
    dispatcher.setDispatcherFlags(dispatcher.getDispatcherFlags() &
                                  ~btCollisionDispatcher::CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD);
    btCollisionAlgorithmCreateFunc* convex = config.getCollisionAlgorithmCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
    for (int a : {BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE})
      for (int b : {BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE}) dispatcher.registerCollisionCreateFunc(a, b, convex);
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    dispatcher.setNearCallback(&Impl::near_callback);
    bullet.setForceUpdateAllAabbs(false);  // statics sleep; moved ones are updated by the sync
  }

  ~Impl() {
    for (auto& s : states) {
      if (s->in_bullet) bullet.removeCollisionObject(&s->bt);
      s->collider->state_ = nullptr;
    }
  }

  // ---------------------------------------------------------------- registration and sync

  // The body is the nearest object from its own up that carries a Rigidbody; the group is the
  // nearest one carrying a Rigidbody or a character controller, else the collider's own object.
  void regroup(ColliderState& s) {
    s.body = nullptr;
    s.group = nullptr;
    for (GameObject* o = s.object; o; o = o->parent()) {
      if (auto* rb = o->get_component<Rigidbody>(); rb && !rb->destroying()) {
        s.body = o;
        if (!s.group) s.group = o;
        break;
      }
      if (!s.group)
        if (auto* cc = o->get_component<CharacterController>(); cc && !cc->destroying()) s.group = o;
    }
    if (!s.group) s.group = s.object;
  }

  // Computes pose and extents from the transform and fields; returns whether the Bullet shape
  // must be rebuilt.
  bool compute_pose(ColliderState& s) {
    const Collider& c = *s.collider;
    const Transform& t = s.object->transform();
    const Vec3 sc = abs3(t.lossy_scale());
    const Vec3 center{s.key.v[0], s.key.v[1], s.key.v[2]};
    s.pos = t.transform_point(center);
    Quat rot = t.rotation();
    const Vec3 old_half = s.half;
    const float old_r = s.radius, old_seg = s.half_segment;
    auto capsule = [&](float radius, float height, float along, float radial) {
      s.radius = std::max(kMinExtent, std::fabs(radius) * radial);
      const float h = std::max(std::fabs(height) * along, 2 * s.radius);
      s.half_segment = h * 0.5f - s.radius;
    };
    switch (c.kind()) {
      case ColliderKind::box:
        s.half = {std::max(kMinExtent, std::fabs(s.key.v[3]) * sc.x * 0.5f), std::max(kMinExtent, std::fabs(s.key.v[4]) * sc.y * 0.5f),
                  std::max(kMinExtent, std::fabs(s.key.v[5]) * sc.z * 0.5f)};
        break;
      case ColliderKind::sphere:
        s.radius = std::max(kMinExtent, std::fabs(s.key.v[3]) * std::max({sc.x, sc.y, sc.z}));
        break;
      case ColliderKind::capsule: {
        int dir = static_cast<int>(s.key.v[5]);
        if (dir < 0 || dir > 2) dir = 1;
        const float s3[3] = {sc.x, sc.y, sc.z};
        capsule(s.key.v[3], s.key.v[4], s3[dir], std::max(s3[(dir + 1) % 3], s3[(dir + 2) % 3]));
        rot = rot * axis_rotation(dir);
        break;
      }
      case ColliderKind::character:
        capsule(s.key.v[3], s.key.v[4], sc.y, std::max(sc.x, sc.z));
        s.skin = s.key.v[5];
        rot = {};  // always upright
        break;
    }
    s.rot = rot.normalized();
    s.kind = c.kind();
    s.bt.setWorldTransform(btTransform(btQuaternion(s.rot.x, s.rot.y, s.rot.z, s.rot.w), bt(s.pos)));
    return !s.shape || !(old_half == s.half) || old_r != s.radius || old_seg != s.half_segment;
  }

  void build_shape(ColliderState& s) {
    switch (s.kind) {
      case ColliderKind::box: {
        auto box = std::make_unique<btBoxShape>(bt(s.half));
        box->setMargin(std::min(0.04f, 0.2f * std::min({s.half.x, s.half.y, s.half.z})));
        s.shape = std::move(box);
        break;
      }
      case ColliderKind::sphere: s.shape = std::make_unique<btSphereShape>(s.radius); break;
      case ColliderKind::capsule:
      case ColliderKind::character: s.shape = std::make_unique<btCapsuleShape>(s.radius, 2 * s.half_segment); break;
    }
    s.bt.setCollisionShape(s.shape.get());
  }

  void put_in_bullet(ColliderState& s) {
    if (s.in_bullet) bullet.removeCollisionObject(&s.bt);
    if (s.mover) {
      s.bt.forceActivationState(DISABLE_DEACTIVATION);
      bullet.addCollisionObject(&s.bt, kMoverGroup, kMoverMask);
    } else {
      s.bt.forceActivationState(ISLAND_SLEEPING);  // never touched by Bullet's own AABB pass
      bullet.addCollisionObject(&s.bt, kStaticGroup, kStaticMask);
    }
    s.in_bullet = true;
  }

  // Re-reads what the object's components hear; true when that changed.
  static bool listen(ColliderState& s) {
    const GameObject& o = *s.object;
    const int n = o.component_count();
    if (n == s.heard_components) return false;
    uint32_t bits = 0;
    for (int i = 0; i < n; ++i) bits |= o.component(i)->hooks();
    const bool triggers = (bits & (kHookTriggerEnter | kHookTriggerStay | kHookTriggerExit)) != 0;
    const bool collisions = (bits & kHookCollisionStay) != 0;
    const bool changed = triggers != s.hears_triggers || collisions != s.hears_collisions;
    s.hears_triggers = triggers;
    s.hears_collisions = collisions;
    s.heard_components = n;
    return changed;
  }

  bool wants_mover(const ColliderState& s) const {
    return s.body || s.kind == ColliderKind::character || s.promoted;
  }

  // Brings one collider up to date. `regroup_now` re-reads its body and group.
  void update(ColliderState& s, bool check_shape, bool regroup_now) {
    const uint64_t v = s.object->transform().version();
    const bool moved = v != s.synced_version;
    ShapeKey key = s.key;
    if (check_shape) key = key_of(*s.collider);
    const bool reshaped = !(key == s.key);
    // The pair filter runs when a pair first overlaps: a new listener re-files the collider.
    const bool relisten = listen(s);
    if (!moved && !reshaped && !regroup_now && !relisten) return;
    GameObject* old_group = s.group;
    const bool was_mover = s.mover;
    if (moved || regroup_now) regroup(s);
    if (moved && s.synced_once && !s.mover) s.promoted = true;
    s.key = key;
    s.trigger = key.v[7] != 0;
    bool reinsert = compute_pose(s);
    if (reinsert) build_shape(s);
    s.mover = wants_mover(s);
    if (s.mover && !was_mover) ++movers;
    if (!s.mover && was_mover) --movers;
    reinsert = reinsert || s.mover != was_mover || s.group != old_group || !s.in_bullet || relisten;
    if (reinsert)
      put_in_bullet(s);
    else
      bullet.updateSingleAabb(&s.bt);
    s.synced_version = v;
    s.synced_once = true;
  }

  void sync(bool check_shapes) {
    const uint64_t epoch = transform_epoch();
    if (check_shapes) fresh.clear();
    for (ColliderState* s : fresh) update(*s, true, false);
    if (!bodies_dirty && epoch == synced_epoch) {
      // Nothing moved: only the fields can have changed.
      if (check_shapes)
        for (size_t i = 0; i < states.size(); ++i)
          if (!(key_of(*states[i]->collider) == states[i]->key) ||
              states[i]->object->component_count() != states[i]->heard_components)
            update(*states[i], true, false);
      return;
    }
    const bool regroup_all = bodies_dirty;
    bodies_dirty = false;
    for (size_t i = 0; i < states.size(); ++i) update(*states[i], check_shapes, regroup_all);
    synced_epoch = epoch;
  }

  // `obj` was moved by the engine itself (a controller, an agent) and the world was in sync
  // before: only its subtree needs syncing.
  void moved(GameObject& obj, uint64_t epoch_before) {
    if (epoch_before != synced_epoch || bodies_dirty) return;  // a full scan is due anyway
    auto visit = [&](auto& self, GameObject& o) -> void {
      for (int i = 0; i < o.component_count(); ++i)
        if (auto* c = dynamic_cast<Collider*>(o.component(i)); c && c->state_) update(*c->state_, false, false);
      for (int i = 0; i < o.child_count(); ++i) self(self, *o.child(i));
    };
    visit(visit, obj);
    synced_epoch = transform_epoch();
  }

  void add(Collider& c) {
    if (c.state_) return;
    auto s = std::make_unique<ColliderState>();
    s->collider = &c;
    s->object = &c.game_object();
    s->serial = c.serial_;
    s->registration = next_registration++;
    s->index = states.size();
    s->key = key_of(c);
    s->trigger = s->key.v[7] != 0;
    s->character = c.kind() == ColliderKind::character;
    listen(*s);
    s->bt.setUserPointer(s.get());
    regroup(*s);
    compute_pose(*s);
    build_shape(*s);
    s->mover = wants_mover(*s);
    if (s->mover) ++movers;
    put_in_bullet(*s);
    s->synced_version = s->object->transform().version();
    c.state_ = s.get();
    if (c.kind() == ColliderKind::character) {
      controllers.push_back(s.get());
      bodies_dirty = true;  // descendants now group with the controller
    }
    fresh.push_back(s.get());
    states.push_back(std::move(s));
  }

  void remove(Collider& c) {
    ColliderState* s = c.state_;
    if (!s) return;
    c.state_ = nullptr;
    if (s->in_bullet) bullet.removeCollisionObject(&s->bt);
    if (s->mover) --movers;
    std::erase_if(touching, [&](const Pair& p) { return p.a == s || p.b == s; });
    std::erase(controllers, s);
    std::erase(fresh, s);
    if (c.kind() == ColliderKind::character) bodies_dirty = true;
    const size_t i = s->index;
    if (i + 1 != states.size()) {
      std::swap(states[i], states.back());
      states[i]->index = i;
    }
    states.pop_back();
  }

  // ---------------------------------------------------------------- contacts

  // The step's stepping world, for the near callback (physics steps run on the main thread only).
  static inline Impl* stepping = nullptr;

  static void near_callback(btBroadphasePair& pair, btCollisionDispatcher&, const btDispatcherInfo&) {
    ColliderState* a = state_of(pair.m_pProxy0);
    ColliderState* b = state_of(pair.m_pProxy1);
    const btTransform& ta = a->bt.getWorldTransform();
    const btTransform& tb = b->bt.getWorldTransform();
    btGjkEpaSolver2::sResults r;
    float distance = 0;  // GJK failing means the shapes just touch
    if (btGjkEpaSolver2::Distance(a->shape.get(), ta, b->shape.get(), tb, tb.getOrigin() - ta.getOrigin(), r))
      distance = static_cast<float>(r.distance) - a->shape->getMargin() - b->shape->getMargin();
    else if (r.status == btGjkEpaSolver2::sResults::Penetrating)
      distance = -std::numeric_limits<float>::infinity();
    stepping->nears.push_back({a, b, distance});
  }

  void find_contacts() {
    nears.clear();
    stepping = this;
    bullet.performDiscreteCollisionDetection();
    stepping = nullptr;
    current.clear();
    for (ColliderState* c : controllers) c->penetrating = false;
    for (const Near& near : nears) {
      ColliderState* s0 = near.a;
      ColliderState* s1 = near.b;
      if (s0->collider->destroying() || s1->collider->destroying()) continue;
      const float nearest = near.distance;
      const bool trigger = s0->trigger || s1->trigger;
      if (!trigger && nearest < -1e-3f) s0->penetrating = s1->penetrating = true;
      const bool touching_now = trigger ? nearest < 0 : nearest <= physics::kContactOffset + s0->skin + s1->skin;
      if (!touching_now) continue;
      if (s0->serial > s1->serial) std::swap(s0, s1);
      current.push_back({s0->serial, s1->serial, s0, s1, trigger});
    }
    std::sort(current.begin(), current.end());
    current.erase(std::unique(current.begin(), current.end(), [](const Pair& x, const Pair& y) { return x.same(y); }),
                  current.end());

    exits.clear();
    enters.clear();
    stays.clear();
    auto event = [](EventKind k, const Pair& p) {
      return Event{k, Ref<Collider>(p.a->collider), Ref<Collider>(p.b->collider), p.a->registration, p.b->registration};
    };
    size_t i = 0, j = 0;
    while (i < touching.size() || j < current.size()) {
      if (j == current.size() || (i < touching.size() && touching[i] < current[j])) {
        if (touching[i].trigger) exits.push_back(event(EventKind::trigger_exit, touching[i]));
        ++i;
      } else if (i == touching.size() || current[j] < touching[i]) {
        const Pair& p = current[j++];
        if (p.trigger) enters.push_back(event(EventKind::trigger_enter, p));
        stays.push_back(event(p.trigger ? EventKind::trigger_stay : EventKind::collision_stay, p));
      } else {
        const Pair& p = current[j++];
        ++i;
        stays.push_back(event(p.trigger ? EventKind::trigger_stay : EventKind::collision_stay, p));
      }
    }
    touching.swap(current);
  }

  static bool still_there(Collider* c, uint32_t reg) { return c && c->state_ && c->state_->registration == reg; }

  static void deliver_to(Collider& self, Collider& other, EventKind kind) {
    static constexpr uint32_t kBits[] = {kHookTriggerExit, kHookTriggerEnter, kHookTriggerStay, kHookCollisionStay};
    const uint32_t bit = kBits[static_cast<int>(kind)];
    Ref<Collider> other_ref(&other);
    GameObject& o = self.game_object();
    for (int i = 0; i < o.component_count(); ++i) {
      Component* c = o.component(i);
      if (!(c->hooks() & bit) || !c->started() || c->destroying()) continue;
      Collider* other_now = other_ref.get();
      if (!other_now) return;
      switch (kind) {
        case EventKind::trigger_exit: c->on_trigger_exit(*other_now); break;
        case EventKind::trigger_enter: c->on_trigger_enter(*other_now); break;
        case EventKind::trigger_stay: c->on_trigger_stay(*other_now); break;
        case EventKind::collision_stay: c->on_collision_stay(*other_now); break;
      }
    }
  }

  void deliver(const std::vector<Event>& list) {
    for (const Event& e : list) {
      Collider* a = e.a.get();
      Collider* b = e.b.get();
      if (!still_there(a, e.reg_a) || !still_there(b, e.reg_b)) continue;
      deliver_to(*a, *b, e.kind);
      a = e.a.get();
      b = e.b.get();
      if (!still_there(a, e.reg_a) || !still_there(b, e.reg_b)) continue;
      deliver_to(*b, *a, e.kind);
    }
  }
};

// ---------------------------------------------------------------- PhysicsWorld

PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
  world_.add_system(FramePhase::physics, this);
}

PhysicsWorld::~PhysicsWorld() { world_.remove_system(this); }

void PhysicsWorld::run(FramePhase phase, double dt) {
  if (phase != FramePhase::physics) return;
  ++steps_;
  for (size_t i = 0; i < impl_->listeners.size(); ++i) impl_->listeners[i]->before_physics_step(dt);
  for (size_t i = 0; i < impl_->controllers.size(); ++i)
    CharacterMotor::physics_step(*static_cast<CharacterController*>(impl_->controllers[i]->collider), static_cast<float>(dt));
  impl_->sync(true);
  impl_->find_contacts();
  // Hooks may add, remove or move colliders; the lists delivered are this step's own copies.
  auto exits = std::move(impl_->exits);
  auto enters = std::move(impl_->enters);
  auto stays = std::move(impl_->stays);
  impl_->deliver(exits);
  impl_->deliver(enters);
  impl_->deliver(stays);
  exits.clear();
  enters.clear();
  stays.clear();
  impl_->exits = std::move(exits);  // keep the capacity
  impl_->enters = std::move(enters);
  impl_->stays = std::move(stays);
}

void PhysicsWorld::add(Collider& c) { impl_->add(c); }
void PhysicsWorld::remove(Collider& c) { impl_->remove(c); }
void PhysicsWorld::bodies_changed() { impl_->bodies_dirty = true; }
void PhysicsWorld::sync() { impl_->sync(false); }
void PhysicsWorld::moved(GameObject& obj, uint64_t epoch_before) { impl_->moved(obj, epoch_before); }

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float max_distance, uint32_t layer_mask,
                           bool hit_triggers) {
  return raycast_except(nullptr, origin, direction, hit, max_distance, layer_mask, hit_triggers);
}

bool PhysicsWorld::raycast_except(const Collider* ignore, Vec3 origin, Vec3 direction, RaycastHit& hit,
                                  float max_distance, uint32_t layer_mask, bool hit_triggers) {
  hit = RaycastHit{};
  const Vec3 d = direction.normalized();
  if (!(max_distance > 0) || d == Vec3{} || !std::isfinite(d.x + d.y + d.z) ||
      !std::isfinite(origin.x + origin.y + origin.z))
    return false;
  sync();
  const float max_t = std::min(max_distance, kMaxRay);
  RayCallback cb(origin, d, max_t, layer_mask, hit_triggers);
  if (ignore) cb.ignore_group_of = ignore->state_;
  impl_->broadphase.rayTest(bt(origin), bt(origin + d * max_t), cb);
  if (!cb.hit) return false;
  ColliderState& s = *cb.hit;
  hit.collider = s.collider;
  hit.object = s.object;
  hit.body_object = s.body ? s.body : s.object;
  hit.point = origin + d * cb.best;
  hit.normal = cb.normal;
  hit.distance = cb.best;
  return true;
}

bool PhysicsWorld::sweep(const CharacterController& cc, Vec3 from, Vec3 to, SweepHit& hit) {
  const ColliderState* self = cc.state_;
  if (!self || from == to) return false;
  sync();
  SweepCallback cb(self);
  const btTransform a(btQuaternion::getIdentity(), bt(from)), b(btQuaternion::getIdentity(), bt(to));
  impl_->bullet.convexSweepTest(static_cast<const btConvexShape*>(self->shape.get()), a, b, cb, 0);
  if (!cb.hit) return false;
  const Vec3 motion = to - from;
  hit.distance = cb.m_closestHitFraction * motion.length();
  Vec3 n = vec(cb.normal).normalized();
  if (Vec3::dot(n, motion) > 0) n = -n;
  hit.normal = n;
  hit.point = vec(cb.point);
  hit.collider = cb.hit->collider;
  return true;
}

bool PhysicsWorld::penetrating(const CharacterController& cc) const { return cc.state_ && cc.state_->penetrating; }

Vec3 PhysicsWorld::depenetrate(const CharacterController& cc, Vec3 center) {
  ColliderState* self = cc.state_;
  if (!self) return center;
  sync();
  const btTransform keep = self->bt.getWorldTransform();
  for (int i = 0; i < 4; ++i) {
    self->bt.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(center)));
    PenetrationCallback cb(self);
    impl_->bullet.contactTest(&self->bt, cb);
    if (cb.deepest < 1e-4f) break;
    center += vec(cb.push) * (1.0f + 1e-3f / cb.deepest);
  }
  self->bt.setWorldTransform(keep);
  return center;
}

void PhysicsWorld::add_step_listener(StepListener* l) { impl_->listeners.push_back(l); }
void PhysicsWorld::remove_step_listener(StepListener* l) { std::erase(impl_->listeners, l); }
size_t PhysicsWorld::collider_count() const { return impl_->states.size(); }
size_t PhysicsWorld::mover_count() const { return impl_->movers; }
size_t PhysicsWorld::touching_pairs() const { return impl_->touching.size(); }

}  // namespace bh::engine
