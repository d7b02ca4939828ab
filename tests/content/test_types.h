/*
 * Gives content loading a range of field types to fill: numbers, text, enums, vectors, references,
 * lists, records, assets and actions. Each describe() ties the names used in content to members,
 * and register_test_types() enters the types in a registry. That has to happen before content
 * naming them is loaded with that registry.
 */
#pragma once
// Component types the content tests load, and their registration.
#include <string>
#include <vector>

#include "engine/content/content.h"
#include "engine/content/template.h"
#include "engine/core/world.h"
#include "platform/Registry.h"

namespace bh::test {

enum class Mode { Slow = 0, Fast = 1 };

// A record rather than a component: it has no Component base and is held by value in Menu's
// Lock_system list.
struct Slot {
  Ref<GameObject> buttons, buttons_lock;
  int stars = 3;
  static void describe(Fields<Slot>& f) {
    f("buttons", &Slot::buttons);
    f.optional("buttons_lock", &Slot::buttons_lock);
    f.optional("stars", &Slot::stars);
  }
};

struct Widget : Component {
  float value = 0;
  static void describe(Fields<Widget>& f) { f.optional("value", &Widget::value); }
};

// Takes over Widget's fields without a describe of its own.
struct Slider : Widget {};

// The four operations take no argument, a number, a text and an object, and each leaves its trace
// in a field of its own that a test can read back.
struct Target : Component {
  int hits = 0;
  // Starts at -1 so that a call of level(0) can be told from no call.
  int last_level = -1;
  std::string said;
  GameObject* picked = nullptr;
  void hit() { ++hits; }
  void level(int n) { last_level = n; }
  void say(const std::string& s) { said = s; }
  void pick(GameObject* o) { picked = o; }
  static void describe(Fields<Target>& f) {
    f.op("hit", &Target::hit);
    f.op("level", &Target::level);
    f.op("say", &Target::say);
    f.op("pick", &Target::pick);
  }
};

struct Menu : Component {
  Ref<GameObject> Loading;
  // An initialiser other than 0 lets a test tell a field left out from one given as 0.
  float multiplier = 1.5f;
  int count = 0;
  float ratio = 0;
  double precise = 0;
  std::string title;
  bool on = false;
  Mode mode = Mode::Slow;
  std::vector<Mode> modes;
  Vec3 offset;
  Vec2 size;
  Quat turn;
  Color tint;
  // std::vector<bool> packs its elements and hands out proxies, not bool references, so filling it
  // differs from filling the other lists.
  std::vector<bool> flags;
  std::vector<Ref<GameObject>> patches;
  std::vector<Slot> Lock_system;
  // A Slider is also a Widget but not the reverse, so the two references differ in what they can
  // accept.
  Ref<Slider> slider;
  Ref<Widget> widget;
  std::shared_ptr<const Picture> bg;
  std::shared_ptr<const Sound> click;
  std::vector<std::shared_ptr<const AnimationAsset>> clips;
  Actions onClick;
  static void describe(Fields<Menu>& f) {
    f("Loading", &Menu::Loading);
    f.optional("multiplier", &Menu::multiplier);
    f.optional("count", &Menu::count);
    f.optional("ratio", &Menu::ratio);
    f.optional("precise", &Menu::precise);
    f.optional("title", &Menu::title);
    f.optional("on", &Menu::on);
    f.optional("mode", &Menu::mode);
    f.optional("modes", &Menu::modes);
    f.optional("offset", &Menu::offset);
    f.optional("size", &Menu::size);
    f.optional("turn", &Menu::turn);
    f.optional("tint", &Menu::tint);
    f.optional("flags", &Menu::flags);
    f.optional("patches", &Menu::patches);
    f.optional("Lock_system", &Menu::Lock_system);
    f.optional("slider", &Menu::slider);
    f.optional("widget", &Menu::widget);
    f.optional("bg", &Menu::bg);
    f.optional("click", &Menu::click);
    f.optional("clips", &Menu::clips);
    f.optional("onClick", &Menu::onClick);
  }
};

struct Door : Component {
  Ref<GameObject> hinge, self, key;
  float speed = 1;
  static void describe(Fields<Door>& f) {
    f("hinge", &Door::hinge);
    f.optional("self", &Door::self);
    f.optional("key", &Door::key);
    f.optional("speed", &Door::speed);
  }
};

struct Lamp : Component {
  Ref<GameObject> owner;
  int watts = 40;
  static void describe(Fields<Lamp>& f) {
    f.optional("owner", &Lamp::owner);
    f.optional("watts", &Lamp::watts);
  }
};

inline void register_test_types(TypeRegistry& r) {
  r.component<Menu>("Menu");
  r.component<Widget>("Widget");
  r.component<Slider>("Slider");
  r.component<Target>("Target");
  r.component<Door>("Door");
  r.component<Lamp>("Lamp");
  r.record<Slot>("Slot");
  // Enum values are entered by name, so a new Mode needs an entry here as well.
  r.enumeration<Mode>("Mode", {{"Slow", Mode::Slow}, {"Fast", Mode::Fast}});
}

}  // namespace bh::test
