#pragma once
// Small scenes for the physics and navigation tests, built in code.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics_world.h"
#include "platform/Character.h"
#include "platform/Physics.h"

namespace bh::test {

inline constexpr float kPi = 3.14159265358979f;

inline GameObject& object_at(World& w, const std::string& name, Vec3 pos, GameObject* parent = nullptr) {
  auto& o = w.create_object(name, parent);
  o.transform().set_position(pos);
  return o;
}

inline BoxCollider& add_box(World& w, const std::string& name, Vec3 center, Vec3 size, GameObject* parent = nullptr) {
  auto& b = object_at(w, name, center, parent).add_component<BoxCollider>();
  b.size = size;
  return b;
}

inline BoxCollider& add_trigger(World& w, const std::string& name, Vec3 center, Vec3 size) {
  auto& b = add_box(w, name, center, size);
  b.is_trigger = true;
  return b;
}

// A human-sized character standing with its feet at `feet`: radius 0.3, height 1.8, origin at the
// feet, step offset 0.35.
inline CharacterController& add_player(World& w, Vec3 feet, const std::string& name = "Player") {
  auto& o = object_at(w, name, feet);
  auto& cc = o.add_component<CharacterController>();
  cc.radius = 0.3f;
  cc.height = 1.8f;
  cc.center = {0, 0.9f, 0};
  cc.step_offset = 0.35f;
  return cc;
}

// Runs `f(dt)` at the start of every physics step, before contacts are found: moves made here are
// seen by the step they are made in.
class StepHook : public engine::StepListener {
 public:
  StepHook(World& w, std::function<void(double)> f) : physics_(engine::PhysicsWorld::of(w)), f_(std::move(f)) {
    physics_.add_step_listener(this);
  }
  ~StepHook() override { physics_.remove_step_listener(this); }
  void before_physics_step(double dt) override { f_(dt); }

 private:
  engine::PhysicsWorld& physics_;
  std::function<void(double)> f_;
};

// Records contact hooks as "step kind other" entries, e.g. "12 enter Player".
class ContactLog : public Component {
 public:
  explicit ContactLog(std::vector<std::string>* out) : out_(out) {}
  void on_trigger_enter(Collider& o) override { note("enter", o); }
  void on_trigger_stay(Collider& o) override { note("stay", o); }
  void on_trigger_exit(Collider& o) override { note("exit", o); }
  void on_collision_stay(Collider& o) override { note("touch", o); }

 private:
  void note(const char* kind, Collider& o) {
    const auto step = engine::PhysicsWorld::of(game_object().world()).steps();
    out_->push_back(std::to_string(step) + " " + kind + " " + o.game_object().name());
  }
  std::vector<std::string>* out_;
};

}  // namespace bh::test
