#pragma once
// What the settings store's tests share: a scratch folder per test, hand-made SQLite files, a clock
// moved by hand, and waiting for the store's writer thread without sleeping longer than needed.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/store/settings_store.h"

namespace store_test {

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string garbage(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Plain SQLite access, for setting up hand-made files and checking what is on disk.
class RawDb {
 public:
  explicit RawDb(const fs::path& p) { EXPECT_EQ(sqlite3_open(p.c_str(), &db_), SQLITE_OK); }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;
  int exec(const std::string& sql, bool expect_ok = true) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (expect_ok) {
      EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << " in " << sql;
    }
    sqlite3_free(err);
    return rc;
  }
  std::vector<std::pair<std::string, std::string>> rows(const std::string& sql) {
    std::vector<std::pair<std::string, std::string>> out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      auto col = [&](int i) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string();
      };
      out.emplace_back(col(0), sqlite3_column_count(st) > 1 ? col(1) : std::string());
    }
    sqlite3_finalize(st);
    return out;
  }
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// A clock for the store's retry times that moves only when told to.
class ManualClock {
 public:
  std::function<bh::engine::StoreClock::time_point()> fn() {
    return [this] { return bh::engine::StoreClock::time_point(std::chrono::nanoseconds(now_.load())); };
  }
  void advance(std::chrono::nanoseconds d) { now_ += d.count(); }

 private:
  std::atomic<int64_t> now_{1'000'000'000};
};

// Polls `done` until it holds or ten seconds pass; true when it held.
inline bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (auto& c : name) c = (c == '/') ? '_' : c;
    dir_ = fs::temp_directory_path() / ("barkhaus-store-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path file() const { return dir_ / "settings.db"; }
  std::vector<fs::path> moved_aside() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().find(".damaged-") != std::string::npos) out.push_back(e.path());
    return out;
  }

  fs::path dir_;
};

}  // namespace store_test
