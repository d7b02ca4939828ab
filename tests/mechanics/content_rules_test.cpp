// Content the mechanics would fail on in play is refused at load, naming the component and field:
// short arrays, item ids without a held or world copy, routes too short for the enemies that walk
// them, a weapon count that would never come back to the cycle, a dog swap that would hide itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/content/content.h"
#include "engine/register_types.h"
#include "game/level/register_level_types.h"
#include "game/mechanics/register_mechanics_types.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A component with every required field at an empty value that its rules let through: null
// references, lists of nulls (or of ones) as long as they must be, zeros (or one above a bound).
json blank(const TypeRegistry& types, const std::string& type) {
  // The fields come from the registry and not from a list kept here, so a field that becomes
  // required later gets a value without a change to this test.
  const TypeInfo* info = types.find(type);
  EXPECT_TRUE(info) << type;
  json c = {{"type", type}};
  for (const FieldInfo& f : info->fields) {
    // Optional fields are left out, so the loader's own defaults stay in force for them.
    if (!f.required) continue;
    // `above` is an exclusive bound, so the bound itself would be refused: a field that must be
    // above 0 gets 1.
    const double number = f.rules.above ? *f.rules.above + 1 : 0;
    if (f.type->kind == ValueKind::array && f.rules.min_size > 0) {
      const bool numbers = f.type->element->kind == ValueKind::int32 || f.type->element->kind == ValueKind::float32 ||
                           f.type->element->kind == ValueKind::float64;
      // A list of at least three numbers above 0 becomes three ones, while a list of references of
      // that length becomes three nulls.
      c[f.name] = numbers ? json(std::vector<double>(f.rules.min_size, number))
                          : json(std::vector<std::nullptr_t>(f.rules.min_size, nullptr));
      // Without this the switch below would replace the filled list with an empty one, which its
      // minimum length refuses.
      continue;
    }
    switch (f.type->kind) {
      case ValueKind::boolean: c[f.name] = false; break;
      case ValueKind::string: c[f.name] = ""; break;
      case ValueKind::vec2: c[f.name] = {0, 0}; break;
      case ValueKind::vec3:
      case ValueKind::quat: c[f.name] = {0, 0, 0}; break;
      case ValueKind::color: c[f.name] = {1, 1, 1}; break;
      case ValueKind::array:
      case ValueKind::actions: c[f.name] = json::array(); break;
      case ValueKind::object_ref:
      case ValueKind::component_ref: c[f.name] = nullptr; break;
      default: c[f.name] = number; break;
    }
  }
  return c;
}

// A null stands for a reference that is not set. The length rules count the entries whether they
// are set or not, so no real objects are needed to satisfy them.
json nulls(int n) { return json(std::vector<std::nullptr_t>(static_cast<size_t>(n), nullptr)); }

struct Scene {
  json director, pickup, trigger, watcher, weapons, swap;
  // The highest id decides how many copies are needed: id 3 is the fourth entry, so both the held
  // and the world list must have four.
  std::vector<int> item_ids{0, 3};
  bool with_trigger = true, with_watcher = true;
};

struct Rules : ::testing::Test {
  TypeRegistry types;
  fs::path dir;

  Rules() {
    engine::register_surface_types(types);
    engine::register_physics_types(types);
    register_level_types(types);
    register_mechanics_types(types);
    // The process id keeps test processes that run at the same time from deleting each other's
    // content.
    dir = fs::temp_directory_path() / ("barkhaus_mechanics_rules_" + std::to_string(getpid()));
  }
  ~Rules() override { fs::remove_all(dir); }

  // A gameplay scene whose content is just long enough everywhere.
  Scene sound() const {
    // Each length set here is the smallest that loads; the table of refused cases takes one entry
    // away from each in turn. Raising one of them would leave its limit untested.
    Scene s;
    s.director = blank(types, "GameManager");
    s.director["waypoints"] = nulls(15);
    s.director["waypointsofbasement"] = nulls(2);
    s.director["pickupINScene"] = nulls(4);
    s.director["dance"] = nulls(8);
    s.director["EndingFoot"] = nulls(13);
    s.pickup = blank(types, "object_pickup");
    s.pickup["pickup"] = nulls(4);
    s.pickup["Pick_img"] = nulls(13);
    s.trigger = blank(types, "IsCharacterEnter");
    s.watcher = blank(types, "CatchThePlayer");
    s.weapons = blank(types, "weaponSwitching");
    s.weapons["weapons"] = nulls(3);
    s.swap = blank(types, "activeotherdog");
    s.swap["dog"] = "Dogs/Dog";
    return s;
  }

