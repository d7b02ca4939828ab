// Content rules: array sizes and number bounds refused as content is read, and per-component checks
// run once at load on a built copy of each scene (wired, no hook run), each refusal naming where.
#include <gtest/gtest.h>

#include "engine/content/content.h"
#include "engine/core/world.h"
#include "platform/Engine.h"
#include "platform/Registry.h"
#include "tests/content/temp_dir.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

// Counts the hooks run by Levels and by TimedLevels, which inherits them. It is static and
// outlives a test, so both tests set it to 0 before they load anything.
struct Hooks {
  static inline int ran = 0;
};

// A level list: times per level, hint panels and which child of each panel is the hint.
struct Levels : Component {
  std::vector<float> LevelTimes;
  float maxLoadingTime = 0;  // an initialiser the rule would refuse: left out, it is not checked
  int retries = 1;
  std::vector<Ref<GameObject>> panels;
  std::vector<int> hints;
  void on_create() override { ++Hooks::ran; }
  void on_enable() override { ++Hooks::ran; }
  void on_start() override { ++Hooks::ran; }
  void on_destroy() override { ++Hooks::ran; }
  static void describe(Fields<Levels>& f) {
    // The size rule covers the array as a whole, while the bound is applied to each element and is
    // exclusive: [1, 2, 0.5] passes, [1, 2] is refused for its size, and [1, 0, 3] is refused at
    // LevelTimes[1].
    f("LevelTimes", &Levels::LevelTimes).min_size(3).above(0);
    f.optional("maxLoadingTime", &Levels::maxLoadingTime).above(0);
    // For a whole number an exclusive bound of -1 means 0 or more: 0 is accepted and -1 refused.
    f.optional("retries", &Levels::retries).above(-1);
    f.optional("panels", &Levels::panels);
    f.optional("hints", &Levels::hints);
    f.check([](const Levels& l) -> std::optional<FieldProblem> {
      // The sizes are compared first because the loop below uses one index for both lists. With
      // both left out this is 0 against 0, so a scene that gives only LevelTimes passes.
      if (l.hints.size() != l.panels.size()) return FieldProblem{"hints", "one hint per panel"};
      for (size_t i = 0; i < l.panels.size(); ++i) {
        const GameObject* p = l.panels[i].get();
        // The null test must come before child_count(). A hint counts children from 0, so for P1
        // with two children 0 and 1 pass and 2 gives "hint panel 1 has no child 2". A panel that
        // refers to nothing gets the same message.
        if (!p || l.hints[i] < 0 || l.hints[i] >= p->child_count())
          return FieldProblem{"panels", "hint panel " + std::to_string(i) + " has no child " + std::to_string(l.hints[i])};
      }
      return std::nullopt;
    });
  }
};

// Takes over the fields, rules and check of Levels and adds a check of its own.
struct TimedLevels : Levels {
  float bonus = 0;
  static void describe(Fields<TimedLevels>& f) {
    f.base<Levels>();
    f.optional("bonus", &TimedLevels::bonus);
    f.check([](const TimedLevels& t) -> std::optional<FieldProblem> {
      // Reading LevelTimes[0] relies on the min_size(3) taken over from Levels, which refuses a
      // shorter list as the content is read, before there is a copy to check. A bonus equal to the
      // first level is accepted; 5 against 1 is not.
      if (t.bonus > t.LevelTimes[0]) return FieldProblem{"bonus", "longer than the first level"};
      return std::nullopt;
    });
  }
};

// The strings are the names that scenes give as "type" and that messages quote as the component.
void register_rule_types(TypeRegistry& r) {
  r.component<Levels>("Levels");
  r.component<TimedLevels>("TimedLevels");
}

// A scene whose root "Game" has two hint panels (children "P0" with one child, "P1" with two) and
// the given component.
std::string scene(const std::string& component) {
  // The component text is spliced in as it stands, so it has to be a complete JSON object. The
  // panels differ in their number of children so that one hint can fit the one and not the other:
  // 1 fits P1 but not P0.
  return R"({"objects": [{"name": "Game", "components": [)" + component + R"(], "children": [
      {"name": "P0", "children": [{"name": "Hint"}]},
      {"name": "P1", "children": [{"name": "A"}, {"name": "B"}]}]}]})";
}
// Ends in a comma, so another member has to follow it; the cases put "hints" there.
const std::string kPanels = R"("panels": ["Game/P0", "Game/P1"], )";

struct RuleCase {
  const char* what;
  // Pairs of a path inside the case's folder and the text to write there, so a case can bring a
  // prefab along with its scene.
  std::vector<std::pair<std::string, std::string>> files;
  std::string expect;  // "" accepted, else a piece of the one message
};

