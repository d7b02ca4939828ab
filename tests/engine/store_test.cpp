/*
 * Exercises SettingsStore from open to close, mostly against real SQLite files in the fixture's
 * folder, and checks three views of the outcome: what get returns, what the log says, and what a
 * reopened store or a raw connection finds on disk. Sets are answered from memory while a writer
 * thread saves them, so tests wait with eventually or flush before judging the file, or close the
 * store first. Disk trouble comes from fault_vfs, whose faults are shared by the process, so tests
 * using it reset it before they start. Retry timing comes from a hand-moved clock or very short
 * delays. Crashes, foreign locks and simultaneous starts use forked children, and the parent holds
 * no open store when it forks.
 */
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

#include "app/stored_keys.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "tests/engine/fault_vfs.h"
#include "tests/engine/store_test_util.h"

namespace {

namespace fs = std::filesystem;
using bh::engine::LogCapture;
using bh::engine::SettingsStore;
using namespace store_test;

TEST_F(StoreTest, ValuesRoundTripAndSurviveReopen) {
  const fs::path nested = dir_ / "a" / "b" / "settings.db";  // folders are created on open
  // The quote and parenthesis would end a string literal and statement if the key were pasted into
  // SQL text, so this key only round-trips when it is handled as data.
  const std::string tricky = "x'); DROP TABLE settings; --\";";
  // The explicit length 7 counts three letters, the NUL and three more letters. Without it the
  // string would stop at the NUL and become "vol", the very key that the lookups below expect to
  // be missing.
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
  // The capture must exist before the store is opened, because a line logged during open is what
  // the emptiness check is after.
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
  // No flush was called above, so this test also relies on closing to save. The store is closed
  // here as well, so that the raw connection reads a finished file.
  store.reset();

  RawDb raw(nested);
  // The doubled quote is SQL's escape for a single one. The query selects one column, so the
  // second half of the expected pair is empty.
  EXPECT_EQ(raw.rows("SELECT value FROM settings WHERE key = 'x''); DROP TABLE settings; --\";'"),
            (std::vector<std::pair<std::string, std::string>>{{"42", ""}}));
}

TEST_F(StoreTest, HandEditedEntriesThatAreNotIntsAreIgnoredWithALogLine) {
  {
    RawDb raw(file());
    // SQLite's INTEGER column converts only what fits without loss, so 'loud' stays text and 1.5
    // stays a real. 2147483648 is one above INT_MAX, and 4294967296 is 2^32, which would pass for
    // 0 if it were cut to 32 bits. -2147483648 is INT_MIN and must be accepted.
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
  // One line for each of the four rejected keys makes the total, so "ok" and "low" caused none,
  // and bad entries alone do not get the file moved aside.
  EXPECT_EQ(log.lines().size(), 4u);
  EXPECT_TRUE(moved_aside().empty());

  // Setting a key whose stored entry was rejected must replace that entry, which only a reopen can
  // show.
  store->set("huge", 1);
  store.reset();
  store = SettingsStore::open(file());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->get("huge"), 1);
}

// A writer killed at random moments never loses a value it was told was saved, and never leaves
// a file that needs moving aside.
TEST_F(StoreTest, KilledWriterLosesNothingAcknowledged) {
  // The seed appears in failure messages so that the run lengths can be repeated, though where in
  // a write the kill lands still varies.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> run_ms(0, 60);
  // First number for the next writer. It moves past the highest stored number, so a key is not
  // reused by a later round and its value can be checked against its name.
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
      // The child opens its own store after the fork, since SQLite connections must not be carried
      // across one. It leaves through _exit, so the parent's exit handlers and test state are not
      // run twice.
      auto store = SettingsStore::open(file());
      if (!store) ::_exit(2);
      for (int i = first;; ++i) {
        store->set("k" + std::to_string(i), i);
        store->set("last", i);
        // The number goes down the pipe only after flush has reported success, which is what makes
        // it an acknowledgement. Sending it earlier would make the parent demand values that were
        // never promised.
        if (!store->flush(std::chrono::seconds(10))) ::_exit(4);
        if (::write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) ::_exit(3);
      }
    }
    ::close(fds[1]);

