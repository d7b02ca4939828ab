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
    // Optional fields are left out, so a test that needs one adds it through with().
    if (!f.required) continue;
    // An exclusive lower bound is cleared by adding one: a field that must be above 0 gets 1, and
    // a field without such a bound gets 0.
    const double number = f.rules.above ? *f.rules.above + 1 : 0;
    switch (f.type->kind) {
      case ValueKind::array:
        // An array gets exactly its minimum number of entries, so a min_size of 0 gives an empty
        // one. Float and int elements repeat the number worked out above; other element kinds are
        // filled with null.
        if (f.type->element->kind == ValueKind::float32 || f.type->element->kind == ValueKind::int32)
          c[f.name] = std::vector<double>(f.rules.min_size, number);
        else
          c[f.name] = std::vector<std::nullptr_t>(f.rules.min_size, nullptr);
        break;
      case ValueKind::boolean: c[f.name] = false; break;
      case ValueKind::actions: c[f.name] = json::array(); break;
      // Null stands for a reference that is not set. The scenes below overwrite just the
      // references their rule needs.
      case ValueKind::object_ref:
      case ValueKind::component_ref: c[f.name] = nullptr; break;
      default: c[f.name] = number; break;
    }
  }
  return c;
}

// Takes the component by value, so the caller's copy stays as it was. The update is shallow: a key
// that already exists is replaced whole, arrays included, and is not merged.
json with(json c, const json& fields) {
  c.update(fields);
  return c;
}

// The same box serves as a trigger volume or, with false, as a solid collider, so cases can switch
// between them without changing the shape.
json trigger(bool is_trigger = true) { return {{"type", "BoxCollider"}, {"isTrigger", is_trigger}, {"size", {1, 2, 1}}}; }

// Finds an object by its path in the scene's JSON.
json& at(json& scene, const std::string& path) {
  // The walk goes down one children array per path segment. For "Levels/L5/Fire" the segments
  // start at 0, 7 and 10.
  json* list = &scene["objects"];
  json* found = nullptr;
  // The bound includes path.size(), because the last segment moves start to size + 1 and that ends
  // the loop. An empty path therefore runs once, looks for an object named "", and throws if there
  // is none.
  for (size_t start = 0; start <= path.size();) {
    // find gives npos for the last segment, which has no slash after it; min turns that into the
    // end of the string.
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, end - start);
    // Cleared for each segment, so that a missing child is reported and does not pass for its
    // parent.
    found = nullptr;
    // There is no early exit, so among siblings of the same name the last one is taken.
    for (json& o : *list)
      if (o["name"] == name) found = &o;
    if (!found) throw std::runtime_error("no object " + path);
    // A leaf gets an empty children array on lookup. That keeps the list pointer valid for the
    // next segment and lets add_child append to an object that had no children.
    if (!found->contains("children")) (*found)["children"] = json::array();
    list = &(*found)["children"];
    start = end + 1;
  }
  // The reference points into the scene itself, so edits through it change the scene. It must not
  // be used after something is pushed into the array that holds the object, since that can move
  // the elements.
  return *found;
}

// The parent must already exist, or at() throws. The new object goes last, so its child index is
// the number of children added before it.
void add_child(json& scene, const std::string& parent, json object) { at(scene, parent)["children"].push_back(std::move(object)); }

