// The level rules of barkhaus --check-content over small scenes: a sound one checks clean, and each
// change below breaks exactly one rule, reported as one line naming the object, component and field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/check_content.h"
#include "tests/app/game_content.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A component with every required field at an empty value its load-time rules let through.
json blank(const TypeRegistry& types, const std::string& type) {
  const TypeInfo* info = types.find(type);
  EXPECT_TRUE(info) << type;
  json c = {{"type", type}};
  for (const FieldInfo& f : info->fields) {
    if (!f.required) continue;
    const double number = f.rules.above ? *f.rules.above + 1 : 0;
    switch (f.type->kind) {
      case ValueKind::array:
        if (f.type->element->kind == ValueKind::float32 || f.type->element->kind == ValueKind::int32)
          c[f.name] = std::vector<double>(f.rules.min_size, number);
        else
          c[f.name] = std::vector<std::nullptr_t>(f.rules.min_size, nullptr);
        break;
      case ValueKind::boolean: c[f.name] = false; break;
      case ValueKind::actions: c[f.name] = json::array(); break;
      case ValueKind::object_ref:
      case ValueKind::component_ref: c[f.name] = nullptr; break;
      default: c[f.name] = number; break;
    }
  }
  return c;
}

json with(json c, const json& fields) {
  c.update(fields);
  return c;
}

json trigger(bool is_trigger = true) { return {{"type", "BoxCollider"}, {"isTrigger", is_trigger}, {"size", {1, 2, 1}}}; }

// Finds an object by its path in the scene's JSON.
json& at(json& scene, const std::string& path) {
  json* list = &scene["objects"];
  json* found = nullptr;
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, end - start);
    found = nullptr;
    for (json& o : *list)
      if (o["name"] == name) found = &o;
    if (!found) throw std::runtime_error("no object " + path);
    if (!found->contains("children")) (*found)["children"] = json::array();
    list = &(*found)["children"];
    start = end + 1;
  }
  return *found;
}

void add_child(json& scene, const std::string& parent, json object) { at(scene, parent)["children"].push_back(std::move(object)); }

