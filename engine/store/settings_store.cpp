#include "engine/store/settings_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#define BH_STORE_POSIX 1
#endif

#include "engine/core/log.h"

namespace bh::engine {

namespace fs = std::filesystem;

namespace {

void warn(const std::string& text) { write_log(LogLevel::warn, text); }

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

struct Connection {
  sqlite3* handle = nullptr;
  Stmt upsert;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { close(); }
  void close() {
    upsert.reset();
    if (handle != nullptr) sqlite3_close(handle);
    handle = nullptr;
  }
};

// Files SQLite keeps next to the database; they belong to it and move with it.
constexpr std::string_view kCompanions[] = {"-wal", "-shm", "-journal"};

fs::path with_suffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

// True unless the path is known not to exist (an error reading it counts as "there").
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// Makes renames and newly created entries in a folder survive power loss.
void sync_folder(const fs::path& dir) {
#ifdef BH_STORE_POSIX
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#else
  (void)dir;
#endif
}

bool folder_writable(const fs::path& dir) {
#ifdef BH_STORE_POSIX
  return ::access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0;
#else
  (void)dir;
  return true;
#endif
}

// Creates the store's folder; an empty string when it is there and writable, else why not.
std::string make_folder(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> made;  // folders this call creates, deepest first
  for (fs::path p = dir; !p.empty() && !present(p); p = p.parent_path()) made.push_back(p);
  if (!dir.empty()) fs::create_directories(dir, ec);
  if (!ec && !dir.empty() && !fs::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return "cannot create the folder " + dir.string() + ": " + ec.message();
  for (const auto& p : made) sync_folder(p.parent_path());
  if (!folder_writable(dir)) return "cannot write to the folder " + dir.string();
  return {};
}

// ok: read and checked. damaged: the file itself is unusable (set it aside). unreadable: reading
// it failed in a way that may pass (tried again; set aside when it keeps failing). unavailable:
// about the moment, not the file (busy, out of memory, disk full, read-only): tried again.
enum class Outcome { ok, damaged, unreadable, unavailable };
struct Attempt {
  Outcome outcome = Outcome::ok;
  std::string why;
};

Outcome classify(int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_ERROR:  // our own fixed SQL failing to prepare: the schema is not ours
      return Outcome::damaged;
    case SQLITE_CANTOPEN:
      return Outcome::unreadable;
    case SQLITE_IOERR:
      return rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_SHORT_READ ? Outcome::unreadable : Outcome::unavailable;
    default:
      return Outcome::unavailable;
  }
}

int prepare(sqlite3* db, std::string_view sql, Stmt& out, unsigned flags = 0) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &raw, nullptr);
  out.reset(raw);
  return rc;
}

std::string column_text(sqlite3_stmt* st, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

// Runs a statement that yields at most one interesting text row (pragmas); returns its rc.
int run(sqlite3* db, std::string_view sql, std::string* first = nullptr) {
  Stmt st;
  int rc = prepare(db, sql, st);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    if (first != nullptr && first->empty()) *first = column_text(st.get(), 0);
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

constexpr std::string_view kCreate =
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)";
constexpr std::string_view kUpsert =
    "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

using Values = std::map<std::string, int, std::less<>>;
using Note = std::function<void(const std::string& key, const std::string& line)>;

// Runs `sql`, trying again while another connection holds the lock, for at most `limit`: the
// busy handler covers most waits, but SQLite skips it where waiting could deadlock (upgrading a
// read lock), and those pass as soon as the other side commits.
int run_patiently(sqlite3* db, std::string_view sql, std::chrono::milliseconds limit, const std::atomic<bool>& abandon) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (int n = 0;; ++n) {
    const int rc = run(db, sql);
    if ((rc & 0xff) != SQLITE_BUSY || abandon.load(std::memory_order_relaxed) || std::chrono::steady_clock::now() >= until)
      return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 << std::min(n, 4), 10)));
  }
}