// Each test edits a scene held as JSON and hands it to check(), which writes it out as a small
// content folder and returns the checker's lines. CheckPatrols reuses this with a scene of its
// own.
struct CheckRules : ::testing::Test {
  GameContent content;
  // The process id and the test's name keep tests that run at the same time from writing into each
  // other's folder.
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
      // The path repeats the name given to the root on the next line, so levels[i] and root "L" +
      // i belong together. The expected texts rely on this, as with "levels[2]" and "Levels/L2".
      levels.push_back("Levels/L" + std::to_string(i));
      roots.push_back({{"name", "L" + std::to_string(i)}, {"position", {2.0 * i, 1, 5}}});
    }
    json scene = {{"objects", json::array()}};
    json& objects = scene["objects"];
    objects.push_back({{"name", "Levels"}, {"components", {with(blank(t, "levelmanger"), {{"levels", levels}})}}, {"children", roots}});
    // W0's box is 1 by 2 by 1 around (0, 1, -5), so it spans x -0.5 to 0.5, y 0 to 2 and z -5.5 to
    // -4.5. The level roots stand at z 5, well outside; the last case moves L4 to (0.3, 0.5,
    // -5.2), which is inside.
    objects.push_back({{"name", "Routes"},
                       {"children", {{{"name", "W0"}, {"layer", "Ignore Raycast"}, {"position", {0, 1, -5}},
                                      {"components", {trigger(), {{"type", "IsCharacterEnter"}}}}}}}});
    // A shared base for the three weapons; with() replaces its name in each copy, and the names
    // must match the weaponSwitching paths.
    const json weapon = {{"name", "W"}};
    // The order of pickup matters: entry 0 is the held copy for item id 0 and entry 1 for id 1.
    // Held copies, hose and weapons carry no collider here, so a case that adds one breaks just
    // the rule for that place.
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
    // This button is the one dooropenBt names, and its onClick targets the DoorOpen under L12.
    // Pointing it at anything else breaks the link that the door button case tests.
    objects.push_back({{"name", "HUD"},
                       {"children", {{{"name", "DoorBtn"},
                                      {"components", {{{"type", "Button"},
                                                       {"onClick", {{{"target", "Levels/L12/Door"}, {"op", "doorAnim"}}}}}}}}}}});
    // Each index of pickupINScene must match the idFinder id of the object it names: Hammer has id
    // 0 and Screwdriver id 1. No enemy is set here, so the walking of routes is left to
    // CheckPatrols.
    objects.push_back({{"name", "Director"},
                       {"components", {with(blank(t, "GameManager"),
                                            {{"hose", "Player/HoseGun"},
                                             {"pickupINScene", {"Levels/L1/Hammer", "Levels/L9/Screwdriver"}},
                                             {"waypoints", std::vector<std::string>(15, "Routes/W0")},
                                             {"waypointsofbasement", std::vector<std::string>(2, "Routes/W0")}})}}});
    add_child(scene, "Levels/L1", {{"name", "Hammer"}, {"components", {{{"type", "idFinder"}, {"id", 0}}, trigger(false)}}});
    // A tagged use target with no idFinder. One case names it as a world copy to get the fault for
    // an object that is no item.
    add_child(scene, "Levels/L1", {{"name", "Mirror"}, {"tag", "mirror"}, {"components", {trigger(false)}}});
    add_child(scene, "Levels/L9", {{"name", "Screwdriver"}, {"components", {{{"type", "idFinder"}, {"id", 1}}, trigger(false)}}});
    // The multiplier must stay at components[0], because cases edit it by index. The expected
    // texts add the system's own size to it, 60 giving 61.00, so 50 counts as 51, which lies
    // between the limits 45.65 and 56.25.
    add_child(scene, "Levels/L5",
              {{"name", "Fire"},
               {"components", {{{"type", "ParticleSystemMultiplier"}, {"multiplier", 50}}, {{"type", "ParticleSystem"}}}},
               {"children", {{{"name", "Zone"}, {"layer", "Ignore Raycast"}, {"components", {trigger(), {{"type", "frieController"}}}}}}}});
    add_child(scene, "Levels/L8",
              {{"name", "Fridge"}, {"layer", "Ignore Raycast"}, {"components", {trigger(), blank(t, "doorClose")}}});
    // The trigger comes first in the components, and the case without a trigger switches it off
    // through index 0.
    add_child(scene, "Levels/L9",
              {{"name", "Box"}, {"layer", "Ignore Raycast"}, {"components", {trigger(), {{"type", "electricbox"}}}}});
    // The scene's one DoorOpen. A second one under another root makes the two-level fault, which
    // is reported at this door and names the other.
    add_child(scene, "Levels/L12", {{"name", "Door"}, {"components", {trigger(), blank(t, "DoorOpen")}}});
    return scene;
  }

  std::vector<std::pair<std::string, fs::path>> extra_files;  // written beside the scene: path, source
  std::vector<std::string> check(const json& scene) {
    // A test calls check() once per case in the same folder. Wiping it first drops the previous
    // scene, and copy_file would fail on a file that is already there.
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    for (const auto& [file, from] : extra_files) {
      // The listed path may include folders, such as "anims/", which must exist before the copy.
      fs::create_directories((dir / file).parent_path());
      fs::copy_file(from, dir / file);
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the checker opens the file.
    std::ofstream(dir / "scenes" / "gamplay.json") << scene.dump(1);
    return app::check_content(dir, content.types, content.assets);
  }
};