// Loads each case from a folder of its own with a new registry, asset cache and library, so
// nothing read for one case can affect the next.
TEST(ContentRules, RulesAndChecksRefuseWhatDoesNotFitAndNameWhere) {
  const std::string s = "scenes/s.json";
  const std::vector<RuleCase> cases = {
      {"exactly the fewest entries, every number above its bound", {{s, scene(R"({"type": "Levels", "LevelTimes": [1, 2, 0.5], "retries": 0})")}}, ""},
      {"optional fields left out keep their initialisers unchecked", {{s, scene(R"({"type": "Levels", "LevelTimes": [1, 2, 3]})")}}, ""},
      {"too few entries", {{s, scene(R"({"type": "Levels", "LevelTimes": [1, 2]})")}},
       "object \"Game\", component \"Levels\", field \"LevelTimes\": expected at least 3 entries, got 2"},
      {"an array element at the bound", {{s, scene(R"({"type": "Levels", "LevelTimes": [1, 0, 3]})")}},
       "field \"LevelTimes[1]\": must be greater than 0, got 0"},
      {"a number at or below its bound", {{s, scene(R"({"type": "Levels", "LevelTimes": [1, 2, 3], "maxLoadingTime": -0.5})")}},
       "field \"maxLoadingTime\": must be greater than 0, got -0.5"},
      {"an integer below its bound", {{s, scene(R"({"type": "Levels", "LevelTimes": [1, 2, 3], "retries": -1})")}},
       "field \"retries\": must be greater than -1, got -1"},
      {"a check that holds", {{s, scene(R"({"type": "Levels", "LevelTimes": [1, 2, 3], )" + kPanels + R"("hints": [0, 1]})")}}, ""},
      {"a check reads wired references",
       {{s, scene(R"({"type": "Levels", "LevelTimes": [1, 2, 3], )" + kPanels + R"("hints": [0, 2]})")}},
       "s.json: object \"Game\", component \"Levels\", field \"panels\": hint panel 1 has no child 2"},
      {"a base's rules and check reach the derived type",
       {{s, scene(R"({"type": "TimedLevels", "LevelTimes": [1, 2, 3], )" + kPanels + R"("hints": [1, 0]})")}},
       "component \"TimedLevels\", field \"panels\": hint panel 0 has no child 1"},
      {"a base's array rule", {{s, scene(R"({"type": "TimedLevels", "LevelTimes": [1]})")}},
       "component \"TimedLevels\", field \"LevelTimes\": expected at least 3 entries, got 1"},
      {"the derived type's own check", {{s, scene(R"({"type": "TimedLevels", "LevelTimes": [1, 2, 3], "bonus": 5})")}},
       "component \"TimedLevels\", field \"bonus\": longer than the first level"},
      {"a check on a prefab copy sees the scene's override and names the scene's object",
       {{s, R"({"objects": [{"name": "World", "children": [
            {"prefab": "prefabs/level.json", "name": "L", "overrides": {".#Levels": {"hints": [3]}}}]}]})"},
        {"prefabs/level.json", R"({"name": "Level", "components": [{"type": "Levels", "LevelTimes": [1, 2, 3],
            "panels": ["Panel"], "hints": [0]}], "children": [{"name": "Panel", "children": [{"name": "Hint"}]}]})"}},
       "s.json: object \"World/L\", component \"Levels\", field \"panels\": hint panel 0 has no child 3"},
      {"a prefab override meets the rules", {{s, R"({"objects": [{"prefab": "prefabs/level.json", "overrides": {".#Levels": {"LevelTimes": [4]}}}]})"},
        {"prefabs/level.json", R"({"name": "Level", "components": [{"type": "Levels", "LevelTimes": [1, 2, 3]}]})"}},
       "s.json: object \"Level\", component \"Levels\", field \"LevelTimes\": expected at least 3 entries, got 1"},
  };
  ContentDir tmp;
  Hooks::ran = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const RuleCase& c = cases[i];
    SCOPED_TRACE(c.what);
    const fs::path dir = tmp.path() / std::to_string(i);
    for (auto& [rel, text] : c.files) tmp.write(fs::path(std::to_string(i)) / rel, text);
    TypeRegistry types;
    register_rule_types(types);
    engine::AssetCache assets;
    engine::ContentLibrary library(types, assets);
    // Stays empty when load() returns normally, which is what an accepted case expects. An
    // exception of another type is not caught here and fails the test.
    std::string message;
    try {
      library.load(dir);
    } catch (const engine::ContentError& e) {
      message = e.what();
    }
    if (c.expect.empty()) {
      EXPECT_EQ(message, "");
      continue;
    }
    // The message must be a single line, so a refusal that listed several problems on lines of
    // their own would fail here.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // The scene's path leads even in the prefab cases, because the refused value is the override
    // written in the scene.
    EXPECT_TRUE(message.starts_with(dir.string() + "/scenes/s.json: ")) << message;
    EXPECT_NE(message.find(c.expect), std::string::npos) << message << "\n  lacks: " << c.expect;
  }
  // Looked at once, after the loop, so it covers the accepted cases as well as the refused ones.
  EXPECT_EQ(Hooks::ran, 0) << "the checks' copies ran a hook";
}

TEST(ContentRules, ChecksLeaveTheRunningGameAsItWas) {
  static RuntimeStatic<int> marker{0};
  ContentDir tmp;
  tmp.write("scenes/s.json", scene(R"({"type": "Levels", "LevelTimes": [1, 2, 3], )" + kPanels + R"("hints": [0, 1]})"));
  const fs::path dir = tmp.path();
  TypeRegistry types;
  register_rule_types(types);
  engine::AssetCache assets;
  // Built before the marker is set to 7, so only something that happens later, such as the checks
  // making a world of their own, could put the marker back to 0.
  World world;
  *marker = 7;
  Hooks::ran = 0;
  ASSERT_EQ(engine::load_content(world, dir, types, assets), "");
  // The world the checks use must not remain the current one after loading.
  EXPECT_EQ(World::current(), &world);
  EXPECT_EQ(*marker, 7) << "class-level state was reset by the checks' world";
  EXPECT_EQ(Hooks::ran, 0);
  world.load_scene_now("s");
  // One Levels on one active object gives three hooks. A fourth would mean that a copy's hook was
  // counted or that on_destroy ran.
  EXPECT_EQ(Hooks::ran, 3) << "the real scene runs create, enable and start";
  // The reference has to lead to the P1 of this world, not to the object in the copy that was
  // checked.
  EXPECT_EQ(world.find("Game")->get_component<Levels>()->panels[1].get(), world.find("Game/P1"));
}

}  // namespace
}  // namespace bh::test
