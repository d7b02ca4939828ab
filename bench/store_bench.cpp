// Settings store costs: a read is a cache lookup; a set queues the value for the writer thread;
// a set and flush waits for its synced commit. With another process holding the write lock, a
// set still returns at once (the writer waits, not the game).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
    store_ = SettingsStore::open(file());
    for (int i = 0; i < 64; ++i) store_->set("option." + std::to_string(i), i);
    store_->flush(std::chrono::seconds(10));
  }
  ~BenchStore() {
    store_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  SettingsStore* get() const { return store_.get(); }
  fs::path file() const { return dir_ / "settings.db"; }

 private:
  fs::path dir_;
  std::unique_ptr<SettingsStore> store_;
};

void BM_StoreGetCached(benchmark::State& state) {
  BenchStore store("get");
  const std::string key = "option.37";
  for (auto _ : state) benchmark::DoNotOptimize(store.get()->get(key));
}
BENCHMARK(BM_StoreGetCached);

// What the game's thread pays for a set.
void BM_StoreSet(benchmark::State& state) {
  BenchStore store("set");
  int value = 0;
  // The value changes every time: setting an unchanged value is skipped and would measure nothing.
  for (auto _ : state) store.get()->set("audio.volume", ++value);
}
BENCHMARK(BM_StoreSet);

// A set until it is on disk: one synced commit on the writer thread.
void BM_StoreSetAndFlush(benchmark::State& state) {
  BenchStore store("flush");
  int value = 0;
  for (auto _ : state) {
    store.get()->set("audio.volume", ++value);
    if (!store.get()->flush(std::chrono::seconds(10))) return state.SkipWithError("not saved");
  }
}
BENCHMARK(BM_StoreSetAndFlush)->Unit(benchmark::kMicrosecond);

// Another process holds the write lock for the whole run: the game's sets still return at once
// and read back; "slowest_us" is the slowest single set.
void BM_StoreSetWhileAnotherProcessHoldsTheLock(benchmark::State& state) {
  BenchStore store("locked");
  int held[2];
  if (::pipe(held) != 0) return state.SkipWithError("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(store.file().c_str(), &db) != SQLITE_OK) ::_exit(2);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO settings VALUES('other', 1)", nullptr, nullptr, nullptr) != SQLITE_OK)
      ::_exit(3);
    const char c = 1;
    if (::write(held[1], &c, 1) != 1) ::_exit(4);
    ::pause();  // until killed
    ::_exit(0);
  }
  char c = 0;
  if (::read(held[0], &c, 1) != 1) return state.SkipWithError("the other process did not take the lock");
  int value = 0;
  double slowest = 0;
  for (auto _ : state) {
    const std::string key = "Level" + std::to_string(value % 13) + "Status";
    ++value;
    const auto t0 = std::chrono::steady_clock::now();
    store.get()->set(key, value);
    slowest = std::max(slowest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["slowest_us"] = slowest;
  state.counters["saved_while_locked"] = store.get()->flush(std::chrono::milliseconds(0)) ? 1 : 0;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(held[0]);
  ::close(held[1]);
  state.counters["saved_after"] = store.get()->flush(std::chrono::seconds(10)) ? 1 : 0;
}
BENCHMARK(BM_StoreSetWhileAnotherProcessHoldsTheLock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
