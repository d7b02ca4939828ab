// Settings store costs: a read is a cache lookup; a set is one synced SQLite commit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/store/settings_store.h"

namespace {

namespace fs = std::filesystem;
using bh::engine::SettingsStore;

// A store in its own temporary folder, filled like a player's settings, removed afterwards.
class BenchStore {
 public:
  explicit BenchStore(const char* name)
      : dir_(fs::temp_directory_path() / ("barkhaus-bench-" + std::string(name) + "-" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    store_ = SettingsStore::open(dir_ / "settings.db");
    if (store_) {
      for (int i = 0; i < 64; ++i) store_->set("option." + std::to_string(i), i);
    }
  }
  ~BenchStore() {
    store_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  SettingsStore* get() const { return store_.get(); }

 private:
  fs::path dir_;
  std::unique_ptr<SettingsStore> store_;
};

void BM_StoreGetCached(benchmark::State& state) {
  BenchStore store("get");
  if (!store.get()) return state.SkipWithError("cannot open the store");
  const std::string key = "option.37";
  for (auto _ : state) benchmark::DoNotOptimize(store.get()->get(key));
}
BENCHMARK(BM_StoreGetCached);

void BM_StoreSetDurable(benchmark::State& state) {
  BenchStore store("set");
  if (!store.get()) return state.SkipWithError("cannot open the store");
  int value = 0;
  // The value changes every time: setting an unchanged value is skipped and would measure nothing.
  for (auto _ : state) store.get()->set("audio.volume", ++value);
}
BENCHMARK(BM_StoreSetDurable)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
