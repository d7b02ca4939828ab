// Keyframe sampling, animator controllers and the animator's tick, which writes the poses.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/Animation.h"
#include "platform/UI.h"

namespace bh {

namespace {
// Blends two unit rotations at an even turning speed. d is the cosine of the angle between them as
// four-component vectors.
Quat slerp(Quat a, Quat b, float t) {
  float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  if (d < 0) {  // the shorter way round
    // b and -b stand for the same rotation, so negating b changes only the path taken, not the end
    // pose.
    b = {-b.w, -b.x, -b.y, -b.z};
    d = -d;
  }
  float wa = 1 - t, wb = t;
  // Above 0.9995 the angle is under about 0.032 radians and sin(th) nears zero, so the linear
  // weights stay and normalized() restores the length. This also keeps acos away from a d that
  // rounding has pushed past 1.
  if (d < 0.9995f) {
    const float th = std::acos(d), s = std::sin(th);
    wa = std::sin((1 - t) * th) / s;
    wb = std::sin(t * th) / s;
  }
  return Quat{wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z}.normalized();
}

// Index of the first key later than t, found by binary search, so the keys must be in time order.
// For times 0, 1, 1, 2 and t = 1 it is 3: of two keys at one time the later takes over, which
// makes a sudden jump.
template <class Key>
size_t upper_key(const std::vector<Key>& keys, float t) {
  return static_cast<size_t>(
      std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Key& k) { return v < k.time; }) - keys.begin());
}

