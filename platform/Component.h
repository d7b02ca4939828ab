#pragma once
// A component: behaviour attached to a scene object. The engine calls its hooks in the order the
// engine's lifecycle rules give (engine/core/world.cpp holds them in one place):
//   on_create   once, when its object is first active in the hierarchy
//   on_enable   each time it becomes enabled and active in the hierarchy (after on_create)
//   on_start    once, before its first on_tick, contact hook or sequence step
//   on_tick     every frame while enabled and active
//   on_disable  paired with a preceding on_enable
//   on_destroy  once, when its object is destroyed (only if on_create ran)
//   contact hooks once per physics step, with the other object's collider
// Hooks are public so that the engine can tell at compile time which ones a type overrides.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/Object.h"
#include "platform/Sequence.h"

namespace bh {

class GameObject;
class Collider;
class World;

enum HookBits : uint32_t {
  kHookTick = 1u << 0,
  kHookTriggerEnter = 1u << 1,
  kHookTriggerStay = 1u << 2,
  kHookTriggerExit = 1u << 3,
  kHookCollisionStay = 1u << 4,
};

class Component : public Object {
 public:
  ~Component() override;

  GameObject& game_object() const { return *object_; }
  // The own enabled flag; the component runs only while enabled and its object is active.
  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  bool is_active_and_enabled() const;
  // True once the object was destroyed: from then on no hook but on_disable/on_destroy runs.
  bool destroying() const { return destroying_; }
  bool started() const { return started_; }
  uint32_t hooks() const { return hooks_; }

  virtual void on_create() {}
  virtual void on_enable() {}
  virtual void on_start() {}
  virtual void on_tick() {}
  virtual void on_disable() {}
  virtual void on_destroy() {}
  virtual void on_trigger_enter(Collider& /*other*/) {}
  virtual void on_trigger_stay(Collider& /*other*/) {}
  virtual void on_trigger_exit(Collider& /*other*/) {}
  virtual void on_collision_stay(Collider& /*other*/) {}
  // The system held the game (sent to the background, the window lost its focus: `paused` true)
  // or gave it back (false). Runs on the main thread between frames, on active, enabled components.
  virtual void on_application_pause(bool /*paused*/) {}

  // Runs the sequence at once up to its first wait. Does nothing on an inactive object.
  void start_sequence(Sequence s);
  // Ends every sequence of this component; one that is running ends when it next suspends.
  void stop_sequences();
  int running_sequences() const { return static_cast<int>(sequences_.size()); }

  template <class T>
  static constexpr uint32_t hooks_of() {
    uint32_t m = 0;
    if (!std::is_same_v<decltype(&T::on_tick), void (Component::*)()>) m |= kHookTick;
    if (!std::is_same_v<decltype(&T::on_trigger_enter), void (Component::*)(Collider&)>) m |= kHookTriggerEnter;
    if (!std::is_same_v<decltype(&T::on_trigger_stay), void (Component::*)(Collider&)>) m |= kHookTriggerStay;
    if (!std::is_same_v<decltype(&T::on_trigger_exit), void (Component::*)(Collider&)>) m |= kHookTriggerExit;
    if (!std::is_same_v<decltype(&T::on_collision_stay), void (Component::*)(Collider&)>) m |= kHookCollisionStay;
    return m;
  }

 private:
  friend class World;
  friend class GameObject;

  GameObject* object_ = nullptr;
  uint32_t hooks_ = 0;
  bool enabled_ = true;
  bool created_ = false;      // on_create ran
  bool enable_ran_ = false;   // on_enable ran without a matching on_disable yet
  bool started_ = false;
  bool start_queued_ = false;
  bool destroying_ = false;
  int32_t tick_index_ = -1;   // position in the world's tick list, -1 when not ticking
  std::vector<detail::SequenceState*> sequences_;
};

}  // namespace bh
