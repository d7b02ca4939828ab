#pragma once
// Scene objects and components derive from Object, which owns a slot in the process-wide handle
// table. Ref<T> is a weak handle: a slot index plus the generation it was taken at. When the object
// dies the slot's generation moves on, so every handle to it reads empty from then on, including
// class-level statics that outlive a scene or a whole runtime.
#include <cstdint>
#include <type_traits>
#include <vector>

namespace bh {

class Object;

namespace detail {
struct HandleSlot {
  Object* object = nullptr;
  uint32_t generation = 1;
};
// Main thread only, like everything that touches scene objects.
struct HandleTable {
  std::vector<HandleSlot> slots;
  std::vector<uint32_t> free_slots;
};
inline HandleTable& handle_table() {
  static HandleTable table;
  return table;
}
}  // namespace detail

class Object {
 public:
  Object() {
    auto& t = detail::handle_table();
    if (!t.free_slots.empty()) {
      slot_ = t.free_slots.back();
      t.free_slots.pop_back();
    } else {
      slot_ = static_cast<uint32_t>(t.slots.size());
      t.slots.emplace_back();
    }
    t.slots[slot_].object = this;
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() {
    auto& t = detail::handle_table();
    auto& s = t.slots[slot_];
    s.object = nullptr;
    ++s.generation;
    t.free_slots.push_back(slot_);
  }
  uint32_t handle_slot() const { return slot_; }
  uint32_t handle_generation() const { return detail::handle_table().slots[slot_].generation; }

 private:
  uint32_t slot_ = 0;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) {  // NOLINT: implicit by design, like a pointer
    if (p) {
      slot_ = p->handle_slot();
      generation_ = p->handle_generation();
    }
  }
  template <class U>
    requires std::is_base_of_v<T, U>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  // The object, or nullptr once it is destroyed (or was never set).
  T* get() const {
    if (generation_ == 0) return nullptr;
    const auto& s = detail::handle_table().slots[slot_];
    return s.generation == generation_ ? static_cast<T*>(s.object) : nullptr;
  }
  explicit operator bool() const { return get() != nullptr; }
  bool alive() const { return get() != nullptr; }
  void reset() { *this = Ref(); }

  // Calls f(object) when the object is alive; does nothing through an empty handle.
  template <class F>
  void with(F&& f) const {
    if (T* p = get()) f(*p);
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;  // 0: empty handle; live generations start at 1
};

}  // namespace bh
