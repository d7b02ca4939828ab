#include "engine/store/settings_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/log.h"

namespace {

namespace fs = std::filesystem;
using bh::engine::LogCapture;
using bh::engine::SettingsStore;

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string garbage(size_t n, unsigned seed) {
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
  void exec(const std::string& sql) {
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " in " << sql;
    sqlite3_free(err);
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

 private:
  sqlite3* db_ = nullptr;
};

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

TEST_F(StoreTest, ValuesRoundTripAndSurviveReopen) {
  const fs::path nested = dir_ / "a" / "b" / "settings.db";  // folders are created on open
  const std::string tricky = "x'); DROP TABLE settings; --\";";
  const std::string with_nul("vol\0ume", 7);
  {
    auto store = SettingsStore::open(nested);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->path(), nested);
    EXPECT_EQ(store->get("volume"), std::nullopt);
    store->set("volume", 7);
    EXPECT_EQ(store->get("volume"), 7);
    store->set("volume", -3);
    store->set("max", INT_MAX);
    store->set("min", INT_MIN);
    store->set(tricky, 42);
    store->set(with_nul, 9);
    store->set("", 5);
    EXPECT_EQ(store->get("volume"), -3);
    EXPECT_EQ(store->get(tricky), 42);
    EXPECT_EQ(store->get("vol"), std::nullopt);
  }
  LogCapture log;
  auto store = SettingsStore::open(nested);
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(store->get("volume"), -3);
  EXPECT_EQ(store->get("max"), INT_MAX);
  EXPECT_EQ(store->get("min"), INT_MIN);
  EXPECT_EQ(store->get(tricky), 42);
  EXPECT_EQ(store->get(with_nul), 9);
  EXPECT_EQ(store->get("vol"), std::nullopt);
  EXPECT_EQ(store->get(""), 5);
  EXPECT_EQ(store->get("missing"), std::nullopt);
  store.reset();

  RawDb raw(nested);
  EXPECT_EQ(raw.rows("SELECT value FROM settings WHERE key = 'x''); DROP TABLE settings; --\";'"),
            (std::vector<std::pair<std::string, std::string>>{{"42", ""}}));
}

TEST_F(StoreTest, HandEditedEntriesThatAreNotIntsAreIgnoredWithALogLine) {
  {
    RawDb raw(file());
    raw.exec("CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
             "INSERT INTO settings VALUES ('ok', 5), ('low', -2147483648), ('huge', 4294967296),"
             " ('above', 2147483648), ('word', 'loud'), ('real', 1.5)");
  }
  LogCapture log;
  auto store = SettingsStore::open(file());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->get("ok"), 5);
  EXPECT_EQ(store->get("low"), INT_MIN);
  for (const char* key : {"huge", "above", "word", "real"}) {
    EXPECT_EQ(store->get(key), std::nullopt) << key;
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [&](const std::string& l) { return l.find(std::string("\"") + key + "\"") != l.npos; }),
              1)
        << key;
  }
  EXPECT_EQ(log.lines().size(), 4u);
  EXPECT_TRUE(moved_aside().empty());

  store->set("huge", 1);
  store.reset();
  store = SettingsStore::open(file());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->get("huge"), 1);
}

// A writer killed at random moments never loses a value whose set() had returned, and never
// leaves a file that needs moving aside.
TEST_F(StoreTest, KilledWriterLosesNothingAcknowledged) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> run_ms(0, 60);
  int next = 0;
  int total_acks = 0;

  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int first = next;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      auto store = SettingsStore::open(file());
      if (!store) ::_exit(2);
      for (int i = first;; ++i) {
        store->set("k" + std::to_string(i), i);
        store->set("last", i);
        if (::write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) ::_exit(3);
      }
    }
    ::close(fds[1]);

    std::string acked;
    auto drain = [&](int timeout_ms) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, timeout_ms) <= 0) return true;
      char buf[4096];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n > 0) acked.append(buf, static_cast<size_t>(n));
      return n > 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run_ms(rng));
    while (std::chrono::steady_clock::now() < deadline) drain(1);
    ::kill(pid, SIGKILL);
    while (drain(-1)) {
    }
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer exited early, status " << status;

    std::vector<int> acks(acked.size() / sizeof(int));
    if (!acks.empty()) std::memcpy(acks.data(), acked.data(), acks.size() * sizeof(int));
    total_acks += static_cast<int>(acks.size());

    LogCapture log;
    auto store = SettingsStore::open(file());
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    ASSERT_TRUE(moved_aside().empty());
    for (int i : acks) ASSERT_EQ(store->get("k" + std::to_string(i)), i);
    if (!acks.empty()) {
      ASSERT_TRUE(store->get("last").has_value());
      EXPECT_GE(*store->get("last"), acks.back());
    }
    store.reset();

    RawDb raw(file());
    EXPECT_EQ(raw.rows("PRAGMA integrity_check"), (std::vector<std::pair<std::string, std::string>>{{"ok", ""}}));
    int highest = first - 1;
    for (const auto& [key, value] : raw.rows("SELECT key, value FROM settings WHERE key <> 'last'")) {
      ASSERT_EQ(key, "k" + value);  // every stored entry is whole: its value matches its key
      highest = std::max(highest, std::stoi(value));
    }
    next = highest + 1;
  }
  // The run must have exercised writing at all, or it proves nothing.
  EXPECT_GT(total_acks, 0);
}