    std::string acked;
    // Takes one chunk of acknowledgements from the pipe. True means carry on, and a timeout counts
    // as that. False means the read found end of file or failed. A timeout of -1 blocks until
    // there is data or the write end is gone.
    auto drain = [&](int timeout_ms) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, timeout_ms) <= 0) return true;
      char buf[4096];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n > 0) acked.append(buf, static_cast<size_t>(n));
      return n > 0;
    };
    // A run of 0 ms is possible, so the writer may die before it has opened the file, while longer
    // runs catch it in the middle of its saves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run_ms(rng));
    while (std::chrono::steady_clock::now() < deadline) drain(1);
    ::kill(pid, SIGKILL);
    // Acknowledgements sent just before the kill may still sit in the pipe, so it is read to its
    // end. That end arrives only because the parent closed its own write end and the child's
    // closed when it died.
    while (drain(-1)) {
    }
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Shows that the kill ended the writer. Had it left by itself, the status would carry one of
    // its own exit codes: 2 for open, 3 for the pipe, 4 for flush.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer exited early, status " << status;

    // The bytes are copied into ints because a string's buffer need not be aligned for int, and
    // the copy is skipped when nothing was acknowledged, as data() may then be null.
    std::vector<int> acks(acked.size() / sizeof(int));
    if (!acks.empty()) std::memcpy(acks.data(), acked.data(), acks.size() * sizeof(int));
    total_acks += static_cast<int>(acks.size());

    LogCapture log;
    auto store = SettingsStore::open(file());
    ASSERT_NE(store, nullptr);
    // The streamed front() is evaluated only when the expectation fails, so it is not called on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    ASSERT_TRUE(moved_aside().empty());
    for (int i : acks) ASSERT_EQ(store->get("k" + std::to_string(i)), i);
    if (!acks.empty()) {
      ASSERT_TRUE(store->get("last").has_value());
      // The stored value may be ahead of the last acknowledgement. If the writer saves 42 and is
      // killed before sending it, the last acknowledgement is 41 while "last" holds 42.
      EXPECT_GE(*store->get("last"), acks.back());
    }
    store.reset();

    RawDb raw(file());
    EXPECT_EQ(raw.rows("PRAGMA integrity_check"), (std::vector<std::pair<std::string, std::string>>{{"ok", ""}}));
    // Starting one below this round's first number leaves next unchanged when nothing new was
    // stored: with first at 10, highest stays 9 and next is 10 again.
    int highest = first - 1;
    // A writer killed before its thread made the table leaves the file empty.
    if (raw.rows("SELECT name FROM sqlite_master WHERE name = 'settings'").empty()) continue;
    for (const auto& [key, value] : raw.rows("SELECT key, value FROM settings WHERE key <> 'last'")) {
      ASSERT_EQ(key, "k" + value);  // every stored entry is whole: its value matches its key
      highest = std::max(highest, std::stoi(value));
    }
    next = highest + 1;
  }
  // The run must have exercised writing at all, or it proves nothing.
  EXPECT_GT(total_acks, 0);
}

