// The content check on one fuzzed scene (or prefab) beside the game's own prefabs and assets:
// whatever the file holds, --check-content must answer with faults or a clean bill, never crash,
// hang or exhaust memory; content it passes must build and run a few frames.
#include <filesystem>
#include <string_view>

#include "app/check_content.h"
#include "app/register_types.h"
#include "engine/content/content.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/mesh_library.h"
#include "engine/store/settings_store.h"
#include "tests/fuzz/fuzz_dir.h"
#include "tests/fuzz/json_mutator.h"

namespace fs = std::filesystem;
using namespace bh;

namespace {

fs::path g_dir;

// The game's content folder without its scenes, copied once.
void make_content_folder() {
  g_dir = fuzz::scratch_dir("content") / "content";
  fs::copy(BARKHAUS_CONTENT_DIR, g_dir, fs::copy_options::recursive);
  fs::remove_all(g_dir / "scenes");
  fs::create_directories(g_dir / "scenes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::set_stderr_level(engine::LogLevel::error);
  make_content_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A file with "objects" is a scene; anything else is tried as a prefab the scene places.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool scene = text.find("\"objects\"") != std::string_view::npos;
  fs::remove(g_dir / "prefabs" / "fuzz.json");
  if (scene) {
    fuzz::write_file(g_dir / "scenes" / "Fuzz.json", data, size);
  } else {
    fuzz::write_file(g_dir / "prefabs" / "fuzz.json", data, size);
    const std::string_view placing = R"({"objects": [{"prefab": "prefabs/fuzz.json"}]})";
    fuzz::write_file(g_dir / "scenes" / "Fuzz.json", reinterpret_cast<const uint8_t*>(placing.data()), placing.size());
  }

  // The registry and the assets (the game's pictures and sounds, which no input changes) are made
  // once; each input is loaded and checked afresh.
  static TypeRegistry& types = *[] {
    auto* t = new TypeRegistry;
    app::register_types(*t);
    return t;
  }();
  static engine::AssetCache& assets = *[] {
    auto* a = new engine::AssetCache;
    app::register_asset_loaders(*a);
    return a;
  }();
  engine::set_content_root(g_dir);
  if (!app::check_content(g_dir, types, assets).empty()) return 0;

  // Passed: it builds and runs.
  engine::MemorySettings settings;
  World::Config config;
  config.settings = &settings;
  World world(config);
  if (!engine::load_content(world, g_dir, types, assets).empty()) __builtin_trap();  // the check passed it
  world.load_scene_now("Fuzz");
  for (int i = 0; i < 10 && !world.quit_requested(); ++i) world.step();
  return 0;
}