  // "" when the scene loads, else the error.
  std::string load(const Scene& s) {
    json objects = json::array();
    objects.push_back({{"name", "Director"}, {"components", {s.director}}});
    objects.push_back({{"name", "Player"}, {"components", {s.pickup}}});
    json items = json::array();
    for (size_t i = 0; i < s.item_ids.size(); ++i)
      items.push_back({{"name", "Item" + std::to_string(i)}, {"components", {{{"type", "idFinder"}, {"id", s.item_ids[i]}}}}});
    objects.push_back({{"name", "Items"}, {"children", items}});
    json enemies = json::array();
    if (s.with_trigger) enemies.push_back({{"name", "Route"}, {"components", {s.trigger}}});
    if (s.with_watcher) enemies.push_back({{"name", "Enemy"}, {"components", {s.watcher}}});
    // The enemies sit under an inactive parent, yet their route needs are still expected to be
    // found, so the check has to look at inactive objects too.
    objects.push_back({{"name", "Enemies"}, {"active", false}, {"children", enemies}});
    objects.push_back({{"name", "Holder"}, {"components", {s.weapons}}});
    // The kennel is a child of "Dogs" and a sibling of "Dog". Naming "Dogs" as the dog would
    // therefore hide the kennel, and the swap on it, as well.
    objects.push_back({{"name", "Dogs"},
                       {"children", {{{"name", "Dog"}}, {{"name", "Kennel"}, {"components", {s.swap}}}}}});
    // The cases share one directory, so the scene of the previous one is removed before the next
    // is written.
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    // The stream is a temporary that is destroyed at the end of this statement. That flushes and
    // closes the file before the library reads it.
    std::ofstream(dir / "scenes" / "gamplay.json") << json{{"objects", objects}}.dump(1);
    engine::AssetCache assets(dir);
    engine::register_surface_assets(assets);
    engine::ContentLibrary library(types, assets);
    try {
      library.load(dir);
    } catch (const engine::ContentError& e) {
      // The message is copied into the returned string here, while the exception still exists.
      return e.what();
    }
    return "";
  }
};

// The refused cases below each change this scene a little, so their errors mean something only as
// long as it loads unchanged.
TEST_F(Rules, ContentJustLongEnoughLoads) { EXPECT_EQ(load(sound()), ""); }

TEST_F(Rules, ContentTheMechanicsWouldFailOnIsRefusedNamingWhere) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> change;
    const char* where;    // the object, component and field named
    const char* problem;  // part of the reason
  };
  // The limits follow from the scene of sound(): weapons cycle through 0, 1 and 2, so a count of 3
  // is the first outside. A case should break one rule only, or the error found may belong to
  // another.
  const Case cases[] = {
      {"a short house route with route triggers", [](Scene& s) { s.director["waypoints"] = nulls(14); },
       "object \"Director\", component \"GameManager\", field \"waypoints\"",
       "the house route has 14 waypoints, but the route trigger IsCharacterEnter on \"Enemies/Route\" needs at least 15"},
      {"a short house route with a chase watcher only",
       [](Scene& s) {
         s.director["waypoints"] = nulls(3);
         // The trigger needs 15 waypoints too and could be the one named, so it is removed to make
         // the watcher the reason given.
         s.with_trigger = false;
       },
       "field \"waypoints\"", "the chase watcher CatchThePlayer on \"Enemies/Enemy\" needs at least 15"},
      {"a short basement route with route triggers", [](Scene& s) { s.director["waypointsofbasement"] = nulls(1); },
       "component \"GameManager\", field \"waypointsofbasement\"", "the basement route has 1 waypoint, but"},
      {"two weapons", [](Scene& s) { s.weapons["weapons"] = nulls(2); },
       "object \"Holder\", component \"weaponSwitching\", field \"weapons\"", ""},
      {"seven celebrations", [](Scene& s) { s.director["dance"] = nulls(7); }, "field \"dance\"", ""},
      {"twelve end markers", [](Scene& s) { s.director["EndingFoot"] = nulls(12); }, "field \"EndingFoot\"", ""},
      {"twelve pick-up images", [](Scene& s) { s.pickup["Pick_img"] = nulls(12); },
       "object \"Player\", component \"object_pickup\", field \"Pick_img\"", ""},
      {"one held copy", [](Scene& s) { s.pickup["pickup"] = nulls(1); }, "field \"pickup\"", ""},
      {"an item id beyond the held copies",
       [](Scene& s) {
         s.pickup["pickup"] = nulls(3);
         // The world copies are raised to six so that only the held ones are short: three entries
         // serve ids 0 to 2 and leave id 3 without one.
         s.director["pickupINScene"] = nulls(6);
       },
       "component \"object_pickup\", field \"pickup\"",
       "the item id 3 of \"Items/Item1\" has no held copy: pickup has 3 entries"},
      {"an item id beyond the world copies", [](Scene& s) { s.director["pickupINScene"] = nulls(3); },
       "field \"pickup\"", "has no world copy: pickupINScene of the GameManager on \"Director\" has 3 entries"},
      {"a negative item id", [](Scene& s) { s.item_ids = {-1}; }, "field \"pickup\"", "the item id -1"},
      {"a weapon count past the cycle", [](Scene& s) { s.weapons["currentWeapon"] = 3; },
       "field \"currentWeapon\"", "must be 0, 1 or 2, not 3"},
      {"a dog swap on the dog it hides", [](Scene& s) { s.swap["dog"] = "Dogs"; },
       "object \"Dogs/Kennel\", component \"activeotherdog\", field \"dog\"", "is \"Dogs\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh scene, so its change does not leak into the next. If the scene
    // loads after all, the empty result does not contain the place and the case fails.
    Scene s = sound();
    c.change(s);
    const std::string error = load(s);
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
}

TEST_F(Rules, RoutesAreOnlyCheckedWhereEnemiesWalkThem) {
  Scene s = sound();
  s.with_trigger = false;
  s.with_watcher = false;
  s.director["waypoints"] = nulls(0);
  s.director["waypointsofbasement"] = nulls(0);
  EXPECT_EQ(load(s), "");
  s.with_watcher = true;
  // The basement route stays empty here: the watcher alone does not need it, while a route trigger
  // would have it refused.
  s.director["waypoints"] = nulls(15);
  EXPECT_EQ(load(s), "") << "a chase watcher walks only the house route";
}

}  // namespace
}  // namespace bh::test
