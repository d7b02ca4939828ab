/*
 * Loads a content folder, builds each of its scenes in its own scratch world and collects one line
 * of text for each broken level-design rule. For each scene a SceneRules object first sorts the
 * scene's objects into lists of route triggers, level roots, players and directors, then runs its
 * rules over those shared lists. The rules append faults to one output vector and carry on, so a
 * single run can show many of them. The patrol rule is the heavy one: it poses the doors, rebuilds
 * the navigation mesh for each door state and walks the enemies' routes over it. It runs last
 * because it moves scene objects that the other rules read.
 */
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
#include "engine/nav/navigation.h"
#include "app/route_geometry.h"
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
#include "platform/Animation.h"
#include "platform/Navigation.h"
#include "platform/Particles.h"
#include "platform/Physics.h"
#include "platform/UI.h"

namespace bh::app {

namespace {

// The layer asked of route triggers, contact volumes and held colliders, so that the aim ray
// passes through them.
constexpr int kIgnoreRaycast = 2;
// A fire zone sprays its fire once per physics step, shrinking it by two of these; the fire removes
// itself once its size is within one of them of kFireGone. The zone's completion sequence needs the
// fire for kFireCompletion seconds.
constexpr float kShrink = 0.05f;
constexpr float kFireGone = 0.6f;
constexpr double kFireCompletion = 9;
// Added only to the removal time quoted in a fault; the size limit itself leaves it out.
constexpr double kFireRemovalDelay = 0.2;
// A fire a player sees burn down is under this share of its size when its zone completes the level.
constexpr double kFireSmallAtCompletion = 0.2;

// Visits a parent before its children, inactive or not, since nothing here tests for it. The child
// count is read again on each turn, so a visitor that adds or removes children changes what is
// visited.
void each_object(GameObject& o, const std::function<void(GameObject&)>& f) {
  f(o);
  for (int i = 0; i < o.child_count(); ++i) each_object(*o.child(i), f);
}

// An object counts as under itself: a level root is under its own root, and a component on the
// root object passes the "under a level root" rules.
bool under(const GameObject& o, const GameObject& ancestor) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

// Brings the point into the box's local space, so a turned or scaled box needs no special care.
// Sizes are taken without their sign, and the slack lets a point lying exactly on a face count as
// inside despite rounding.
bool inside(const BoxCollider& box, Vec3 world) {
  const Vec3 p = box.game_object().transform().inverse_transform_point(world) - box.center;
  const float slack = 1e-4f;
  return std::fabs(p.x) <= std::fabs(box.size.x) / 2 + slack && std::fabs(p.y) <= std::fabs(box.size.y) / 2 + slack &&
         std::fabs(p.z) <= std::fabs(box.size.z) / 2 + slack;
}

// Two decimals for the messages, so 45.649 reads as 45.65; the comparisons use the unrounded
// values.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The shrink steps continuous spraying takes to remove a fire whose smallest start size is `size`,
// in the game's own float arithmetic.
int steps_to_removal(float size) {
  // With size 1.0 the steps leave about 0.9, 0.8, 0.7 and 0.6. Only the last is within 0.05 of the
  // 0.6 limit, so the answer is 4. The two subtractions stay separate because one subtraction of
  // 0.1 could round differently, and the count cap ends the loop for sizes so large that
  // subtracting no longer changes them.
  int k = 0;
  do {
    size -= kShrink;
    size -= kShrink;
    ++k;
  } while (!(size - kShrink <= kFireGone) && k < 1000000);
  return k;
}

// Names a list entry as the faults show it: "waypoints" and 3 give waypoints[3].
std::string indexed(std::string_view field, size_t i) { return std::string(field) + "[" + std::to_string(i) + "]"; }

// The rules for one built scene. It keeps references to the type registry and the output vector,
// and plain pointers into the world, so all of these must outlive it. The lists only ever grow, so
// one object serves one call of run.
class SceneRules {
 public:
  SceneRules(std::string file, const TypeRegistry& types, std::vector<std::string>& out)
      : file_(std::move(file)), types_(types), out_(out) {}