// Checks the schema and reads every row. Our file holds the one table (and the index of its key)
// in the one layout we create; anything else (a view or a trigger named like it, other tables,
// other columns) is someone else's file.
Attempt read_rows(sqlite3* db, const fs::path& file, Values& values, bool& has_table, const Note& note) {
  auto fail = [&](int rc, std::string_view step) {
    return Attempt{classify(rc), std::string(step) + ": " + sqlite3_errmsg(db)};
  };
  int rc;
  has_table = false;
  {
    Stmt st;
    if ((rc = prepare(db, "SELECT type, name, tbl_name FROM sqlite_master", st)) != SQLITE_OK) return fail(rc, "schema");
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      const std::string type = column_text(st.get(), 0), name = column_text(st.get(), 1),
                        table = column_text(st.get(), 2);
      if (type == "table" && name == "settings") {
        has_table = true;
      } else if (!(type == "index" && table == "settings" && name == "sqlite_autoindex_settings_1")) {
        return {Outcome::damaged, "schema: holds the " + type + " \"" + name + "\""};
      }
    }
    if (rc != SQLITE_DONE) return fail(rc, "schema");
  }
  if (!has_table) return {};
  {
    struct Column {
      std::string name, type;
      bool not_null, key;
    };
    std::vector<Column> columns;
    Stmt st;
    if ((rc = prepare(db, "PRAGMA table_info(settings)", st)) != SQLITE_OK) return fail(rc, "schema");
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      std::string type = column_text(st.get(), 2);
      for (auto& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      columns.push_back({column_text(st.get(), 1), type, sqlite3_column_int(st.get(), 3) != 0,
                         sqlite3_column_int(st.get(), 5) != 0});
    }
    if (rc != SQLITE_DONE) return fail(rc, "schema");
    const bool ours = columns.size() == 2 && columns[0].name == "key" && columns[0].type == "TEXT" &&
                      columns[0].key && columns[1].name == "value" && columns[1].type == "INTEGER" &&
                      columns[1].not_null && !columns[1].key;
    if (!ours) return {Outcome::damaged, "schema: the settings table has another layout"};
  }

  Stmt st;
  if ((rc = prepare(db, "SELECT key, value FROM settings", st)) != SQLITE_OK) return fail(rc, "schema");
  Values read;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const bool text_key = sqlite3_column_type(st.get(), 0) == SQLITE_TEXT;
    const std::string key = text_key ? column_text(st.get(), 0) : std::string();
    // A value that is not a 32-bit integer (only a hand edit makes one) is ignored, not clamped:
    // a clamped number is no better than any other, and the caller's default then applies.
    const bool int_value = sqlite3_column_type(st.get(), 1) == SQLITE_INTEGER;
    const sqlite3_int64 value = sqlite3_column_int64(st.get(), 1);
    if (!text_key || !int_value || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max()) {
      note(text_key ? key : std::string("\x01(not text)"),
           "settings: ignoring the entry \"" + (text_key ? key : std::string("(not text)")) + "\" = " +
               column_text(st.get(), 1) + " in " + file.string() + ": not a 32-bit integer setting");
      continue;
    }
    read.insert_or_assign(key, static_cast<int>(value));
  }
  if (rc != SQLITE_DONE) return fail(rc, "read");
  values = std::move(read);
  return {};
}

