#include "app/check_content.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string_view>
#include <typeindex>

#include "engine/content/content.h"
#include "engine/content/template.h"
#include "engine/core/world.h"
#include "game/level/GameManager.h"
#include "game/level/idFinder.h"
#include "game/level/levelmanger.h"
#include "game/mechanics/DoorOpen.h"
#include "game/mechanics/Hose.h"
#include "game/mechanics/IsCharacterEnter.h"
#include "game/mechanics/ParticleSystemMultiplier.h"
#include "game/mechanics/doorClose.h"
#include "game/mechanics/electricbox.h"
#include "game/mechanics/frieController.h"
#include "game/mechanics/object_pickup.h"
#include "game/mechanics/weaponSwitching.h"
#include "platform/Particles.h"
#include "platform/Physics.h"
#include "platform/UI.h"

namespace bh::app {

namespace {

constexpr int kIgnoreRaycast = 2;
// A fire zone sprays its fire once per physics step, shrinking it by two of these; the fire removes
// itself once its size is within one of them of kFireGone. The zone's completion sequence needs the
// fire for kFireCompletion seconds.
constexpr float kShrink = 0.05f;
constexpr float kFireGone = 0.6f;
constexpr double kFireCompletion = 9;
constexpr double kFireRemovalDelay = 0.2;
// A fire a player sees burn down is under this share of its size when its zone completes the level.
constexpr double kFireSmallAtCompletion = 0.2;

void each_object(GameObject& o, const std::function<void(GameObject&)>& f) {
  f(o);
  for (int i = 0; i < o.child_count(); ++i) each_object(*o.child(i), f);
}

bool under(const GameObject& o, const GameObject& ancestor) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

bool inside(const BoxCollider& box, Vec3 world) {
  const Vec3 p = box.game_object().transform().inverse_transform_point(world) - box.center;
  const float slack = 1e-4f;
  return std::fabs(p.x) <= std::fabs(box.size.x) / 2 + slack && std::fabs(p.y) <= std::fabs(box.size.y) / 2 + slack &&
         std::fabs(p.z) <= std::fabs(box.size.z) / 2 + slack;
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The shrink steps continuous spraying takes to remove a fire whose smallest start size is `size`,
// in the game's own float arithmetic.
int steps_to_removal(float size) {
  int k = 0;
  do {
    size -= kShrink;
    size -= kShrink;
    ++k;
  } while (!(size - kShrink <= kFireGone) && k < 1000000);
  return k;
}

std::string indexed(std::string_view field, size_t i) { return std::string(field) + "[" + std::to_string(i) + "]"; }

class SceneRules {
 public:
  SceneRules(std::string file, const TypeRegistry& types, std::vector<std::string>& out)
      : file_(std::move(file)), types_(types), out_(out) {}

  void run(World& world, const engine::SceneTemplate& scene, const engine::Instance& made) {
    for (const auto& root : world.scene_roots()) each_object(*root, [&](GameObject& o) { objects_.push_back(&o); });
    for (GameObject* o : objects_) {
      if (o->get_component<IsCharacterEnter>()) {
        bool any = false;
        for (auto* c : o->get_components<BoxCollider>())
          if (c->is_trigger) route_volumes_.push_back(c), any = true;
        if (!any) fault(*o, "IsCharacterEnter", "", "a route trigger needs a trigger BoxCollider on its object");
        else if (o->layer() != kIgnoreRaycast)
          fault(*o, "IsCharacterEnter", "", "a route trigger must be on layer 2 \"Ignore Raycast\", or it blocks the aim");
      }
      if (auto* lm = o->get_component<levelmanger>()) {
        managers_.push_back(lm);
        for (const auto& l : lm->levels)
          if (l.get()) level_roots_.push_back(l.get());
      }
      if (auto* p = o->get_component<object_pickup>()) players_.push_back(p);
      if (auto* gm = o->get_component<GameManager>()) directors_.push_back(gm);
    }
    for (const GameManager* gm : directors_) {
      routes(*gm, "waypoints", gm->waypoints);
      routes(*gm, "waypointsofbasement", gm->waypointsofbasement);
    }
    placement();
    doors(scene, made);
    hose_watch();
    aim_blockers();
    volumes();
    fires();
    items();
    starts();
  }

 private:
  const GameObject* level_root_of(const GameObject& o) const {
    for (const GameObject* l : level_roots_)
      if (under(o, *l)) return l;
    return nullptr;
  }
  bool held(const GameObject& o) const {
    for (const object_pickup* p : players_)
      if (under(o, p->game_object())) return true;
    return false;
  }

  void routes(const GameManager& gm, std::string_view field, const std::vector<Ref<GameObject>>& route) {
    for (size_t i = 0; i < route.size(); ++i) {
      const std::string name = indexed(field, i);
      const GameObject* w = route[i].get();
      if (!w) {
        fault(gm.game_object(), "GameManager", name, "no waypoint");
        continue;
      }
      bool in = false;
      for (const BoxCollider* v : route_volumes_) in = in || inside(*v, w->transform().position());
      if (!in)
        fault(gm.game_object(), "GameManager", name,
              "waypoint \"" + w->path() + "\" lies inside no route trigger (a trigger BoxCollider with IsCharacterEnter)");
    }
  }

  // Looking at a goal completes whatever level is played, and the use button shows for a use target
  // in any level: each must exist only while its own level's root is active.
  void placement() {
    for (GameObject* o : objects_) {
      const bool goal = o->compare_tag("puppy") || o->compare_tag("target") || o->compare_tag("key");
      const bool use = o->compare_tag("PC") || o->compare_tag("E-box") || o->compare_tag("puppy2") || o->compare_tag("mirror");
      const bool item = o->get_component<idFinder>() != nullptr;
      if ((goal || use || item) && !level_roots_.empty() && !held(*o) && !level_root_of(*o))
        fault(*o, "", "",
              goal  ? "an object tagged \"" + o->tag() + "\" must lie under a level root (looking at it completes any level)"
              : use ? "an object tagged \"" + o->tag() +
                          "\" (a use target) must lie under a level root: it shows the use button in any level, and the "
                          "use button completes levels 1, 2, 4, 6 and 9; move it under its level's root"
                    : "a world copy of an item (idFinder) must lie under a level root");
      if ((o->compare_tag("Enemy") || o->compare_tag("Enemyofbasement")) && !o->get_components<Collider>().empty()) {
        bool body = false;
        for (const GameObject* p = o; p && !body; p = p->parent()) body = p->get_component<Rigidbody>() != nullptr;
        if (!body) fault(*o, "", "", "an enemy's colliders need a Rigidbody (kinematic) to meet the route triggers");
      }
    }
  }

  // The door-open button completes whatever level is played: only one level may hold a DoorOpen,
  // and the button must call one of them.
  void doors(const engine::SceneTemplate& scene, const engine::Instance& made) {
    std::vector<const DoorOpen*> doors;
    const GameObject* first_root = nullptr;
    const DoorOpen* first = nullptr;
    for (GameObject* o : objects_)
      for (const DoorOpen* d : o->get_components<DoorOpen>()) {
        doors.push_back(d);
        if (level_roots_.empty()) continue;
        const GameObject* root = level_root_of(*o);
        if (!root) {
          fault(*o, "DoorOpen", "",
                "a DoorOpen must lie under a level root: the door-open button completes whatever level is played; move "
                "it under the one level that uses it");
        } else if (!first_root) {
          first_root = root;
          first = d;
        } else if (root != first_root) {
          fault(*o, "DoorOpen", "",
                "every DoorOpen must lie under the same level root: this one lies under \"" + root->path() + "\", \"" +
                    first->game_object().path() + "\" under \"" + first_root->path() +
                    "\" (the door-open button completes whatever level is played, so only one level may use it)");
        }
      }
    if (doors.empty()) return;
    for (const object_pickup* p : players_) {
      const GameObject* button = p->dooropenBt.get();
      if (!button) continue;
      bool calls_door = false;
      for (size_t ci = 0; ci < scene.components.size() && ci < made.components.size(); ++ci) {
        if (!made.components[ci] || &made.components[ci]->game_object() != button) continue;
        if (!dynamic_cast<const Button*>(made.components[ci])) continue;
        for (const engine::FieldValue& f : scene.components[ci].fields)
          for (const engine::Binding& b : f.value.bindings)
            if (b.target >= 0 && static_cast<size_t>(b.target) < made.components.size() &&
                dynamic_cast<const DoorOpen*>(made.components[static_cast<size_t>(b.target)]))
              calls_door = true;
      }
      if (!calls_door)
        fault(p->game_object(), "object_pickup", "dooropenBt",
              "the door-open button \"" + button->path() +
                  "\" has no Button whose onClick calls a DoorOpen: bind it to doorAnim of \"" +
                  doors.front()->game_object().path() + "\"");
    }
  }

  // The level director deactivates child 2 of level root 2 and stops the hose on every frame on
  // which that root has exactly three children, whatever level is played.
  void hose_watch() {
    for (const levelmanger* lm : managers_) {
      const GameObject* root = lm->levels.size() > 2 ? lm->levels[2].get() : nullptr;
      if (root && root->child_count() == 3)
        fault(lm->game_object(), "levelmanger", "levels[2]",
              "level root \"" + root->path() + "\" has exactly 3 children: the level director then deactivates its child 2 (\"" +
                  root->child(2)->path() + "\") and stops the hose on every frame; give it another number of children");
    }
  }

  // What the player holds sits in front of the camera: a collider on it would stop the aim ray.
  void aim_blockers() {
    std::vector<const GameObject*> seen;
    auto check = [&](GameObject* top, const std::string& what) {
      if (!top) return;
      each_object(*top, [&](GameObject& o) {
        if (o.layer() == kIgnoreRaycast || std::find(seen.begin(), seen.end(), &o) != seen.end()) return;
        seen.push_back(&o);
        for (const Collider* c : o.get_components<Collider>())
          fault(o, type_name(*c), "",
                "a collider on or below " + what + " must be on layer 2 \"Ignore Raycast\" or be removed: it would stop "
                "the aim ray in front of the camera");
      });
    };
    for (const object_pickup* p : players_)
      for (size_t i = 0; i < p->pickup.size(); ++i) check(p->pickup[i].get(), "the held copy object_pickup." + indexed("pickup", i));
    for (const GameManager* gm : directors_)
      if (const Hose* h = gm->hose.get()) check(&h->game_object(), "the hose (GameManager.hose)");
    for (GameObject* o : objects_)
      for (const weaponSwitching* w : o->get_components<weaponSwitching>())
        for (size_t i = 0; i < w->weapons.size(); ++i) check(w->weapons[i].get(), "the weapon weaponSwitching." + indexed("weapons", i));
  }

  // The contact hooks of these run only for a trigger collider on their own object, and the aim ray
  // meets triggers: the volume must be on "Ignore Raycast".
  void volumes() {
    for (GameObject* o : objects_) {
      const char* kind = o->get_component<doorClose>()        ? "doorClose"
                         : o->get_component<frieController>() ? "frieController"
                         : o->get_component<electricbox>()    ? "electricbox"
                                                              : nullptr;
      if (!kind) continue;
      bool trigger = false;
      for (const Collider* c : o->get_components<Collider>()) trigger = trigger || c->is_trigger;
      if (!trigger)
        fault(*o, kind, "", std::string("a ") + kind + " needs a trigger collider on its object: its contact hooks never run");
      else if (o->layer() != kIgnoreRaycast)
        fault(*o, kind, "",
              std::string("a ") + kind + " volume must be on layer 2 \"Ignore Raycast\", or it blocks the aim");
      if (o->get_component<frieController>() && !(o->parent() && o->parent()->get_component<ParticleSystemMultiplier>()))
        fault(*o, "frieController", "",
              "a fire zone's parent must carry a ParticleSystemMultiplier (the fire it shrinks): spraying there never "
              "shrinks a fire nor completes the level");
    }
  }

  // Continuous spraying shrinks a fire every physics step; the fire zone completes the level only if
  // the fire is still there kFireCompletion seconds after the spraying began.
  void fires() {
    const int steps = static_cast<int>(std::lround(kFireCompletion / World::kFixedStep));
    const double least = kFireGone + kShrink + 2.0 * kShrink * steps;
    for (GameObject* o : objects_) {
      const ParticleSystemMultiplier* fire = o->get_component<ParticleSystemMultiplier>();
      if (!fire) continue;
      const auto systems = find_particle_systems(*o);
      if (systems.empty()) continue;
      float smallest = systems.front()->start_size_multiplier + fire->multiplier, largest = smallest;
      for (const ParticleSystem* ps : systems) {
        smallest = std::min(smallest, ps->start_size_multiplier + fire->multiplier);
        largest = std::max(largest, ps->start_size_multiplier + fire->multiplier);
      }
      const double shrink = 2.0 * kShrink * steps;
      const double small_below = shrink / (1 - kFireSmallAtCompletion);
      if (largest >= small_below)
        fault(*o, "ParticleSystemMultiplier", "multiplier",
              "the fire's largest start size after its start hook (startSizeMultiplier + multiplier) is " + number(largest) +
                  ": when its fire zone completes the level at " + number(kFireCompletion) +
                  " s of continuous spraying it still stands at " + number((largest - shrink) / largest) +
                  " of its size; keep multiplier (or the systems' startSizeMultiplier) below " + number(small_below) +
                  " so that it burns down to under " + number(kFireSmallAtCompletion));
      if (smallest > least) continue;
      const double gone = (steps_to_removal(smallest) - 1) * World::kFixedStep + kFireRemovalDelay;
      fault(*o, "ParticleSystemMultiplier", "multiplier",
            "the fire's smallest start size after its start hook (startSizeMultiplier + multiplier) is " + number(smallest) +
                ": continuous spraying removes it after " + number(gone) + " s, before its fire zone completes the level at " +
                number(kFireCompletion) + " s; raise multiplier (or the systems' startSizeMultiplier) above " + number(least));
    }
  }

  // Each world copy is the item its index names, and every item in the scene has a held copy.
  void items() {
    for (const GameManager* gm : directors_)
      for (size_t k = 0; k < gm->pickupINScene.size(); ++k) {
        const GameObject* copy = gm->pickupINScene[k].get();
        if (!copy) continue;
        const idFinder* id = copy->get_component<idFinder>();
        if (!id)
          fault(gm->game_object(), "GameManager", indexed("pickupINScene", k),
                "world copy \"" + copy->path() + "\" carries no idFinder: give it one with id " + std::to_string(k));
        else if (id->id != static_cast<int>(k))
          fault(gm->game_object(), "GameManager", indexed("pickupINScene", k),
                "world copy \"" + copy->path() + "\" carries idFinder id " + std::to_string(id->id) + ", not " +
                    std::to_string(k) + ": put it at pickupINScene[" + std::to_string(id->id) + "] or fix its id");
      }
    for (const object_pickup* p : players_) {
      std::vector<int> reported;
      for (GameObject* o : objects_)
        for (const idFinder* item : o->get_components<idFinder>()) {
          const int id = item->id;
          if (id < 0 || static_cast<size_t>(id) >= p->pickup.size() || p->pickup[static_cast<size_t>(id)].get()) continue;
          if (std::find(reported.begin(), reported.end(), id) != reported.end()) continue;
          reported.push_back(id);
          fault(p->game_object(), "object_pickup", indexed("pickup", static_cast<size_t>(id)),
                "no held copy for item id " + std::to_string(id) + " (of \"" + o->path() +
                    "\"): set it to the item's held copy under the camera");
        }
    }
  }

  // The player starts standing at its level root: an enemy walking through there catches them at once.
  void starts() {
    for (const GameObject* l : level_roots_)
      for (const BoxCollider* v : route_volumes_)
        if (inside(*v, l->transform().position())) {
          fault(*l, "", "",
                "the level's start (the root's position) lies inside the route trigger \"" + v->game_object().path() +
                    "\": an enemy walks through it; move the root off the route");
          break;
        }
  }

  std::string type_name(const Component& c) const {
    const TypeInfo* info = types_.find(std::type_index(typeid(c)));
    return info ? info->name : "Collider";
  }

  void fault(const GameObject& o, std::string_view component, std::string_view field, const std::string& what) {
    std::string line = file_ + ": object \"" + o.path() + "\"";
    if (!component.empty()) line += ", component \"" + std::string(component) + "\"";
    if (!field.empty()) line += ", field \"" + std::string(field) + "\"";
    out_.push_back(line + ": " + what);
  }

  std::string file_;
  const TypeRegistry& types_;
  std::vector<std::string>& out_;
  std::vector<GameObject*> objects_;
  std::vector<const BoxCollider*> route_volumes_;
  std::vector<const GameObject*> level_roots_;
  std::vector<const levelmanger*> managers_;
  std::vector<const object_pickup*> players_;
  std::vector<const GameManager*> directors_;
};

}  // namespace

std::vector<std::string> check_content(const std::filesystem::path& dir, const TypeRegistry& types, engine::AssetCache& assets,
                                       ContentCounts* counts) {
  std::vector<std::string> out;
  ContentCounts local;
  ContentCounts& n = counts ? *counts : local;
  n = {};
  engine::ContentLibrary library(types, assets);
  try {
    library.load(dir);
  } catch (const engine::ContentError& e) {
    out.emplace_back(e.what());
    return out;
  }
  n.scenes = library.scene_names().size();
  n.prefabs = library.prefab_count();
  for (const std::string& name : library.scene_names()) {
    const auto scene = library.scene(name);
    const std::string file = (dir / "scenes" / (name + ".json")).string();
    World::Config config;
    config.scratch = true;
    World world(config);
    // The rules read the scene as built, before any of its components' code has run.
    world.register_scene(name, [&](World& w) {
      const engine::Instance made = engine::instantiate_with_handles(*scene, w);
      SceneRules(file, types, out).run(w, *scene, made);
      w.for_each_object([&](GameObject&) { ++n.objects; }, true);
    });
    world.load_scene_now(name);
  }
  return out;
}

std::string check_summary(const ContentCounts& counts, size_t faults) {
  auto plural = [](size_t k, const char* one, const char* many) { return std::to_string(k) + " " + (k == 1 ? one : many); };
  return "content check: " + plural(counts.scenes, "scene", "scenes") + ", " + plural(counts.prefabs, "prefab", "prefabs") +
         ", " + plural(counts.objects, "object", "objects") + " checked, " + plural(faults, "fault", "faults");
}

}  // namespace bh::app
