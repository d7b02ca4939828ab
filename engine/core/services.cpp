// The platform's free functions, served by the running World.
#include <cassert>
#include <charconv>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/store/settings_store.h"

namespace bh {

namespace {
// A World must exist first: its constructor makes it current, and its destructor restores the
// previous one.
World& world() {
  World* w = World::current();
  assert(w && "no runtime is running");
  return *w;
}
}  // namespace

namespace time {
float delta() { return static_cast<float>(world().delta()); }
// Keeps its value at time scale 0 and in held frames, where delta() gives 0.
float unscaled_delta() { return static_cast<float>(world().unscaled_delta()); }
float scale() { return world().time_scale(); }
void set_scale(float s) { world().set_time_scale(s); }
double now() { return world().now(); }
double unscaled_now() { return world().unscaled_now(); }
// The time scale changes how many steps a frame runs, not their length.
float fixed_delta() { return static_cast<float>(World::kFixedStep); }
int64_t frame() { return world().frame(); }
}  // namespace time

namespace scenes {
// An unknown name gives a handle that is already done, and no switch follows.
std::shared_ptr<const SceneLoad> load_async(std::string_view name) { return world().load_scene_async(name); }
const std::string& current() { return world().scene_name(); }
void keep_across_loads(GameObject& obj) { obj.world().keep_across_loads(obj); }
void destroy(GameObject& obj) { obj.world().destroy(obj); }
void destroy_after(GameObject& obj, double seconds) { obj.world().destroy_after(obj, seconds); }
// A child goes to its parent's world, even while another is current.
GameObject& create_object(std::string name, GameObject* parent) {
  return (parent ? parent->world() : world()).create_object(std::move(name), parent);
}
void for_each_component(const std::function<void(Component&)>& f, bool include_inactive) {
  world().for_each_object(
      [&](GameObject& o) {
        for (int i = 0; i < o.component_count(); ++i) f(*o.component(i));
      },
      include_inactive);
}
}  // namespace scenes

namespace settings {
// The fallback is not stored, and a stored 0 is returned as 0.
int get_int(std::string_view key, int fallback) { return world().settings().get(key).value_or(fallback); }
void set_int(std::string_view key, int value) { world().settings().set(key, value); }
bool has_key(std::string_view key) { return world().settings().get(key).has_value(); }
}  // namespace settings

namespace log {
void line(std::string_view text) { engine::write_log(engine::LogLevel::info, text); }
void warn(std::string_view text) { engine::write_log(engine::LogLevel::warn, text); }
void error(std::string_view text) { engine::write_log(engine::LogLevel::error, text); }

// Shortest digits that read back as the same float, never with an exponent: 0.1f gives "0.1".
std::string number(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}
// Narrowed first, so 1.0 / 3 gives "0.33333334".
std::string number(double v) { return number(static_cast<float>(v)); }
std::string vec(Vec3 v) { return "(" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + ")"; }
}  // namespace log

namespace random {
// b is left out: range(0, 3) gives 0, 1 or 2, and b <= a gives a without a draw.
int range(int a, int b) { return world().random_range(a, b); }
// 24 random bits over 2^24: from 0 up to, but not including, 1.
float value() { return world().random_value(); }
}  // namespace random

}  // namespace bh