// One way of spoiling the file. The make function runs before the store is opened and receives the
// database path, and the suffix is what must follow "settings.db" in the name the file is moved
// to.
struct DamageCase {
  const char* name;
  std::function<void(const fs::path& file)> make;
  const char* expected_dest_suffix;
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of the
// raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedStoreTest : public StoreTest, public testing::WithParamInterface<DamageCase> {};

// Takes a snapshot of the folder, opens the store over the damage, then checks that the old bytes
// survive under the new name, that one log line gives both paths, and that the fresh store saves
// and reopens silently.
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
  // The database and its "-" companions must move together, so "settings.db-wal" becomes
  // "settings.db.damaged-1-wal". A name such as "settings.db.damaged-1" has a dot after the base,
  // does not count as ours and must stay where it was.
  for (const auto& [name, bytes] : before) {
    const std::string_view base = "settings.db";
    const bool ours = name.starts_with(base) && (name.size() == base.size() || name[base.size()] == '-');
    const fs::path now = ours ? fs::path(dest.string() + name.substr(base.size())) : dir_ / name;
    // Comparing inside EXPECT_TRUE keeps a failure message down to the file names rather than
    // kilobytes of binary.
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

// Fills a store and closes it on return, so the caller can alter the file afterwards. The 40
// padding characters make 400 keys come to over 18 KB of text, spreading the table over many
// pages.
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
                     // The helper's store is closed by now, so the size is final. Cutting the file
                     // in half leaves a valid header in front of missing pages, unlike the garbage
                     // cases, which are wrong from the start.
                     make_real_store(f, 400);
                     fs::resize_file(f, fs::file_size(f) / 2);
                   },
                   ".damaged-1"},
        DamageCase{"foreign_database",
                   [](const fs::path& f) { RawDb(f).exec("CREATE TABLE photos(id INTEGER); INSERT INTO photos VALUES(1)"); },
                   ".damaged-1"},
        DamageCase{"settings_without_unique_key",
                   [](const fs::path& f) {
                     // Without a unique key two rows could share one name, and a setting would
                     // have no single value.
                     RawDb(f).exec("CREATE TABLE settings(key TEXT, value INTEGER); INSERT INTO settings VALUES('volume', 9)");
                   },
                   ".damaged-1"},
        // Someone else's schema under our name: set aside before anything is written to it.
        DamageCase{"view_named_settings",
                   [](const fs::path& f) { RawDb(f).exec("CREATE VIEW settings AS SELECT 'volume' AS key, 3 AS value"); },
                   ".damaged-1"},
        DamageCase{"trigger_on_settings",
                   [](const fs::path& f) {
                     // The columns are right here, but the trigger aborts inserts, so a check of
                     // the table's layout alone would not notice that nothing can be saved.
                     RawDb(f).exec("CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                                   "CREATE TRIGGER no_writes BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'no'); END");
                   },
                   ".damaged-1"},
        DamageCase{"settings_with_other_layout",
                   [](const fs::path& f) {
                     // An INTEGER PRIMARY KEY takes only integers, so the names of settings could
                     // not be stored in this table.
                     RawDb(f).exec("CREATE TABLE settings(key INTEGER PRIMARY KEY, value TEXT);"
                                   "INSERT INTO settings VALUES(1, 'volume')");
                   },
                   ".damaged-1"},
        DamageCase{"settings_missing_column",
                   [](const fs::path& f) { RawDb(f).exec("CREATE TABLE settings(key TEXT PRIMARY KEY)"); },
                   ".damaged-1"},
        DamageCase{"earlier_damage_kept",
                   [](const fs::path& f) {
                     // Slot 1 is taken by a database and slot 2 only by a leftover log. Moving to
                     // slot 2 would put the damaged file beside a log that belongs to another
                     // database, so the expected slot is 3.
                     write_bytes(fs::path(f.string() + ".damaged-1"), "older");
                     write_bytes(fs::path(f.string() + ".damaged-2-wal"), "older log");
                     write_bytes(f, garbage(4096, 5));
                   },
                   ".damaged-3"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// Options for a store whose retries come due only when a test moves the clock. The delay starts at
// one minute and is capped at eight, so advancing by eight passes any delay in force. Tests
// declare the clock before the store so that it outlives it.
SettingsStore::Options by_hand(ManualClock& clock) {
  SettingsStore::Options o;
  o.clock = clock.fn();
  o.first_retry = std::chrono::minutes(1);
  o.max_retry = std::chrono::minutes(8);
  return o;
}

// A fault that prevents opening, and its undoing. break_it runs after an earlier store has saved
// two values, and mend_it must bring that same data back, since the test goes on to read it.
struct FailedOpenCase {
  const char* name;
  std::function<void(const fs::path& dir)> break_it;
  std::function<void(const fs::path& dir)> mend_it;
};

void PrintTo(const FailedOpenCase& c, std::ostream* os) { *os << c.name; }

class FailedOpenTest : public StoreTest, public testing::WithParamInterface<FailedOpenCase> {};

// The store cannot be opened at start: it says so once, keeps every value set in memory, reads
// them back, tries again on its clock, and saves them once it can, saying so once more.
TEST_P(FailedOpenTest, KeepsTheValuesAndSavesThemOnceTheFileOpens) {
  // Resetting first clears faults left behind by a test that stopped early, because a failed
  // assertion skips whatever cleanup came after it.
  fault_vfs::install();
  fault_vfs::reset();
  {
    auto earlier = SettingsStore::open(file());
    earlier->set("Level2Status", 1);
    earlier->set("Sound", 0);
  }
  GetParam().break_it(dir_);
  ManualClock clock;
  LogCapture log;
  auto store = SettingsStore::open(file(), by_hand(clock));
  // A file that cannot be opened still yields a usable store; the trouble shows in status and the
  // log, not in a null pointer.
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->status().open);
  EXPECT_TRUE(store->status().failing);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("cannot open " + file().string()), std::string::npos) << log.lines()[0];

  store->set("Level5Status", 1);
  store->set("Sound", 1);
  EXPECT_EQ(store->get("Level5Status"), 1);
  EXPECT_EQ(store->get("Sound"), 1);
  EXPECT_EQ(store->get("Level2Status"), std::nullopt);  // not read yet
  // Pending counts the two keys set in this run. "Sound" is 0 in the file and 1 here, which later
  // shows which of the two wins.
  EXPECT_EQ(store->status().pending, 2u);

  // The first retry comes a minute later, still failing: no second line.
  const uint64_t before = store->status().attempts;
  clock.advance(std::chrono::minutes(1));
  store->poke();
  ASSERT_TRUE(eventually([&] { return store->status().attempts > before; }));
  EXPECT_TRUE(store->status().failing);
  EXPECT_EQ(log.lines().size(), 1u);

  // Mended; the next retry waits twice as long, then opens, reads and saves.
  GetParam().mend_it(dir_);
  clock.advance(std::chrono::minutes(2));
  store->poke();
  // Being writable is not enough, since the file may be open while the values are still waiting,
  // so both conditions are awaited together.
  ASSERT_TRUE(eventually([&] { return store->status().writable && store->status().pending == 0; }));
  EXPECT_FALSE(store->status().failing);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[1].find("can be written again"), std::string::npos) << log.lines()[1];
  EXPECT_EQ(store->get("Level2Status"), 1);  // what the file held comes in
  EXPECT_EQ(store->get("Sound"), 1);         // and what this run set wins
  store.reset();
  EXPECT_TRUE(moved_aside().empty());

  log.clear();
  store = SettingsStore::open(file());
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(store->get("Level2Status"), 1);
  EXPECT_EQ(store->get("Level5Status"), 1);
  EXPECT_EQ(store->get("Sound"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Store, FailedOpenTest,
    testing::Values(
        // The data folder is missing and a file stands where it should be made.
        FailedOpenCase{"folder_blocked",
                       [](const fs::path& d) {
                         fs::rename(d, fs::path(d.string() + ".kept"));
                         write_bytes(d, "in the way");
                       },
                       [](const fs::path& d) {
                         // The blocking file has to go first, because a folder cannot be renamed
                         // onto an existing file.
                         fs::remove(d);
                         fs::rename(fs::path(d.string() + ".kept"), d);
                       }},
        FailedOpenCase{"io_error_on_lock", [](const fs::path&) { fault_vfs::fail_every(fault_vfs::Kind::lock, SQLITE_IOERR_LOCK); },
                       [](const fs::path&) { fault_vfs::reset(); }},
        FailedOpenCase{"read_error", [](const fs::path&) { fault_vfs::fail_every(fault_vfs::Kind::read, SQLITE_IOERR_READ); },
                       [](const fs::path&) { fault_vfs::reset(); }},
        FailedOpenCase{"cannot_open", [](const fs::path&) { fault_vfs::fail_every(fault_vfs::Kind::open, SQLITE_CANTOPEN); },
                       [](const fs::path&) { fault_vfs::reset(); }}),
    [](const testing::TestParamInfo<FailedOpenCase>& info) { return std::string(info.param.name); });

// A file that keeps failing to read is, in the end, set aside like a damaged one (the values set
// meanwhile go to the new file); a read that fails a few times and then works keeps the file.
TEST_F(StoreTest, AFileThatNeverReadsIsSetAsideAtTheFifthTry) {
  fault_vfs::install();
  fault_vfs::reset();
  {
    auto earlier = SettingsStore::open(file());
    earlier->set("Level2Status", 1);
  }
  // Read after the earlier store has closed and before reads start to fail, so these are the exact
  // bytes the moved file must still hold.
  const std::string before = read_bytes(file());
  fault_vfs::fail_every(fault_vfs::Kind::read, SQLITE_IOERR_READ);
  ManualClock clock;
  LogCapture log;
  auto store = SettingsStore::open(file(), by_hand(clock));
  store->set("Level3Status", 1);
  // The open was the first failed read, and attempts 1 to 3 are the second to the fourth. The
  // attempt awaited further down as number 4 is therefore the fifth read.
  for (uint64_t tries = 1; tries < 4; ++tries) {
    clock.advance(std::chrono::minutes(8));
    store->poke();
    ASSERT_TRUE(eventually([&] { return store->status().attempts >= tries; }));
  }
  EXPECT_TRUE(moved_aside().empty());  // four failed reads: still waiting
  EXPECT_EQ(log.lines().size(), 1u);

  // The fifth: the file is set aside whole, and once the disk reads again a new one takes the
  // values.
  clock.advance(std::chrono::minutes(8));
  store->poke();
  ASSERT_TRUE(eventually([&] { return store->status().attempts >= 4; }));
  ASSERT_EQ(moved_aside().size(), 1u);
  EXPECT_TRUE(read_bytes(moved_aside()[0]) == before);
  fault_vfs::reset();
  clock.advance(std::chrono::minutes(8));
  store->poke();
  ASSERT_TRUE(eventually([&] { return store->status().writable && store->status().pending == 0; }));
  store.reset();
  store = SettingsStore::open(file());
  EXPECT_EQ(store->get("Level3Status"), 1);
}

// The kind picks which file operation fails, and rc is the SQLite result code it fails with.
struct FailedWriteCase {
  const char* name;
  fault_vfs::Kind kind;
  int rc;
};

void PrintTo(const FailedWriteCase& c, std::ostream* os) { *os << c.name; }

class FailedWriteTest : public StoreTest, public testing::WithParamInterface<FailedWriteCase> {};

// Writes fail after a good start (a full disk, an I/O error): every value is kept, read back as
// set, and saved, newest last, once the disk takes writes again. One line each way.
TEST_P(FailedWriteTest, KeepsTheValuesAndSavesThemOnRecovery) {
  fault_vfs::install();
  fault_vfs::reset();
  ManualClock clock;
  LogCapture log;
  auto store = SettingsStore::open(file(), by_hand(clock));
  store->set("activelevel", 1);
  // Saving once first puts the table and the value 1 on disk, so the failures that follow hit a
  // working store and not its opening.
  ASSERT_TRUE(store->flush(std::chrono::seconds(10)));

  fault_vfs::fail_every(GetParam().kind, GetParam().rc);
  store->set("activelevel", 2);
  store->set("Level2Status", 1);
  EXPECT_FALSE(store->flush(std::chrono::seconds(10)));  // the attempt it asks for fails: no long wait
  EXPECT_TRUE(store->status().failing);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("cannot save to " + file().string()), std::string::npos) << log.lines()[0];

  store->set("activelevel", 3);
  store->set("Level3Status", 1);
  EXPECT_EQ(store->get("activelevel"), 3);
  const uint64_t before = store->status().attempts;
  clock.advance(std::chrono::minutes(8));  // past any retry time
  store->poke();
  ASSERT_TRUE(eventually([&] { return store->status().attempts > before; }));
  EXPECT_EQ(log.lines().size(), 1u);
  // activelevel was set twice since the fault began but waits once, with its newest value.
  // Together with Level2Status and Level3Status that makes three.
  EXPECT_EQ(store->status().pending, 3u);

  fault_vfs::reset();
  EXPECT_TRUE(store->flush(std::chrono::seconds(10)));  // a flush does not wait for the retry time
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[1].find("can be written again"), std::string::npos) << log.lines()[1];
  store.reset();

  RawDb raw(file());
  EXPECT_EQ(raw.rows("PRAGMA integrity_check"), (std::vector<std::pair<std::string, std::string>>{{"ok", ""}}));
  // SQLite compares text by bytes by default, so the capital L sorts before the small a.
  EXPECT_EQ(raw.rows("SELECT key, value FROM settings ORDER BY key"),
            (std::vector<std::pair<std::string, std::string>>{{"Level2Status", "1"}, {"Level3Status", "1"}, {"activelevel", "3"}}));
}

