#pragma once
// Animation: a small state machine per object. Each state plays a clip, keyframes of the local
// position, rotation and scale of the object or of objects below it (and of a UI object's colour); named triggers move between
// states. The engine writes the poses into the transforms in the animator's frame tick, in scaled
// game time, so a headless run moves what physics and the game read (an opening door moves its
// collider). The file format for content is in content/ANIMATION.md.
//
// A trigger is taken at once if a transition of the current state uses it; otherwise it is
// dropped, not kept for a later state.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GameObject.h"

namespace bh {

struct Vec3Key {
  float time = 0;  // seconds into the clip
  Vec3 value;
};
struct QuatKey {
  float time = 0;
  Quat value;
};
struct ColorKey {
  float time = 0;
  Color value;
};

// Keyframes of one object's local pose, each list in time order. A property without keys is left
// as it is; between keys values are interpolated linearly (rotations along the shorter arc).
struct AnimationTrack {
  std::string target;  // path below the animator's object ("Hinge/Leaf"); empty: the object itself
  std::vector<Vec3Key> position;
  std::vector<QuatKey> rotation;
  std::vector<Vec3Key> scale;
  // The colour of the target's Image (or, without one, its Text): a UI flash that fades.
  std::vector<ColorKey> color;
};

struct AnimationClip {
  std::string name;
  float length = 0;  // seconds
  bool loop = false;
  std::vector<AnimationTrack> tracks;
};

// The value of keyframes at time t: the first value before the first key, the last after the last.
Vec3 sample_keys(const std::vector<Vec3Key>& keys, float t);
Quat sample_keys(const std::vector<QuatKey>& keys, float t);
Color sample_keys(const std::vector<ColorKey>& keys, float t);

class AnimatorController {
 public:
  static constexpr const char* kAnyState = "*";
  struct State {
    std::string name;
    std::shared_ptr<const AnimationClip> clip;  // null: the state holds the pose it found
    float speed = 1;
    std::string next;  // entered when a clip that does not loop has played to its end; "" stays
  };
  struct Transition {
    std::string from;  // a state's name, or kAnyState
    std::string trigger;
    std::string to;
  };

  // The first state added is the default state unless set_default_state names another. The
  // reference is valid until the next add_state.
  State& add_state(std::string name, std::shared_ptr<const AnimationClip> clip = nullptr);
  void add_transition(std::string from, std::string trigger, std::string to);
  void set_default_state(std::string name) { default_state_ = std::move(name); }

  const std::vector<State>& states() const { return states_; }
  const std::vector<Transition>& transitions() const { return transitions_; }
  // Index of a state, or -1.
  int state_index(std::string_view name) const;
  int default_state() const;
  // The state `trigger` leads to from state `from` (its own transitions first, then the any-state
  // ones, each in the order added), or -1 when none uses it.
  int target_of(int from, std::string_view trigger) const;
  // "" when every name a transition, `next` or the default refers to is a state and every key
  // list is in time order; otherwise what is wrong, naming the state or clip.
  std::string check() const;

 private:
  std::vector<State> states_;
  std::vector<Transition> transitions_;
  std::string default_state_;
};

class Animator : public Component {
 public:
  float speed = 1;
  bool unscaled_time = false;  // keeps running while the game is paused (menus)

  // The state machine it runs, from its default state. May be shared by many animators.
  void set_controller(std::shared_ptr<const AnimatorController> controller);
  const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

  // Fires a named trigger; true when a transition took it. Dropped while the animator is not
  // active and enabled.
  bool set_trigger(std::string_view name);
  // Enters a state by name at its start; false when there is no such state.
  bool play(std::string_view state);
  // The current state's name ("" without a controller).
  const std::string& state() const;
  bool in_state(std::string_view name) const { return state() == name; }
  // Seconds the current state has played, at its speed.
  float state_time() const { return static_cast<float>(time_); }

  void on_enable() override;
  void on_tick() override;

 private:
  void enter(int state, double time);
  void apply_pose();

  std::shared_ptr<const AnimatorController> controller_;
  int state_ = -1;
  double time_ = 0;
  double applied_time_ = -1;  // clip time of the last pose written; -1: none yet for this state
  std::vector<Ref<GameObject>> targets_;  // per track of the current clip
};

}  // namespace bh
