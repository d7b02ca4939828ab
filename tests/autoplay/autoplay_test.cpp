// The autoplay tour over the real content and over a copy of it with a small level built into
// level 0 (tests/autoplay/fixtures): an enemy to lose to and a puppy to find.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "app/autoplay/tour.h"
#include "app/autoplay/walkthrough.h"
#include "app/register_types.h"
#include "engine/adnet/ad_config.h"
#include "engine/adnet/ad_network.h"
#include "engine/content/content.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/store/settings_store.h"
#include "game/level/GameManager.h"
#include "game/shell/FakeLoadingScript.h"
#include "platform/Animation.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using app::autoplay::LevelRow;

const fs::path kContent = BARKHAUS_CONTENT_DIR;
const fs::path kFixtures = BARKHAUS_AUTOPLAY_FIXTURES;

// Under one folder per test process, removed when the process ends.
fs::path temp_dir(const std::string& name) {
  struct Root {
    fs::path path = fs::temp_directory_path() / ("barkhaus_autoplay_" + std::to_string(getpid()));
    ~Root() { fs::remove_all(path); }
  };
  static Root root;
  const fs::path dir = root.path / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The real content with `objects` placed under each named level root of the gameplay scene in place
// of its authored objects, the
// house's patrolling enemies switched off, and the player's controller wired to the HUD's stick and
// look area.
fs::path content_with(const std::map<std::string, json>& objects) {
  const fs::path dir = temp_dir("content");
  fs::remove_all(dir);
  fs::copy(kContent, dir, fs::copy_options::recursive);
  json doc = json::parse(std::ifstream(dir / "scenes/gamplay.json"));
  for (auto& root : doc["objects"])
    if (root.value("name", "") == "Levels")
      for (auto& level : root["children"])
        if (auto it = objects.find(level["name"]); it != objects.end()) {
          // Authored objects the scene's fields refer to stay, switched off; same-named ones go.
          json children = json::array();
          for (auto child : level.value("children", json::array())) {
            bool taken = false;
            for (const auto& o : it->second) taken = taken || o.value("name", "") == child.value("name", "");
            child["active"] = false;
            if (!taken) children.push_back(child);
          }
          for (const auto& o : it->second) children.push_back(o);
          level["children"] = children;
        }
  // The house's patrolling enemies stay out of these small levels: each level brings its own.
  for (auto& root : doc["objects"])
    if (root.value("name", "") == "Enemies") root["active"] = false;
  for (auto& root : doc["objects"])
    if (root.value("name", "") == "Player")
      for (auto& c : root["components"])
        if (c["type"] == "FirstPersonController") {
          c["moveStick"] = "Canvas/HUD/Stick#MoveStick";
          c["lookArea"] = "Canvas/HUD/Look#LookArea";
        }
  std::ofstream(dir / "scenes/gamplay.json") << doc.dump(1);
  return dir;
}

World::Config stored_in(engine::SettingsBackend* settings) {
  World::Config config;
  config.settings = settings;
  return config;
}

struct Tour {
  TypeRegistry types;
  engine::AssetCache assets;
  World world;
  engine::LogCapture log;
  std::vector<std::string> lines;

  // `settings`: the stored progress, kept by the caller across tours (default: the world's own).
  explicit Tour(const fs::path& content, engine::SettingsBackend* settings = nullptr) : world(stored_in(settings)) {
    app::register_types(types);
    app::register_asset_loaders(assets);
    std::string error;
    auto ads = engine::adnet::load_config(content / "ads.json", error);  // the default ad settings
    EXPECT_TRUE(ads) << error;
    if (ads) world.service<engine::adnet::AdNetwork>().configure(*ads);
    EXPECT_EQ(engine::load_content(world, content, types, assets), "");
    world.load_scene_now("Splash");
  }
  app::autoplay::TourResult run(const app::autoplay::TourConfig& config) {
    return app::autoplay::run_tour(world, config, [&](const std::string& l) { lines.push_back(l); });
  }
};

std::vector<std::string> results(const app::autoplay::TourResult& r) {
  std::vector<std::string> out;
  for (const LevelRow& row : r.rows) out.push_back(std::to_string(row.level) + " " + row.result);
  return out;
}

TEST(Autoplay, RealContentGoesThroughTheMenuIntoLevelZeroAndBack) {
  Tour tour(kContent);
  app::autoplay::TourConfig config;
  config.walkthroughs = temp_dir("none");
  const auto r = tour.run(config);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(results(r), std::vector<std::string>{"0 no walkthrough"});
  EXPECT_TRUE(r.back_in_menu) << "home from the pause panel";
  EXPECT_EQ(tour.world.scene_name(), "ui_scene");
  EXPECT_FALSE(r.all_completed());
}

std::string transcript(const Tour& tour) {
  std::string out;
  for (const std::string& l : tour.lines) out += l + "\n";
  return out;
}

// The whole game as a player plays it: from the splash through the menu into level 0, every level
// won by its walkthrough with the house's enemies on patrol, the menu's returns after levels 3 and 7,
// and the progress a player keeps.
TEST(Autoplay, RealContentTourWinsEveryLevelAndStoresTheProgress) {
  Tour tour(kContent);
  app::autoplay::TourConfig config;
  config.walkthroughs = kContent / "walkthroughs";
  const auto r = tour.run(config);
  ASSERT_EQ(r.error, "") << transcript(tour);
  std::vector<std::string> want;
  for (int level = 0; level <= 12; ++level) want.push_back(std::to_string(level) + " completed");
  EXPECT_EQ(results(r), want) << transcript(tour);
  for (int level = 0; level <= 12; ++level)
    EXPECT_EQ(settings::get_int("Level" + std::to_string(level) + "Status"), 1) << level;
  EXPECT_EQ(settings::get_int("activelevel"), 12);
}

// Each level alone, on a data folder where a player has unlocked it (level 12 follows level 11's
// next-level button).
void play_alone(Tour& tour, int level, const fs::path& walkthroughs, app::autoplay::TourResult& r) {
  settings::set_int("Level" + std::to_string(std::min(level, 11)) + "Status", 1);
  app::autoplay::TourConfig config;
  config.walkthroughs = walkthroughs;
  config.only_level = level;
  r = tour.run(config);
}

TEST(Autoplay, TheFireTheDogSwapAndTheExitDoorEachEndTheirLevel) {
  struct Case {
    int level;
    std::function<bool(Tour&)> ending;
    const char* what;
  };
  const std::vector<Case> cases = {
      {5, [](Tour& t) { return t.log.count("Fire comp") > 0; }, "the fire zone completes the level"},
      {7, [](Tour& t) { return t.log.count("19") > 0 && t.world.time_scale() == 0; },
       "the dog swap counts 20 contact steps and freezes the game"},
      {12, [](Tour& t) {
         GameObject* door = t.world.find("House/Doors/ExitDoor");
         auto* anim = door ? door->get_component<Animator>() : nullptr;
         return anim && !anim->in_state("closed");
       }, "walking out through the exit door opens it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Tour tour(kContent);
    app::autoplay::TourResult r;
    play_alone(tour, c.level, kContent / "walkthroughs", r);
    ASSERT_EQ(r.error, "") << transcript(tour);
    ASSERT_FALSE(r.rows.empty());
    EXPECT_EQ(r.rows.back().level, c.level);
    EXPECT_EQ(r.rows.back().result, "completed") << transcript(tour);
    EXPECT_TRUE(c.ending(tour)) << c.what;
  }
}

// The use button acts on the level alone, so its targets must be out of reach until the level's
// pick-up: a player who goes for the target first never sees the button.
TEST(Autoplay, GoingForTheUseTargetBeforeThePickUpDoesNotWin) {
  for (int level : {1, 2, 6, 9}) {
    SCOPED_TRACE(level);
    Tour tour(kContent);
    app::autoplay::TourResult r;
    play_alone(tour, level, kFixtures / "early_use", r);
    ASSERT_EQ(r.error, "") << transcript(tour);
    ASSERT_EQ(results(r), std::vector<std::string>{std::to_string(level) + " error"}) << transcript(tour);
    EXPECT_NE(tour.lines[0].find("cannot tap \"Canvas/HUD/UseBtn\""), std::string::npos) << tour.lines[0];
  }
}

// --screenshots saves each moment from the next frame drawn: that frame must still show it, and
// not already the loading screen that the end panel's button opens.
TEST(Autoplay, TheFrameAfterEachMomentStillShowsIt) {
  Tour tour(kContent);
  app::autoplay::TourConfig config;
  config.walkthroughs = kContent / "walkthroughs";
  config.last_level = 0;
  std::string pending;
  std::vector<std::string> seen;
  config.on_moment = [&](int, int, const std::string& moment) { pending = moment; };
  config.step = [&] {
    tour.world.step();
    if (pending.empty()) return true;
    auto on = [](const auto& ref) { return ref && ref.get()->game_object().active_in_hierarchy(); };
    auto shown = [](const Ref<GameObject>& o) { return o && o.get()->active_in_hierarchy(); };
    const GameManager* gm = GameManager::instance.get();
    const bool loading = on(FakeLoadingScript::instance);
    const bool shows = gm && !loading &&
                       (pending == "opening" ? !shown(gm->gameplay)
                        : pending == "play"  ? shown(gm->gameplay)
                                             : shown(gm->LevelCom_Panel));
    seen.push_back(pending + (shows ? " shown" : " gone"));
    pending.clear();
    return true;
  };
  const auto r = tour.run(config);
  EXPECT_EQ(results(r), std::vector<std::string>{"0 completed"});
  EXPECT_EQ(seen, (std::vector<std::string>{"opening shown", "play shown", "complete shown"}));
}

// The docs' fire pictures: a screenshot step names the next frame, and a wait for a log line counts
// from the line's first appearance in the level, here the first spray.
TEST(Autoplay, ScreenshotStepsAtTimesAfterALogLine) {
  Tour tour(kContent);
  settings::set_int("Level5Status", 1);
  app::autoplay::TourConfig config;
  const fs::path dir = temp_dir("shots");
  fs::copy(kContent / "walkthroughs", dir, fs::copy_options::recursive);
  fs::copy_file(kContent / "../tools/shot_walkthroughs/level5.json", dir / "level5.json", fs::copy_options::overwrite_existing);
  config.walkthroughs = dir;
  config.only_level = 5;
  double first_spray = -1;
  std::vector<std::pair<std::string, double>> moments;
  config.on_moment = [&](int level, int, const std::string& moment) {
    EXPECT_EQ(level, 5);
    moments.emplace_back(moment, tour.world.now());
  };
  config.step = [&] {
    tour.world.step();
    if (first_spray < 0 && tour.log.contains("Fire")) first_spray = tour.world.now();
    return true;
  };
  const auto r = tour.run(config);
  ASSERT_EQ(results(r), std::vector<std::string>{"5 completed"}) << transcript(tour);
  ASSERT_GT(first_spray, 0);
  std::vector<std::string> names;
  for (const auto& [name, at] : moments) {
    names.push_back(name);
    const double after = at - first_spray;
    const std::map<std::string, double> due = {{"fire-3s", 3}, {"fire-6s", 6}, {"fire-9s", 8.9}};
    if (name == "fire-0s") {
      EXPECT_LT(after, 0) << "before the first spray";
    } else if (due.contains(name)) {
      EXPECT_NEAR(after, due.at(name), 0.02) << name;
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"opening", "play", "fire-0s", "fire-3s", "fire-6s", "fire-9s", "complete"}));
}

TEST(Autoplay, ALockedLevelIsRefusedWithoutTouchingTheStoredProgress) {
  // Index 12 (level 13) has no button in the menu: it is reached through index 11's (level 12).
  for (const auto& [level, problem] : {std::pair{5, "level 6 is locked"}, std::pair{12, "level 12 is locked"}}) {
    SCOPED_TRACE(level);
    Tour tour(kContent);
    app::autoplay::TourConfig config;
    config.walkthroughs = temp_dir("none");
    config.only_level = level;
    const auto r = tour.run(config);
    EXPECT_NE(r.error.find(problem), std::string::npos) << r.error;
    EXPECT_EQ(settings::get_int("Level" + std::to_string(level) + "Status"), 0);
    EXPECT_TRUE(r.rows.empty());
  }
}

TEST(Autoplay, LookingAtTheEnemyLosesTheLevelAndTheReplayFindsThePuppy) {
  const json objects = json::parse(std::ifstream(kFixtures / "level0_objects.json"));
  Tour tour(content_with({{"Level0", objects}}));
  app::autoplay::TourConfig config;
  config.walkthroughs = kFixtures / "walkthroughs";
  config.only_level = 0;
  const auto r = tour.run(config);
  ASSERT_EQ(r.error, "");
  std::string said;
  for (const std::string& l : tour.lines) said += l + "\n";
  EXPECT_EQ(results(r), (std::vector<std::string>{"0 failed", "0 completed"})) << said;
  EXPECT_TRUE(r.all_completed());
  EXPECT_TRUE(tour.log.contains("Enemy detect...."));
  EXPECT_TRUE(tour.log.contains("dog detect...."));
  GameManager* gm = GameManager::instance.get();
  ASSERT_TRUE(gm);
  EXPECT_TRUE(gm->LevelCom_Panel.get()->active_in_hierarchy());
}

// Steps that cannot be done lose the level with a row and a line saying why, instead of hanging.
// go_to holds the stick towards the path's next corner, so the player crosses open floor at about
// the controller's walk speed (3 m/s), not back and forth around where each plan began.
TEST(Autoplay, GoToWalksAtThePlayersPace) {
  const json spot = {{"name", "Spot"}, {"position", {2.5, -1, 2.0}}};  // 3.2 m from the start, open floor
  const fs::path content = content_with({{"Level0", json::array({spot})}});
  const fs::path walkthroughs = temp_dir("pace");
  // The wait that cannot be met ends the level right after the walk.
  std::ofstream(walkthroughs / "level0.json")
      << json{{"steps", {{{"go_to", "Levels/Level0/Spot"}, {"within", 0.3}},
                         {{"wait_until", {{"active", "Canvas/PausePanel"}, {"seconds", 0.1}}}}}}}.dump();
  Tour tour(content);
  app::autoplay::TourConfig config;
  config.walkthroughs = walkthroughs;
  const auto r = tour.run(config);
  ASSERT_EQ(results(r), std::vector<std::string>{"0 error"});
  const double walk = r.rows[0].game_seconds - 15 - 0.1;  // less the opening and the wait
  EXPECT_GT(walk, 0.8);
  EXPECT_LT(walk, 2.0) << "3.2 m at 3 m/s";
}

TEST(Autoplay, StepsThatCannotBeDoneEndTheLevelWithTheReason) {
  json objects = json::parse(std::ifstream(kFixtures / "level0_objects.json"));
  objects.push_back({{"name", "Wall"}, {"position", {3, 0, 0}}, {"components", {{{"type", "BoxCollider"}, {"size", {0.4, 3, 3}}}}}});
  objects.push_back({{"name", "BehindWall"}, {"position", {4.5, -0.5, 0}}});
  const fs::path content = content_with({{"Level0", objects}});
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"go_to", "Levels/Level0/BehindWall"}}, "go_to \"Levels/Level0/BehindWall\": the player is stuck"},
      {{{"tap", "Canvas/HUD/PickupBtn"}}, "cannot tap \"Canvas/HUD/PickupBtn\" within 10 s: it is not active"},
      {{{"look_at", "Levels/Level0/Nothing"}}, "there is no object \"Levels/Level0/Nothing\""},
      {{{"wait_until", {{"active", "Canvas/PausePanel"}, {"seconds", 2}}}}, "\"Canvas/PausePanel\" did not become active"},
  };
  for (const auto& [step, problem] : cases) {
    SCOPED_TRACE(step.dump());
    const fs::path walkthroughs = temp_dir("cases");
    std::ofstream(walkthroughs / "level0.json") << json{{"steps", {step}}}.dump();
    Tour tour(content);
    app::autoplay::TourConfig config;
    config.walkthroughs = walkthroughs;
    const auto r = tour.run(config);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(results(r), std::vector<std::string>{"0 error"});
    EXPECT_TRUE(r.back_in_menu);
    ASSERT_FALSE(tour.lines.empty());
    EXPECT_NE(tour.lines[0].find(problem), std::string::npos) << tour.lines[0];
  }
}

