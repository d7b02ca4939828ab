// The scene flow over the real content: splash, menu, a level chosen by a tap, two levels in a row,
// back to the menu; and the content faults that the game's components refuse at load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "app/register_types.h"
#include "engine/adnet/ad_network.h"
#include "engine/content/content.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/pointer_driver.h"
#include "game/ads/AdManager.h"
#include "game/level/GameManager.h"
#include "game/shell/ui_levels.h"
#include "platform/Audio.h"
#include "platform/UI.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// BARKHAUS_CONTENT_DIR has to be defined by the build. Nothing here writes into this directory:
// load_changed edits a temporary copy of it.
const fs::path kContent = BARKHAUS_CONTENT_DIR;

// Members are destroyed in reverse order, so the world goes before the asset cache and the type
// registry its content was loaded with. Keep `world` declared after both.
class SceneFlow : public ::testing::Test {
 protected:
  TypeRegistry types;
  engine::AssetCache assets;
  World world;
  engine::LogCapture log;

  // Only the registrations happen here. Each test loads the content itself, so it can first store
  // settings such as Level2Status.
  SceneFlow() {
    app::register_types(types);
    app::register_asset_loaders(assets);
  }

  // load_content returns an empty string on success and the error text otherwise. ASSERT_EQ leaves
  // only this helper, so after a failure the calling test still runs on.
  void load_content() { ASSERT_EQ(engine::load_content(world, kContent, types, assets), ""); }
  void step_closing_ads() {
    world.step();
    if (world.service<engine::adnet::AdNetwork>().fullscreen())
      world.service<engine::adnet::AdNetwork>().close_fullscreen_ad();
  }
  // Seconds become a frame limit at 60 frames each, so 5 allows at most 300 steps. The condition
  // is tested before each step, so one that already holds costs no frame, and it is evaluated once
  // more for the result.
  bool step_until(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i) step_closing_ads();
    return done();
  }
  bool step_until_scene(const std::string& name) {
    return step_until([&] { return world.scene_name() == name; }, 30);
  }
  // The path must name an object whose parents are active too, so a tap on a button in a closed
  // panel is a failure and not a silent no-op. The assertion returns from this helper only.
  void tap(const std::string& path) {
    GameObject* o = world.find(path);
    ASSERT_TRUE(o && o->active_in_hierarchy()) << path;
    engine::pointer::tap(world, *o);
  }
  // Looks at the whole parent chain, unlike the function of the same name in game_fixture.h, which
  // reads just the object's own flag. An empty reference counts as inactive.
  static bool active(const Ref<GameObject>& o) { return o && o.get()->active_in_hierarchy(); }
};

