#pragma once
// Stored integer settings: one integer per string key. SettingsStore keeps them in an SQLite file
// and never makes the main thread wait for the disk; MemorySettings keeps them in memory for tests
// and tools.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bh::engine {

class SettingsBackend {
 public:
  virtual ~SettingsBackend() = default;
  virtual std::optional<int> get(std::string_view key) const = 0;
  virtual void set(std::string_view key, int value) = 0;
  // Asks for every value set so far to be written now (pause, background, exit) and waits at most
  // `wait` for it; true when all of them are on disk (always, for a store that has no disk).
  virtual bool flush(std::chrono::milliseconds wait) {
    (void)wait;
    return true;
  }
};

class MemorySettings final : public SettingsBackend {
 public:
  std::optional<int> get(std::string_view key) const override;
  void set(std::string_view key, int value) override;
  const std::map<std::string, int, std::less<>>& values() const { return values_; }

 private:
  std::map<std::string, int, std::less<>> values_;
};

// A key the game gives meaning to, and the values it expects there. A stored value outside
// [min, max] is read as it stands and logged once, with `reading` saying what it is taken for.
// Keys are `prefix`, then (when `numbered`) a decimal number without sign or leading zeros, then
// `suffix`: {"Level", true, "Status"} is "Level0Status", "Level12Status", ...
struct KnownSetting {
  std::string_view prefix;
  bool numbered = false;
  std::string_view suffix;
  int min = 0;
  int max = 0;
  std::string_view reading;
  bool matches(std::string_view key) const;
};

using StoreClock = std::chrono::steady_clock;

struct SettingsStoreOptions {
  std::vector<KnownSetting> known;
  // A failed open or write is tried again after first_retry, doubling up to max_retry.
  std::chrono::milliseconds first_retry{250};
  std::chrono::milliseconds max_retry{30'000};
  // How long one write waits for another process to let go of the file (on the writer thread).
  std::chrono::milliseconds busy_wait{2'000};
  // How long closing the store waits for its last values to reach the disk.
  std::chrono::milliseconds exit_wait{2'000};
  // Distinct keys waiting to be written; a new key beyond them lasts only for this run (logged).
  size_t max_pending = 4096;
  // The clock the retry times follow (tests drive it by hand, then call poke()).
  std::function<StoreClock::time_point()> clock;
};

class SettingsStore final : public SettingsBackend {
 public:
  using Clock = StoreClock;
  using Options = SettingsStoreOptions;

  // Opens the store file, creating it and its folder when missing, and reads every value. A
  // damaged, unreadable or foreign file is moved aside (the log names both paths) and a fresh store
  // is started in its place. When the file cannot be opened now (a full disk, an I/O error, another
  // process holding it, a folder that cannot be made) the store says so in one line, keeps every
  // value set in memory, tries again in the background and saves them once it can (one more
  // line). Never null.
  static std::unique_ptr<SettingsStore> open(const std::filesystem::path& file, Options options = {});
  // Writes what is pending (waiting at most options.exit_wait); what cannot be written is logged.
  ~SettingsStore() override;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Reads see every set at once, saved or not.
  std::optional<int> get(std::string_view key) const override;
  // Returns at once: the value is written to the file by the store's own thread, in order, in
  // one synced transaction with whatever else is waiting. It counts as saved once that commits.
  void set(std::string_view key, int value) override;
  // Tries to write at once (skipping any retry wait) and waits at most `wait` for every value set
  // so far to be committed; true when they are.
  bool flush(std::chrono::milliseconds wait) override;
  // Wakes the writer to look at the clock again (after a test moved it).
  void poke();

  struct Status {
    bool open = false;      // the file was opened and read
    bool writable = false;  // ready to write (journal set, table made)
    bool failing = false;  // the last attempt to open or write failed
    size_t pending = 0;    // values waiting to be written
    uint64_t attempts = 0; // open-or-write attempts the writer has finished
  };
  Status status() const;
  const std::filesystem::path& path() const { return path_; }

 private:
  struct Db;
  struct Opened;
  using Values = std::map<std::string, int, std::less<>>;
  SettingsStore(std::filesystem::path file, Options options);
  Clock::time_point now() const;
  void run_writer();
  void attempt();
  // Opens and reads the file into db_, moving it aside when it is damaged; `fresh` when it was.
  Opened open_file(Values& values);
  void failed(const std::string& why);
  // Under m_: folds what the file holds into the cache and queues what the file lacks.
  void merge_file_values(const Values& file_values, bool fresh);
  // Under m_: logs, once per key, a stored value outside what the game expects there.
  void check_known(const Values& values);
  void note_once(const std::string& key, const std::string& line);

  const std::filesystem::path path_;
  const Options options_;
  std::unique_ptr<Db> db_;  // the writer thread's, once it runs

  mutable std::mutex m_;
  std::condition_variable wake_;   // the writer waits on it
  std::condition_variable saved_;  // flush() waits on it
  Values cache_;    // what get() answers
  Values pending_;  // set but not yet committed
  std::set<std::string, std::less<>> set_this_run_;
  std::set<std::string, std::less<>> reported_;  // keys whose stored value was logged
  uint64_t set_serial_ = 0;    // bumped by every set that changes something
  uint64_t saved_serial_ = 0;  // every set up to this one is committed
  uint64_t kick_serial_ = 0;   // bumped by flush()
  uint64_t kick_taken_ = 0;    // the latest kick an attempt has started on
  uint64_t kick_done_ = 0;     // the latest kick whose attempt has ended
  uint64_t attempts_ = 0;
  bool open_ = false;
  bool writable_ = false;
  bool failing_ = false;
  bool stopping_ = false;
  bool overflow_logged_ = false;
  int unreadable_in_a_row_ = 0;  // the writer's (the opener's before it runs)
  std::chrono::milliseconds backoff_{0};
  Clock::time_point retry_at_{};
  std::string last_error_;
  std::thread writer_;
};

// $XDG_DATA_HOME/barkhaus, or ~/.local/share/barkhaus; the store file is "settings.db" in it.
std::filesystem::path default_data_dir();

}  // namespace bh::engine
