/*
 * Turns the JSON text of an animator controller into an AnimatorController, or into one error
 * naming the file, the place and the problem. The text is parsed first, then the helpers walk the
 * tree and throw Bad at the first value they reject, which the entry point catches. Clips are
 * built before states, since a state looks up its clip by name and shares it. Names that link
 * states and transitions are checked last, by the controller itself, so a state may name one that
 * comes after it.
 */
#include "engine/anim/animator_json.h"

#include <cmath>
#include <map>
#include <numbers>
#include <type_traits>
#include <nlohmann/json.hpp>

namespace bh::engine {

namespace {
using nlohmann::json;

// Thrown by the helpers to leave the nested reading at once. The place is a path such as
// states[2].clip, built up by the callers.
struct Bad {
  std::string place, what;
};

// Also proves that j is an object, so callers can go on to contains() and lookups. A missing key
// is not reported here; callers check the ones they require.
void only_keys(const json& j, const std::string& place, std::initializer_list<const char*> keys) {
  if (!j.is_object()) throw Bad{place, "expected an object"};
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) throw Bad{place, "unknown key \"" + it.key() + "\""};
  }
}

float number(const json& j, const std::string& place) {
  // There is no conversion from other types: "1.5" in quotes is refused.
  if (!j.is_number()) throw Bad{place, "expected a number"};
  const double v = j.get<double>();
  if (!std::isfinite(v)) throw Bad{place, "expected a finite number"};
  return static_cast<float>(v);
}

std::string text(const json& j, const std::string& place) {
  if (!j.is_string()) throw Bad{place, "expected a string"};
  return j.get<std::string>();
}

bool flag(const json& j, const std::string& place) {
  if (!j.is_boolean()) throw Bad{place, "expected true or false"};
  return j.get<bool>();
}

// Keys as [time, a, b, c] (or, for colours, [time, r, g, b, a]); `last` gets the latest key time.
template <class F>
void keys(const json& j, const std::string& place, float& last, F&& add, bool colour = false) {
  if (!j.is_array()) throw Bad{place, "expected a list of keys"};
  // Lets the first key pass the order test at whatever time it has.
  float previous = -INFINITY;
  // The time counts as one entry, ahead of three or four values.
  const size_t width = colour ? 5 : 4;
  for (size_t i = 0; i < j.size(); ++i) {
    const std::string at = place + "[" + std::to_string(i) + "]";
    if (!j[i].is_array() || j[i].size() != width) throw Bad{at, colour ? "expected [time, r, g, b, a]" : "expected [time, x, y, z]"};
    const float t = number(j[i][0], at);
    if (t < 0) throw Bad{at, "a key's time is negative"};
    // Equal times are accepted. Keys at 0, 1 and 1 make the value jump at 1, as the later key
    // takes over there.
    if (t < previous) throw Bad{at, "keys are out of time order"};
    previous = t;
    // The caller passes the same variable for each list of a clip, so it ends as the latest key
    // time across all its tracks.
    last = std::max(last, t);
    // The branch is picked at compile time by what `add` accepts, while `colour` sets the width
    // tested above. The two must agree: a colour callback without the flag would read a fifth
    // entry that the width test had not asked for.
    if constexpr (std::is_invocable_v<F, float, Color>) {
      Color c{number(j[i][1], at), number(j[i][2], at), number(j[i][3], at), number(j[i][4], at)};
      for (float v : {c.r, c.g, c.b, c.a})
        if (v < 0 || v > 1) throw Bad{at, "a colour's channels are 0..1"};
      add(t, c);
    } else {
      add(t, Vec3{number(j[i][1], at), number(j[i][2], at), number(j[i][3], at)});
    }
  }
}