TEST_F(SceneFlow, SplashToMenuToTwoLevelsAndBackToModeSelection) {
  // This opens level index 2 for the tap further down. Index 3 gets no stored status here, which
  // is why its button serves as the locked one.
  settings::set_int("Level2Status", 1);  // progress from an earlier run
  load_content();
  world.load_scene_now("Splash");
  // Plain steps, without step_closing_ads: the splash has to reach the menu within 600 frames with
  // nobody closing an ad.
  for (int i = 0; i < 600; ++i) world.step();  // what `barkhaus --headless --frames 600` runs
  ASSERT_EQ(world.scene_name(), "ui_scene");
  ui_levels* ui = ui_levels::ui.get();
  ASSERT_TRUE(ui);
  EXPECT_TRUE(active(ui->MainMenu));

  tap("Canvas/MainMenu/RateUs");
  EXPECT_EQ(world.device().opened_links, std::vector<std::string>{"market://details?id=com.barkhaus.game"});
  tap("Canvas/MainMenu/Play");
  EXPECT_TRUE(active(ui->ModeSel));
  tap("Canvas/ModeSel/House");
  ASSERT_TRUE(active(ui->LevelSelectionD1));
  GameObject& locked = *ui->Lock_system[3].buttons.get();
  engine::pointer::tap(world, locked);
  EXPECT_FALSE(active(ui->Loading)) << "a locked level's button does nothing";
  engine::pointer::tap(world, *ui->Lock_system[2].buttons.get());
  // The tap stores the chosen index, and the gameplay scene takes its level from this setting, as
  // the first pass of the loop below confirms.
  EXPECT_EQ(settings::get_int("activelevel"), 2);
  EXPECT_TRUE(active(ui->Loading));

  ASSERT_TRUE(step_until_scene("gamplay"));
  // Finishing level 2 stores 3 and loads the gameplay scene again; finishing level 3 stores 4 and
  // leads to the menu. The GameManager is fetched anew in each pass because the load in between
  // replaces the scene's objects.
  for (int level : {2, 3}) {
    SCOPED_TRACE(level);
    GameManager* gm = GameManager::instance.get();
    ASSERT_TRUE(gm);
    EXPECT_EQ(gm->currentSelectedLevel, level);
    // The HUD becoming active is the sign that the opening is over; the wait allows 16 × 60 = 960
    // frames.
    ASSERT_TRUE(step_until([&] { return active(gm->gameplay); }, 16)) << "the opening ends";
    EXPECT_TRUE(gm->player.get()->active_self());
    // The mechanics end a level like this: HUD away, complete panel up.
    gm->gameplay.get()->set_active(false);
    // The complete panel has to be up before Next is tapped: moving on without it leaves the next
    // level's status unset, as the "not complete" case in level_test.cpp shows.
    gm->LevelCom_Panel.get()->set_active(true);
    engine::pointer::tap(world, *gm->Next_Btn.get());
    // For level 2 this means Level3Status is 1 and activelevel is 3.
    EXPECT_EQ(settings::get_int("Level" + std::to_string(level + 1) + "Status"), 1);
    EXPECT_EQ(settings::get_int("activelevel"), level + 1);
    // Two waits are needed. No load is pending while the loading screen runs, so waiting only for
    // "not pending" would succeed at once, still in the old scene.
    ASSERT_TRUE(step_until([&] { return world.load_pending(); }, 5)) << "the timed loading screen runs 4 s";
    ASSERT_TRUE(step_until([&] { return !world.load_pending(); }, 1));
  }
  ASSERT_EQ(world.scene_name(), "ui_scene");
  // The menu was loaded anew, so the pointer taken at the start belongs to a scene that is gone.
  ui = ui_levels::ui.get();
  EXPECT_TRUE(active(ui->ModeSel)) << "after level index 3 the menu opens on the mode selection";
  EXPECT_FALSE(active(ui->MainMenu));
  // Completing level 3 stored Level4Status, and the new menu turns that into a usable button at
  // index 4.
  EXPECT_TRUE(ui->Lock_system[4].buttons.get()->get_component<Button>()->interactable);
}

// The settings' ad demo entry is for testers: it shows only with the ad diagnostics on (--ads-debug),
// and opens a panel whose Back returns to the settings.
TEST_F(SceneFlow, SettingsOfferTheAdDemoOnlyWithAdDiagnostics) {
  load_content();
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    // The flag is set before the scene loads, so the menu's components see it from their first
    // frame.
    AdManager::IS_DEBUG_ALLOWED = debug;
    world.load_scene_now("ui_scene");
    world.step();
    GameObject* entry = world.find("Canvas/Setting/AdDemo");
    GameObject* demo = world.find("Canvas/AdDemo");
    // Both objects exist in the scene with or without diagnostics; only the entry's visibility
    // differs.
    ASSERT_TRUE(entry && demo);
    for (int visit = 0; visit < 2; ++visit) {  // it stays hidden when the settings open again
      tap("Canvas/MainMenu/Settings");
      EXPECT_EQ(entry->active_in_hierarchy(), debug);
      tap("Canvas/Setting/Back");
    }
    // With diagnostics off the entry is hidden, so the taps below would fail in tap's own
    // assertion.
    if (!debug) continue;
    tap("Canvas/MainMenu/Settings");
    tap("Canvas/Setting/AdDemo");
    EXPECT_TRUE(demo->active_in_hierarchy());
    // The demo panel replaces the settings instead of lying over them, and Back swaps the two
    // again.
    EXPECT_FALSE(world.find("Canvas/Setting")->active_self());
    tap("Canvas/AdDemo/Back");
    EXPECT_FALSE(demo->active_self());
    EXPECT_TRUE(entry->active_in_hierarchy());
  }
}

