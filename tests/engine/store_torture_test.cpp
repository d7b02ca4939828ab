// The settings store under a crash or a failed call at every one of its I/O calls during a game's
// run: a tour of sets and flushes is played once to count its calls, then once per call, ended
// (in a child process, half through a write) or with that one call failing. Afterwards the file
// must pass SQLite's integrity check, open without a line, and hold every value the store said was
// saved (after a failed call, every value at all: the store tries again). By default a sample of
// the points runs; BARKHAUS_STORE_TORTURE=full runs every one and prints the totals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "tests/engine/fault_vfs.h"
#include "tests/engine/store_test_util.h"

namespace {

namespace fs = std::filesystem;
using bh::engine::LogCapture;
using bh::engine::SettingsStore;
using namespace store_test;
using Values = std::map<std::string, int>;

// A player's run, as the store sees it: each step's values are set, then flushed.
const std::vector<Values>& tour() {
  static const std::vector<Values> steps = {
      {{"Level0Status", 1}, {"leveltext", 0}, {"levels", 13}},
      {{"activelevel", 2}},
      {{"Level2Status", 1}, {"activelevel", 3}},
      {{"Sound", 0}},
      {{"Level3Status", 1}, {"activelevel", 4}},
      {{"activelevel", 5}},
      {{"Level4Status", 1}, {"activelevel", 6}, {"GDPR", 0}},
  };
  return steps;
}

// What the folder holds before the run: an earlier run's values.
const Values& earlier() {
  static const Values values = {{"Level0Status", 1}, {"Level1Status", 1}, {"Sound", 1}, {"activelevel", 1}, {"RemoveAds", 0}};
  return values;
}

SettingsStore::Options quick_retries() {
  SettingsStore::Options o;
  o.first_retry = std::chrono::milliseconds(1);
  o.max_retry = std::chrono::milliseconds(8);
  return o;
}

// Plays the tour on `file` as two runs of the game (the second opens what the first left);
// `saved(step)` is told of every step the store said was saved.
void play(const fs::path& file, const std::function<void(int)>& saved) {
  const int steps = static_cast<int>(tour().size());
  for (const auto& [first, end] : {std::pair{0, steps / 2}, std::pair{steps / 2, steps}}) {
    auto store = SettingsStore::open(file, quick_retries());
    // Let the writer get ready first, so every run makes the same calls in the same order.
    eventually([&] { return store->status().writable || store->status().failing; });
    for (int i = first; i < end; ++i) {
      for (const auto& [k, v] : tour()[static_cast<size_t>(i)]) store->set(k, v);
      if (store->flush(std::chrono::seconds(10))) saved(i);
    }
  }
}

struct Figures {
  int points = 0, completed = 0, acknowledged = 0, lost = 0, lines = 0, faults = 0;
};

class StoreTorture : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    fault_vfs::install();
    fault_vfs::reset();
    const fs::path seed = dir_ / "seed" / "settings.db";
    {
      auto store = SettingsStore::open(seed);
      for (const auto& [k, v] : earlier()) store->set(k, v);
    }
    seed_ = seed.parent_path();
    // The number of I/O calls one run makes.
    fresh_copy();
    fault_vfs::reset();
    play(run_file(), [](int) {});
    total_calls_ = fault_vfs::calls();
    fault_vfs::reset();
  }

  fs::path run_file() const { return dir_ / "run" / "settings.db"; }
  void fresh_copy() {
    fs::remove_all(run_file().parent_path());
    fs::copy(seed_, run_file().parent_path(), fs::copy_options::recursive);
  }

  // The points this run visits: all of them, or every seventh and the last few; then one well
  // past the end. (A step that sets two values may be written in one commit or two, depending on
  // when the writer wakes, so the count varies by a few calls from run to run.)
  std::vector<int64_t> points() const {
    const char* mode = std::getenv("BARKHAUS_STORE_TORTURE");
    const bool full = mode != nullptr && std::string(mode) == "full";
    std::vector<int64_t> out;
    for (int64_t k = 1; k <= total_calls_; ++k)
      if (full || k % 7 == 1 || k > total_calls_ - 3) out.push_back(k);
    out.push_back(total_calls_ + 100);
    return out;
  }

  // Opens the run's file the way the next start would and checks it; returns the values lost.
  int check(const std::vector<int>& saved_steps, bool all_must_be_there, Figures& f, const std::string& where) {
    SCOPED_TRACE(where);
    // Per key, the values it may hold: the last one saved (or the earlier run's), or any value a
    // later step set (saved on disk but killed before the store could say so).
    std::map<std::string, std::set<int>> allowed;
    std::set<std::string> must_exist;  // written by the earlier run or a saved step
    for (const auto& [k, v] : earlier()) {
      allowed[k] = {v};
      must_exist.insert(k);
    }
    const int last_saved = all_must_be_there ? static_cast<int>(tour().size()) - 1
                                             : (saved_steps.empty() ? -1 : saved_steps.back());
    for (int i = 0; i < static_cast<int>(tour().size()); ++i) {
      for (const auto& [k, v] : tour()[static_cast<size_t>(i)]) {
        if (i <= last_saved) {
          allowed[k] = {v};
          must_exist.insert(k);
        } else {
          allowed[k].insert(v);
        }
      }
    }
    {
      RawDb raw(run_file());
      EXPECT_EQ(raw.rows("PRAGMA integrity_check"), (std::vector<std::pair<std::string, std::string>>{{"ok", ""}}));
    }
    LogCapture log;
    auto store = SettingsStore::open(run_file());
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    int lost = 0;
    for (const auto& [k, values] : allowed) {
      const auto got = store->get(k);
      const bool ok = got ? values.count(*got) > 0 : must_exist.count(k) == 0;
      if (!ok) {
        ++lost;
        ADD_FAILURE() << k << " = " << (got ? std::to_string(*got) : "(missing)");
      }
    }
    for (const auto& e : fs::directory_iterator(run_file().parent_path()))
      EXPECT_EQ(e.path().filename().string().find(".damaged-"), std::string::npos) << e.path();
    f.lost += lost;
    return lost;
  }

  void report(const char* what, const Figures& f) const {
    std::printf("store torture, %s: %lld I/O calls per tour, %d points tried, %d tours cut short, %d values saved, "
                "%d faults injected, %d log lines, %d values lost\n",
                what, static_cast<long long>(total_calls_), f.points, f.points - f.completed, f.acknowledged, f.faults,
                f.lines, f.lost);
  }

  fs::path seed_;
  int64_t total_calls_ = 0;
};

