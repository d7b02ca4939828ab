// The compiled content cache's reader on fuzzed files: whatever the bytes, the reader refuses them
// with a ContentError or returns templates that build into a world, never crashes, reads out of
// bounds or exhausts memory. Each input is tried as a whole file and as the payload of a file whose
// key, length and checksum fit, so the checks behind the checksum see it too.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "app/register_types.h"
#include "engine/content/content.h"
#include "engine/content/template.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/store/settings_store.h"
#include "tests/fuzz/fuzz_dir.h"

namespace fs = std::filesystem;
using namespace bh;

namespace {

TypeRegistry& types() {
  static TypeRegistry& t = *[] {
    auto* r = new TypeRegistry;
    app::register_types(*r);
    return r;
  }();
  return t;
}

engine::AssetCache& assets() {
  static engine::AssetCache& a = *[] {
    auto* c = new engine::AssetCache;
    app::register_asset_loaders(*c);
    return c;
  }();
  return a;
}

const std::string kKey = "fuzz";

// Builds every scene the reader accepted into a world of its own, fields written, no hook run.
void build_all(const engine::ContentLibrary& library) {
  engine::MemorySettings settings;
  World::Config config;
  config.settings = &settings;
  config.scratch = true;
  World world(config);
  for (const std::string& name : library.scene_names()) {
    auto tpl = library.scene(name);
    world.register_scene(name, [tpl](World& w) {
      engine::instantiate(*tpl, w);
      for (auto& root : w.scene_roots()) root->set_active(false);
    });
    world.load_scene_now(name);
  }
}

void try_file(std::string_view bytes) {
  engine::ContentLibrary library(types(), assets());
  try {
    library.read_compiled(BARKHAUS_CONTENT_DIR, bytes, kKey);
  } catch (const engine::ContentError&) {
    return;
  }
  build_all(library);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::set_stderr_level(engine::LogLevel::error);
  // Seeding: BARKHAUS_CACHE_SEED=FILE writes the payload of the game's own content, and exits.
  if (const char* seed = std::getenv("BARKHAUS_CACHE_SEED")) {
    engine::ContentLibrary library(types(), assets());
    library.load(BARKHAUS_CONTENT_DIR);
    const std::string file = library.write_compiled(kKey);
    const std::string_view payload = engine::content_cache_payload(file, kKey);
    std::ofstream(seed, std::ios::binary | std::ios::trunc).write(payload.data(), static_cast<std::streamsize>(payload.size()));
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try_file(input);
  try_file(engine::content_cache_bytes(kKey, input));
  return 0;
}