// The settings' Audio card stores the volumes and captions; the engine applies them to every source
// of their kind, the persistent menu track included, and the caption line names what is heard.
TEST_F(SceneFlow, TheAudioCardStoresVolumesAndCaptionsAndTheEngineAppliesThem) {
  load_content();
  world.load_scene_now("ui_scene");
  world.step();
  tap("Canvas/MainMenu/Settings");
  tap("Canvas/Setting/Audio");
  ASSERT_TRUE(world.find("Canvas/AudioSettings")->active_in_hierarchy());
  auto* music = world.find("Canvas/AudioSettings/MusicVolume")->get_component<Slider>();
  EXPECT_EQ(music->value(), 100) << "a clean device: full volume";
  // The button on view names what a tap will do, not the current state: Captions_on shows while
  // captions are off, and Captions_off takes its place once they are on.
  EXPECT_TRUE(world.find("Canvas/AudioSettings/Captions_on")->active_in_hierarchy()) << "captions start off";

  tap("Canvas/AudioSettings/MusicVolume");  // the slider's middle
  EXPECT_EQ(settings::get_int(audio::kMusicVolumeKey), 50);
  // The fallback of -1 tells a missing key from a stored volume, so moving one slider is shown not
  // to write the other's key.
  EXPECT_EQ(settings::get_int(audio::kEffectsVolumeKey, -1), -1) << "untouched, not stored";
  tap("Canvas/AudioSettings/Captions_on");
  EXPECT_EQ(settings::get_int(audio::kCaptionsKey), 1);
  EXPECT_TRUE(world.find("Canvas/AudioSettings/Captions_off")->active_in_hierarchy());
  tap("Canvas/AudioSettings/Back");
  EXPECT_TRUE(world.find("Canvas/Setting")->active_in_hierarchy());

  // The track is looked up by kind and by playing, not by name or path; if several matched, the
  // last one found would be kept.
  AudioSource* track = nullptr;
  for (AudioSource* a : scenes::find_all<AudioSource>())
    if (a->kind == AudioKind::music && a->is_playing()) track = a;
  ASSERT_TRUE(track) << "the menu's persistent track";
  world.step();
  // A stored 50 out of 100 halves the source's own volume, so a track with volume 0.8 would be
  // heard at 0.4. The step before this lets the engine work out the gain.
  EXPECT_NEAR(track->heard().gain, track->volume * 0.5f, 1e-5);

  // This source is created at run time, outside the loaded content, so the caption line has to
  // pick up sources it was not set up with. Looping keeps it sounding while the line is checked.
  auto& chime = world.create_object("Chime").add_component<AudioSource>();
  chime.caption = "a chime";
  chime.loop = true;
  chime.play();
  world.step();
  world.step();
  GameObject* line = world.find("SoundManager/Captions/Backing/Line");
  ASSERT_TRUE(line && line->active_in_hierarchy());
  EXPECT_EQ(line->get_component<Text>()->text, "a chime");
  EXPECT_EQ(world.find("SoundManager/Captions/Backing")->get_component<UIRect>()->size_delta.y, 32 + 14) << "one line tall";

  // A later scene's sources follow the stored volumes too; the card shows what is stored.
  world.load_scene_now("ui_scene");
  world.step();
  tap("Canvas/MainMenu/Settings");
  tap("Canvas/Setting/Audio");
  // The slider is found again because `music` pointed into the scene that the second load
  // replaced.
  EXPECT_EQ(world.find("Canvas/AudioSettings/MusicVolume")->get_component<Slider>()->value(), 50);
  EXPECT_TRUE(world.find("Canvas/AudioSettings/Captions_off")->active_in_hierarchy());
}