// Then, on the progress that tour stored, `--level 13` plays level 12 from the menu and level 13
// after it.
TEST(Autoplay, TheWholeTourPlaysEveryLevelAndFindsItsWayBackFromTheMenu) {
  engine::MemorySettings progress;
  std::map<std::string, json> objects;
  const fs::path walkthroughs = temp_dir("walkthroughs");
  for (int level = 0; level <= 12; ++level) {
    const std::string name = "Level" + std::to_string(level);
    objects[name] = json::array({{{"name", "Puppy"}, {"tag", "puppy"}, {"position", {0, -0.4, 0.9}},
                                  {"components", {{{"type", "BoxCollider"}, {"size", {0.5, 0.4, 0.5}}}}}}});
    std::ofstream(app::autoplay::walkthrough_file(walkthroughs, level))
        << json{{"steps", {{{"look_at", "Levels/" + name + "/Puppy"}}}}}.dump();
  }
  const fs::path content = content_with(objects);
  app::autoplay::TourConfig config;
  config.walkthroughs = walkthroughs;
  {
    Tour tour(content, &progress);
    const auto r = tour.run(config);
    std::string said;
    for (const std::string& l : tour.lines) said += l + "\n";
    ASSERT_EQ(r.error, "") << said;
    ASSERT_EQ(r.rows.size(), 13u) << said;
    for (int level = 0; level <= 12; ++level) {
      EXPECT_EQ(r.rows[level].level, level);
      EXPECT_EQ(r.rows[level].result, "completed") << said;
    }
    EXPECT_TRUE(r.all_completed());
    EXPECT_EQ(tour.log.count("Next Level Start"), 12);
    EXPECT_GT(r.ads_closed, 0) << "the loading screens show interstitials with the default ad settings";
    EXPECT_EQ(settings::get_int("Level12Status"), 1) << "unlocked by the tour's own next-level taps";
  }
  Tour again(content, &progress);
  config.only_level = 12;
  const auto r = again.run(config);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(results(r), (std::vector<std::string>{"11 completed", "12 completed"}));
  EXPECT_TRUE(r.all_completed());
  EXPECT_EQ(again.log.count("Next Level Start"), 1);
}