struct DamageCase {
  const char* name;
  std::function<void(const fs::path& file)> make;
  const char* expected_dest_suffix;
};
// The test list shows a case by its name (not its bytes), so its name is the same on every build.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedStoreTest : public StoreTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStoreTest, IsMovedAsideIntactAndAFreshStoreStarts) {
  GetParam().make(file());
  std::map<std::string, std::string> before;  // file name -> bytes
  for (const auto& e : fs::directory_iterator(dir_)) before[e.path().filename().string()] = read_bytes(e.path());

  LogCapture log;
  auto store = SettingsStore::open(file());
  ASSERT_NE(store, nullptr);

  const fs::path dest = dir_ / (std::string("settings.db") + GetParam().expected_dest_suffix);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(file().string()), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find(dest.string()), std::string::npos) << log.lines()[0];
  for (const auto& [name, bytes] : before) {
    const std::string_view base = "settings.db";
    const bool ours = name.starts_with(base) && (name.size() == base.size() || name[base.size()] == '-');
    const fs::path now = ours ? fs::path(dest.string() + name.substr(base.size())) : dir_ / name;
    EXPECT_TRUE(read_bytes(now) == bytes) << name << " should be at " << now << " unchanged";
  }

  EXPECT_EQ(store->get("volume"), std::nullopt);
  store->set("volume", 3);
  store.reset();
  log.clear();
  store = SettingsStore::open(file());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->get("volume"), 3);
  EXPECT_TRUE(log.lines().empty());
}

void make_real_store(const fs::path& file, int keys) {
  auto store = SettingsStore::open(file);
  ASSERT_NE(store, nullptr);
  for (int i = 0; i < keys; ++i) store->set("key-" + std::to_string(i) + std::string(40, 'x'), i);
}

INSTANTIATE_TEST_SUITE_P(
    Store, DamagedStoreTest,
    testing::Values(
        DamageCase{"garbage", [](const fs::path& f) { write_bytes(f, garbage(8192, 1)); }, ".damaged-1"},
        DamageCase{"text", [](const fs::path& f) { write_bytes(f, "volume=3\n"); }, ".damaged-1"},
        DamageCase{"garbage_with_log",
                   [](const fs::path& f) {
                     write_bytes(f, garbage(4096, 2));
                     write_bytes(fs::path(f.string() + "-wal"), garbage(5000, 3));
                   },
                   ".damaged-1"},
        DamageCase{"log_without_database",
                   [](const fs::path& f) { write_bytes(fs::path(f.string() + "-wal"), garbage(5000, 4)); },
                   ".damaged-1"},
        DamageCase{"truncated",
                   [](const fs::path& f) {
                     make_real_store(f, 400);
                     fs::resize_file(f, fs::file_size(f) / 2);
                   },
                   ".damaged-1"},
        DamageCase{"foreign_database",
                   [](const fs::path& f) { RawDb(f).exec("CREATE TABLE photos(id INTEGER); INSERT INTO photos VALUES(1)"); },
                   ".damaged-1"},
        DamageCase{"settings_without_unique_key",
                   [](const fs::path& f) {
                     RawDb(f).exec("CREATE TABLE settings(key TEXT, value INTEGER); INSERT INTO settings VALUES('volume', 9)");
                   },
                   ".damaged-1"},
        DamageCase{"settings_missing_column",
                   [](const fs::path& f) { RawDb(f).exec("CREATE TABLE settings(key TEXT PRIMARY KEY)"); },
                   ".damaged-1"},
        DamageCase{"earlier_damage_kept",
                   [](const fs::path& f) {
                     write_bytes(fs::path(f.string() + ".damaged-1"), "older");
                     write_bytes(fs::path(f.string() + ".damaged-2-wal"), "older log");
                     write_bytes(f, garbage(4096, 5));
                   },
                   ".damaged-3"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(StoreTest, UnwritableFolderGivesNoStore) {
  const fs::path plain = dir_ / "plain";
  write_bytes(plain, "not a folder");
  for (const fs::path& f : {plain / "settings.db", plain / "sub" / "settings.db"}) {
    SCOPED_TRACE(f.string());
    LogCapture log;
    EXPECT_EQ(SettingsStore::open(f), nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
  }
  EXPECT_EQ(read_bytes(plain), "not a folder");
}

TEST(DefaultDataDir, FollowsXdgThenHome) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
  }
  auto put = [](const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  };

  struct Case {
    const char* xdg;
    const char* home;
    fs::path expected;
  };
  const Case cases[] = {
      {"/x/data", "/h", "/x/data/barkhaus"},
      {"relative/data", "/h", "/h/.local/share/barkhaus"},
      {"", "/h", "/h/.local/share/barkhaus"},
      {nullptr, "/h", "/h/.local/share/barkhaus"},
      {nullptr, nullptr, "barkhaus-data"},
      {"", "", "barkhaus-data"},
  };
  for (const auto& c : cases) {
    put("XDG_DATA_HOME", c.xdg);
    put("HOME", c.home);
    EXPECT_EQ(bh::engine::default_data_dir(), c.expected)
        << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
  }
  for (const auto& s : saved) put(s.name, s.value ? s.value->c_str() : nullptr);
}

}  // namespace