// A copy of the real content with one change, loaded as the game loads it.
std::string load_changed(const std::string& file, const std::function<void(json&)>& change) {
  // The process id keeps test processes running side by side out of each other's copies. Calls
  // within one process share the name, so the directory is cleared first: fs::copy without an
  // overwrite option fails on files that already exist.
  const fs::path dir = fs::temp_directory_path() / ("barkhaus_game_content_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::copy(kContent, dir, fs::copy_options::recursive);
  json doc = json::parse(std::ifstream(dir / file));
  change(doc);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before load_content reads it.
  std::ofstream(dir / file) << doc.dump(1);
  TypeRegistry types;
  app::register_types(types);
  engine::AssetCache assets;
  app::register_asset_loaders(assets);
  World world;
  std::string error = engine::load_content(world, dir, types, assets);
  fs::remove_all(dir);
  return error;
}

// Every object of a scene file or the root of a prefab file, depth-first.
void for_each_object(json& node, const std::function<void(json&)>& f) {
  // A scene file keeps its objects in a list under "objects", while a prefab file is itself one
  // object with a "name".
  if (node.contains("objects"))
    for (auto& o : node["objects"]) for_each_object(o, f);
  // A scene's root normally stops here. Callbacks can therefore read o["name"] freely; on a
  // mutable json, operator[] would insert a null entry for a missing key.
  if (!node.contains("name")) return;
  // The object is handed over before its children are walked, so a callback may remove children
  // without disturbing a loop that is running over them.
  f(node);
  if (node.contains("children"))
    for (auto& c : node["children"]) for_each_object(c, f);
}

// The returned function holds its own copies of `type` and `change`, since load_changed calls it
// long after the arguments are gone. It changes every component of that type in the file; if there
// were none, the content would load without error and the case would fail.
std::function<void(json&)> on_component(const std::string& type, std::function<void(json&)> change) {
  return [type, change](json& doc) {
    for_each_object(doc, [&](json& o) {
      if (o.contains("components"))
        for (auto& c : o["components"])
          if (c["type"] == type) change(c);
    });
  };
}

// The unchanged content is loaded first as a baseline, so an error in a later case can be put down
// to that case's single change.
TEST(GameContent, RealContentLoadsAndFaultsThatWouldStopPlayAreRefused) {
  {
    TypeRegistry types;
    app::register_types(types);
    engine::AssetCache assets;
    app::register_asset_loaders(assets);
    World world;
    ASSERT_EQ(engine::load_content(world, kContent, types, assets), "");
  }
  struct Case {
    std::string file;
    std::function<void(json&)> change;
    std::string where;    // component and field
    std::string problem;
  };
  // Needs a list with at least one entry, as size() - 1 would wrap around on an empty one.
  auto drop_last = [](const char* field) { return [field](json& c) { c[field].erase(c[field].size() - 1); }; };
  // The "got" numbers also fix the size of the real lists: LevelTimes holds exactly 13 entries, so
  // dropping one gives 12. Adding an entry to the content means adapting its case here.
  const std::vector<Case> cases = {
      {"scenes/gamplay.json", on_component("GameManager", drop_last("LevelTimes")),
       "component \"GameManager\", field \"LevelTimes\"", "expected at least 13 entries, got 12"},
      {"scenes/gamplay.json", on_component("GameManager", drop_last("startingFoot")),
       "component \"GameManager\", field \"startingFoot\"", "expected at least 13 entries, got 12"},
      {"scenes/gamplay.json", on_component("levelmanger", [](json& c) { c["levels"] = {"Levels/Level0", "Levels/Level1"}; }),
       "component \"levelmanger\", field \"levels\"", "expected at least 13 entries, got 2"},
      {"scenes/gamplay.json",
       [](json& doc) {
         // Hint4 has children 0, 1 and 2. Erasing index 2 leaves two, so the child 2 that the hint
         // panel needs is gone.
         for_each_object(doc, [](json& o) {
           if (o["name"] == "Hint4") o["children"].erase(2);
         });
       },
       "component \"UI_manager\", field \"levels\"", "hint panel 4 (\"Hint4\") has 2 children; it needs children 1 and 2"},
      {"scenes/gamplay.json", on_component("FakeLoadingScript", [](json& c) { c["maxLoadingTime"] = 0; }),
       "component \"FakeLoadingScript\", field \"maxLoadingTime\"", "must be greater than 0, got 0"},
      {"scenes/ui_scene.json", on_component("ui_levels", drop_last("Lock_system")),
       "component \"ui_levels\", field \"Lock_system\"", "expected at least 12 entries, got 11"},
      {"scenes/ui_scene.json", on_component("ui_levels", drop_last("patches")),
       "component \"ui_levels\", field \"patches\"", "expected at least 3 entries, got 2"},
      {"scenes/ui_scene.json", on_component("loadingManager", [](json& c) { c["LoadingTime"] = -1; }),
       "component \"loadingManager\", field \"LoadingTime\"", "must be greater than 0, got -1"},
      {"prefabs/SoundManager.json", on_component("SoundManager", [](json& c) { c["source"] = json::array(); }),
       "component \"SoundManager\", field \"source\"", "expected at least 1 entries, got 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const std::string error = load_changed(c.file, c.change);
    // Place and problem are searched for separately, so the wording around them may change. An
    // empty error, meaning the fault was accepted, fails both checks.
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace bh::test
