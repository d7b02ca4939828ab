// The compiled content cache over a copy of the real content: used only while the content, the
// file and the build are what it was written from; rebuilt with one log line otherwise; and a game
// started from it plays exactly as one compiled from the JSON.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "engine/content/template.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "tests/app/game_content.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;
using Use = engine::ContentLibrary::CacheUse;

// Binary mode keeps each byte as stored. A file that can't be opened gives an empty string, not an
// error.
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The temporary stream closes at the end of the statement, so the bytes are written out before the
// next load reads them.
void write_bytes(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary | std::ios::trunc) << s; }

// Gives each test its own copy of the content to damage, in a directory named by process id. The
// cache sits beside the content, not in it, because a file added under content makes the cache
// stale. Member order matters: content and cache are built from root, and build from game.types.
struct CacheFixture : ::testing::Test {
  fs::path root = fs::temp_directory_path() / ("barkhaus_cache_test_" + std::to_string(getpid()));
  fs::path content = root / "content";
  fs::path cache = root / "content.cache";
  GameContent game;
  std::string build = engine::build_identity(game.types);

  void SetUp() override {
    // Clears what a killed run with the same process id left behind; the recursive copy below
    // fails on files that already exist.
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy(BARKHAUS_CONTENT_DIR, content, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(root); }

  // Each call makes a new library, so only the cache file carries over from one load to the next.
  // The scene names must come out the same whether the load was a hit, a build or a rebuild.
  Use load(const std::string& with_build) {
    engine::ContentLibrary library(game.types, game.assets);
    Use use = library.load_cached(content, cache, with_build);
    EXPECT_EQ(library.scene_names(), (std::vector<std::string>{"Demo", "Splash", "gamplay", "ui_scene"}));
    return use;
  }
};

TEST_F(CacheFixture, UsedOnlyWhileNothingChangedAndRebuiltWithOneLine) {
  struct Case {
    const char* what;
    std::function<void(CacheFixture&)> change;
    std::string build_suffix;
  };
  // The cases run in order on one directory and their changes pile up. Each rebuild makes the
  // cache current again for the next case.
  const Case cases[] = {
      {"a scene changed", [](CacheFixture& f) { std::ofstream(f.content / "scenes/Splash.json", std::ios::app) << "\n"; }, ""},
      {"a prefab changed",
       [](CacheFixture& f) { std::ofstream(f.content / "prefabs/house/bed.json", std::ios::app) << " "; }, ""},
      {"a picture changed",
       [](CacheFixture& f) {
         for (auto& e : fs::recursive_directory_iterator(f.content))
           if (e.path().extension() == ".png") {
             std::ofstream(e.path(), std::ios::app) << "x";
             return;
           }
         FAIL() << "no picture in the content";
       },
       ""},
      {"a file added", [](CacheFixture& f) { std::ofstream(f.content / "notes.txt") << "new"; }, ""},
      {"the cache truncated",
       [](CacheFixture& f) {
         const std::string s = read_bytes(f.cache);
         write_bytes(f.cache, s.substr(0, s.size() / 2));
       },
       ""},
      {"the cache cut to its header", [](CacheFixture& f) { write_bytes(f.cache, read_bytes(f.cache).substr(0, 6)); }, ""},
      {"a byte flipped in the templates",
       [](CacheFixture& f) {
         std::string s = read_bytes(f.cache);
         // Flips a single bit and keeps the file's length, so the size alone can't give it away.
         // In a 900-byte file this is byte 600.
         s[s.size() * 2 / 3] ^= 0x10;
         write_bytes(f.cache, s);
       },
       ""},
      {"a byte flipped in the key",
       [](CacheFixture& f) {
         std::string s = read_bytes(f.cache);
         s[14] ^= 0x01;
         write_bytes(f.cache, s);
       },
       ""},
      {"another build", [](CacheFixture&) {}, " (rebuilt)"},
  };
  EXPECT_EQ(load(build), Use::built) << "no file yet";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a hit first, the rebuild below could be due to something other than this case's
    // change.
    ASSERT_EQ(load(build), Use::hit);
    c.change(*this);
    engine::LogCapture log;
    EXPECT_EQ(load(build + c.build_suffix), Use::rebuilt);
    EXPECT_EQ(log.count_prefix("content cache " + cache.string() + " not used ("), 1);
    EXPECT_EQ(load(build + c.build_suffix), Use::hit) << "the rebuilt file is used next time";
    // The file now belongs to the suffixed build, so the plain build has to refuse it in turn.
    // That also leaves a cache the plain build can use.
    if (!c.build_suffix.empty()) {
      EXPECT_EQ(load(build), Use::rebuilt) << "and back to this build";
    }
  }
}