TEST(Autoplay, WalkthroughFaultsNameTheFileAndStep) {
  const fs::path dir = temp_dir("bad");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[1]", "not a JSON object"},
      {"{}", "has no \"steps\""},
      {R"({"steps": [{"jump": 1}]})", "steps[0]: unknown step"},
      {R"({"steps": [{"wait": 1}, {"tap": ""}]})", "steps[1]: \"tap\" needs an object path"},
      {R"({"steps": [{"go_to": "A", "within": 0}]})", "\"within\" needs a distance > 0"},
      {R"({"steps": [{"wait_until": {"shown": "A"}}]})", "\"wait_until\" needs"},
      {R"({"steps": [], "replay": [{"wait": -1}]})", "replay[0]: \"wait\" needs a number of seconds"},
      {R"({"steps": [{"screenshot": "../x"}]})", "steps[0]: \"screenshot\" needs a name of letters, digits"},
      {R"({"steps": [{"wait_until": {"logged": ""}}]})", "steps[0]: \"logged\" needs the text of a log line"},
      {R"({"steps": [{"wait_until": {"logged": "Fire", "plus": -1}}]})", "\"plus\" needs a number of seconds >= 0"},
  };
  for (const auto& [text, problem] : cases) {
    std::ofstream(dir / "level0.json") << text;
    std::string error;
    EXPECT_FALSE(app::autoplay::load_walkthrough(dir / "level0.json", error)) << text;
    EXPECT_NE(error.find("level0.json"), std::string::npos) << error;
    EXPECT_NE(error.find(problem), std::string::npos) << error;
  }
  std::ofstream(dir / "level0.json")
      << R"({"steps": [{"tap": "Canvas/HUD/PickupBtn"}, {"go_to": "A", "within": 2}, {"look_at": "B"},
                       {"wait_until": {"inactive": "C", "seconds": 4}}, {"wait": 1.5}]})";
  std::string error;
  auto w = app::autoplay::load_walkthrough(dir / "level0.json", error);
  ASSERT_TRUE(w) << error;
  ASSERT_EQ(w->steps.size(), 5u);
  EXPECT_EQ(w->steps[1].within, 2.0f);
  EXPECT_EQ(w->steps[3].kind, app::autoplay::Step::Kind::wait_until_inactive);
  EXPECT_EQ(w->steps[3].seconds, 4);
}

}  // namespace
}  // namespace bh::test
