// Content loading: values and references arrive as written, prefabs expand with their own
// references, bindings call their ops through weak handles, and bad content is refused with one
// message that says where.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <unistd.h>

#include "tests/content/test_types.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;
using engine::AssetCache;
using engine::ContentError;
using engine::ContentLibrary;

// Folder of valid content that the tests here only read. The tests that need their own files write
// them into a TempDir instead.
const fs::path kGood = fs::path(BARKHAUS_TEST_FIXTURES) / "good";

// A fresh folder under the temp dir, removed at the end of the test.
class TempDir {
 public:
  // Must run inside a test body, because current_test_info() is null when no test is running and
  // the name is built from it. Suite, test and process id make the folder differ between tests and
  // between parallel runs. Two instances in one test would get the same path, and the second would
  // wipe the first, so use one per test.
  TempDir() {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("barkhaus_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(getpid()));
    // Clears what a killed run with the same process id may have left, so stale files can't be
    // loaded as content. Removing a path that does not exist is no error.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // Creates the folders above the file, then replaces the file's whole text. Binary mode keeps the
  // bytes as given, and the temporary stream closes at the end of its statement, so the content
  // can be loaded as soon as this returns.
  void write(const fs::path& rel, const std::string& text) const {
    fs::create_directories((path_ / rel).parent_path());
    std::ofstream(path_ / rel, std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

// Stands for a loader's own subclass of an asset type. A field holds it through the base type, and
// the value of frames, which content cannot supply, shows that the very object made by the loader
// arrived.
struct ClipData : AnimationAsset {
  using AnimationAsset::AnimationAsset;
  int frames = 7;
};

struct Content {
  // The order of these members matters: the library takes both of the others in its initialiser,
  // so they must be built before it and destroyed after it. It receives the registry while that is
  // still empty, and the constructor body fills it before a test can call load.
  TypeRegistry types;
  AssetCache assets;
  ContentLibrary library{types, assets};
  Content() { register_test_types(types); }
};

// Absolute tolerance, meant for values of about unit size such as rotation parts. A NaN on either
// side gives false.
bool near(float a, float b) { return std::abs(a - b) < 1e-5f; }
// Compares part by part, so q and -q count as different even though they turn an object the same
// way. Expected values must therefore have the same sign as the loaded ones.
bool near(Quat a, Quat b) { return near(a.w, b.w) && near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z); }

// Follows the "menu" scene from its file to live objects, then checks one kind of value after
// another. Pointers that later lines dereference are checked with ASSERT, so a missing object ends
// the test instead of crashing it.
TEST(Content, ValuesRecordsEnumsAndAssetsArriveAsWritten) {
  Content c;
  int clip_loads = 0;
  // Installed before the content is loaded so that the clips it names go through this loader. The
  // counter shows later how many times it really ran.
  c.assets.set_loader<AnimationAsset>([&](const engine::AssetFile& f) {
    ++clip_loads;
    return std::make_shared<const ClipData>(f.path);
  });
  c.library.load(kGood);
  // The comparison depends on order, so this also fixes that the names come sorted. A scene is
  // named by its file without folder or extension, as "s" for scenes/s.json further down.
  EXPECT_EQ(c.library.scene_names(), (std::vector<std::string>{"house", "menu"}));
  World world;
  c.library.register_scenes(world);
  world.load_scene_now("menu");

  GameObject* canvas = world.find("Canvas");
  GameObject* loading = world.find("Canvas/Loading");
  GameObject* bar = world.find("Canvas/Bar");
  ASSERT_TRUE(canvas && loading && bar);
  EXPECT_EQ(canvas->layer(), 5);
  EXPECT_FALSE(loading->active_self());
  EXPECT_EQ(loading->tag(), "Respawn");
  EXPECT_EQ(loading->layer(), 3);
  EXPECT_EQ(loading->transform().local_position(), (Vec3{0, 1, 0}));
  // The expected quarter turn is given in radians. It is compared with near because building a
  // quaternion goes through sines and cosines, which are not exact in float.
  EXPECT_TRUE(near(loading->transform().local_rotation(), Quat::euler(std::numbers::pi_v<float> / 2, 0, 0)));
  EXPECT_EQ(loading->transform().local_scale(), (Vec3{2, 2, 2}));

  Menu* m = canvas->get_component<Menu>();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Loading.get(), loading);
  EXPECT_EQ(m->multiplier, 1.5f) << "an optional field left out keeps its initialiser";
  EXPECT_EQ(m->count, 4);
  EXPECT_EQ(m->ratio, 0.25f);
  // Compared as a double: had the number passed through a float on the way, it would arrive as
  // about 0.1000000015 and fail here.
  EXPECT_EQ(m->precise, 0.1);
  EXPECT_EQ(m->title, "Pick a level");
  EXPECT_TRUE(m->on);
  EXPECT_EQ(m->mode, Mode::Fast);
  EXPECT_EQ(m->modes, (std::vector<Mode>{Mode::Slow, Mode::Fast})) << "by name and by value";
  EXPECT_EQ(m->offset, (Vec3{1, 2, 3}));
  EXPECT_EQ(m->size, (Vec2{4, 5}));
  EXPECT_TRUE(near(m->turn, Quat::euler(0, std::numbers::pi_v<float> / 2, 0)));
  EXPECT_EQ(m->tint, (Color{1, 0.5f, 0, 1}));
  EXPECT_EQ(m->flags, (std::vector<bool>{true, false, true}));
  // A null entry keeps its place in the list, so the size is 3 although just two of the references
  // lead to an object.
  ASSERT_EQ(m->patches.size(), 3u);
  EXPECT_EQ(m->patches[0].get(), loading);
  EXPECT_EQ(m->patches[1].get(), bar);
  EXPECT_FALSE(m->patches[2]);

  ASSERT_EQ(m->Lock_system.size(), 2u);
  EXPECT_EQ(m->Lock_system[0].buttons.get(), bar);
  EXPECT_EQ(m->Lock_system[0].buttons_lock.get(), loading);
  EXPECT_EQ(m->Lock_system[0].stars, 1);
  EXPECT_EQ(m->Lock_system[1].buttons.get(), loading);
  EXPECT_FALSE(m->Lock_system[1].buttons_lock);
  EXPECT_EQ(m->Lock_system[1].stars, 3);

  Slider* slider = bar->get_component<Slider>();
  ASSERT_TRUE(slider);
  EXPECT_EQ(m->slider.get(), slider);
  EXPECT_EQ(m->widget.get(), slider) << "a bare path takes the first component of the field's type";
  EXPECT_EQ(slider->value, 0.75f) << "a field declared by the base type";
  EXPECT_FALSE(slider->enabled());

  ASSERT_TRUE(m->bg);
  EXPECT_EQ(m->bg->path(), "pictures/dot.png");
  EXPECT_EQ(m->bg->width(), 3);
  EXPECT_EQ(m->bg->height(), 2);
  ASSERT_TRUE(m->click);
  EXPECT_EQ(m->click->path(), "sounds/click.wav");
  ASSERT_EQ(m->clips.size(), 2u);
  // Compares pointers, not contents: both entries must hold the same cached asset.
  EXPECT_EQ(m->clips[0], m->clips[1]);
  EXPECT_EQ(clip_loads, 1) << "an asset is loaded once however often it is named";
  auto* clip = dynamic_cast<const ClipData*>(m->clips[0].get());
  ASSERT_TRUE(clip) << "the registered loader's own type reaches the field";
  EXPECT_EQ(clip->frames, 7);
}

// Invokes the same list of bindings three times: with the target alive, with it marked for
// destruction, and with it freed. The component that owns the list sits on another object,
// "Canvas", and so outlives the target.
TEST(Content, BindingCallsItsOpWithItsArgumentAndNothingOnceTheTargetIsGone) {
  Content c;
  c.library.load(kGood);
  World world;
  c.library.register_scenes(world);
  world.load_scene_now("menu");
  Menu* m = world.find("Canvas")->get_component<Menu>();
  GameObject* bar = world.find("Canvas/Bar");
  Target* t = bar->get_component<Target>();
  ASSERT_EQ(m->onClick.size(), 4u);

  // One invoke runs the entire list. The checks after it look for a count, a number, a text and an
  // object reference, so a binding that is skipped or gets the wrong argument shows up.
  m->onClick.invoke();
  EXPECT_EQ(t->hits, 1);
  EXPECT_EQ(t->last_level, 3);
  EXPECT_EQ(t->said, "hello");
  EXPECT_EQ(t->picked, world.find("Canvas/Loading"));

  // Destruction is deferred: the object stays in memory until the world steps. That is why t may
  // still be read just below, while its bindings must already be silent.
  world.destroy(*bar);
  m->onClick.invoke();
  EXPECT_EQ(t->hits, 1) << "a target being destroyed takes no more calls";
  // This step frees the object and its components. From here on t is dangling and must not be
  // read, so what follows can check just that the object is gone and that invoking does no harm.
  world.step();
  ASSERT_EQ(world.find("Canvas/Bar"), nullptr);
  m->onClick.invoke();  // the target is freed: the weak handle must keep this from touching it
}

// Places the same door prefab twice and compares the copies. References written inside the prefab
// must stay within their own copy, and an override on one copy must not reach the other.
TEST(Content, PrefabInstancesHaveTheirOwnObjectsReferencesAndOverrides) {
  Content c;
  c.library.load(kGood);
  // Counts prefab files, not placements: the scene holds two doors, each with a lamp nested
  // inside, and the count is still 2.
  EXPECT_EQ(c.library.prefab_count(), 2u);
  World world;
  c.library.register_scenes(world);
  world.load_scene_now("house");

  GameObject* front = world.find("Doors/Front");
  GameObject* back = world.find("Doors/Back");
  ASSERT_TRUE(front && back);
  EXPECT_EQ(front->transform().local_position(), (Vec3{1, 0, 0}));
  EXPECT_TRUE(front->active_self());
  EXPECT_FALSE(back->active_self());

  Door* fd = front->get_component<Door>();
  Door* bd = back->get_component<Door>();
  ASSERT_TRUE(fd && bd);
  // A path inside a prefab is resolved from the root of its own instance, so the same text leads
  // to a different Hinge under each door.
  EXPECT_EQ(fd->hinge.get(), world.find("Doors/Front/Hinge"));
  EXPECT_EQ(bd->hinge.get(), world.find("Doors/Back/Hinge"));
  EXPECT_EQ(fd->self.get(), front) << "\".\" is the instance's root";
  EXPECT_EQ(fd->speed, 1.0f);
  EXPECT_FALSE(fd->key);
  // The back door overrides speed and key, while the front door keeps 1.0 and a null key. If the
  // two shared one component description that overrides wrote into, the front door would change as
  // well.
  EXPECT_EQ(bd->speed, 2.0f);
  EXPECT_EQ(bd->key.get(), world.find("Key")) << "an override's reference is the scene's";

  Lamp* fl = world.find("Doors/Front/Frame/Lamp")->get_component<Lamp>();
  Lamp* bl = world.find("Doors/Back/Frame/Lamp")->get_component<Lamp>();
  ASSERT_TRUE(fl && bl);
  EXPECT_EQ(fl->owner.get(), world.find("Doors/Front/Frame/Lamp")) << "a nested prefab keeps its own references";
  // The lamps sit two prefabs deep, and their watts differ between the doors, so a value can be
  // set for one copy of a nested prefab alone.
  EXPECT_EQ(fl->watts, 40);
  EXPECT_EQ(bl->watts, 60);
}

TEST(Content, ASceneLoadedAgainGetsFreshObjectsWiredInsideTheNewInstance) {
  Content c;
  c.library.load(kGood);
  World world;
  c.library.register_scenes(world);
  world.load_scene_now("house");
  // These handles are taken before the reload because they can tell that their object is gone. A
  // plain pointer could not be tested after the old scene is freed.
  Ref<GameObject> old_hinge(world.find("Doors/Front/Hinge"));
  Ref<Door> old_door(world.find("Doors/Front")->get_component<Door>());

  // Loading the scene that is already running replaces it: the old objects are gone when the call
  // returns, which the two handles confirm.
  world.load_scene_now("house");
  EXPECT_FALSE(old_hinge);
  EXPECT_FALSE(old_door);
  Door* d = world.find("Doors/Front")->get_component<Door>();
  ASSERT_TRUE(d->hinge);
  EXPECT_EQ(d->hinge.get(), world.find("Doors/Front/Hinge"));
  // The override's reference must be resolved again for the new instance. A pointer remembered
  // from the first load would lead to the old, freed "Key".
  EXPECT_EQ(world.find("Doors/Back")->get_component<Door>()->key.get(), world.find("Key"));
}

// A scene with one object "A" carrying `components` (JSON text of the array's items).
std::string scene_with(const std::string& components, const std::string& extra_objects = "") {
  // Both arguments are pasted in as they are. Passing {"type": "Nope"} gives {"objects": [{"name":
  // "A", "components": [{"type": "Nope"}]}]}. Text for extra_objects has to start with a comma,
  // since it follows the closing brace of "A" directly.
  return R"({"objects": [{"name": "A", "components": [)" + components + "]}" + extra_objects + "]}";
}

// One piece of content that must be refused. The files are pairs of relative path and text,
// written to a folder of their own. The message is checked by pieces because it starts with the
// path of a temporary folder, which changes from run to run.
struct BadCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> expect;  // pieces of the message
};

// Writes each case to disk, loads it with a fresh library and checks the text of the error. To add
// a case, keep everything else in its files valid, or an earlier check may report something
// different from what the case is about.
TEST(Content, BadContentIsRefusedWithOneMessageThatSaysWhere) {
  // Deliberately left open: it ends after a comma, and a case adds its own field and the closing
  // brace, as in menu + "count": 2.5}. Loading is filled in because it is required, which leaves
  // the added field as the one thing wrong.
  const std::string menu = R"({"type": "Menu", "Loading": "A", )";
  const std::string s = "scenes/s.json";
  std::vector<BadCase> cases = {
      {"malformed JSON", {{s, "{\n  \"objects\": [\n    {\"name\": \"A\",,}\n  ]\n}"}}, {"s.json: malformed JSON at line 3, column"}},
      {"unknown component type", {{s, scene_with(R"({"type": "Nope"})")}},
       {"object \"A\", component \"Nope\": unknown component type"}},
      {"unknown field", {{s, scene_with(menu + R"("speeed": 1})")}},
       {"object \"A\", component \"Menu\", field \"speeed\": unknown field of \"Menu\""}},
      {"wrong value type", {{s, scene_with(menu + R"("patches": 3})")}},
       {"component \"Menu\", field \"patches\": expected an array, got a number"}},
      {"wrong type inside an array of records", {{s, scene_with(menu + R"("Lock_system": [{"buttons": "A"}, {"buttons": 4}]})")}},
       {"field \"Lock_system[1].buttons\": expected an object path or null, got a number"}},
      {"field given twice", {{s, scene_with(menu + R"("count": 1, "count": 2})")}},
       {"component \"Menu\", field \"count\": key \"count\" is given twice"}},
      {"fraction for an integer", {{s, scene_with(menu + R"("count": 2.5})")}}, {"field \"count\": expected an integer, got 2.5"}},
      {"colour out of range", {{s, scene_with(menu + R"("tint": [2, 0, 0]})")}}, {"field \"tint\": colour channels go from 0 to 1"}},
      {"unknown enum name", {{s, scene_with(menu + R"("mode": "Medium"})")}},
       {"field \"mode\": unknown Mode \"Medium\" (one of Slow, Fast)"}},
      {"enum value not declared", {{s, scene_with(menu + R"("mode": 7})")}}, {"field \"mode\": Mode has no value 7"}},
      {"missing required field", {{s, scene_with(R"({"type": "Menu"})")}},
       {"object \"A\", component \"Menu\", field \"Loading\": required field is missing"}},
      {"missing required field of a record", {{s, scene_with(menu + R"("Lock_system": [{"stars": 2}]})")}},
       {"field \"Lock_system[0].buttons\": required field is missing"}},
      {"dangling object reference", {{s, scene_with(R"({"type": "Menu", "Loading": "A/Nope"})")}},
       {"component \"Menu\", field \"Loading\": no object \"A/Nope\""}},
      {"ambiguous object path",
       {{s, R"({"objects": [{"name": "A", "components": [{"type": "Menu", "Loading": "B"}]}, {"name": "B"}, {"name": "B"}]})"}},
       {"field \"Loading\": object path \"B\" is ambiguous"}},
      {"dangling component reference", {{s, scene_with(menu + R"("slider": "A#Slider"})")}},
       {"field \"slider\": object \"A\" has no \"Slider\" component"}},
      {"component reference of the wrong type", {{s, scene_with(menu + R"("slider": "A#Target"})")}},
       {"field \"slider\": \"Target\" is not a Slider"}},
      {"unknown op", {{s, scene_with(menu + R"("onClick": [{"target": "A#Menu", "op": "fly"}]})")}},
       {"component \"Menu\", field \"onClick[0]\": \"Menu\" has no op \"fly\""}},
      {"wrong argument type", {{s, scene_with(menu + R"("onClick": [{"target": "A#Target", "op": "level", "arg": "3"}]}, {"type": "Target"})")}},
       {"field \"onClick[0].arg\": op \"level\" takes an integer, got a string"}},
      {"missing argument", {{s, scene_with(menu + R"("onClick": [{"target": "A#Target", "op": "level"}]}, {"type": "Target"})")}},
       {"field \"onClick[0]\": op \"level\" takes an integer: \"arg\" is missing"}},
      {"unknown asset", {{s, scene_with(menu + R"("bg": "pictures/none.png"})")}},
       {"field \"bg\": no file \"pictures/none.png\" in the content folder"}},
      {"asset path leaving the content folder", {{s, scene_with(menu + R"("bg": "../none.png"})")}},
       {"field \"bg\": asset path \"../none.png\" must name a file inside the content folder"}},
      {"asset of the wrong kind", {{s, scene_with(menu + R"("bg": "pictures/bad.png"})")}, {"pictures/bad.png", "not a png"}},
       {"field \"bg\": \"pictures/bad.png\" is not a picture"}},
      {"unknown object key", {{s, R"({"objects": [{"name": "A", "postion": [0, 0, 0]}]})"}},
       {"object \"A\": unknown key \"postion\""}},
      {"unknown layer name", {{s, R"({"objects": [{"name": "A", "children": [{"name": "B", "layer": "Sky"}]}]})"}},
       {"object \"A/B\", field \"layer\": unknown layer \"Sky\""}},
      {"unknown prefab", {{s, R"({"objects": [{"prefab": "prefabs/none.json", "name": "D"}]})"}},
       {"object \"D\", field \"prefab\": no prefab file \"prefabs/none.json\""}},
      {"error inside a prefab names the prefab file",
       {{s, R"({"objects": [{"prefab": "prefabs/door.json", "name": "D"}]})"},
        {"prefabs/door.json", R"({"name": "Door", "components": [{"type": "Door"}]})"}},
       {"prefabs/door.json: object \"Door\", component \"Door\", field \"hinge\": required field is missing"}},
      {"prefab override of an unknown field",
       {{s, R"({"objects": [{"prefab": "prefabs/door.json", "name": "D", "overrides": {".#Door": {"sped": 2}}}]})"},
        {"prefabs/door.json", R"({"name": "Door", "components": [{"type": "Door", "hinge": "."}]})"}},
       {"s.json: object \"D\", component \"Door\", field \"sped\": unknown field"}},
      {"prefab cycle",
       {{s, R"({"objects": [{"prefab": "prefabs/a.json"}]})"},
        {"prefabs/a.json", R"({"name": "A", "children": [{"prefab": "prefabs/b.json", "name": "Slot"}]})"},
        {"prefabs/b.json", R"({"name": "B", "children": [{"prefab": "prefabs/a.json"}]})"}},
       {"prefabs/b.json: object \"B/children[0]\", field \"prefab\": prefab \"prefabs/a.json\" contains itself: "
        "prefabs/a.json -> prefabs/b.json -> prefabs/a.json"}},
  };
  // Limits that only files written by a program reach.
  {
    // Builds p0 to p69, each placing the next, and p70 at the end. That makes 71 prefabs inside
    // one another, more than the 64 allowed. No file appears twice, so the check for cycles has
    // nothing to report first.
    std::vector<std::pair<std::string, std::string>> chain = {{s, R"({"objects": [{"prefab": "prefabs/p0.json"}]})"}};
    for (int k = 0; k < 70; ++k)
      chain.push_back({"prefabs/p" + std::to_string(k) + ".json",
                       R"({"name": "P", "children": [{"prefab": "prefabs/p)" + std::to_string(k + 1) + R"(.json"}]})"});
    chain.push_back({"prefabs/p70.json", R"({"name": "End"})"});
    cases.push_back({"prefabs placed inside one another too deep", chain, {"prefabs placed inside one another more than 64 deep"}});
    // Wide has 1,000 children, 999 from the loop and one without a trailing comma, so a copy
    // counts 1,001 objects with its root.
    std::string wide = R"({"name": "Wide", "children": [)";
    for (int k = 0; k < 999; ++k) wide += R"({"name": "C"},)";
    wide += R"({"name": "C"}]})";
    std::string copies = R"({"objects": [)";
    // Twenty copies from the loop and one more below. After 19 copies there are 19,019 objects and
    // the twentieth brings 20,020, past the limit of 20,000, so the message names index 19.
    for (int k = 0; k < 20; ++k) copies += R"({"prefab": "prefabs/wide.json"},)";
    copies += R"({"prefab": "prefabs/wide.json"}]})";
    cases.push_back({"too many objects through prefab copies", {{s, copies}, {"prefabs/wide.json", wide}},
                     {"s.json: object \"objects[19]\": the file holds more than 20,000 objects"}});
    // The excess is in the parent's own position, so the message must name "A" and not its child
    // "B", which lies equally far out through its parent.
    cases.push_back({"too far from the origin",
                     {{s, R"({"objects": [{"name": "A", "position": [0, 900000, 0], "scale": [1, 1, 1], "children": [
                          {"name": "B", "position": [0, 0, 0]}]}]})"}},
                     {"object \"A\", field \"position\": the object lies 900,000 m from the origin"}});
    // Scale multiplies down the tree: 200 on "A" is accepted, but "B" ends up at 200 * 200 =
    // 40,000 along x. The message must therefore name "A/B".
    cases.push_back({"scaled through its parents",
                     {{s, R"({"objects": [{"name": "A", "scale": [200, 1, 1], "children": [{"name": "B", "scale": [200, 1, 1]}]}]})"}},
                     {"object \"A/B\", field \"scale\": the object is scaled 40,000 times"}});
    // 17 << 20 is 17,825,792 spaces. The few characters around them change just the last digits,
    // so the expected piece stops after "17,825,".
    cases.push_back({"file too large", {{s, R"({"objects": [])" + std::string(17 << 20, ' ') + "]}"}},
                     {"s.json: the file has 17,825,"}});
  }
  TempDir tmp;
  for (size_t i = 0; i < cases.size(); ++i) {
    const BadCase& bad = cases[i];
    SCOPED_TRACE(bad.what);
    // The cases share one temporary folder but load from numbered subfolders, so a prefab or
    // picture written for one case cannot be found by another.
    const fs::path dir = tmp.path() / std::to_string(i);
    for (auto& [rel, text] : bad.files) tmp.write(fs::path(std::to_string(i)) / rel, text);
    Content c;
    std::string message;
    try {
      // Catches nothing but ContentError, so an exception of another type ends the test as a
      // failure. An empty message afterwards means that load returned normally.
      c.library.load(dir);
    } catch (const ContentError& e) {
      message = e.what();
    }
    // Fatal, so the first case that is accepted ends the test and the later ones do not run. The
    // checks below are not fatal and let the loop go on.
    ASSERT_FALSE(message.empty()) << "the content was accepted";
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_TRUE(message.starts_with(dir.string() + "/")) << message;
    for (auto& piece : bad.expect) EXPECT_NE(message.find(piece), std::string::npos) << message << "\n  lacks: " << piece;
    // A refused load must leave nothing half done: not even the names of the scenes may remain in
    // the library.
    EXPECT_TRUE(c.library.scene_names().empty());
  }
}

// Every limit is inclusive: content exactly at one loads, and so do the edge values the game's
// rules use (a counter of two billion, negative and fractional numbers, an empty list).
TEST(Content, ContentExactlyAtEveryLimitLoads) {
  // Built from the inside out: it starts with the deepest object, L64, and wraps it in L63 down to
  // L1, giving a chain of exactly 64 levels.
  std::string nested = R"({"name": "L64"})";
  for (int i = 63; i >= 1; --i) nested = R"({"name": "L)" + std::to_string(i) + R"(", "children": [)" + nested + "]}";
  std::string components;
  // 63 lamps, with the Menu added after them, make 64 components on one object. Each item ends in
  // a comma, so the Menu text can follow directly.
  for (int i = 0; i < 63; ++i) components += R"({"type": "Lamp"}, )";
  std::string patches;
  // 999 entries here and the last "A" in the Menu text make a list of 1,000.
  for (int i = 0; i < 999; ++i) patches += R"("A", )";
  const std::string menu = R"({"type": "Menu", "Loading": "A", "count": 2147483647, "ratio": -1000000, "precise": 1e6,
      "multiplier": 55.5, "title": ")" + std::string(4096, 't') + R"(", "patches": [)" + patches + R"("A"],
      "offset": [1000000, -0.000001, 0], "flags": []})";
  TempDir tmp;
  // The scales multiply to 100 * 100 = 10,000 along x, 100 * 0.01 = 1 along y and 1 * -1 = -1
  // along z. A large total scale, a shrinking child and a mirrored one are thus all accepted.
  tmp.write("scenes/s.json", R"({"objects": [{"name": "A", "position": [0, 99999, 0], "scale": [100, 100, 1], "components": [)" +
                                 components + menu + R"(], "children": [{"name": "B", "scale": [100, 0.01, -1]}]},)" + nested + "]}");
  Content c;
  ASSERT_NO_THROW(c.library.load(tmp.path()));
  World world;
  c.library.register_scenes(world);
  world.load_scene_now("s");
  const Menu* m = world.find("A")->get_component<Menu>();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->count, 2147483647);
  EXPECT_EQ(m->patches.size(), 1000u);
  EXPECT_EQ(m->title.size(), 4096u);
  // Counts just the components listed in the file, 63 lamps and one Menu. The transform is not
  // among them.
  EXPECT_EQ(world.find("A")->component_count(), 64);
  EXPECT_TRUE(world.find("L1/L2/L3/L4/L5/L6/L7/L8/L9/L10/L11/L12/L13/L14/L15/L16/L17/L18/L19/L20/L21/L22/L23/L24/L25/L26/L27/L28/L29/"
                         "L30/L31/L32/L33/L34/L35/L36/L37/L38/L39/L40/L41/L42/L43/L44/L45/L46/L47/L48/L49/L50/L51/L52/L53/L54/L55/"
                         "L56/L57/L58/L59/L60/L61/L62/L63/L64"));
}

// Needs two further registrations, the record Slot and the enumeration Mode. The cases below
// supply none or one of them, and since slots is described first, it is reported first when both
// are missing.
struct Holder : Component {
  std::vector<Slot> slots;
  Mode mode = Mode::Slow;
  static void describe(Fields<Holder>& f) {
    f.optional("slots", &Holder::slots);
    f.optional("mode", &Holder::mode);
  }
};

// Its content key "enabled" clashes with the key that components already have. The member's own
// name plays no part: what counts is the text given to describe.
struct Clash : Component {
  bool enabled_too = false;
  static void describe(Fields<Clash>& f) { f.optional("enabled", &Clash::enabled_too); }
};

// The folder stays empty, so an error cannot come from a content file and must come from checking
// the registry itself.
TEST(Content, ARegistryThatCannotServeContentIsReportedBeforeAnyFileIsRead) {
  TempDir tmp;
  const std::vector<std::pair<std::function<void(TypeRegistry&)>, std::string>> cases = {
      {[](TypeRegistry& r) { r.component<Holder>("Holder"); },
       "type registry: type \"Holder\", field \"slots\": record type test::Slot is not registered"},
      {[](TypeRegistry& r) {
         r.component<Holder>("Holder");
         r.record<Slot>("Slot");
       },
       "type registry: type \"Holder\", field \"mode\": enumeration test::Mode is not registered"},
      {[](TypeRegistry& r) { r.component<Clash>("Clash"); },
       "type registry: type \"Clash\", field \"enabled\": \"type\" and \"enabled\" are keys of every component"},
  };
  for (auto& [setup, message] : cases) {
    TypeRegistry types;
    setup(types);
    AssetCache assets;
    ContentLibrary library(types, assets);
    try {
      library.load(tmp.path());
      // Reached when load returns without throwing. It records a failure without ending the test,
      // so the remaining registries are still tried.
      ADD_FAILURE() << "accepted: " << message;
    } catch (const ContentError& e) {
      // The message must begin with "type registry:" and not with a file path, since no file is at
      // fault.
      EXPECT_TRUE(std::string(e.what()).starts_with(message)) << e.what();
    }
  }
}

// The shape game code is written in: member pointers, required and optional fields, ops, a record,
// an enumeration, each type registered once.
enum class BannerAdType { BANNER, SMARTBANNER };
// Both fields use the plain call, which makes them required: an entry of Lock_system has to give
// both.
struct Lock_Levels {
  Ref<GameObject> buttons, buttons_lock;
  static void describe(Fields<Lock_Levels>& f) {
    f("buttons", &Lock_Levels::buttons);
    f("buttons_lock", &Lock_Levels::buttons_lock);
  }
};
struct splashLoad : Component {
  Ref<GameObject> Loading;
  float multiplier = 1.0f;
  std::vector<Lock_Levels> Lock_system;
  BannerAdType type = BannerAdType::BANNER;
  Ref<Slider> slider;
  std::string loaded;
  Ref<GameObject> shown;
  // The parameter's type decides what "arg" may be in content: text here, an object path for show.
  void Load_Screen(std::string sceneIndex) { loaded = sceneIndex; }
  void show(Ref<GameObject> o) { shown = o; }
  Actions onClick;
  static void describe(Fields<splashLoad>& f) {
    f("Loading", &splashLoad::Loading);
    f.optional("multiplier", &splashLoad::multiplier);
    f.optional("Lock_system", &splashLoad::Lock_system);
    // The content key differs from the member's name because "type" already names the component's
    // own type in its JSON object.
    f.optional("bannerType", &splashLoad::type);
    f.optional("slider", &splashLoad::slider);
    f.optional("onClick", &splashLoad::onClick);
    f.op("Load_Screen", &splashLoad::Load_Screen);
    f.op("show", &splashLoad::show);
  }
};

TEST(Content, TheRegistrationShapeOfGameCodeLoadsAndBinds) {
  TypeRegistry r;
  // Registered ahead of the Slider and Lock_Levels it refers to. The order of these calls is free
  // as long as all of them come before load.
  r.component<splashLoad>("splashLoad");
  r.component<Slider>("Slider");
  r.record<Lock_Levels>("Lock_Levels");
  r.enumeration<BannerAdType>("BannerAdType", {{"BANNER", BannerAdType::BANNER}, {"SMARTBANNER", BannerAdType::SMARTBANNER}});
  AssetCache assets;
  ContentLibrary library(r, assets);
  TempDir tmp;
  // Shows both ways to name a binding's target: "Canvas#splashLoad" picks the component, while
  // "Canvas" alone leaves it to be found on that object.
  tmp.write("scenes/Splash.json", R"({"objects": [{"name": "Canvas", "components": [{
      "type": "splashLoad", "Loading": "Canvas/Loading", "bannerType": "SMARTBANNER", "slider": "Canvas/Bar#Slider",
      "Lock_system": [{"buttons": "Canvas/Bar", "buttons_lock": "Canvas/Loading"}],
      "onClick": [{"target": "Canvas#splashLoad", "op": "Load_Screen", "arg": "ui_scene"},
                  {"target": "Canvas", "op": "show", "arg": "Canvas/Bar"}]}],
    "children": [{"name": "Loading"}, {"name": "Bar", "components": [{"type": "Slider"}]}]}]})");
  library.load(tmp.path());
  World world;
  library.register_scenes(world);
  world.load_scene_now("Splash");
  auto* s = world.find("Canvas")->get_component<splashLoad>();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->type, BannerAdType::SMARTBANNER);
  EXPECT_EQ(s->multiplier, 1.0f);
  EXPECT_EQ(s->slider.get(), world.find("Canvas/Bar")->get_component<Slider>());
  ASSERT_EQ(s->Lock_system.size(), 1u);
  EXPECT_EQ(s->Lock_system[0].buttons_lock.get(), world.find("Canvas/Loading"));
  s->onClick.invoke();
  EXPECT_EQ(s->loaded, "ui_scene");
  EXPECT_EQ(s->shown.get(), world.find("Canvas/Bar"));
}

// load_content reports through its return value: empty text on success, otherwise the message. The
// second call shows that a missing folder also comes back as text and not as an exception.
TEST(Content, TheAppEntryRegistersEveryScene) {
  TypeRegistry types;
  register_test_types(types);
  AssetCache assets;
  World world;
  EXPECT_EQ(engine::load_content(world, kGood, types, assets), "");
  EXPECT_TRUE(world.has_scene("menu"));
  EXPECT_TRUE(world.has_scene("house"));
  EXPECT_NE(engine::load_content(world, kGood / "missing", types, assets).find("does not exist"), std::string::npos);
}

}  // namespace
}  // namespace bh::test
