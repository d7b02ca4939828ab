#include "app/check_content.h"

#include <cmath>
#include <functional>
#include <string_view>

#include "engine/content/content.h"
#include "engine/content/template.h"
#include "engine/core/world.h"
#include "game/level/GameManager.h"
#include "game/level/idFinder.h"
#include "game/level/levelmanger.h"
#include "game/mechanics/IsCharacterEnter.h"
#include "game/mechanics/object_pickup.h"
#include "platform/Physics.h"

namespace bh::app {

namespace {

constexpr int kIgnoreRaycast = 2;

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

class SceneRules {
 public:
  SceneRules(std::string file, std::vector<std::string>& out) : file_(std::move(file)), out_(out) {}

  void run(World& world) {
    std::vector<GameObject*> objects;
    for (const auto& root : world.scene_roots()) each_object(*root, [&](GameObject& o) { objects.push_back(&o); });
    std::vector<const BoxCollider*> route_volumes;
    std::vector<const GameObject*> level_roots, players;
    std::vector<const GameManager*> directors;
    for (GameObject* o : objects) {
      if (o->get_component<IsCharacterEnter>()) {
        bool any = false;
        for (auto* c : o->get_components<BoxCollider>())
          if (c->is_trigger) route_volumes.push_back(c), any = true;
        if (!any) fault(*o, "IsCharacterEnter", "", "a route trigger needs a trigger BoxCollider on its object");
        else if (o->layer() != kIgnoreRaycast)
          fault(*o, "IsCharacterEnter", "", "a route trigger must be on layer 2 \"Ignore Raycast\", or it blocks the aim");
      }
      if (auto* lm = o->get_component<levelmanger>())
        for (const auto& l : lm->levels)
          if (l.get()) level_roots.push_back(l.get());
      if (o->get_component<object_pickup>()) players.push_back(o);
      if (auto* gm = o->get_component<GameManager>()) directors.push_back(gm);
    }
    for (const GameManager* gm : directors) {
      routes(*gm, "waypoints", gm->waypoints, route_volumes);
      routes(*gm, "waypointsofbasement", gm->waypointsofbasement, route_volumes);
    }
    for (GameObject* o : objects) {
      const bool goal = o->compare_tag("puppy") || o->compare_tag("target") || o->compare_tag("key");
      const bool item = o->get_component<idFinder>() != nullptr;
      if ((goal || item) && !level_roots.empty()) {
        bool held = false, placed = false;
        for (const GameObject* p : players) held = held || under(*o, *p);
        for (const GameObject* l : level_roots) placed = placed || under(*o, *l);
        if (!held && !placed)
          fault(*o, "", "", goal ? "an object tagged \"" + o->tag() + "\" must lie under a level root"
                                 : "a world copy of an item (idFinder) must lie under a level root");
      }
      if ((o->compare_tag("Enemy") || o->compare_tag("Enemyofbasement")) && !o->get_components<Collider>().empty()) {
        bool body = false;
        for (const GameObject* p = o; p && !body; p = p->parent()) body = p->get_component<Rigidbody>() != nullptr;
        if (!body) fault(*o, "", "", "an enemy's colliders need a Rigidbody (kinematic) to meet the route triggers");
      }
    }
  }

 private:
  void routes(const GameManager& gm, std::string_view field, const std::vector<Ref<GameObject>>& route,
              const std::vector<const BoxCollider*>& volumes) {
    for (size_t i = 0; i < route.size(); ++i) {
      const std::string name = std::string(field) + "[" + std::to_string(i) + "]";
      const GameObject* w = route[i].get();
      if (!w) {
        fault(gm.game_object(), "GameManager", name, "no waypoint");
        continue;
      }
      bool in = false;
      for (const BoxCollider* v : volumes) in = in || inside(*v, w->transform().position());
      if (!in)
        fault(gm.game_object(), "GameManager", name,
              "waypoint \"" + w->path() + "\" lies inside no route trigger (a trigger BoxCollider with IsCharacterEnter)");
    }
  }

  void fault(const GameObject& o, std::string_view component, std::string_view field, const std::string& what) {
    std::string line = file_ + ": object \"" + o.path() + "\"";
    if (!component.empty()) line += ", component \"" + std::string(component) + "\"";
    if (!field.empty()) line += ", field \"" + std::string(field) + "\"";
    out_.push_back(line + ": " + what);
  }

  std::string file_;
  std::vector<std::string>& out_;
};

}  // namespace

std::vector<std::string> check_content(const std::filesystem::path& dir, const TypeRegistry& types, engine::AssetCache& assets) {
  std::vector<std::string> out;
  engine::ContentLibrary library(types, assets);
  try {
    library.load(dir);
  } catch (const engine::ContentError& e) {
    out.emplace_back(e.what());
    return out;
  }
  for (const std::string& name : library.scene_names()) {
    const auto scene = library.scene(name);
    const std::string file = (dir / "scenes" / (name + ".json")).string();
    World::Config config;
    config.scratch = true;
    World world(config);
    // The rules read the scene as built, before any of its components' code has run.
    world.register_scene(name, [&](World& w) {
      engine::instantiate(*scene, w);
      SceneRules(file, out).run(w);
    });
    world.load_scene_now(name);
  }
  return out;
}

}  // namespace bh::app
