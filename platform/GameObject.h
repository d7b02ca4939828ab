#pragma once
// Scene objects: name, tag, layer, own active flag, parent, ordered children, transform and
// components. Active in the hierarchy = own flag and every ancestor's flag.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace bh {

class GameObject;

// Position, rotation and scale relative to the parent; world values are derived on demand.
class Transform {
 public:
  Vec3 local_position() const { return position_; }
  Quat local_rotation() const { return rotation_; }
  Vec3 local_scale() const { return scale_; }
  void set_local_position(Vec3 p);
  void set_local_rotation(Quat q);
  void set_local_scale(Vec3 s);

  Vec3 position() const;  // world
  Quat rotation() const;  // world
  Vec3 lossy_scale() const;
  void set_position(Vec3 world);
  void set_rotation(Quat world);

  Vec3 forward() const { return rotation().rotate(kForward); }
  Vec3 right() const { return rotation().rotate(kRight); }
  Vec3 up() const { return rotation().rotate(kUp); }
  Vec3 transform_point(Vec3 local) const;          // local -> world
  Vec3 inverse_transform_point(Vec3 world) const;  // world -> local

  // Bumped on every change of this transform or of an ancestor; lets the engine sync lazily.
  uint64_t version() const;

private:
  friend class GameObject;
  friend class World;
  GameObject* owner_ = nullptr;
  Vec3 position_{};
  Quat rotation_{};
  Vec3 scale_{1, 1, 1};
  uint64_t own_version_ = 0;
};

class GameObject : public Object {
 public:
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string t) { tag_ = std::move(t); }
  bool compare_tag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void set_layer(int l) { layer_ = l; }

  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  // Runs creation, enable and disable hooks synchronously; activating an active object runs nothing.
  void set_active(bool on);
  bool destroying() const { return destroying_; }

  GameObject* parent() const { return parent_; }
  int child_count() const { return static_cast<int>(children_.size()); }
  GameObject* child(int index) const {
    return index >= 0 && index < child_count() ? children_[static_cast<size_t>(index)].get() : nullptr;
  }
  // A descendant by relative path ("Panel/Button"); nullptr when absent.
  GameObject* find(std::string_view path) const;
  // The path from the scene root ("Canvas/MainMenu").
  std::string path() const;
  GameObject& root();
  // Moves this object under `new_parent` (nullptr: a root of its scene), keeping its world pose.
  void set_parent(GameObject* new_parent);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  World& world() const { return *world_; }

  template <class T, class... Args>
  T& add_component(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(std::move(c), Component::hooks_of<T>());
    return ref;
  }
  // Adds a component made elsewhere (the content loader); `hooks` from Component::hooks_of<T>().
  Component& attach(std::unique_ptr<Component> c, uint32_t hooks);

  int component_count() const { return static_cast<int>(components_.size()); }
  Component* component(int i) const { return components_[static_cast<size_t>(i)].get(); }

  // First component of type T on this object, enabled or not.
  template <class T>
  T* get_component() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_components() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // This object, then its descendants depth-first; inactive objects are skipped unless asked.
  template <class T>
  T* get_component_in_children(bool include_inactive = false) const {
    if (!include_inactive && !active_in_hierarchy_) return nullptr;
    if (auto* t = get_component<T>()) return t;
    for (auto& ch : children_)
      if (auto* t = ch->get_component_in_children<T>(include_inactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_components_in_children(bool include_inactive = false) const {
    std::vector<T*> out;
    collect_in_children<T>(out, include_inactive);
    return out;
  }
  // This object, then its ancestors; inactive objects are skipped unless asked.
  template <class T>
  T* get_component_in_parent(bool include_inactive = false) const {
    for (const GameObject* o = this; o; o = o->parent_)
      if (include_inactive || o->active_in_hierarchy_)
        if (auto* t = o->get_component<T>()) return t;
    return nullptr;
  }

 private:
  friend class World;
  friend class Transform;
  template <class T>
  void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy_) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& ch : children_) ch->collect_in_children<T>(out, include_inactive);
  }

  World* world_ = nullptr;
  GameObject* parent_ = nullptr;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;
  bool destroying_ = false;
  bool persistent_ = false;
  double destroy_due_ = -1;  // scaled time of a pending delayed destroy, -1 when none
  Transform transform_;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace bh
