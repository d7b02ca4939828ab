// The stored settings opened over a damaged file: the fuzz input is the whole database file. Open
// must set it aside or read it, and every read and write after must answer, never crash.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/log.h"
#include "engine/store/settings_store.h"
#include "tests/fuzz/fuzz_dir.h"

namespace fs = std::filesystem;
using namespace bh;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::set_stderr_level(engine::LogLevel::error);
  // Seeding: BARKHAUS_STORE_SEED=FILE writes a store holding every key the game keeps, and exits.
  if (const char* seed = std::getenv("BARKHAUS_STORE_SEED")) {
    auto store = engine::SettingsStore::open(seed);
    if (!store) std::exit(1);
    for (const char* key : {"activelevel", "Sound", "RemoveAds", "GDPR", "leveltext", "levels", "look_sensitivity"})
      store->set(key, 1);
    for (int n = 0; n <= 12; ++n) store->set("Level" + std::to_string(n) + "Status", 1);
    store.reset();
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path dir = fuzz::scratch_dir("store") / "data";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fuzz::write_file(dir / "settings.db", data, size);
  {
    auto store = engine::SettingsStore::open(dir / "settings.db");
    if (!store) return 0;
    int sum = 0;
    for (const char* key : {"activelevel", "Sound", "RemoveAds", "GDPR", "leveltext", "levels", "look_sensitivity"})
      sum += store->get(key).value_or(0);
    for (int n = 0; n <= 12; ++n) sum += store->get("Level" + std::to_string(n) + "Status").value_or(0);
    store->set("activelevel", sum & 7);
    if (store->get("activelevel") != (sum & 7)) __builtin_trap();  // a read sees the latest write
  }
  return 0;
}
