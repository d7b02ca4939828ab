#pragma once
// The engine services the game calls: time, scenes, stored settings, the log, random numbers and
// class-level state. Each call acts on the runtime that is running now (one at a time per process).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GameObject.h"

namespace bh {

namespace time {
float delta();            // scaled seconds of this frame (0 while the time scale is 0)
float unscaled_delta();   // real seconds of this frame (headless: the fixed frame delta)
float scale();            // the global time scale, 1 by default; survives scene loads
void set_scale(float s);  // s >= 0
double now();             // scaled seconds since the runtime started
double unscaled_now();
float fixed_delta();      // the physics step, 0.02 s
int64_t frame();          // frames stepped so far
}  // namespace time

// A scene load in progress: progress 0..1 (above 0.9 for at least one frame before done).
class SceneLoad {
 public:
  virtual ~SceneLoad() = default;
  virtual float progress() const = 0;
  virtual bool done() const = 0;
  virtual const std::string& scene_name() const = 0;
};

namespace scenes {
// Starts loading `name`; the switch happens at the start of the frame after the load is done and
// replaces the current scene. A later request while one is pending replaces it.
std::shared_ptr<const SceneLoad> load_async(std::string_view name);
const std::string& current();  // name of the loaded scene ("" before the first)
// Marks the root of `obj` to survive scene loads.
void keep_across_loads(GameObject& obj);
// From now on the object runs no hook but disable/destroy; it goes at the end of the frame.
void destroy(GameObject& obj);
// Destroyed once `seconds` of scaled time have passed; the earliest request decides.
void destroy_after(GameObject& obj, double seconds);
// A new, active object in the current scene (a root when `parent` is null).
GameObject& create_object(std::string name, GameObject* parent = nullptr);
// Calls f for every component on an active object of all loaded scenes (persistent ones
// included), enabled or not, in tree order; with `include_inactive` on inactive objects too (a
// content check sees its scene built but not yet activated).
void for_each_component(const std::function<void(Component&)>& f, bool include_inactive = false);
template <class T>
std::vector<T*> find_all(bool include_inactive = false) {
  std::vector<T*> out;
  for_each_component(
      [&](Component& c) {
        if (auto* t = dynamic_cast<T*>(&c)) out.push_back(t);
      },
      include_inactive);
  return out;
}
}  // namespace scenes

namespace settings {
// Stored integers by string key; a missing key reads as `fallback`. A set is durable on return.
int get_int(std::string_view key, int fallback = 0);
void set_int(std::string_view key, int value);
bool has_key(std::string_view key);
}  // namespace settings

namespace log {
// A line of the game's own log, with its text exactly as given.
void line(std::string_view text);
void warn(std::string_view text);
void error(std::string_view text);
// The one text form for logged numbers: plain decimal, no exponent, the shortest that reads back
// as the same 32-bit float ("0.1", "-3", "1000000", "0.00001").
std::string number(float v);
std::string number(double v);
std::string vec(Vec3 v);  // "(x, y, z)" with number() for each
}  // namespace log

namespace random {
// Uniform integer in [a, b); a when b <= a.
int range(int a, int b);
// Uniform float in [0, 1).
float value();
}  // namespace random

// Class-level state of a game class that lives as long as one runtime: every new runtime starts
// from the initial value. Refs need no reset (they read empty once their object is gone).
namespace detail {
struct RuntimeStaticBase {
  RuntimeStaticBase* next = nullptr;
  virtual void reset() = 0;
  static RuntimeStaticBase*& head() {
    static RuntimeStaticBase* h = nullptr;
    return h;
  }
  RuntimeStaticBase() {
    next = head();
    head() = this;
  }
  virtual ~RuntimeStaticBase() = default;
};
inline void reset_runtime_statics() {
  for (auto* p = RuntimeStaticBase::head(); p; p = p->next) p->reset();
}
}  // namespace detail

template <class T>
class RuntimeStatic : detail::RuntimeStaticBase {
 public:
  explicit RuntimeStatic(T initial = T{}) : initial_(initial), value_(initial) {}
  T& operator*() { return value_; }
  T* operator->() { return &value_; }
  T& get() { return value_; }
  RuntimeStatic& operator=(const T& v) {
    value_ = v;
    return *this;
  }
  operator T&() { return value_; }  // NOLINT: reads like the plain static it replaces

 private:
  void reset() override { value_ = initial_; }
  T initial_;
  T value_;
};

}  // namespace bh