TEST_F(StoreTorture, AKillAtAnyCallLosesNothingSaved) {
  ASSERT_GT(total_calls_, 20);
  Figures f;
  for (int64_t k : points()) {
    fresh_copy();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      fault_vfs::reset();
      fault_vfs::kill_at_call(k);
      play(run_file(), [&](int step) {
        const char c = static_cast<char>(step);
        if (::write(fds[1], &c, 1) != 1) ::_exit(3);
      });
      ::_exit(0);
    }
    ::close(fds[1]);
    std::vector<int> saved;
    char c;
    while (::read(fds[0], &c, 1) == 1) saved.push_back(c);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == 0 || code == fault_vfs::kKilledExitCode) << "call " << k << ": exit " << code;
    ++f.points;
    if (code == 0) ++f.completed;
    for (int step : saved) f.acknowledged += static_cast<int>(tour()[static_cast<size_t>(step)].size());
    check(saved, code == 0, f, "killed at call " + std::to_string(k));
    if (HasFailure()) break;
  }
  EXPECT_GE(f.completed, 1);  // the last point lies past the run's end
  report("kills", f);
}

TEST_F(StoreTorture, AFailedCallAnywhereLosesNothing) {
  Figures f;
  for (int64_t k : points()) {
    fresh_copy();
    fault_vfs::reset();
    fault_vfs::fail_call(k);
    std::vector<int> saved;
    int lines = 0;
    {
      LogCapture log;
      play(run_file(), [&](int step) { saved.push_back(step); });
      lines = static_cast<int>(log.lines().size());
      // A failure is said once and so is the recovery, or nothing is said (SQLite got past it).
      EXPECT_TRUE(lines == 0 || lines == 2) << "call " << k << ": " << testing::PrintToString(log.lines());
    }
    f.faults += static_cast<int>(fault_vfs::faults());
    fault_vfs::reset();
    ++f.points;
    ++f.completed;
    f.lines += lines;
    for (int step : saved) f.acknowledged += static_cast<int>(tour()[static_cast<size_t>(step)].size());
    check(saved, true, f, "call " + std::to_string(k) + " failed");
    if (HasFailure()) break;
  }
  report("faults", f);
}

}  // namespace