TEST_F(CacheFixture, BadContentIsRefusedAsWithoutACacheAndNothingIsWritten) {
  ASSERT_EQ(load(build), Use::built);
  const std::string before = read_bytes(cache);
  write_bytes(content / "scenes/Splash.json", "{\"objects\": [");
  World world;
  const std::string with_cache = engine::load_content(world, content, game.types, game.assets, cache);
  // The same broken content loaded with no cache path has to give the same error text.
  EXPECT_EQ(with_cache, engine::load_content(world, content, game.types, game.assets));
  EXPECT_NE(with_cache.find("Splash.json: malformed JSON"), std::string::npos) << with_cache;
  EXPECT_EQ(read_bytes(cache), before);
}

// Every object of the world with what the game changes on it, bit for bit.
std::string state_of(World& world) {
  // Hexfloat stays set on the stream and prints floats exactly, so values that differ in the last
  // bit give different text. Reading the rng draws a number and advances it, so take the state
  // once, after the last step.
  std::ostringstream out;
  out << world.scene_name() << " frame " << world.frame() << " time " << std::hexfloat << world.now() << " rng "
      << world.rng()() << "\n";
  // A std::function, because the lambda calls itself. Paths grow from the root, as in
  // "/Canvas/HUD"; of the components only the enabled flags are recorded, in order.
  std::function<void(GameObject&, const std::string&)> walk = [&](GameObject& o, const std::string& at) {
    const std::string path = at + "/" + o.name();
    const Vec3 p = o.transform().local_position();
    const Quat r = o.transform().local_rotation();
    const Vec3 s = o.transform().local_scale();
    out << path << " " << o.active_self() << o.active_in_hierarchy() << " " << o.tag() << " " << o.layer() << " " << p.x
        << " " << p.y << " " << p.z << " " << r.w << " " << r.x << " " << r.y << " " << r.z << " " << s.x << " " << s.y
        << " " << s.z << " components";
    for (int i = 0; i < o.component_count(); ++i) out << " " << o.component(i)->enabled();
    out << "\n";
    for (int i = 0; i < o.child_count(); ++i) walk(*o.child(i), path);
  };
  for (auto* roots : {&world.scene_roots(), &world.persistent_roots()})
    for (auto& r : *roots) walk(*r, "");
  return out.str();
}

// Types, assets and world are new for each run, so two runs share nothing in memory through them.
std::string play_600_frames(const fs::path& content, const fs::path& cache) {
  GameContent game;
  World world;
  EXPECT_EQ(engine::load_content(world, content, game.types, game.assets, cache), "");
  world.load_scene_now("Splash");
  for (int i = 0; i < 600; ++i) world.step();  // the splash, then the menu
  return state_of(world);
}

TEST_F(CacheFixture, AGameFromTheCachePlaysAsOneFromTheJson) {
  ASSERT_EQ(load(build), Use::built);
  ASSERT_EQ(load(build), Use::hit);
  {
    engine::ContentLibrary from_json(game.types, game.assets), from_cache(game.types, game.assets);
    from_json.load(content);
    ASSERT_EQ(from_cache.load_cached(content, cache, build), Use::hit);
    // Both sides are written under the same key, so a difference can only come from the templates.
    // Comparing inside EXPECT_TRUE keeps the compiled bytes out of the failure message.
    EXPECT_TRUE(from_cache.write_compiled("key") == from_json.write_compiled("key")) << "the templates read back whole";
  }
  const std::string compiled = play_600_frames(content, {});
  const std::string cached = play_600_frames(content, cache);
  // Two runs stuck in the splash would also match each other; this shows that the menu scene was
  // reached.
  EXPECT_NE(compiled.find("ui_scene frame 600"), std::string::npos) << compiled.substr(0, 200);
  EXPECT_EQ(cached, compiled);
}

}  // namespace
}  // namespace bh::test