// Opens `file` into `conn`, checks it and reads every row. Nothing is written to the file here,
// so a file that turns out damaged is left as found.
Attempt read_file(const fs::path& file, Connection& conn, Values& values, bool& has_table, const Note& note,
                  const std::function<void(sqlite3*)>& configure) {
  const bool existed = present(file);
  auto fail = [&](int rc, std::string_view step) {
    // The open itself reports the primary code only; the connection knows the extended one.
    if (conn.handle != nullptr && sqlite3_extended_errcode(conn.handle) != SQLITE_OK) rc = sqlite3_extended_errcode(conn.handle);
    Attempt a{classify(rc), std::string(step) + ": " +
                                (conn.handle != nullptr ? sqlite3_errmsg(conn.handle) : sqlite3_errstr(rc))};
    if (!existed && (rc & 0xff) == SQLITE_CANTOPEN) a.outcome = Outcome::unavailable;
    return a;
  };

  int rc = sqlite3_open_v2(file.c_str(), &conn.handle,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return fail(rc, "open");
  sqlite3* const db = conn.handle;
  sqlite3_extended_result_codes(db, 1);
  // Closing before the check has passed must not fold the write-ahead log into the file.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // The file lives in the user's folder and may have been edited by hand.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  configure(db);

  std::string check;
  if ((rc = run(db, "PRAGMA quick_check", &check)) != SQLITE_OK) return fail(rc, "check");
  if (check != "ok") {
    // The check reports a page it could not read as text ("... error code=266"): that is the
    // disk failing to read, not the file's content.
    const auto at = check.find("error code=");
    if (at != std::string::npos) return {classify(std::atoi(check.c_str() + at + 11)), "check: " + check};
    return {Outcome::damaged, "check: " + check};
  }
  Attempt a = read_rows(db, file, values, has_table, note);
  if (a.outcome == Outcome::ok) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return a;
}

// Readies a checked connection for writing: the journal, the table, the write statement. When the
// table had to be made, another process may have made it first and filled it: `values` is then
// read again and `reread` set.
Attempt make_writable(const fs::path& file, Connection& conn, bool has_table, Values& values, bool& reread,
                      const Note& note, std::chrono::milliseconds busy_limit, const std::atomic<bool>& abandon) {
  sqlite3* const db = conn.handle;
  auto fail = [&](int, std::string_view step) {
    return Attempt{Outcome::unavailable, std::string(step) + ": " + sqlite3_errmsg(db)};
  };
  if (sqlite3_db_readonly(db, "main") == 1) return {Outcome::unavailable, "the file is read-only"};
  int rc;
  // WAL with a full sync on every commit: a commit is on disk when it returns, and a crash leaves
  // the old or the new value. Where WAL cannot be used SQLite keeps its rollback journal, just as
  // safe with a full sync. fullfsync only matters on Apple systems (F_FULLFSYNC).
  for (std::string_view pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA fullfsync = ON",
                                  "PRAGMA checkpoint_fullfsync = ON"}) {
    if ((rc = run_patiently(db, pragma, busy_limit, abandon)) != SQLITE_OK) return fail(rc, "journal");
  }
  reread = false;
  if (!has_table) {
    if ((rc = run_patiently(db, kCreate, busy_limit, abandon)) != SQLITE_OK) return fail(rc, "create");
    Attempt a = read_rows(db, file, values, has_table, note);
    // Someone else's schema appeared meanwhile: the next open finds it and sets the file aside.
    if (a.outcome != Outcome::ok) return {Outcome::unavailable, a.why};
    reread = true;
  }
  if ((rc = prepare(db, kUpsert, conn.upsert, SQLITE_PREPARE_PERSISTENT)) != SQLITE_OK) return fail(rc, "schema");
  return {};
}

// Moves the file and its companions to "<file>.damaged-N" (N picked so nothing is overwritten)
// and logs one line naming both paths. Returns why not when it cannot.
std::string move_aside(const fs::path& file, const std::string& why) {
  fs::path dest;
  for (int n = 1; n <= 10000 && dest.empty(); ++n) {
    fs::path candidate = with_suffix(file, ".damaged-" + std::to_string(n));
    bool taken = present(candidate);
    for (auto suffix : kCompanions) taken = taken || present(with_suffix(candidate, suffix));
    if (!taken) dest = std::move(candidate);
  }
  auto give_up = [&](const std::string& reason) {
    return "could not read it (" + why + ") nor move it aside to " + dest.string() + ": " + reason;
  };
  if (dest.empty()) return give_up("no free name");

  // The database goes first: if we stop half way, the companions left behind have no database and
  // are moved aside at the next open rather than being replayed into a fresh one.
  std::error_code ec;
  if (present(file)) fs::rename(file, dest, ec);
  if (ec) return give_up(ec.message());
  for (auto suffix : kCompanions) {
    const fs::path from = with_suffix(file, suffix);
    if (present(from)) fs::rename(from, with_suffix(dest, suffix), ec);
    if (ec) return give_up(ec.message());
  }
  sync_folder(file.parent_path());
  warn("settings: could not read " + file.string() + " (" + why + "); moved it aside to " + dest.string() +
       " and started a new store");
  return {};
}

// A read that fails this many times in a row means the file cannot be read at all.
constexpr int kUnreadableLimit = 5;

}  // namespace

