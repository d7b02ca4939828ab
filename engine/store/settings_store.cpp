#include "engine/store/settings_store.h"

#include <sqlite3.h>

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
  ~Connection() {
    upsert.reset();
    if (handle != nullptr) sqlite3_close(handle);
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

enum class Outcome { ok, damaged, unavailable };
struct Attempt {
  Outcome outcome = Outcome::ok;
  std::string why;
};

// Errors that say the file itself cannot be used. Anything else (busy, out of memory, disk full,
// read-only media) is about the moment, not the file, and must not get it moved aside.
bool is_damage(int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_FORMAT:
    case SQLITE_ERROR:  // our own fixed SQL failing to prepare: the schema is not ours
      return true;
    case SQLITE_IOERR:
      return rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_SHORT_READ;
    default:
      return false;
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

constexpr std::string_view kCreate = "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)";
constexpr std::string_view kUpsert =
    "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// Opens `file` into `conn`, checks it and reads every row into `cache`. Nothing is written to the
// file until it has been read and checked, so a file that turns out damaged is left as found.
Attempt load(const fs::path& file, Connection& conn, std::map<std::string, int, std::less<>>& cache) {
  const bool existed = present(file);
  // `checked`: the file has passed every read test, so a failure now is not the file's fault.
  auto fail = [&](int rc, std::string_view step, bool checked = false) {
    Attempt a;
    const bool missing_file = !existed && (rc & 0xff) == SQLITE_CANTOPEN;
    a.outcome = is_damage(rc) && !missing_file && !checked ? Outcome::damaged : Outcome::unavailable;
    a.why = std::string(step) + ": " + (conn.handle != nullptr ? sqlite3_errmsg(conn.handle) : sqlite3_errstr(rc));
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
  sqlite3_busy_timeout(db, 2000);

  std::string check;
  if ((rc = run(db, "PRAGMA quick_check", &check)) != SQLITE_OK) return fail(rc, "check");
  if (check != "ok") return {Outcome::damaged, "check: " + check};

  // A database holding anything besides our table belongs to someone else: never write into it.
  bool has_table = false;
  {
    Stmt st;
    if ((rc = prepare(db,
                      "SELECT coalesce(sum(type = 'table' AND name = 'settings'), 0),"
                      " coalesce(sum(tbl_name <> 'settings' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'), 0)"
                      " FROM sqlite_master",
                      st)) != SQLITE_OK)
      return fail(rc, "schema");
    if ((rc = sqlite3_step(st.get())) != SQLITE_ROW) return fail(rc, "schema");
    has_table = sqlite3_column_int(st.get(), 0) > 0;
    if (sqlite3_column_int(st.get(), 1) > 0) return {Outcome::damaged, "schema: holds other tables"};
  }

  if (has_table) {
    Stmt st;
    if ((rc = prepare(db, "SELECT key, value FROM settings", st)) != SQLITE_OK) return fail(rc, "schema");
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      const bool text_key = sqlite3_column_type(st.get(), 0) == SQLITE_TEXT;
      const std::string key = text_key ? column_text(st.get(), 0) : std::string();
      // A value that is not a 32-bit integer (only a hand edit makes one) is ignored, not clamped:
      // a clamped number is no better than any other, and the caller's default then applies.
      const bool int_value = sqlite3_column_type(st.get(), 1) == SQLITE_INTEGER;
      const sqlite3_int64 value = sqlite3_column_int64(st.get(), 1);
      if (!text_key || !int_value || value < std::numeric_limits<int>::min() ||
          value > std::numeric_limits<int>::max()) {
        warn("settings: ignoring the entry \"" + (text_key ? key : std::string("(not text)")) + "\" = " +
             column_text(st.get(), 1) + " in " + file.string() + ": not a 32-bit integer setting");
        continue;
      }
      cache.insert_or_assign(key, static_cast<int>(value));
    }
    if (rc != SQLITE_DONE) return fail(rc, "read");
  }

  // The statement set() uses is the last test of an existing table, made before anything is written.
  if (has_table && (rc = prepare(db, kUpsert, conn.upsert, SQLITE_PREPARE_PERSISTENT)) != SQLITE_OK) {
    return fail(rc, "schema");
  }
  if (sqlite3_db_readonly(db, "main") == 1) {
    warn("settings: " + file.string() + " is read-only; changes will last only for this run");
  } else {
    // WAL with a full sync on every commit: a set is on disk when it returns, and a crash leaves
    // the old or the new value. Where WAL cannot be used SQLite keeps its rollback journal, just as
    // safe with a full sync. fullfsync only matters on Apple systems (F_FULLFSYNC).
    for (std::string_view pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL",
                                    "PRAGMA fullfsync = ON", "PRAGMA checkpoint_fullfsync = ON"}) {
      if ((rc = run(db, pragma)) != SQLITE_OK) return fail(rc, "journal", true);
    }
    if (!has_table && (rc = run(db, kCreate)) != SQLITE_OK) return fail(rc, "create", true);
  }
  if (!conn.upsert && (rc = prepare(db, kUpsert, conn.upsert, SQLITE_PREPARE_PERSISTENT)) != SQLITE_OK) {
    return fail(rc, "schema", !has_table);
  }

  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return {};
}

// Moves the file and its companions to "<file>.damaged-N" (N picked so nothing is overwritten)
// and logs one line naming both paths. Returns false, having logged why, when it cannot.
bool move_aside(const fs::path& file, const std::string& why) {
  fs::path dest;
  for (int n = 1; n <= 10000 && dest.empty(); ++n) {
    fs::path candidate = with_suffix(file, ".damaged-" + std::to_string(n));
    bool taken = present(candidate);
    for (auto suffix : kCompanions) taken = taken || present(with_suffix(candidate, suffix));
    if (!taken) dest = std::move(candidate);
  }
  auto give_up = [&](const std::string& reason) {
    warn("settings: could not read " + file.string() + " (" + why + ") and could not move it aside to " +
         dest.string() + ": " + reason);
    return false;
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
  return true;
}

bool folder_writable(const fs::path& dir) {
#ifdef BH_STORE_POSIX
  return ::access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0;
#else
  (void)dir;
  return true;
#endif
}

}  // namespace

std::optional<int> MemorySettings::get(std::string_view key) const {
  const auto it = values_.find(key);
  return it != values_.end() ? std::optional<int>(it->second) : std::nullopt;
}

void MemorySettings::set(std::string_view key, int value) { values_.insert_or_assign(std::string(key), value); }

struct SettingsStore::Db {
  Connection conn;
  bool on_disk = true;  // every value in the cache is also in the file
};

SettingsStore::~SettingsStore() = default;

std::unique_ptr<SettingsStore> SettingsStore::open(const fs::path& file) {
  const fs::path dir = file.parent_path();
  std::error_code ec;
  std::vector<fs::path> made;  // folders this call creates, deepest first
  for (fs::path p = dir; !p.empty() && !present(p); p = p.parent_path()) made.push_back(p);
  if (!dir.empty()) fs::create_directories(dir, ec);
  if (!ec && !dir.empty() && !fs::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    warn("settings: cannot create the folder " + dir.string() + ": " + ec.message());
    return nullptr;
  }
  for (const auto& p : made) sync_folder(p.parent_path());
  if (!folder_writable(dir)) {
    warn("settings: cannot write to the folder " + dir.string());
    return nullptr;
  }

  std::unique_ptr<SettingsStore> store(new SettingsStore());
  store->path_ = file;
  store->db_ = std::make_unique<Db>();
  const bool existed = present(file);

  Attempt attempt;
  if (!existed && (present(with_suffix(file, "-wal")) || present(with_suffix(file, "-journal")))) {
    attempt = {Outcome::damaged, "journal left without its database"};
  } else {
    attempt = load(file, store->db_->conn, store->cache_);
  }
  if (attempt.outcome == Outcome::damaged) {
    store->db_ = std::make_unique<Db>();  // closes the damaged file before it is moved
    store->cache_.clear();
    if (!move_aside(file, attempt.why)) return nullptr;
    attempt = load(file, store->db_->conn, store->cache_);
  }
  if (attempt.outcome != Outcome::ok) {
    warn("settings: cannot open " + file.string() + ": " + attempt.why);
    return nullptr;
  }
  if (!existed) sync_folder(dir);
  return store;
}

std::optional<int> SettingsStore::get(std::string_view key) const {
  const auto it = cache_.find(key);
  return it != cache_.end() ? std::optional<int>(it->second) : std::nullopt;
}

void SettingsStore::set(std::string_view key, int value) {
  const auto it = cache_.find(key);
  if (it != cache_.end()) {
    if (it->second == value && db_->on_disk) return;
    it->second = value;
  } else {
    cache_.emplace(key, value);
  }

  sqlite3_stmt* const st = db_->conn.upsert.get();
  sqlite3_bind_text64(st, 1, key.empty() ? "" : key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  sqlite3_bind_int(st, 2, value);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) {
    db_->on_disk = false;
    warn("settings: could not save \"" + std::string(key) + "\" to " + path_.string() + ": " +
         sqlite3_errmsg(db_->conn.handle));
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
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