  // `scene` is the template and `made` the components built from it; only the door-button rule
  // needs both, to follow a button's bindings. The lists must be complete before the first rule
  // runs, since level roots may come after the objects that are checked against them.
  void run(World& world, const engine::SceneTemplate& scene, const engine::Instance& made) {
    for (const auto& root : world.scene_roots()) each_object(*root, [&](GameObject& o) { objects_.push_back(&o); });
    for (GameObject* o : objects_) {
      // A route trigger's box is recorded even when its layer is wrong, so a layer mistake does
      // not also bring a fault for each waypoint inside it. Boxes that are not triggers are left
      // out.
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
        // Empty level slots are skipped, so positions in level_roots_ are not level numbers. Rules
        // that need a level's index read the manager's own list.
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
    patrols(world);
  }

 private:
  // Gives the first listed root that holds the object, or null. Were one root nested in another,
  // their order in the level list would decide.
  const GameObject* level_root_of(const GameObject& o) const {
    for (const GameObject* l : level_roots_)
      if (under(o, *l)) return l;
    return nullptr;
  }
  // True for anything in a player's own hierarchy, such as items carried under the camera; these
  // belong to no level.
  bool held(const GameObject& o) const {
    for (const object_pickup* p : players_)
      if (under(o, p->game_object())) return true;
    return false;
  }

  // An empty entry is reported and passed over, so the later entries are still checked. patrols()
  // relies on this report and silently skips a route that has gaps.
  void routes(const GameManager& gm, std::string_view field, const std::vector<Ref<GameObject>>& route) {
    for (size_t i = 0; i < route.size(); ++i) {
      const std::string name = indexed(field, i);
      const GameObject* w = route[i].get();
      if (!w) {
        fault(gm.game_object(), "GameManager", name, "no waypoint");
        continue;
      }
      bool in = false;
      // Only the waypoint's own position is tested, not the enemy's size; the walk in patrols()
      // covers the body.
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
      // These three flags also set the wording: an object that is both a goal and a use target is
      // reported once, as a goal.
      const bool goal = o->compare_tag("puppy") || o->compare_tag("target") || o->compare_tag("key");
      const bool use = o->compare_tag("PC") || o->compare_tag("E-box") || o->compare_tag("puppy2") || o->compare_tag("mirror");
      const bool item = o->get_component<idFinder>() != nullptr;
      // A scene that lists no level roots has no levels to mix up, so this rule is off there.
      // Objects carried by the player are exempt because they move from level to level with them.
      if ((goal || use || item) && !level_roots_.empty() && !held(*o) && !level_root_of(*o))
        fault(*o, "", "",
              goal  ? "an object tagged \"" + o->tag() + "\" must lie under a level root (looking at it completes any level)"
              : use ? "an object tagged \"" + o->tag() +
                          "\" (a use target) must lie under a level root: it shows the use button in any level, and the "
                          "use button completes levels 1, 2, 4, 6 and 9; move it under its level's root"
                    : "a world copy of an item (idFinder) must lie under a level root");
      if ((o->compare_tag("Enemy") || o->compare_tag("Enemyofbasement")) && !o->get_components<Collider>().empty()) {
        bool body = false;
        // The Rigidbody may sit on the object or on any ancestor, so a collider on a child of the
        // enemy's body passes.
        for (const GameObject* p = o; p && !body; p = p->parent()) body = p->get_component<Rigidbody>() != nullptr;
        if (!body) fault(*o, "", "", "an enemy's colliders need a Rigidbody (kinematic) to meet the route triggers");
      }
    }
  }

  // The door-open button completes whatever level is played: only one level may hold a DoorOpen,
  // and the button must call one of them.
  void doors(const engine::SceneTemplate& scene, const engine::Instance& made) {
    std::vector<const DoorOpen*> doors;
    // The first DoorOpen found under a level root sets the root that all later ones must share.
    // The later ones get the fault, even if the first is the one out of place.
    const GameObject* first_root = nullptr;
    const DoorOpen* first = nullptr;
    for (GameObject* o : objects_)
      for (const DoorOpen* d : o->get_components<DoorOpen>()) {
        // Recorded before the level checks, so the button rule below still runs in a scene without
        // level roots.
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
      // The template's components and the built ones share their indices: entry ci of one
      // describes entry ci of the other. The bindings are read from the template, while the built
      // side tells which object and type each entry became. Entries that were not built are null
      // and skipped.
      for (size_t ci = 0; ci < scene.components.size() && ci < made.components.size(); ++ci) {
        if (!made.components[ci] || &made.components[ci]->game_object() != button) continue;
        if (!dynamic_cast<const Button*>(made.components[ci])) continue;
        // A binding's target is an index into the same component list, and a negative one points
        // nowhere. One binding to any DoorOpen is enough; it need not be the door named in the
        // fault.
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
      // The index is fixed at 2 because the director watches just that level root; a manager with
      // fewer levels has nothing to watch.
      const GameObject* root = lm->levels.size() > 2 ? lm->levels[2].get() : nullptr;
      if (root && root->child_count() == 3)
        fault(lm->game_object(), "levelmanger", "levels[2]",
              "level root \"" + root->path() + "\" has exactly 3 children: the level director then deactivates its child 2 (\"" +
                  root->child(2)->path() + "\") and stops the hose on every frame; give it another number of children");
    }
  }

  // What the player holds sits in front of the camera: a collider on it would stop the aim ray.
  void aim_blockers() {
    // Shared by the held items, the hose and the weapons, which may overlap. An object reached by
    // two of these ways is reported only under the first.
    std::vector<const GameObject*> seen;
    auto check = [&](GameObject* top, const std::string& what) {
      if (!top) return;
      // The whole hierarchy below is searched, since a collider deep inside a model stops the ray
      // just as well. An object on the right layer is passed over but its children are still
      // visited, as each object has its own layer.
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
      // An object with more than one of these components is named after the first match only, as
      // the demand on its collider and layer is the same for all three.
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
      // Tested apart from the trigger and layer faults, so a fire zone can be reported for both.
      // The multiplier must be on the direct parent; one further up does not count.
      if (o->get_component<frieController>() && !(o->parent() && o->parent()->get_component<ParticleSystemMultiplier>()))
        fault(*o, "frieController", "",
              "a fire zone's parent must carry a ParticleSystemMultiplier (the fire it shrinks): spraying there never "
              "shrinks a fire nor completes the level");
    }
  }

  // Continuous spraying shrinks a fire every physics step; the fire zone completes the level only if
  // the fire is still there kFireCompletion seconds after the spraying began.
  void fires() {
    // The physics steps in the nine seconds, rounded to the nearest so that a quotient just under
    // a whole number does not lose a step. With a step of 0.02 s it would be 450.
    const int steps = static_cast<int>(std::lround(kFireCompletion / World::kFixedStep));
    // The limit is the removal test turned round: after all the steps, size minus one kShrink must
    // still be above kFireGone. With 450 steps that is 0.6 + 0.05 + 45 = 45.65.
    const double least = kFireGone + kShrink + 2.0 * kShrink * steps;
    for (GameObject* o : objects_) {
      const ParticleSystemMultiplier* fire = o->get_component<ParticleSystemMultiplier>();
      if (!fire) continue;
      const auto systems = find_particle_systems(*o);
      if (systems.empty()) continue;
      // Each system's start size is its own value plus the fire's multiplier, which is added and
      // not multiplied. The smallest system decides whether the fire goes too early, the largest
      // whether it still looks big at the end.
      float smallest = systems.front()->start_size_multiplier + fire->multiplier, largest = smallest;
      for (const ParticleSystem* ps : systems) {
        smallest = std::min(smallest, ps->start_size_multiplier + fire->multiplier);
        largest = std::max(largest, ps->start_size_multiplier + fire->multiplier);
      }
      const double shrink = 2.0 * kShrink * steps;
      // Solves (size - shrink) / size < 0.2 for size. With 450 steps the shrink is 45 and the
      // bound 45 / 0.8 = 56.25; a size of 60 would still stand at 15 / 60 = 0.25. Together with
      // the lower limit this leaves a band from 45.65 to 56.25 for all the systems of one fire.
      const double small_below = shrink / (1 - kFireSmallAtCompletion);
      if (largest >= small_below)
        fault(*o, "ParticleSystemMultiplier", "multiplier",
              "the fire's largest start size after its start hook (startSizeMultiplier + multiplier) is " + number(largest) +
                  ": when its fire zone completes the level at " + number(kFireCompletion) +
                  " s of continuous spraying it still stands at " + number((largest - shrink) / largest) +
                  " of its size; keep multiplier (or the systems' startSizeMultiplier) below " + number(small_below) +
                  " so that it burns down to under " + number(kFireSmallAtCompletion));
      if (smallest > least) continue;
      // The first shrink falls at time zero, so k shrinks span k - 1 steps; the delay before
      // removal comes on top.
      const double gone = (steps_to_removal(smallest) - 1) * World::kFixedStep + kFireRemovalDelay;
      fault(*o, "ParticleSystemMultiplier", "multiplier",
            "the fire's smallest start size after its start hook (startSizeMultiplier + multiplier) is " + number(smallest) +
                ": continuous spraying removes it after " + number(gone) + " s, before its fire zone completes the level at " +
                number(kFireCompletion) + " s; raise multiplier (or the systems' startSizeMultiplier) above " + number(least));
    }
  }

  // Each world copy is the item its index names, and every item in the scene has a held copy.
  void items() {
    // An item's id doubles as its index in the lists, so the copy in slot k must carry id k. Empty
    // slots are allowed.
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
      // Several world copies may share an id, yet a missing held copy is one mistake: it is
      // reported once for each player, naming the first world copy found.
      std::vector<int> reported;
      for (GameObject* o : objects_)
        for (const idFinder* item : o->get_components<idFinder>()) {
          const int id = item->id;
          // Only an id whose slot exists and is empty goes on to be reported.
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
    // Stops at the first trigger that holds the root, giving at most one fault for each level.
    for (const GameObject* l : level_roots_)
      for (const BoxCollider* v : route_volumes_)
        if (inside(*v, l->transform().position())) {
          fault(*l, "", "",
                "the level's start (the root's position) lies inside the route trigger \"" + v->game_object().path() +
                    "\": an enemy walks through it; move the root off the route");
          break;
        }
  }

  // ---------------------------------------------------------------- patrols
  //
  // Each route segment the route rules can produce (in order, the jump from entry 4, the wrap to
  // entry 1, and the start towards entry 0) is walked over the navigation mesh with the enemy's
  // colliders, in every state of the doors a level can bring about: the way must enter no route
  // trigger before its target's (an entry advances the route wherever it happens), a collider
  // whose tag moves the other route must enter none, and a way must exist with the doors shut.

  struct DoorInfo {
    // The animator's object is the door's identity: door_states() matches the game's door
    // references against it.
    Animator* animator = nullptr;
    // The solid boxes at or below the animator. Their positions follow the door's pose, so read
    // them only after set_door().
    std::vector<const BoxCollider*> leaves;
    bool shut_at_start = false;
  };
  // A door state: which doors are shut, and the levels in which the doors can stand so.
  struct DoorState {
    // One flag for each door, in the order of the list from find_doors(); true means shut.
    std::vector<bool> shut;
    std::vector<int> levels;
    const GameObject* root = nullptr;  // the level whose own obstacles (NavObstacle) stand; null: none
  };
  struct EnemyBox {
    float dy, hy, r;  // centre height above the enemy's feet, half height, horizontal reach
    int route;        // the route its tag moves (0 house, 1 basement)
    std::string name;
  };

  // Writes the clip's last keys straight into the transforms, so the door stands in its final pose
  // without any time passing. A track with no target name moves the animator's own object, a
  // target that is not found is skipped, and a channel without keys keeps its value.
  static void pose_at_end(Animator& a, const AnimatorController::State& st) {
    if (!st.clip) return;
    for (const AnimationTrack& t : st.clip->tracks) {
      GameObject* o = t.target.empty() ? &a.game_object() : a.game_object().find(t.target);
      if (!o) continue;
      if (!t.position.empty()) o->transform().set_local_position(t.position.back().value);
      if (!t.rotation.empty()) o->transform().set_local_rotation(t.rotation.back().value);
      if (!t.scale.empty()) o->transform().set_local_scale(t.scale.back().value);
    }
  }
  // Puts a door in the pose its "close" (or "dooropen") trigger ends in.
  static void set_door(DoorInfo& d, bool shut) {
    const auto& c = d.animator->controller();
    if (!c) return;
    // Follows the controller's own transition: to shut a door it starts at "open" and takes
    // "close". This works whatever pose the door has now. If the state or transition is missing,
    // the door stays as it is.
    const int from = c->state_index(shut ? "open" : "closed");
    const int to = from >= 0 ? c->target_of(from, shut ? "close" : "dooropen") : -1;
    if (to >= 0) pose_at_end(*d.animator, c->states()[static_cast<size_t>(to)]);
  }

  std::vector<DoorInfo> find_doors() {
    std::vector<DoorInfo> doors;
    for (GameObject* o : objects_) {
      Animator* a = o->get_component<Animator>();
      // Both state names are required, which tells doors from other animated objects.
      if (!a || !a->controller() || a->controller()->state_index("closed") < 0 || a->controller()->state_index("open") < 0)
        continue;
      DoorInfo d;
      d.animator = a;
      each_object(*o, [&](GameObject& x) {
        for (const BoxCollider* b : x.get_components<BoxCollider>())
          if (!b->is_trigger) d.leaves.push_back(b);
      });
      const auto& st = a->controller()->states();
      // Read from the controller's default state and not from the pose in the scene.
      d.shut_at_start = st[static_cast<size_t>(a->controller()->default_state())].name == "closed";
      // An animator with no solid box can block nobody and is dropped; keeping it would only
      // double the number of states to walk.
      if (!d.leaves.empty()) doors.push_back(std::move(d));
    }
    return doors;
  }

  // The doors each level can shut or open, from what its root holds: a doorClose shuts door2 and
  // its DoorOpen's door on every exit, opens basmentdoor1 when marked 10, and opens basmentdoor
  // when the level holds item 6; a DoorOpen opens its door.
  std::vector<DoorState> door_states(const std::vector<DoorInfo>& doors) {
    // The list begins with the doors as they start, tied to no level. Then for each level come all
    // the combinations of the doors it can change, with equal states merged.
    std::vector<DoorState> out;
    std::vector<bool> start;
    for (const DoorInfo& d : doors) start.push_back(d.shut_at_start);
    // Gives -1 for an empty reference or an object that is not in the door list; the loops that
    // fill `changing` drop these.
    auto index_of = [&](const GameObject* o) {
      for (size_t i = 0; i < doors.size(); ++i)
        if (o && &doors[i].animator->game_object() == o) return static_cast<int>(i);
      return -1;
    };
    // Levels whose roots hold no obstacle share their door states.
    auto add = [&](const std::vector<bool>& shut, int level, const GameObject* root) {
      // Clearing the root lets levels without obstacles of their own share one entry, which saves
      // a mesh build and a walk for each. Levels with obstacles keep separate entries, because
      // their meshes differ.
      if (root && !holds_obstacle(*root)) root = nullptr;
      for (DoorState& s : out)
        if (s.shut == shut && s.root == root) {
          if (level >= 0 && std::find(s.levels.begin(), s.levels.end(), level) == s.levels.end()) s.levels.push_back(level);
          return;
        }
      out.push_back({shut, level >= 0 ? std::vector<int>{level} : std::vector<int>{}, root});
    };
    add(start, -1, nullptr);
    const GameManager* gm = directors_.empty() ? nullptr : directors_.front();
    for (const levelmanger* lm : managers_)
      for (size_t level = 0; level < lm->levels.size(); ++level) {
        const GameObject* root = lm->levels[level].get();
        if (!root) continue;
        std::vector<int> may_shut, may_open;
        for (GameObject* o : objects_) {
          if (!under(*o, *root)) continue;
          if (const doorClose* dc = o->get_component<doorClose>()) {
            if (gm) may_shut.push_back(index_of(gm->door2.get()));
            if (const DoorOpen* d = dc->DoorOpen.get()) may_shut.push_back(index_of(d->door1.get()));
            if (gm && dc->activelevel == 10) may_open.push_back(index_of(gm->basmentdoor1.get()));
            if (gm && gm->pickupINScene.size() > 6 && gm->pickupINScene[6].get() && under(*gm->pickupINScene[6].get(), *root))
              may_open.push_back(index_of(gm->basmentdoor.get()));
          }
          if (const DoorOpen* d = o->get_component<DoorOpen>()) may_open.push_back(index_of(d->door1.get()));
        }
        // Only doors that can leave their starting state count: one that starts open and may be
        // shut, or starts shut and may open. The search in the list keeps a door from entering
        // twice, which would make masks flip it back.
        std::vector<int> changing;
        for (int i : may_shut)
          if (i >= 0 && !start[static_cast<size_t>(i)] && std::find(changing.begin(), changing.end(), i) == changing.end())
            changing.push_back(i);
        for (int i : may_open)
          if (i >= 0 && start[static_cast<size_t>(i)] && std::find(changing.begin(), changing.end(), i) == changing.end())
            changing.push_back(i);
        // Eight doors already give 256 combinations, each costing a mesh build; any further doors
        // keep their starting state.
        if (changing.size() > 8) changing.resize(8);
        // Each bit flips one changing door. With changing = {2, 5}, mask 0 is the start, 1 flips
        // door 2, 2 flips door 5 and 3 flips both. Mask 0 is needed too: it walks the level's own
        // obstacles with untouched doors.
        for (unsigned mask = 0; mask < (1u << changing.size()); ++mask) {
          std::vector<bool> shut = start;
          for (size_t k = 0; k < changing.size(); ++k)
            if (mask & (1u << k)) shut[static_cast<size_t>(changing[k])] = !shut[static_cast<size_t>(changing[k])];
          add(shut, static_cast<int>(level), root);
        }
      }
    return out;
  }

  // The obstacles that are no door (a door's leaf is one of the doors): crates and shelves that
  // agents walk round.
  bool is_door_leaf(const GameObject& o) const {
    // Looks up through the ancestors, because the obstacle may be a child of the animated door.
    for (const GameObject* p = &o; p; p = p->parent())
      if (const Animator* a = p->get_component<Animator>(); a && a->controller() && a->controller()->state_index("closed") >= 0)
        return true;
    return false;
  }
  bool holds_obstacle(const GameObject& root) const {
    // Must use the same test as add_obstacles(): the two together decide which levels may share a
    // state.
    for (GameObject* o : objects_)
      if (o->get_component<NavObstacle>() && under(*o, root) && !is_door_leaf(*o)) return true;
    return false;
  }
  // Obstacles standing in state `st`: those under no level root, and those of its level.
  void add_obstacles(engine::NavGeometry& g, const DoorState& st) const {
    // Door leaves are left out because the callers add them in their current pose; here they would
    // be added twice.
    for (GameObject* o : objects_) {
      if (!o->get_component<NavObstacle>() || is_door_leaf(*o)) continue;
      const GameObject* level = level_root_of(*o);
      // Obstacles of other levels are left out, as are all level obstacles when the state has no
      // root.
      if (level && level != st.root) continue;
      // The colliders may sit on children of the obstacle object, so its whole hierarchy is added,
      // without triggers.
      each_object(*o, [&](GameObject& x) {
        for (const Collider* c : x.get_components<Collider>())
          if (!c->is_trigger) g.add_box(engine::collider_box(*c));
      });
    }
  }

  // Describes a state by what differs from the start, for example: with "House/Door" shut (as
  // level index 3, 4 can leave them). The indices count from zero, as in the level list.
  std::string door_words(const std::vector<DoorInfo>& doors, const DoorState& st) const {
    std::string changed;
    for (size_t i = 0; i < doors.size(); ++i)
      if (st.shut[i] != doors[i].shut_at_start)
        changed += std::string(changed.empty() ? "" : ", ") + "\"" + doors[i].animator->game_object().path() + "\" " +
                   (st.shut[i] ? "shut" : "open");
    std::string levels;
    for (int l : st.levels) levels += (levels.empty() ? "" : ", ") + std::to_string(l);
    if (changed.empty())
      return st.root ? "in level index " + levels + " (among its obstacles) with the doors as they start" : "with the doors as they start";
    return "with " + changed + " (as level index " + levels + " can leave them)";
  }

  // Measures the enemy once, relative to its feet, so that walk() can set the boxes down at any
  // point of a path. Only solid colliders on objects carrying one of the two enemy tags are kept.
  static std::vector<EnemyBox> enemy_boxes(const GameObject& enemy) {
    std::vector<EnemyBox> out;
    const Vec3 feet = enemy.transform().position();
    // The cast is needed only because each_object takes a non-const object; the visitor just
    // reads.
    each_object(const_cast<GameObject&>(enemy), [&](GameObject& o) {
      const int route = o.compare_tag("Enemy") ? 0 : o.compare_tag("Enemyofbasement") ? 1 : -1;
      if (route < 0) return;
      for (const Collider* c : o.get_components<Collider>()) {
        if (c->is_trigger) continue;
        const engine::OrientedBox b = engine::collider_box(*c);
        const Vec3 off = b.center - feet;
        // It turns as it walks: round shapes keep their reach, boxes reach out to their corners.
        const bool round = c->kind() != ColliderKind::box;
        // A box with half sizes 0.3 and 0.4 reaches 0.5 to its corner. If its centre is 0.1 to the
        // side of the feet, the stored reach is 0.6, which covers the enemy whichever way it
        // faces.
        const float reach = round ? std::max(b.half.x, b.half.z) : std::hypot(b.half.x, b.half.z);
        out.push_back({off.y, b.half.y, reach + std::hypot(off.x, off.z), route, o.path()});
      }
    });
    return out;
  }

  // `entry` has meaning only when `fault` is empty.
  struct Walk {
    std::string fault;  // empty: fine
    Vec3 entry{};       // where it entered its target's trigger
  };

  // Walks `corners` (the way from one waypoint to the next) with the enemy's boxes.
  Walk walk(const std::vector<Vec3>& corners, const std::vector<EnemyBox>& boxes, int own_route,
            const std::vector<const BoxCollider*>& target_triggers, bool fresh, const std::vector<DoorInfo>& doors,
            const DoorState& st) const {
    // Moves the enemy along the path in small steps and stops at the first event: a shut door
    // crossed, a trigger entered that it must not enter, or its target's trigger reached. The path
    // beyond the target's entry is not looked at, since the enemy is sent elsewhere from there.
    Walk w;
    // For each enemy box and trigger, whether they overlapped at the previous sample. A trigger
    // counts when it is entered, not while the enemy stays in it. This local hides the function of
    // the same name.
    std::vector<std::vector<char>> inside(boxes.size(), std::vector<char>(route_volumes_.size(), 0));
    std::vector<engine::OrientedBox> volumes;
    for (const BoxCollider* v : route_volumes_) volumes.push_back(engine::collider_box(*v));
    auto is_target = [&](size_t t) {
      return std::find(target_triggers.begin(), target_triggers.end(), route_volumes_[t]) != target_triggers.end();
    };
    std::vector<Vec3> samples;
    if (!corners.empty()) samples.push_back(corners.front());
    for (size_t i = 1; i < corners.size(); ++i) {
      const Vec3 a = corners[i - 1], b = corners[i];
      // Samples lie at most 3 cm apart, so thin triggers are not stepped over: a stretch of 0.10 m
      // is cut into 4 pieces of 0.025 m. Two equal corners still give one sample.
      const int n = std::max(1, static_cast<int>(std::ceil(Vec3::distance(a, b) / 0.03f)));
      for (int k = 1; k <= n; ++k) samples.push_back(a + (b - a) * (static_cast<float>(k) / static_cast<float>(n)));
    }
    for (size_t si = 0; si < samples.size(); ++si) {
      const Vec3 p = samples[si];
      // A door is tested on the line between two samples, so the first sample has none. The line
      // is raised 0.9 m to meet the leaf itself and not the floor under it.
      if (si > 0) {
        const Vec3 up{0, 0.9f, 0};
        for (size_t d = 0; d < doors.size(); ++d)
          if (st.shut[d])
            for (const BoxCollider* leaf : doors[d].leaves)
              if (crosses_leaf(engine::collider_box(*leaf), samples[si - 1] + up, p + up)) {
                w.fault = "goes through the shut door \"" + doors[d].animator->game_object().path() + "\"";
                return w;
              }
      }
      bool reached = false;
      std::string entered;
      for (size_t b = 0; b < boxes.size(); ++b) {
        // The footprint is a square of the stored reach around the sample, a little larger than
        // the enemy at its corners.
        const engine::OrientedBox e{{p.x, p.y + boxes[b].dy, p.z}, {}, {boxes[b].r, boxes[b].hy, boxes[b].r}};
        for (size_t t = 0; t < volumes.size(); ++t) {
          const bool in = boxes_overlap(e, volumes[t]);
          // At the first sample an overlap is an entry only on a fresh walk, from the enemy's
          // start in the scene. On later segments it already stands in the trigger it has just
          // entered, which must not count again.
          const bool new_entry = in && !inside[b][t] && (si > 0 || fresh);
          inside[b][t] = in;
          if (!new_entry) continue;
          // Tested before the target: a collider with the other route's tag is a fault in any
          // trigger, the target's included.
          if (boxes[b].route != own_route) {
            w.fault = "its \"" + std::string(own_route == 0 ? "Enemyofbasement" : "Enemy") + "\"-tagged collider on \"" +
                      boxes[b].name + "\" enters the route trigger \"" + route_volumes_[t]->game_object().path() +
                      "\", which moves the " + (own_route == 0 ? "basement" : "house") + " route";
            return w;
          }
          if (is_target(t))
            reached = true;
          else if (entered.empty())
            entered = route_volumes_[t]->game_object().path();
        }
      }
      // Checked before `reached`, so entering a wrong trigger and the right one at the same sample
      // is a fault as well. Of several wrong triggers the first found is named.
      if (!entered.empty()) {
        w.fault = "enters the route trigger \"" + entered + "\" " + (reached ? "together with" : "before") +
                  " its target's, and that entry advances the route";
        return w;
      }
      if (reached) {
        w.entry = p;
        return w;
      }
      // Without this, an enemy sent to a trigger it already stands in would have no new entry, and
      // the way would be reported as never arriving.
      if (si == 0) {
        bool already = false;  // sent to the trigger it stands in: that counts as its entry
        for (size_t b = 0; b < boxes.size(); ++b)
          for (size_t t = 0; t < volumes.size(); ++t) already = already || (inside[b][t] && is_target(t) && boxes[b].route == own_route);
        if (already) {
          w.entry = p;
          return w;
        }
      }
    }
    // Also the result for an empty path, which yields no samples.
    w.fault = "ends without entering its target's route trigger";
    return w;
  }

  // Collects the routes that can be walked, then builds a mesh for each door state and walks each
  // route on it.
  void patrols(World& world) {
    struct RouteInfo {
      const GameManager* gm;
      const char* field;
      const std::vector<Ref<GameObject>>* points;
      const GameObject* enemy;
      int route;
      std::vector<EnemyBox> boxes;
      std::vector<std::pair<int, int>> reported;  // segments already reported
    };
    std::vector<RouteInfo> routes;
    for (const GameManager* gm : directors_) {
      RouteInfo house{gm, "waypoints", &gm->waypoints, gm->enemy1.get(), 0, {}, {}};
      RouteInfo basement{gm, "waypointsofbasement", &gm->waypointsofbasement, gm->enemybasement.get(), 1, {}, {}};
      for (RouteInfo* ri : {&house, &basement}) {
        // A route is left out when its enemy is missing or has no NavAgent, or when it has fewer
        // than two points. The last is also what lets walk_route() wrap to entry 1 without leaving
        // the list.
        if (!ri->enemy || !ri->enemy->get_component<NavAgent>() || ri->points->size() < 2) continue;
        bool complete = true;
        for (const auto& p : *ri->points) complete = complete && p.get();
        if (!complete) continue;  // reported by routes()
        ri->boxes = enemy_boxes(*ri->enemy);
        if (!ri->boxes.empty()) routes.push_back(std::move(*ri));
      }
    }
    // Leaves before any mesh is built, so scenes without patrols cost little.
    if (routes.empty()) return;
    auto& nav = engine::Navigation::of(world);
    std::vector<DoorInfo> doors = find_doors();
    const std::vector<DoorState> states = door_states(doors);
    for (const DoorState& st : states) {
      // The order matters: the doors are posed first, because the leaf boxes added below are read
      // from their transforms. Open leaves are added too, as they stand in the way in their open
      // pose.
      for (size_t d = 0; d < doors.size(); ++d) set_door(doors[d], st.shut[d]);
      engine::NavGeometry g = nav.collect_geometry();
      for (const DoorInfo& d : doors)
        for (const BoxCollider* leaf : d.leaves) g.add_box(engine::collider_box(*leaf));
      add_obstacles(g, st);
      // One fault is enough, put on the first route's enemy; the remaining states are given up,
      // but the doors are still put back below.
      if (g.empty() || !nav.build(g)) {
        fault(*routes.front().enemy, "NavAgent", "",
              "there is no walkable navigation mesh " + door_words(doors, st) + ": the enemies cannot walk their routes");
        break;
      }
      // ri.reported lives as long as the route, so a segment that fails in one door state is not
      // reported again in the next.
      for (RouteInfo& ri : routes) walk_route(nav, ri.gm->game_object(), ri.field, *ri.points, *ri.enemy, ri.route, ri.boxes,
                                            ri.reported, doors, st);
    }
    // Returns each door to the end pose of its starting state.
    for (DoorInfo& d : doors) set_door(d, d.shut_at_start);
  }

  // Explores a route as a graph: each segment that works gives the point where the enemy entered
  // its target's trigger, and the next segments start from that point. The game turns the enemy at
  // the trigger's edge, not at the waypoint, so walking from waypoint to waypoint would test other
  // paths.
  void walk_route(engine::Navigation& nav, const GameObject& director, const char* field,
                  const std::vector<Ref<GameObject>>& pts, const GameObject& enemy, int route,
                  const std::vector<EnemyBox>& boxes, std::vector<std::pair<int, int>>& reported,
                  std::vector<DoorInfo>& doors, const DoorState& st) {
    const int n = static_cast<int>(pts.size());
    const std::string who = route == 0 ? "the house enemy" : "the basement enemy";
    auto name = [&](int i) {
      return std::string(field) + "[" + std::to_string(i) + "] \"" + pts[static_cast<size_t>(i)].get()->path() + "\"";
    };
    // The last entry goes back to 1, not 0. House entry 4 branches: with 20 points it can lead to
    // any of 7 to 12. Elsewhere the next entry follows.
    auto next_of = [&](int i) {
      std::vector<int> next;
      if (i >= n - 1) {
        next.push_back(1);
      } else if (route == 0 && i == 4) {
        // Gives no successor when the route has fewer than 15 points; the search then ends at
        // entry 4.
        for (int j = 7; j <= n - 8; ++j) next.push_back(j);
      } else {
        next.push_back(i + 1);
      }
      return next;
    };
    // Where the enemy stands when it is sent on from each waypoint: its start, then the points at
    // which it entered that waypoint's trigger on each way there.
    std::vector<std::vector<Vec3>> starts(static_cast<size_t>(n));
    // `from` is -1 for the way from the enemy's start; `fresh` is true for that way only.
    struct Seg {
      int from, to;
      Vec3 at;
      bool fresh;
    };
    std::vector<Seg> queue{{-1, 0, enemy.transform().position(), true}};
    // Taken from the back, so one branch is followed to its end before the next. The count is a
    // stop for routes that keep giving new entry points.
    for (int evaluated = 0; !queue.empty() && evaluated < 400; ++evaluated) {
      const Seg seg = queue.back();
      queue.pop_back();
      const std::pair<int, int> key{seg.from, seg.to};
      // A segment that has failed is not tried again from another entry point or in another door
      // state, and nothing beyond it is explored through it.
      if (std::find(reported.begin(), reported.end(), key) != reported.end()) continue;
      const GameObject& target = *pts[static_cast<size_t>(seg.to)].get();
      std::vector<const BoxCollider*> target_triggers;
      // Overlapping triggers may both hold the waypoint; entering any of them counts as arriving.
      for (const BoxCollider* v : route_volumes_)
        if (inside(*v, target.transform().position())) target_triggers.push_back(v);
      const std::string way = "the way of " + who + " from " + (seg.from < 0 ? "its start" : name(seg.from)) + " to " + name(seg.to);
      std::vector<Vec3> corners;
      const engine::PathStatus ps = nav.find_path(seg.at, target.transform().position(), corners);
      std::string problem;
      Walk w;
      if (ps != engine::PathStatus::ok) {
        problem = ps == engine::PathStatus::start_off_mesh    ? "starts off the navigation mesh"
                  : ps == engine::PathStatus::target_off_mesh ? "ends off the navigation mesh"
                                                              : "does not exist";
        // Doors are looked into only when both ends are on the mesh but not joined; an end off the
        // mesh has another cause.
        if (ps == engine::PathStatus::unreachable) problem += blocking_doors(nav, doors, st, seg.at, target.transform().position());
      } else {
        w = walk(corners, boxes, route, target_triggers, seg.fresh, doors, st);
        problem = w.fault;
      }
      if (!problem.empty()) {
        reported.push_back(key);
        fault(director, "GameManager", indexed(field, static_cast<size_t>(seg.to)), way + " " + door_words(doors, st) + " " + problem);
        continue;
      }
      auto& seen = starts[static_cast<size_t>(seg.to)];
      bool known = false;
      // Entry points less than 15 cm apart count as the same. Without this the loop back to entry
      // 1 would queue the same segments again until the count ran out.
      for (const Vec3& q : seen) known = known || Vec3::distance(q, w.entry) < 0.15f;
      if (known) continue;
      seen.push_back(w.entry);
      // Queued only for a new entry point, which is what lets the search end.
      for (int next : next_of(seg.to)) queue.push_back({seg.to, next, w.entry, false});
    }
  }

  // Which shut doors a way would pass: the way found with every door open.
  std::string blocking_doors(engine::Navigation& nav, std::vector<DoorInfo>& doors, const DoorState& st, Vec3 from, Vec3 to) {
    // Finds a way with all doors open, then names the doors shut in this state whose leaves cross
    // it. It rebuilds the shared mesh, so it must restore it before it returns: the caller goes on
    // finding paths there.
    for (DoorInfo& d : doors) set_door(d, false);
    engine::NavGeometry g = nav.collect_geometry();
    for (const DoorInfo& d : doors)
      for (const BoxCollider* leaf : d.leaves) g.add_box(engine::collider_box(*leaf));
    add_obstacles(g, st);
    std::vector<Vec3> corners;
    std::string names;
    if (nav.build(g) && nav.find_path(from, to, corners) == engine::PathStatus::ok)
      for (size_t d = 0; d < doors.size(); ++d) {
        if (!st.shut[d]) continue;
        bool crossed = false;
        for (size_t i = 1; i < corners.size() && !crossed; ++i)
          for (const BoxCollider* leaf : doors[d].leaves) {
            // The leaf's shut position can be read only while the door is posed shut, so the door
            // is closed for a moment and opened again for the doors still to be tested. The mesh
            // is not rebuilt for this, and `corners` stays as found.
            set_door(doors[d], true);
            const engine::OrientedBox shut_leaf = engine::collider_box(*leaf);
            set_door(doors[d], false);
            crossed = crossed || crosses_leaf(shut_leaf, corners[i - 1] + Vec3{0, 0.9f, 0}, corners[i] + Vec3{0, 0.9f, 0});
          }
        if (crossed) names += std::string(names.empty() ? "" : ", ") + "\"" + doors[d].animator->game_object().path() + "\"";
      }
    // Back to the state being checked, and its mesh.
    for (size_t d = 0; d < doors.size(); ++d) set_door(doors[d], st.shut[d]);
    engine::NavGeometry back = nav.collect_geometry();
    for (const DoorInfo& d : doors)
      for (const BoxCollider* leaf : d.leaves) back.add_box(engine::collider_box(*leaf));
    add_obstacles(back, st);
    // The same ingredients in the same order as in patrols(), so later paths are found on an equal
    // mesh.
    nav.build(back);
    // Empty when there is no way even with the doors open, or when it crosses no shut leaf; the
    // fault then just says that the way does not exist.
    return names.empty() ? "" : ": the shut door " + names + " is in the way";
  }

  // Looks up the component's actual type, so a box is named as a box though it is passed by its
  // base class. A type that is not registered falls back to "Collider", which fits the callers, as
  // they pass colliders only.
  std::string type_name(const Component& c) const {
    const TypeInfo* info = types_.find(std::type_index(typeid(c)));
    return info ? info->name : "Collider";
  }

  // Builds the one form all scene faults share: file: object "A/B", component "GameManager", field
  // "waypoints[2]": what is wrong. An empty component or field leaves its part out.
  void fault(const GameObject& o, std::string_view component, std::string_view field, const std::string& what) {
    std::string line = file_ + ": object \"" + o.path() + "\"";
    if (!component.empty()) line += ", component \"" + std::string(component) + "\"";
    if (!field.empty()) line += ", field \"" + std::string(field) + "\"";
    out_.push_back(line + ": " + what);
  }

  std::string file_;
  const TypeRegistry& types_;
  std::vector<std::string>& out_;
  // Every object of the scene, parents before children. The rules go through this list in order,
  // so faults come out in the same order on each run.
  std::vector<GameObject*> objects_;
  std::vector<const BoxCollider*> route_volumes_;
  std::vector<const GameObject*> level_roots_;
  std::vector<const levelmanger*> managers_;
  std::vector<const object_pickup*> players_;
  std::vector<const GameManager*> directors_;
};

}  // namespace

// Returns the faults, empty when all is well. `counts` may be null; a local one then takes the
// numbers.
std::vector<std::string> check_content(const std::filesystem::path& dir, const TypeRegistry& types, engine::AssetCache& assets,
                                       ContentCounts* counts) {
  std::vector<std::string> out;
  ContentCounts local;
  ContentCounts& n = counts ? *counts : local;
  // Cleared first, so a caller's old numbers do not remain when loading fails.
  n = {};
  engine::ContentLibrary library(types, assets);
  try {
    library.load(dir);
  } catch (const engine::ContentError& e) {
    // If the library does not load there are no scenes to build, so the load error is the only
    // fault returned and the counts stay zero.
    out.emplace_back(e.what());
    return out;
  }
  n.scenes = library.scene_names().size();
  n.prefabs = library.prefab_count();
  for (const std::string& name : library.scene_names()) {
    const auto scene = library.scene(name);
    const std::string file = (dir / "scenes" / (name + ".json")).string();
    // A new world for each scene, so nothing built for one can show up in the rules or counts of
    // the next.
    World::Config config;
    config.scratch = true;
    World world(config);
    // The rules read the scene as built, before any of its components' code has run.
    world.register_scene(name, [&](World& w) {
      // This builder runs inside load_scene_now() below, while the names it captures by reference
      // still exist. The handles in `made` tie each template component to the one built from it.
      const engine::Instance made = engine::instantiate_with_handles(*scene, w);
      SceneRules(file, types, out).run(w, *scene, made);
      // Adds to one total over all scenes, after the rules have run.
      w.for_each_object([&](GameObject&) { ++n.objects; }, true);
    });
    world.load_scene_now(name);
  }
  return out;
}

// One line for the log, with singular and plural forms: 1 scene, 0 prefabs, 12 objects and 1 fault
// give "content check: 1 scene, 0 prefabs, 12 objects checked, 1 fault".
std::string check_summary(const ContentCounts& counts, size_t faults) {
  auto plural = [](size_t k, const char* one, const char* many) { return std::to_string(k) + " " + (k == 1 ? one : many); };
  return "content check: " + plural(counts.scenes, "scene", "scenes") + ", " + plural(counts.prefabs, "prefab", "prefabs") +
         ", " + plural(counts.objects, "object", "objects") + " checked, " + plural(faults, "fault", "faults");
}

}  // namespace bh::app