struct CheckRules : ::testing::Test {
  GameContent content;
  fs::path dir = fs::temp_directory_path() / ("barkhaus_check_rules_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ~CheckRules() override { fs::remove_all(dir); }

  // Thirteen level roots with a use target, an item, a door and its button, a fire with its zone, a
  // fridge volume and an electric box in them; a player with two held copies, a hose and three
  // weapons; one route trigger that every waypoint lies in.
  json sound() {
    const TypeRegistry& t = content.types;
    json levels = json::array(), roots = json::array();
    for (int i = 0; i < 13; ++i) {
      levels.push_back("Levels/L" + std::to_string(i));
      roots.push_back({{"name", "L" + std::to_string(i)}, {"position", {2.0 * i, 1, 5}}});
    }
    json scene = {{"objects", json::array()}};
    json& objects = scene["objects"];
    objects.push_back({{"name", "Levels"}, {"components", {with(blank(t, "levelmanger"), {{"levels", levels}})}}, {"children", roots}});
    objects.push_back({{"name", "Routes"},
                       {"children", {{{"name", "W0"}, {"layer", "Ignore Raycast"}, {"position", {0, 1, -5}},
                                      {"components", {trigger(), {{"type", "IsCharacterEnter"}}}}}}}});
    const json weapon = {{"name", "W"}};
    json player = {{"name", "Player"},
                   {"components", {with(blank(t, "object_pickup"), {{"pickup", {"Player/Held0", "Player/Held1"}},
                                                                     {"dooropenBt", "HUD/DoorBtn"}})}},
                   {"children",
                    {{{"name", "Held0"}},
                     {{"name", "Held1"}},
                     {{"name", "HoseGun"}, {"components", {blank(t, "Hose")}}},
                     {{"name", "Weapons"},
                      {"components", {with(blank(t, "weaponSwitching"),
                                           {{"weapons", {"Player/Weapons/W0", "Player/Weapons/W1", "Player/Weapons/W2"}}})}},
                      {"children", {with(weapon, {{"name", "W0"}}), with(weapon, {{"name", "W1"}}), with(weapon, {{"name", "W2"}})}}}}}};
    objects.push_back(player);
    objects.push_back({{"name", "HUD"},
                       {"children", {{{"name", "DoorBtn"},
                                      {"components", {{{"type", "Button"},
                                                       {"onClick", {{{"target", "Levels/L12/Door"}, {"op", "doorAnim"}}}}}}}}}}});
    objects.push_back({{"name", "Director"},
                       {"components", {with(blank(t, "GameManager"),
                                            {{"hose", "Player/HoseGun"},
                                             {"pickupINScene", {"Levels/L1/Hammer", "Levels/L9/Screwdriver"}},
                                             {"waypoints", std::vector<std::string>(15, "Routes/W0")},
                                             {"waypointsofbasement", std::vector<std::string>(2, "Routes/W0")}})}}});
    add_child(scene, "Levels/L1", {{"name", "Hammer"}, {"components", {{{"type", "idFinder"}, {"id", 0}}, trigger(false)}}});
    add_child(scene, "Levels/L1", {{"name", "Mirror"}, {"tag", "mirror"}, {"components", {trigger(false)}}});
    add_child(scene, "Levels/L9", {{"name", "Screwdriver"}, {"components", {{{"type", "idFinder"}, {"id", 1}}, trigger(false)}}});
    add_child(scene, "Levels/L5",
              {{"name", "Fire"},
               {"components", {{{"type", "ParticleSystemMultiplier"}, {"multiplier", 50}}, {{"type", "ParticleSystem"}}}},
               {"children", {{{"name", "Zone"}, {"layer", "Ignore Raycast"}, {"components", {trigger(), {{"type", "frieController"}}}}}}}});
    add_child(scene, "Levels/L8",
              {{"name", "Fridge"}, {"layer", "Ignore Raycast"}, {"components", {trigger(), blank(t, "doorClose")}}});
    add_child(scene, "Levels/L9",
              {{"name", "Box"}, {"layer", "Ignore Raycast"}, {"components", {trigger(), {{"type", "electricbox"}}}}});
    add_child(scene, "Levels/L12", {{"name", "Door"}, {"components", {trigger(), blank(t, "DoorOpen")}}});
    return scene;
  }

  std::vector<std::string> check(const json& scene) {
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes" / "gamplay.json") << scene.dump(1);
    return app::check_content(dir, content.types, content.assets);
  }
};

TEST_F(CheckRules, SoundLevelsCheckClean) {
  const auto faults = check(sound());
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(CheckRules, EachBrokenRuleGivesOneLineNamingWhere) {
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    const char* where;    // the object, component and field named; "" for content that checks clean
    const char* problem;  // part of the reason
  };
  const json small_system = {{"type", "ParticleSystem"}, {"startSizeMultiplier", -48}};
  const Case cases[] = {
      {"a use target outside the level roots",
       [](json& s) { s["objects"].push_back({{"name", "Stray"}, {"tag", "PC"}}); }, "object \"Stray\":",
       "an object tagged \"PC\" (a use target) must lie under a level root"},
      {"a door outside the level roots",
       [this](json& s) {
         s["objects"].push_back({{"name", "Loose"}, {"components", {blank(content.types, "DoorOpen")}}});
       },
       "object \"Loose\", component \"DoorOpen\":", "a DoorOpen must lie under a level root"},
      {"doors in two levels",
       [this](json& s) { add_child(s, "Levels/L3", {{"name", "Door"}, {"components", {blank(content.types, "DoorOpen")}}}); },
       "object \"Levels/L12/Door\", component \"DoorOpen\":",
       "this one lies under \"Levels/L12\", \"Levels/L3/Door\" under \"Levels/L3\""},
      {"a door button that calls no door",
       [](json& s) { at(s, "HUD/DoorBtn")["components"][0]["onClick"][0] = {{"target", "Player"}, {"op", "pickupBtn"}}; },
       "object \"Player\", component \"object_pickup\", field \"dooropenBt\":",
       "the door-open button \"HUD/DoorBtn\" has no Button whose onClick calls a DoorOpen"},
      {"level root 2 with three children",
       [](json& s) {
         for (const char* n : {"A", "B", "C"}) add_child(s, "Levels/L2", {{"name", n}});
       },
       "object \"Levels\", component \"levelmanger\", field \"levels[2]\":",
       "level root \"Levels/L2\" has exactly 3 children: the level director then deactivates its child 2 (\"Levels/L2/C\")"},
      {"a collider below a held copy",
       [](json& s) { add_child(s, "Player/Held1", {{"name", "Grip"}, {"components", {trigger(false)}}}); },
       "object \"Player/Held1/Grip\", component \"BoxCollider\":",
       "a collider on or below the held copy object_pickup.pickup[1] must be on layer 2"},
      {"a trigger on the hose",
       [](json& s) { at(s, "Player/HoseGun")["components"].push_back(trigger()); },
       "object \"Player/HoseGun\", component \"BoxCollider\":", "below the hose (GameManager.hose)"},
      {"a sphere on a weapon",
       [](json& s) { at(s, "Player/Weapons/W2")["components"].push_back({{"type", "SphereCollider"}}); },
       "object \"Player/Weapons/W2\", component \"SphereCollider\":", "below the weapon weaponSwitching.weapons[2]"},
      {"a collider on \"Ignore Raycast\" below a weapon",
       [](json& s) {
         add_child(s, "Player/Weapons/W0", {{"name", "Blade"}, {"layer", "Ignore Raycast"}, {"components", {trigger(false)}}});
       },
       "", ""},
      {"a fridge volume on the default layer", [](json& s) { at(s, "Levels/L8/Fridge").erase("layer"); },
       "object \"Levels/L8/Fridge\", component \"doorClose\":", "volume must be on layer 2 \"Ignore Raycast\""},
      {"a fire zone on the default layer", [](json& s) { at(s, "Levels/L5/Fire/Zone").erase("layer"); },
       "object \"Levels/L5/Fire/Zone\", component \"frieController\":", "volume must be on layer 2"},
      {"an electric box without a trigger",
       [](json& s) { at(s, "Levels/L9/Box")["components"][0]["isTrigger"] = false; },
       "object \"Levels/L9/Box\", component \"electricbox\":", "needs a trigger collider on its object"},
      {"a fire zone whose parent is no fire",
       [](json& s) {
         json& fire = at(s, "Levels/L5/Fire");
         fire["components"].erase(0);
       },
       "object \"Levels/L5/Fire/Zone\", component \"frieController\":",
       "a fire zone's parent must carry a ParticleSystemMultiplier"},
      {"a fire that dies before its zone completes the level",
       [](json& s) { at(s, "Levels/L5/Fire")["components"][0]["multiplier"] = 1; },
       "object \"Levels/L5/Fire\", component \"ParticleSystemMultiplier\", field \"multiplier\":",
       "is 2.00: continuous spraying removes it after 0.46 s, before its fire zone completes the level at 9.00 s; raise "
       "multiplier (or the systems' startSizeMultiplier) above 45.65"},
      {"a fire still large when its zone completes the level",
       [](json& s) { at(s, "Levels/L5/Fire")["components"][0]["multiplier"] = 60; },
       "object \"Levels/L5/Fire\", component \"ParticleSystemMultiplier\", field \"multiplier\":",
       "is 61.00: when its fire zone completes the level at 9.00 s of continuous spraying it still stands at 0.26 of its "
       "size; keep multiplier (or the systems' startSizeMultiplier) below 56.25 so that it burns down to under 0.20"},
      {"the smallest of a fire's systems decides",
       [&](json& s) { add_child(s, "Levels/L5/Fire", {{"name", "Smoke"}, {"components", {small_system}}}); },
       "field \"multiplier\":", "is 2.00:"},
      {"an inactive system below a fire does not count",
       [&](json& s) { add_child(s, "Levels/L5/Fire", {{"name", "Smoke"}, {"active", false}, {"components", {small_system}}}); },
       "", ""},
      {"a world copy under another item's index",
       [](json& s) { at(s, "Director")["components"][0]["pickupINScene"] = {"Levels/L9/Screwdriver", nullptr}; },
       "object \"Director\", component \"GameManager\", field \"pickupINScene[0]\":",
       "world copy \"Levels/L9/Screwdriver\" carries idFinder id 1, not 0"},
      {"a world copy that is no item",
       [](json& s) { at(s, "Director")["components"][0]["pickupINScene"][1] = "Levels/L1/Mirror"; },
       "field \"pickupINScene[1]\":", "world copy \"Levels/L1/Mirror\" carries no idFinder"},
      {"an item without a held copy",
       [](json& s) { at(s, "Player")["components"][0]["pickup"][1] = nullptr; },
       "object \"Player\", component \"object_pickup\", field \"pickup[1]\":",
       "no held copy for item id 1 (of \"Levels/L9/Screwdriver\")"},
      {"a level start on the route", [](json& s) { at(s, "Levels/L4")["position"] = {0.3, 0.5, -5.2}; },
       "object \"Levels/L4\":", "the level's start (the root's position) lies inside the route trigger \"Routes/W0\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json s = sound();
    c.change(s);
    const auto faults = check(s);
    if (*c.where == 0) {
      EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
      continue;
    }
    ASSERT_EQ(faults.size(), 1u) << ::testing::PrintToString(faults);
    EXPECT_EQ(faults[0].rfind((dir / "scenes" / "gamplay.json").string() + ": object \"", 0), 0u) << faults[0];
    EXPECT_NE(faults[0].find(c.where), std::string::npos) << faults[0];
    EXPECT_NE(faults[0].find(c.problem), std::string::npos) << faults[0];
  }
}

}  // namespace
}  // namespace bh::test