template <class Key>
bool in_order(const std::vector<Key>& keys) {
  return std::is_sorted(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

// state() returns a reference, so the empty name needs an object that outlives the call.
const std::string kNoState;
}  // namespace

// Before the first key and from the last one on, the end values hold. Between keys the blend is
// linear: with 0 at time 0 and 10 at time 2, t = 0.5 gives f = 0.25 and a value of 2.5.
Vec3 sample_keys(const std::vector<Vec3Key>& keys, float t) {
  if (keys.empty()) return {};
  const size_t i = upper_key(keys, t);
  if (i == 0) return keys.front().value;
  if (i == keys.size()) return keys.back().value;
  const Vec3Key &a = keys[i - 1], &b = keys[i];
  // In ordered keys a.time <= t < b.time, so f stays at or above 0 and does not run past b.
  const float f = b.time > a.time ? (t - a.time) / (b.time - a.time) : 1.0f;
  return a.value + (b.value - a.value) * f;
}

Quat sample_keys(const std::vector<QuatKey>& keys, float t) {
  if (keys.empty()) return {};
  const size_t i = upper_key(keys, t);
  if (i == 0) return keys.front().value;
  if (i == keys.size()) return keys.back().value;
  const QuatKey &a = keys[i - 1], &b = keys[i];
  const float f = b.time > a.time ? (t - a.time) / (b.time - a.time) : 1.0f;
  // Rotations follow the arc between the keys, while the other overloads blend each component on
  // its own.
  return slerp(a.value, b.value, f);
}

Color sample_keys(const std::vector<ColorKey>& keys, float t) {
  if (keys.empty()) return {};
  const size_t i = upper_key(keys, t);
  if (i == 0) return keys.front().value;
  if (i == keys.size()) return keys.back().value;
  const ColorKey &a = keys[i - 1], &b = keys[i];
  const float f = b.time > a.time ? (t - a.time) / (b.time - a.time) : 1.0f;
  return {a.value.r + (b.value.r - a.value.r) * f, a.value.g + (b.value.g - a.value.g) * f,
          a.value.b + (b.value.b - a.value.b) * f, a.value.a + (b.value.a - a.value.a) * f};
}

// ---------------------------------------------------------------- AnimatorController

AnimatorController::State& AnimatorController::add_state(std::string name, std::shared_ptr<const AnimationClip> clip) {
  // A new state runs at speed 1 and has no follower. The returned reference lets the caller change
  // both.
  states_.push_back({std::move(name), std::move(clip), 1, ""});
  return states_.back();
}

void AnimatorController::add_transition(std::string from, std::string trigger, std::string to) {
  transitions_.push_back({std::move(from), std::move(trigger), std::move(to)});
}

// The first match wins, which check() relies on to find duplicate names.
int AnimatorController::state_index(std::string_view name) const {
  for (size_t i = 0; i < states_.size(); ++i)
    if (states_[i].name == name) return static_cast<int>(i);
  return -1;
}

int AnimatorController::default_state() const {
  if (states_.empty()) return -1;
  // A default name that matches no state gives -1, the same as having no states; the first state
  // is used only when no name was set.
  return default_state_.empty() ? 0 : state_index(default_state_);
}

int AnimatorController::target_of(int from, std::string_view trigger) const {
  if (from < 0 || from >= static_cast<int>(states_.size())) return -1;
  const std::string& name = states_[static_cast<size_t>(from)].name;
  // Two passes make a transition from the current state beat one from any state, whatever order
  // they were added in. Within a pass the first one added wins.
  for (const auto& t : transitions_)
    if (t.trigger == trigger && t.from == name) return state_index(t.to);
  for (const auto& t : transitions_)
    if (t.trigger == trigger && t.from == kAnyState) return state_index(t.to);
  return -1;
}

// Returns the first problem found, or an empty string when there is none.
std::string AnimatorController::check() const {
  for (size_t i = 0; i < states_.size(); ++i) {
    const State& s = states_[i];
    // With the names idle, run, idle, the state at index 2 is found at index 0, which exposes the
    // duplicate.
    if (state_index(s.name) != static_cast<int>(i)) return "state \"" + s.name + "\" is defined twice";
    if (!s.next.empty() && state_index(s.next) < 0)
      return "state \"" + s.name + "\" goes on to \"" + s.next + "\", which is not a state";
    // The samplers search by halves and would pick wrong neighbours in an unordered list.
    if (s.clip)
      for (const auto& track : s.clip->tracks)
        if (!in_order(track.position) || !in_order(track.rotation) || !in_order(track.scale) || !in_order(track.color))
          return "clip \"" + s.clip->name + "\" has keys out of time order for \"" + track.target + "\"";
  }
  if (!default_state_.empty() && state_index(default_state_) < 0)
    return "the default state \"" + default_state_ + "\" is not a state";
  for (const auto& t : transitions_) {
    if (t.from != kAnyState && state_index(t.from) < 0)
      return "trigger \"" + t.trigger + "\" leads from \"" + t.from + "\", which is not a state";
    if (state_index(t.to) < 0) return "trigger \"" + t.trigger + "\" leads to \"" + t.to + "\", which is not a state";
  }
  return "";
}

// ---------------------------------------------------------------- Animator

void Animator::set_controller(std::shared_ptr<const AnimatorController> controller) {
  controller_ = std::move(controller);
  state_ = -1;  // the default state is entered when the animator next runs
  targets_.clear();
}

const std::string& Animator::state() const {
  return controller_ && state_ >= 0 ? controller_->states()[static_cast<size_t>(state_)].name : kNoState;
}

// Looks up the clip's targets once per entry, so ticks need no search by name. An object added
// below the animator later is found only when a state is next entered.
void Animator::enter(int state, double time) {
  state_ = state;
  time_ = time;
  // apply_pose() never samples a negative time, so -1 forces the new state's first pose to be
  // written.
  applied_time_ = -1;
  targets_.clear();
  if (state < 0) return;
  const auto& clip = controller_->states()[static_cast<size_t>(state)].clip;
  if (!clip) return;
  for (const auto& track : clip->tracks) {
    GameObject* o = track.target.empty() ? &game_object() : game_object().find(track.target);
    if (!o)
      engine::write_log(engine::LogLevel::warn, "animator on \"" + game_object().path() + "\": clip \"" + clip->name +
                                                    "\" animates \"" + track.target + "\", which is not below it");
    // A missing target is stored as null too, because targets_[i] must belong to tracks[i].
    targets_.emplace_back(o);
  }
}

bool Animator::set_trigger(std::string_view name) {
  if (!controller_ || !is_active_and_enabled()) return false;
  // A trigger that arrives before the first tick is judged from the default state.
  if (state_ < 0) enter(controller_->default_state(), 0);
  const int to = controller_->target_of(state_, name);
  if (to < 0) return false;  // dropped: no later state sees it
  // A transition back to the current state restarts it at time 0.
  enter(to, 0);
  return true;
}

// Jumps to a state by name without needing a transition, and restarts it if it is already the
// current one.
bool Animator::play(std::string_view state) {
  if (!controller_ || !is_active_and_enabled()) return false;
  const int i = controller_->state_index(state);
  if (i < 0) return false;
  enter(i, 0);
  return true;
}

void Animator::on_enable() {
  // Only an animator without a state enters one, so enabling it again carries on at the old state
  // and time.
  if (controller_ && state_ < 0) enter(controller_->default_state(), 0);
}

void Animator::on_tick() {
  if (!controller_) return;
  // Covers a controller set while the animator was already enabled.
  if (state_ < 0) enter(controller_->default_state(), 0);
  if (state_ < 0) return;
  const World& w = game_object().world();
  const double dt = (unscaled_time ? w.unscaled_delta() : w.delta()) * speed;
  time_ += dt * controller_->states()[static_cast<size_t>(state_)].speed;
  // The limit stops states that lead to each other in a ring from holding up the frame; time left
  // over is used by the next tick.
  for (int hops = 0; hops < 8; ++hops) {  // a chain of short clips may pass several ends in a frame
    const auto& s = controller_->states()[static_cast<size_t>(state_)];
    const AnimationClip* clip = s.clip.get();
    if (!clip || clip->loop || clip->length <= 0 || time_ < clip->length || s.next.empty()) break;
    const int next = controller_->state_index(s.next);
    if (next < 0) break;
    // The overrun is carried along: a clip of 0.5 s reached at 0.53 s starts the next state at
    // 0.03 s.
    const double past_end = time_ - clip->length;
    time_ = clip->length;  // the clip's last pose lands before the next state takes over
    apply_pose();
    enter(next, past_end);
  }
  apply_pose();
}

void Animator::apply_pose() {
  const AnimationClip* clip = controller_->states()[static_cast<size_t>(state_)].clip.get();
  if (!clip) return;
  double t = 0;
  if (clip->length > 0) {
    const double len = clip->length;
    t = clip->loop ? std::fmod(time_, len) : std::clamp(time_, 0.0, len);
    // fmod keeps the sign, so a loop played backwards gives -0.2 for a length of 1, and this turns
    // it into 0.8.
    if (t < 0) t += len;
  }
  if (t == applied_time_) return;  // a finished clip stops touching the transforms
  applied_time_ = t;
  const float ft = static_cast<float>(t);
  for (size_t i = 0; i < clip->tracks.size() && i < targets_.size(); ++i) {
    GameObject* o = targets_[i].get();
    if (!o) continue;
    const AnimationTrack& track = clip->tracks[i];
    Transform& tr = o->transform();
    // A channel without keys is left as it is, so other code can drive it.
    if (!track.position.empty()) tr.set_local_position(sample_keys(track.position, ft));
    if (!track.rotation.empty()) tr.set_local_rotation(sample_keys(track.rotation, ft));
    if (!track.scale.empty()) tr.set_local_scale(sample_keys(track.scale, ft));
    if (!track.color.empty()) {
      const Color c = sample_keys(track.color, ft);
      // An object with both components has only its Image coloured.
      if (auto* image = o->get_component<Image>())
        image->color = c;
      else if (auto* text = o->get_component<Text>())
        text->color = c;
    }
  }
}

}  // namespace bh