INSTANTIATE_TEST_SUITE_P(Store, FailedWriteTest,
                         testing::Values(FailedWriteCase{"disk_full", fault_vfs::Kind::write, SQLITE_FULL},
                                         FailedWriteCase{"write_error", fault_vfs::Kind::write, SQLITE_IOERR_WRITE},
                                         FailedWriteCase{"sync_error", fault_vfs::Kind::sync, SQLITE_IOERR_FSYNC}),
                         [](const testing::TestParamInfo<FailedWriteCase>& info) { return std::string(info.param.name); });

// Pending values are bounded, and what is still unsaved when the store closes is counted in the log.
TEST_F(StoreTest, WhatCannotBeSavedIsBoundedAndLoggedAtExit) {
  fault_vfs::install();
  fault_vfs::reset();
  ManualClock clock;
  SettingsStore::Options o = by_hand(clock);
  o.max_pending = 2;
  LogCapture log;
  auto store = SettingsStore::open(file(), o);
  // Waiting until the store is writable makes the later failure one of saving, not of opening,
  // which would log a different line.
  ASSERT_TRUE(eventually([&] { return store->status().writable; }));
  fault_vfs::fail_every(fault_vfs::Kind::write, SQLITE_FULL);
  // "a" and "b" fill the two places. "c" is the first key turned away and the one the log names,
  // while "d" is turned away without a line of its own.
  for (const char* key : {"a", "b", "c", "d"}) store->set(key, 1);
  store->set("a", 2);  // a key already waiting still takes its newest value
  EXPECT_EQ(store->get("c"), 1);
  EXPECT_EQ(store->status().pending, 2u);
  // Closed with the fault still active, so the two waiting values cannot be saved and the closing
  // line has to count them.
  store.reset();
  // The writer's first failure may come before or after the overflow.
  ASSERT_EQ(log.lines().size(), 3u);
  auto has = [&](const std::string& text) {
    return std::count_if(log.lines().begin(), log.lines().end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  };
  EXPECT_EQ(has("\"c\" and other new keys last only for this run"), 1);
  EXPECT_EQ(has("cannot save to"), 1);
  EXPECT_EQ(has("2 value(s) set this run could not be saved"), 1);
  EXPECT_NE(log.lines()[2].find("could not be saved"), std::string::npos);
  fault_vfs::reset();
}

// A pause hurries a retry that would otherwise wait for its time.
TEST_F(StoreTest, APauseWritesWhatIsWaiting) {
  fault_vfs::install();
  fault_vfs::reset();
  ManualClock clock;
  auto store = SettingsStore::open(file(), by_hand(clock));
  ASSERT_TRUE(eventually([&] { return store->status().writable; }));
  fault_vfs::fail_every(fault_vfs::Kind::write, SQLITE_FULL);
  store->set("Level1Status", 1);
  // The failure must have happened before the fault is lifted. Otherwise the first attempt could
  // save the value and the pause would prove nothing.
  ASSERT_TRUE(eventually([&] { return store->status().failing; }));
  fault_vfs::reset();

  bh::World::Config config;
  config.settings = store.get();
  bh::World world(config);
  // The clock is not advanced in this test, so the retry a minute away cannot come due, and the
  // pause is what gets the value written.
  world.set_time_scale(0);
  EXPECT_TRUE(eventually([&] { return store->status().pending == 0; }));
}

// Another process holds the write lock: the game's sets return at once and read back, and the
// values are saved once the lock is let go.
TEST_F(StoreTest, ALockHeldByAnotherProcessNeverHoldsTheGame) {
  {
    // Creates the table the child will insert into, and is closed again before the fork.
    auto store = SettingsStore::open(file());
    store->set("activelevel", 0);
  }
  // Two one-way signals: the child writes to held once it has the lock, then waits on release
  // until the parent lets it commit.
  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file().c_str(), &db) != SQLITE_OK) ::_exit(2);
    // BEGIN IMMEDIATE takes the write lock at once, so the lock is already held when the child
    // reports it.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO settings VALUES('other', 1)", nullptr, nullptr, nullptr) != SQLITE_OK) ::_exit(3);
    char c = 1;
    if (::write(held[1], &c, 1) != 1 || ::read(release[0], &c, 1) != 1) ::_exit(4);
    ::_exit(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 5);
  }
  char c = 0;
  ASSERT_EQ(::read(held[0], &c, 1), 1);

  SettingsStore::Options o;
  o.busy_wait = std::chrono::milliseconds(20);  // long waits are the writer's, never the game's
  o.first_retry = std::chrono::milliseconds(5);
  o.max_retry = std::chrono::milliseconds(20);
  LogCapture log;
  auto store = SettingsStore::open(file(), o);
  EXPECT_EQ(store->get("activelevel"), 0);  // reading is not held up by the lock
  for (int i = 1; i <= 50; ++i) {
    store->set("activelevel", i);
    // The remainder runs from 0 to 12, so fifty sets touch thirteen level keys, among them the
    // Level12Status checked after the reopen.
    store->set("Level" + std::to_string(i % 13) + "Status", 1);
    ASSERT_EQ(store->get("activelevel"), i);
  }
  ASSERT_TRUE(eventually([&] { return store->status().failing; }));
  // A zero wait asks whether all is saved at this moment, and with the lock still held the answer
  // has to be no.
  EXPECT_FALSE(store->flush(std::chrono::milliseconds(0)));

  ASSERT_EQ(::write(release[1], &c, 1), 1);
  int status = 0;
  // The child exits after its commit, so once it is reaped the lock is free and the flush below
  // has nothing left to wait for but the writer.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(store->flush(std::chrono::seconds(10)));
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[0].find("locked"), std::string::npos) << log.lines()[0];
  store.reset();

  store = SettingsStore::open(file());
  EXPECT_EQ(store->get("activelevel"), 50);
  EXPECT_EQ(store->get("Level12Status"), 1);
  EXPECT_EQ(store->get("other"), 1);
  for (int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
}