bool KnownSetting::matches(std::string_view key) const {
  if (key.size() < prefix.size() + suffix.size() || !key.starts_with(prefix) || !key.ends_with(suffix)) return false;
  const std::string_view middle = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
  if (!numbered) return middle.empty();
  if (middle.empty() || middle.size() > 9 || (middle.size() > 1 && middle[0] == '0')) return false;
  return std::all_of(middle.begin(), middle.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> MemorySettings::get(std::string_view key) const {
  const auto it = values_.find(key);
  return it != values_.end() ? std::optional<int>(it->second) : std::nullopt;
}

void MemorySettings::set(std::string_view key, int value) { values_.insert_or_assign(std::string(key), value); }

struct SettingsStore::Db {
  Connection conn;
  bool has_table = false;
  bool writable = false;
  // Another process holding the file: the busy handler waits up to `busy_limit`, unless the store
  // is closing.
  std::chrono::milliseconds busy_limit{0};
  Clock::time_point busy_since{};
  std::atomic<bool> abandon{false};

  void reset() {
    conn.close();
    has_table = writable = false;
  }
  void set_busy_handler(sqlite3* handle) {
    sqlite3_busy_handler(
        handle,
        [](void* self, int count) -> int {
          auto& db = *static_cast<Db*>(self);
          const auto now = Clock::now();
          if (count == 0) db.busy_since = now;
          if (db.abandon.load(std::memory_order_relaxed) || now - db.busy_since >= db.busy_limit) return 0;
          std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 << std::min(count, 4), 10)));
          return 1;
        },
        this);
  }
};

struct SettingsStore::Opened {
  Attempt attempt;
  bool fresh = false;  // the file was set aside and a new one started
};

SettingsStore::SettingsStore(fs::path file, Options options)
    : path_(std::move(file)), options_(std::move(options)), db_(std::make_unique<Db>()) {}

SettingsStore::Clock::time_point SettingsStore::now() const { return options_.clock ? options_.clock() : Clock::now(); }

void SettingsStore::note_once(const std::string& key, const std::string& line) {
  std::lock_guard lock(m_);
  if (reported_.insert(key).second) warn(line);
}

SettingsStore::Opened SettingsStore::open_file(Values& values) {
  Opened out;
  const std::string folder = make_folder(path_.parent_path());
  if (!folder.empty()) {
    out.attempt = {Outcome::unavailable, folder};
    return out;
  }
  const Note note = [this](const std::string& key, const std::string& line) { note_once(key, line); };
  const bool existed = present(path_);
  auto read = [&] {
    db_->reset();
    Attempt a;
    if (!present(path_) && (present(with_suffix(path_, "-wal")) || present(with_suffix(path_, "-journal")))) {
      a = {Outcome::damaged, "journal left without its database"};
    } else {
      a = read_file(path_, db_->conn, values, db_->has_table, note,
                    [this](sqlite3* handle) { db_->set_busy_handler(handle); });
    }
    return a;
  };
  out.attempt = read();
  if (out.attempt.outcome == Outcome::unreadable) {
    if (++unreadable_in_a_row_ < kUnreadableLimit) {
      out.attempt.outcome = Outcome::unavailable;
    } else {
      out.attempt.outcome = Outcome::damaged;
    }
  } else if (out.attempt.outcome != Outcome::unavailable) {
    unreadable_in_a_row_ = 0;
  }
  if (out.attempt.outcome == Outcome::damaged) {
    db_->reset();  // closes the damaged file before it is moved
    if (std::string why = move_aside(path_, out.attempt.why); !why.empty()) {
      out.attempt = {Outcome::unavailable, why};
    } else {
      out.fresh = true;
      unreadable_in_a_row_ = 0;
      values.clear();
      out.attempt = read();
      if (out.attempt.outcome != Outcome::ok) out.attempt.outcome = Outcome::unavailable;
    }
  }
  if (out.attempt.outcome != Outcome::ok) db_->reset();
  if (out.attempt.outcome == Outcome::ok && !existed) sync_folder(path_.parent_path());
  return out;
}