// The name comes from the key in the clips object, so it is no field of the clip's own JSON.
std::shared_ptr<AnimationClip> clip_from(const json& j, const std::string& name, const std::string& place) {
  only_keys(j, place, {"length", "loop", "tracks"});
  auto clip = std::make_shared<AnimationClip>();
  clip->name = name;
  // A clip without keys keeps this 0 as its length unless one is given.
  float last = 0;
  // j is const, and looking up an absent key in a const json object is not allowed, so contains()
  // comes before each lookup.
  if (j.contains("loop")) clip->loop = flag(j["loop"], place + ".loop");
  if (j.contains("tracks")) {
    const json& tracks = j["tracks"];
    if (!tracks.is_array()) throw Bad{place + ".tracks", "expected a list"};
    for (size_t i = 0; i < tracks.size(); ++i) {
      const std::string at = place + ".tracks[" + std::to_string(i) + "]";
      only_keys(tracks[i], at, {"target", "position", "rotation", "scale", "color"});
      AnimationTrack track;
      // Without a target the name stays empty, which the animator takes as its own object.
      if (tracks[i].contains("target")) track.target = text(tracks[i]["target"], at + ".target");
      if (tracks[i].contains("position"))
        keys(tracks[i]["position"], at + ".position", last, [&](float t, Vec3 v) { track.position.push_back({t, v}); });
      if (tracks[i].contains("scale"))
        keys(tracks[i]["scale"], at + ".scale", last, [&](float t, Vec3 v) { track.scale.push_back({t, v}); });
      if (tracks[i].contains("rotation"))
        keys(tracks[i]["rotation"], at + ".rotation", last, [&](float t, Vec3 deg) {
          // Angles are written in degrees and stored as quaternions, so 90 becomes about 1.571
          // radians. Sampling takes the shorter way between keys: about one axis, 0 followed by
          // 270 turns back by 90, and a longer turn needs keys in between.
          constexpr float k = std::numbers::pi_v<float> / 180;
          track.rotation.push_back({t, Quat::euler(deg.x * k, deg.y * k, deg.z * k)});
        });
      if (tracks[i].contains("color"))
        keys(tracks[i]["color"], at + ".color", last, [&](float t, Color c) { track.color.push_back({t, c}); }, true);
      clip->tracks.push_back(std::move(track));
    }
  }
  // Tracks ending at 0.5 and 1.2 give a length of 1.2. An explicit length replaces this: a longer
  // one holds the last pose, a shorter one cuts off the later keys.
  clip->length = last;
  if (j.contains("length")) {
    clip->length = number(j["length"], place + ".length");
    if (clip->length < 0) throw Bad{place + ".length", "a clip's length is negative"};
  }
  return clip;
}
}  // namespace

// Callers get either a controller or an error text, not both; reading stops at the first problem.
ControllerParse parse_animator_controller(std::string_view source, std::string_view where) {
  ControllerParse out;
  const std::string file(where);
  json root;
  try {
    root = json::parse(source);
  } catch (const json::parse_error& e) {
    out.error = file + ": not valid JSON at byte " + std::to_string(e.byte);
    return out;
  }
  try {
    only_keys(root, "top level", {"clips", "states", "default", "transitions"});
    // States that name the same clip share one object from this map.
    std::map<std::string, std::shared_ptr<AnimationClip>> clips;
    if (root.contains("clips")) {
      if (!root["clips"].is_object()) throw Bad{"clips", "expected an object of clips by name"};
      for (auto it = root["clips"].begin(); it != root["clips"].end(); ++it)
        clips[it.key()] = clip_from(it.value(), it.key(), "clips." + it.key());
    }
    auto controller = std::make_shared<AnimatorController>();
    if (!root.contains("states") || !root["states"].is_array() || root["states"].empty())
      throw Bad{"states", "expected a list of at least one state"};
    const json& states = root["states"];
    for (size_t i = 0; i < states.size(); ++i) {
      const std::string at = "states[" + std::to_string(i) + "]";
      only_keys(states[i], at, {"name", "clip", "speed", "next"});
      // The name is the one field a state must have. A state without a clip is accepted and leaves
      // the pose alone.
      if (!states[i].contains("name")) throw Bad{at, "a state needs a name"};
      std::shared_ptr<AnimationClip> clip;
      if (states[i].contains("clip")) {
        const std::string name = text(states[i]["clip"], at + ".clip");
        auto found = clips.find(name);
        if (found == clips.end()) throw Bad{at + ".clip", "there is no clip \"" + name + "\""};
        clip = found->second;
      }
      // s refers to the state inside the controller, so its speed and follower are filled in
      // before the loop adds another.
      auto& s = controller->add_state(text(states[i]["name"], at + ".name"), clip);
      if (states[i].contains("speed")) s.speed = number(states[i]["speed"], at + ".speed");
      if (states[i].contains("next")) s.next = text(states[i]["next"], at + ".next");
    }
    if (root.contains("default")) controller->set_default_state(text(root["default"], "default"));
    if (root.contains("transitions")) {
      const json& ts = root["transitions"];
      if (!ts.is_array()) throw Bad{"transitions", "expected a list"};
      for (size_t i = 0; i < ts.size(); ++i) {
        const std::string at = "transitions[" + std::to_string(i) + "]";
        only_keys(ts[i], at, {"from", "trigger", "to"});
        // All three are tested before the lookups below, which need the keys to exist.
        for (const char* k : {"from", "trigger", "to"})
          if (!ts[i].contains(k)) throw Bad{at, std::string("a transition needs \"") + k + "\""};
        controller->add_transition(text(ts[i]["from"], at + ".from"), text(ts[i]["trigger"], at + ".trigger"),
                                   text(ts[i]["to"], at + ".to"));
      }
    }
    // Runs once every state and transition is in, so their order in the file does not matter.
    if (std::string problem = controller->check(); !problem.empty()) throw Bad{"state machine", problem};
    // Handed over only after the last check, so a throw anywhere above leaves the result's
    // controller null.
    out.controller = std::move(controller);
  } catch (const Bad& b) {
    // Reads like door.json: states[1].clip: there is no clip "open".
    out.error = file + ": " + b.place + ": " + b.what;
  }
  return out;
}

}  // namespace bh::engine