TEST_F(CheckRules, SoundLevelsCheckClean) {
  // This is the baseline for the cases below: a fault in the unchanged scene would turn up in each
  // of them and spoil their count of one.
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
  // Added below the fire, this system brings the size down to 50 - 48 = 2, the same 2.00 that a
  // multiplier of 1 gives with the fire's own system. Two cases share it, one with the object
  // active and one with it inactive.
  const json small_system = {{"type", "ParticleSystem"}, {"startSizeMultiplier", -48}};
  // Changes are kept narrow so that they break one rule and leave the others intact. The figures
  // in the fire cases fit a size that falls by 45 in 9 s: (61 - 45) / 61 is 0.26 and (56.25 - 45)
  // / 56.25 is 0.20.
  const Case cases[] = {
      {"a use target outside the level roots",
       [](json& s) { s["objects"].push_back({{"name", "Stray"}, {"tag", "PC"}}); }, "object \"Stray\":",
       "an object tagged \"PC\" (a use target) must lie under a level root"},
      {"a door outside the level roots",
       [this](json& s) {
         // Pushed to the top level of the scene, so no level root is above it.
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
         // L2 has no children in sound(), so these make exactly three, and the child at index 2 is
         // "C", as the expected text says.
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
         // The same solid collider on the default layer would be a fault; the layer alone makes it
         // allowed, so this case expects no lines.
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
         // Removes the ParticleSystemMultiplier at index 0 and keeps the ParticleSystem and the
         // zone, so the parent still exists but no longer counts as a fire.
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
    // A fresh scene for each case, so changes do not add up.
    json s = sound();
    c.change(s);
    const auto faults = check(s);
    if (*c.where == 0) {
      EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
      continue;
    }
    // The count is asserted before faults[0] is read. It also catches a change that sets off a
    // second rule. A failure here ends the whole test, so later cases do not run.
    ASSERT_EQ(faults.size(), 1u) << ::testing::PrintToString(faults);
    // rfind with position 0 matches only at the start, so the line must begin with the scene
    // file's path and then the object.
    EXPECT_EQ(faults[0].rfind((dir / "scenes" / "gamplay.json").string() + ": object \"", 0), 0u) << faults[0];
    EXPECT_NE(faults[0].find(c.where), std::string::npos) << faults[0];
    EXPECT_NE(faults[0].find(c.problem), std::string::npos) << faults[0];
  }
}

// Two rooms joined by a doorway with a door (open at the start), a house route between a trigger in
// each room (15 entries, alternating) walked by an enemy, and thirteen level roots. A level root
// holding a doorClose can shut the door; the checker walks every route segment over the navigation
// mesh with the enemy's colliders, in every door state the levels can bring about.
struct CheckPatrols : CheckRules {
  // The position is the middle of the box: the floor at y -0.5 with height 1 has its top at 0,
  // where the enemies stand.
  static json box(const std::string& name, Vec3 at, Vec3 size) {
    return {{"name", name}, {"position", {at.x, at.y, at.z}}, {"components", {{{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}}}}};
  }
  // At y 0.5 the box reaches from -0.1 to 2.1 and is only 0.2 wide, so a walker enters it when its
  // way leads over that spot and not when it merely passes nearby.
  static json route_trigger(const std::string& name, Vec3 at) {
    return {{"name", name}, {"layer", "Ignore Raycast"}, {"position", {at.x, at.y, at.z}},
            {"components", {{{"type", "BoxCollider"}, {"isTrigger", true}, {"center", {0, 0.5, 0}}, {"size", {0.2, 2.2, 0.2}}},
                            {{"type", "IsCharacterEnter"}}}}};
  }
  // The capsule runs from the object's position at the feet up to 1.8. The tag decides which route
  // the collider moves: "Enemy" the house route, "Enemyofbasement" the basement one.
  static json enemy(const std::string& name, const std::string& tag, Vec3 at) {
    return {{"name", name}, {"tag", tag}, {"position", {at.x, at.y, at.z}},
            {"components", {{{"type", "NavAgent"}}, {{"type", "Rigidbody"}, {"isKinematic", true}},
                            {{"type", "CapsuleCollider"}, {"center", {0, 0.9, 0}}, {"radius", 0.35}, {"height", 1.8}}}}};
  }
  json patrol_scene() {
    // The door's Animator names its controller by a path inside the content folder, so the real
    // file has to be copied there. This must run before check(); assigning the list keeps repeated
    // calls from growing it.
    extra_files = {{"anims/door_open.anim.json", fs::path(BARKHAUS_CONTENT_DIR) / "anims" / "door_open.anim.json"}};
    const TypeRegistry& t = content.types;
    json levels = json::array(), roots = json::array();
    for (int i = 0; i < 13; ++i) {
      levels.push_back("Levels/L" + std::to_string(i));
      // The roots stand at x 1 to 7 and z 5.5, inside the house but clear of both route triggers
      // at z 3.
      roots.push_back({{"name", "L" + std::to_string(i)}, {"active", false}, {"position", {1.0 + 0.5 * i, 1, 5.5}}});
    }
    json scene = {{"objects", json::array()}};
    json& o = scene["objects"];
    o.push_back({{"name", "Levels"}, {"components", {with(blank(t, "levelmanger"), {{"levels", levels}})}}, {"children", roots}});
    // Room A from x 0 to 6, room B from 6 to 12; the wall between them leaves a doorway at z 2.5 to 3.5.
    o.push_back({{"name", "House"},
                 {"components", {{{"type", "NavStatic"}}}},
                 {"children",
                  {box("Floor", {6, -0.5f, 3}, {12, 1, 6}), box("WallSouth", {6, 1.5f, 1.25f}, {0.2f, 3, 2.5f}),
                   box("WallNorth", {6, 1.5f, 4.75f}, {0.2f, 3, 2.5f})}}});
    // The door's hinge at the doorway's south post; open, its leaf lies along the wall in room A.
    json leaf = {{"name", "Leaf"}, {"position", {0.5, 1.04, 0}}, {"scale", {0.96, 2.08, 0.06}}};
    leaf["components"] = json::array({{{"type", "BoxCollider"}}});
    // This turn is the door's open state. With the hinge turned back to zero, the door's own
    // rotation puts the leaf's middle at z 2.5 + 0.5 = 3, and its width of 0.96 fills the one-unit
    // doorway.
    json hinge = {{"name", "Hinge"}, {"rotation", {0, -90, 0}}};
    // The array is spelled out because a single json value in braces can be taken as that value
    // itself and not as a list of one.
    hinge["children"] = json::array({leaf});
    json door = {{"name", "Door"}, {"position", {6, 0, 2.5}}, {"rotation", {0, -90, 0}}};
    door["components"] = json::array({{{"type", "Animator"}, {"controller", "anims/door_open.anim.json"}}});
    door["children"] = json::array({hinge});
    o.push_back(door);
    // Both triggers and the middle of the doorway are at z 3, so the way between the rooms is a
    // straight line. A trigger at (8, 3) lies on it; one at z 4.5 is 1.5 to the side, beyond the
    // walker's radius of 0.35.
    o.push_back({{"name", "Routes"}, {"children", {route_trigger("A", {2, 0.5f, 3}), route_trigger("B", {10, 0.5f, 3})}}});
    o.push_back({{"name", "Enemies"}, {"children", {enemy("Walker", "Enemy", {2, 0, 3})}}});
    json route = json::array();
    // Even entries are A and odd ones B. Entry 1 is thus the first to lead through the doorway,
    // and faults on that way are expected there, once, although later entries repeat the crossing.
    for (int i = 0; i < 15; ++i) route.push_back(i % 2 ? "Routes/B" : "Routes/A");
    // door2 names the door that a doorClose shuts. Only enemy1 is set, so the basement route has
    // no walker until a case adds one.
    o.push_back({{"name", "Director"},
                 {"components", {with(blank(t, "GameManager"), {{"waypoints", route},
                                                                {"waypointsofbasement", {"Routes/B", "Routes/A"}},
                                                                {"enemy1", "Enemies/Walker"},
                                                                {"door2", "Door"}})}}});
    return scene;
  }
};

TEST_F(CheckPatrols, RouteSegmentsAreWalkedOverTheMeshInEveryDoorState) {
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    const char* where;    // "" for content that checks clean
    const char* problem;  // part of the reason
  };
  // The off-mesh case moves B to z 30, while the floor ends at z 6.
  const Case cases[] = {
      {"two rooms, one route", [](json&) {}, "", ""},
      {"a trigger on the way from A to B",
       [](json& s) { at(s, "Routes")["children"].push_back(route_trigger("Stray", {8, 0.5f, 3})); },
       "field \"waypoints[1]\":",
       "with the doors as they start enters the route trigger \"Routes/Stray\" before its target's, and that entry advances "
       "the route"},
      {"a trigger beside the way does not count",
       [](json& s) { at(s, "Routes")["children"].push_back(route_trigger("Aside", {8, 0.5f, 4.5f})); }, "", ""},
      {"a level that shuts the only door",
       [this](json& s) {
         // The mat has the trigger and the layer that a doorClose volume must have, so the blocked
         // way is the only fault left.
         add_child(s, "Levels/L8", {{"name", "Mat"}, {"layer", "Ignore Raycast"},
                                    {"components", {trigger(), blank(content.types, "doorClose")}}});
       },
       "field \"waypoints[1]\":",
       "with \"Door\" shut (as level index 8 can leave them) does not exist: the shut door \"Door\" is in the way"},
      {"a collider tagged for the other route",
       [](json& s) {
         // Starts at B, which is also its first basement waypoint, so its colliders meet that
         // trigger on the very first stretch.
         json walker = enemy("Digger", "Enemyofbasement", {10, 0, 3});
         // The head's box spans y 0.75 to 1.25, within the trigger's height. Its tag differs from
         // the body's, so entering B would advance the house enemy's route.
         walker["children"] = {{{"name", "Head"}, {"tag", "Enemy"},
                                {"components", {{{"type", "BoxCollider"}, {"center", {0, 1.0, 0}}, {"size", {0.5, 0.5, 0.5}}}}}}};
         at(s, "Enemies")["children"].push_back(walker);
         at(s, "Director")["components"][0]["enemybasement"] = "Enemies/Digger";
       },
       "field \"waypointsofbasement[0]\":",
       "the way of the basement enemy from its start to waypointsofbasement[0] \"Routes/B\" with the doors as they start its "
       "\"Enemy\"-tagged collider on \"Enemies/Digger/Head\" enters the route trigger \"Routes/B\", which moves the house route"},
      {"a waypoint off the mesh",
       [](json& s) { at(s, "Routes/B")["position"] = {10, 0.5, 30}; }, "field \"waypoints[1]\":",
       "ends off the navigation mesh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case; it also sets extra_files, which check() then copies.
    json s = patrol_scene();
    c.change(s);
    const auto faults = check(s);
    if (*c.where == 0) {
      EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
      continue;
    }
    ASSERT_EQ(faults.size(), 1u) << ::testing::PrintToString(faults);
    // Route faults are reported at the Director's GameManager, so a case gives just the field and
    // the rest of the location is added here.
    EXPECT_NE(faults[0].find("object \"Director\", component \"GameManager\", " + std::string(c.where)), std::string::npos)
        << faults[0];
    EXPECT_NE(faults[0].find(c.problem), std::string::npos) << faults[0];
  }
}

}  // namespace
}  // namespace bh::test