std::unique_ptr<SettingsStore> SettingsStore::open(const fs::path& file, Options options) {
  std::unique_ptr<SettingsStore> store(new SettingsStore(file, std::move(options)));
  // Reading waits for another process only briefly here, on the caller's thread; the writer
  // thread reads again later if it must.
  store->db_->busy_limit = std::min(store->options_.busy_wait, std::chrono::milliseconds(500));
  Values values;
  const Opened opened = store->open_file(values);
  {
    std::lock_guard lock(store->m_);
    if (opened.attempt.outcome == Outcome::ok) {
      store->cache_ = std::move(values);
      store->check_known(store->cache_);
      store->open_ = true;
    }
  }
  if (opened.attempt.outcome != Outcome::ok) store->failed(opened.attempt.why);
  store->db_->busy_limit = store->options_.busy_wait;
  store->writer_ = std::thread([s = store.get()] { s->run_writer(); });
  return store;
}

SettingsStore::~SettingsStore() {
  if (!flush(options_.exit_wait)) {
    std::lock_guard lock(m_);
    if (!pending_.empty()) {
      warn("settings: " + std::to_string(pending_.size()) + " value(s) set this run could not be saved to " +
           path_.string() + (last_error_.empty() ? std::string() : " (" + last_error_ + ")"));
    }
  }
  {
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  db_->abandon = true;
  wake_.notify_all();
  writer_.join();
}

std::optional<int> SettingsStore::get(std::string_view key) const {
  std::lock_guard lock(m_);
  const auto it = cache_.find(key);
  return it != cache_.end() ? std::optional<int>(it->second) : std::nullopt;
}

void SettingsStore::set(std::string_view key, int value) {
  std::lock_guard lock(m_);
  const auto it = cache_.find(key);
  // An unchanged value is already in the file or on its way there.
  if (it != cache_.end() && it->second == value) return;
  if (pending_.size() >= options_.max_pending && pending_.find(key) == pending_.end()) {
    if (!overflow_logged_) {
      warn("settings: " + std::to_string(pending_.size()) + " values are waiting to be saved to " + path_.string() +
           "; \"" + std::string(key) + "\" and other new keys last only for this run");
      overflow_logged_ = true;
    }
  } else {
    pending_.insert_or_assign(std::string(key), value);
    set_this_run_.emplace(key);
    ++set_serial_;
    wake_.notify_all();
  }
  if (it != cache_.end()) {
    it->second = value;
  } else {
    cache_.emplace(key, value);
  }
}

bool SettingsStore::flush(std::chrono::milliseconds wait) {
  std::unique_lock lock(m_);
  const uint64_t target = set_serial_;
  if (saved_serial_ >= target && pending_.empty()) return true;
  const uint64_t kick = ++kick_serial_;
  wake_.notify_all();
  // Done when everything is saved, or when the attempt this call asked for has failed: waiting
  // for the next retry would only hold the caller.
  saved_.wait_for(lock, wait, [&] { return saved_serial_ >= target || (kick_done_ >= kick && failing_); });
  return saved_serial_ >= target;
}

void SettingsStore::poke() {
  std::lock_guard lock(m_);
  wake_.notify_all();
}

SettingsStore::Status SettingsStore::status() const {
  std::lock_guard lock(m_);
  return {open_, writable_, failing_, pending_.size(), attempts_};
}

void SettingsStore::check_known(const Values& values) {
  for (const auto& [key, value] : values) {
    for (const KnownSetting& k : options_.known) {
      if (!k.matches(key) || (value >= k.min && value <= k.max)) continue;
      if (reported_.insert(key).second) {
        warn("settings: \"" + key + "\" = " + std::to_string(value) + " in " + path_.string() + " is outside " +
             std::to_string(k.min) + " to " + std::to_string(k.max) + "; " + std::string(k.reading));
      }
      break;
    }
  }
}

void SettingsStore::merge_file_values(const Values& file_values, bool fresh) {
  check_known(file_values);
  // What this run set, and anything the file has lost (it was replaced), is ours to write; what
  // the file holds of the rest is the latest word on it.
  for (const auto& [key, value] : cache_) {
    const auto in_file = file_values.find(key);
    const bool ours = fresh || in_file == file_values.end() || (in_file->second != value && set_this_run_.count(key) > 0);
    if (ours && (pending_.size() < options_.max_pending || pending_.count(key) > 0)) pending_.insert_or_assign(key, value);
  }
  for (const auto& [key, value] : file_values) {
    if (set_this_run_.count(key) == 0) {
      cache_.insert_or_assign(key, value);
      pending_.erase(key);
    }
  }
}

void SettingsStore::failed(const std::string& why) {
  std::lock_guard lock(m_);
  if (!failing_) {
    warn(open_ ? "settings: cannot save to " + path_.string() + " (" + why +
                     "); keeping the values in memory and trying again"
               : "settings: cannot open " + path_.string() + " (" + why +
                     "); keeping the values set in memory and trying again");
  }
  failing_ = true;
  writable_ = false;
  last_error_ = why;
  backoff_ = backoff_.count() == 0 ? options_.first_retry : std::min(backoff_ * 2, options_.max_retry);
  retry_at_ = now() + backoff_;
}

void SettingsStore::attempt() {
  Db& db = *db_;
  const Note note = [this](const std::string& key, const std::string& line) { note_once(key, line); };
  if (db.conn.handle == nullptr) {
    Values values;
    const Opened opened = open_file(values);
    if (opened.attempt.outcome != Outcome::ok) return failed(opened.attempt.why);
    std::lock_guard lock(m_);
    merge_file_values(values, opened.fresh);
    open_ = true;
  }
  if (!db.writable) {
    Values values;
    bool reread = false;
    const Attempt a = make_writable(path_, db.conn, db.has_table, values, reread, note, db.busy_limit, db.abandon);
    if (a.outcome != Outcome::ok) {
      db.reset();
      return failed(a.why);
    }
    db.writable = db.has_table = true;
    std::lock_guard lock(m_);
    if (reread) merge_file_values(values, false);
    writable_ = true;
  }

  Values batch;
  uint64_t serial;
  {
    std::lock_guard lock(m_);
    batch = pending_;
    serial = set_serial_;
  }
  if (!batch.empty()) {
    sqlite3* const handle = db.conn.handle;
    std::string why;
    int rc = run_patiently(handle, "BEGIN IMMEDIATE", db.busy_limit, db.abandon);
    if (rc != SQLITE_OK) why = std::string("begin: ") + sqlite3_errmsg(handle);
    sqlite3_stmt* const st = db.conn.upsert.get();
    for (auto it = batch.begin(); why.empty() && it != batch.end(); ++it) {
      sqlite3_bind_text64(st, 1, it->first.data(), it->first.size(), SQLITE_STATIC, SQLITE_UTF8);
      sqlite3_bind_int(st, 2, it->second);
      rc = sqlite3_step(st);
      if (rc != SQLITE_DONE) why = "\"" + it->first + "\": " + sqlite3_errmsg(handle);
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
    if (why.empty() && (rc = run_patiently(handle, "COMMIT", db.busy_limit, db.abandon)) != SQLITE_OK) why = std::string("commit: ") + sqlite3_errmsg(handle);
    if (!why.empty()) {
      if (sqlite3_get_autocommit(handle) == 0) run(handle, "ROLLBACK");
      db.reset();  // the next attempt opens and reads the file again
      return failed(why);
    }
  }

  std::lock_guard lock(m_);
  for (const auto& [key, value] : batch) {
    if (auto it = pending_.find(key); it != pending_.end() && it->second == value) pending_.erase(it);
  }
  saved_serial_ = std::max(saved_serial_, serial);
  if (failing_) {
    warn("settings: " + path_.string() + " can be written again; saved the values kept in memory");
    failing_ = false;
  }
  backoff_ = std::chrono::milliseconds(0);
}

void SettingsStore::run_writer() {
  std::unique_lock lock(m_);
  while (!stopping_) {
    const bool work = !db_->writable || !pending_.empty();
    if (!work) {
      wake_.wait(lock);
      continue;
    }
    const bool kicked = kick_serial_ > kick_taken_;
    if (failing_ && !kicked) {
      const auto left = retry_at_ - now();
      if (left > Clock::duration::zero()) {
        wake_.wait_for(lock, left);
        continue;
      }
    }
    const uint64_t kick = kick_taken_ = kick_serial_;
    lock.unlock();
    attempt();
    lock.lock();
    ++attempts_;
    kick_done_ = kick;
    saved_.notify_all();
  }
}

fs::path default_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
    return fs::path(xdg) / "barkhaus";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return fs::path(home) / ".local" / "share" / "barkhaus";
  }
  return fs::path("barkhaus-data");
}

}  // namespace bh::engine
