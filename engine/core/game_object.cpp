/*
 * Computes world-space placement from local values by walking up the parents on demand, and passes
 * changes of activity, parentage, attachment and sequences on to the World. The three local
 * setters stamp the transform from one shared counter, and the world-space setters go through
 * them, so a reader can tell from version() or transform_epoch() whether something moved. Objects
 * own their components and children, and a component reports its own end through its object.
 */
#include <algorithm>

#include "engine/core/transform_epoch.h"
#include "engine/core/world.h"

namespace bh {

namespace {
uint64_t g_transform_version = 0;
}

// An unchanged value between two reads means no local setter ran on any transform in between;
// setting an equal value still raises it.
uint64_t engine::transform_epoch() { return g_transform_version; }

// ---------------------------------------------------------------- Transform

void Transform::set_local_position(Vec3 p) {
  position_ = p;
  own_version_ = ++g_transform_version;
}
void Transform::set_local_rotation(Quat q) {
  rotation_ = q;
  own_version_ = ++g_transform_version;
}
void Transform::set_local_scale(Vec3 s) {
  scale_ = s;
  own_version_ = ++g_transform_version;
}

uint64_t Transform::version() const {
  // World placement depends on the ancestors too, so the newest stamp on the way to the root
  // counts: own stamp 4 under a parent stamped 9 gives 9.
  uint64_t v = own_version_;
  for (GameObject* p = owner_ ? owner_->parent() : nullptr; p; p = p->parent())
    v = std::max(v, p->transform().own_version_);
  return v;
}

Vec3 Transform::position() const {
  GameObject* p = owner_ ? owner_->parent() : nullptr;
  return p ? p->transform().transform_point(position_) : position_;
}

Quat Transform::rotation() const {
  GameObject* p = owner_ ? owner_->parent() : nullptr;
  return p ? p->transform().rotation() * rotation_ : rotation_;
}

Vec3 Transform::lossy_scale() const {
  GameObject* p = owner_ ? owner_->parent() : nullptr;
  return p ? Vec3::scale(p->transform().lossy_scale(), scale_) : scale_;
}

Vec3 Transform::transform_point(Vec3 local) const {
  // Scale, then rotate, then translate. Under an unrotated object at x = 10 with scale 2, local x
  // = 1 lands at 12; inverse_transform_point undoes the steps in reverse order.
  return position() + rotation().rotate(Vec3::scale(lossy_scale(), local));
}

Vec3 Transform::inverse_transform_point(Vec3 world) const {
  Vec3 v = rotation().inverse().rotate(world - position());
  Vec3 s = lossy_scale();
  // An axis scaled to zero has no inverse; it yields 0 rather than an infinity or NaN that would
  // spread into the local position.
  auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  return {div(v.x, s.x), div(v.y, s.y), div(v.z, s.z)};
}

void Transform::set_position(Vec3 world) {
  GameObject* p = owner_ ? owner_->parent() : nullptr;
  set_local_position(p ? p->transform().inverse_transform_point(world) : world);
}

void Transform::set_rotation(Quat world) {
  GameObject* p = owner_ ? owner_->parent() : nullptr;
  // Normalized because rounding in the product would otherwise let the stored rotation drift from
  // unit length.
  set_local_rotation(p ? (p->transform().rotation().inverse() * world).normalized() : world);
}

// ---------------------------------------------------------------- GameObject

GameObject::~GameObject() {
  // Cleared while the object is still whole: each attached component's destructor reaches the
  // world through it. Components go before the children.
  components_.clear();
  children_.clear();
}

void GameObject::set_active(bool on) { world_->on_set_active(*this, on); }

GameObject* GameObject::find(std::string_view path) const {
  // Takes one name per level, direct children only, and the first match wins, active or not. An
  // empty path gives this object.
  const GameObject* o = this;
  while (!path.empty() && o) {
    size_t slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    const GameObject* next = nullptr;
    for (auto& ch : o->children_)
      if (ch->name_ == name) {
        next = ch.get();
        break;
      }
    o = next;
  }
  return const_cast<GameObject*>(o);
}

std::string GameObject::path() const {
  // Starts with the root's own name, which find() does not expect: for "a/b/c", the call on root a
  // takes "b/c".
  return parent_ ? parent_->path() + "/" + name_ : name_;
}

GameObject& GameObject::root() {
  GameObject* o = this;
  while (o->parent_) o = o->parent_;
  return *o;
}

void GameObject::set_parent(GameObject* new_parent) { world_->reparent(*this, new_parent); }

Component& GameObject::attach(std::unique_ptr<Component> c, uint32_t hooks) {
  Component& ref = *c;
  // Hooks, owner and list entry are all set before the world is told, so on_attach sees a fully
  // attached component. The reference stays good because moving the unique_ptr does not move the
  // component.
  ref.hooks_ = hooks;
  ref.object_ = this;
  components_.push_back(std::move(c));
  world_->on_attach(*this, ref);
  return ref;
}

// ---------------------------------------------------------------- Component

Component::~Component() {
  if (object_) object_->world().on_component_gone(*this);
}

void Component::set_enabled(bool on) {
  // Without an object there is no world to notify, so only the flag is stored.
  if (!object_) {
    enabled_ = on;
    return;
  }
  object_->world().on_set_enabled(*this, on);
}

bool Component::is_active_and_enabled() const {
  return enabled_ && !destroying_ && object_ && object_->active_in_hierarchy();
}

void Component::start_sequence(Sequence s) {
  // On a component without an object the sequence is dropped unstarted.
  if (object_) object_->world().start_sequence(*this, std::move(s));
}

void Component::stop_sequences() {
  if (object_) object_->world().stop_sequences(*this);
}

}  // namespace bh