// Games started at the same moment on an empty folder all make and use the one table.
TEST_F(StoreTest, GamesStartingTogetherOnAnEmptyFolderAllKeepTheirValues) {
  constexpr int kRounds = 8, kGames = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path folder = dir_ / ("round" + std::to_string(round));
    const fs::path f = folder / "settings.db";
    // A starting gate: a read returns 0 only when no process holds the write end. Children close
    // their copies and the parent closes its own after the last fork, so none can start before all
    // exist.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> games;
    for (int g = 0; g < kGames; ++g) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(go[1]);
        char c;
        if (::read(go[0], &c, 1) != 0) ::_exit(2);  // every game starts when the pipe closes
        LogCapture log;
        int code = 0;
        {
          // The inner scope closes the store before the log is checked, so lines logged while
          // closing count too.
          auto store = SettingsStore::open(f);
          store->set("game" + std::to_string(g), g + 1);
          store->set("Level0Status", 1);
          if (!store->flush(std::chrono::seconds(10))) code = 3;
        }
        if (code == 0 && !log.lines().empty()) code = 4;
        ::_exit(code);
      }
      games.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t pid : games) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    LogCapture log;
    auto store = SettingsStore::open(f);
    EXPECT_TRUE(log.lines().empty());
    for (int g = 0; g < kGames; ++g) EXPECT_EQ(store->get("game" + std::to_string(g)), g + 1);
    EXPECT_EQ(store->get("Level0Status"), 1);
  }
}

// Values outside what the game writes are logged once per key and read as stored: the game then
// treats them as it always has (any non-zero level status unlocks; only "Sound" 1 is off).
TEST_F(StoreTest, StoredValuesOutsideTheirRangeAreLoggedOnceAndReadAsStored) {
  const std::vector<std::pair<std::string, int>> odd = {
      {"Level3Status", 2}, {"Level4Status", -1}, {"Level12Status", 7}, {"Sound", 7}, {"RemoveAds", 2}, {"GDPR", -3}};
  // These must cause no line. Some are known keys with values in range; the others only resemble
  // known keys, such as "Level07Status" with its leading zero, so their values are not judged.
  const std::vector<std::pair<std::string, int>> usual = {
      {"Level0Status", 1}, {"Level5Status", 0}, {"Sound", 1}, {"Level07Status", 5}, {"leveltext", 99}, {"levels", 13}};
  {
    RawDb raw(file());
    raw.exec("CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    for (const auto* list : {&usual, &odd})
      for (const auto& [key, value] : *list)
        raw.exec("INSERT OR REPLACE INTO settings VALUES('" + key + "', " + std::to_string(value) + ")");
  }
  fault_vfs::install();
  fault_vfs::reset();
  SettingsStore::Options o;
  o.known = bh::app::stored_keys();
  o.first_retry = std::chrono::milliseconds(1);
  LogCapture log;
  auto store = SettingsStore::open(file(), o);
  for (const auto& [key, value] : odd) {
    EXPECT_EQ(store->get(key), value) << key;
    EXPECT_EQ(log.count_prefix("settings: \"" + key + "\" = " + std::to_string(value) + " in " + file().string() +
                               " is outside 0 to 1; "),
              1)
        << key;
  }
  EXPECT_EQ(store->get("Level07Status"), 5);  // not a level's key: no line
  // With one line found for each odd key, an equal total shows that the usual entries logged
  // nothing.
  EXPECT_EQ(log.lines().size(), odd.size());

  // A failed write makes the store read the file again, without a second line for those keys.
  ASSERT_TRUE(eventually([&] { return store->status().writable; }));
  fault_vfs::fail_every(fault_vfs::Kind::write, SQLITE_FULL);
  store->set("Level1Status", 1);
  ASSERT_TRUE(eventually([&] { return store->status().failing; }));
  fault_vfs::reset();
  EXPECT_TRUE(store->flush(std::chrono::seconds(10)));
  // The two extra lines are the failure and the recovery, so the six range lines become eight in
  // all and are not repeated by the second read.
  EXPECT_EQ(log.lines().size(), odd.size() + 2);
}

TEST(DefaultDataDir, FollowsXdgThenHome) {
  struct Saved {
    const char* name;
    // An empty optional means the variable was unset, which is not the same as set to "". The text
    // is copied because the pointer from getenv may not survive a later setenv.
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
  // A relative or empty XDG_DATA_HOME is passed over in favour of HOME, and when neither variable
  // helps the result is a folder relative to the working directory.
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
  // Puts the environment back for later tests in this process. The loop above uses EXPECT and not
  // ASSERT, so a mismatch does not skip this step.
  for (const auto& s : saved) put(s.name, s.value ? s.value->c_str() : nullptr);
}

}  // namespace
