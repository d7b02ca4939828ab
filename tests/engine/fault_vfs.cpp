/*
 * Stands between SQLite and its default VFS and hands calls on to the real one. Calls of the kinds
 * in Kind first go through judge(), which numbers them and decides from the armed atomics whether
 * they pass, fail or end the process. An open file is a File wrapper with the real file's storage
 * right behind it, and real_of() leads from one to the other. install() has to run before the
 * connections that should be affected are opened. The counters and faults are shared by the whole
 * process, so call reset() between runs.
 */
#include "tests/engine/fault_vfs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace fault_vfs {

namespace {

std::atomic<int64_t> g_calls{0};
std::atomic<int64_t> g_faults{0};
// 0 means unarmed: judge() numbers calls from 1, so it never matches.
std::atomic<int64_t> g_fail_call{0};
std::atomic<int64_t> g_kill_call{0};
// -1 means unarmed, as the values of Kind start at 0.
std::atomic<int> g_every_kind{-1};
std::atomic<int> g_every_rc{0};

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

int error_for(Kind kind, int64_t n) {
  switch (kind) {
    case Kind::open: return SQLITE_CANTOPEN;
    case Kind::remove: return SQLITE_IOERR_DELETE;
    case Kind::access: return SQLITE_IOERR_ACCESS;
    case Kind::read: return SQLITE_IOERR_READ;
    // A failed write takes its error from the parity of the call number: call 12 gives
    // SQLITE_FULL, call 13 SQLITE_IOERR_WRITE. Failing each call in turn can therefore meet both.
    case Kind::write: return n % 2 == 0 ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    case Kind::truncate: return SQLITE_IOERR_TRUNCATE;
    case Kind::sync: return SQLITE_IOERR_FSYNC;
    case Kind::file_size: return SQLITE_IOERR_FSTAT;
    case Kind::lock: return SQLITE_IOERR_LOCK;
    case Kind::shm_map: return SQLITE_IOERR_SHMMAP;
    case Kind::count: break;
  }
  return SQLITE_IOERR;
}

enum class Verdict { pass, fail, kill };

// Counts the call and says what to do with it; `rc` is the error for a failure.
Verdict judge(Kind kind, int& rc) {
  // The atomic increment gives each call its own number even when connections run on several
  // threads, so a fault armed for one number hits one call.
  const int64_t n = ++g_calls;
  // Tested first, so a kill wins over a failure armed for the same call.
  if (g_kill_call.load() == n) return Verdict::kill;
  if (g_fail_call.load() == n) {
    ++g_faults;
    rc = error_for(kind, n);
    return Verdict::fail;
  }
  // Reached only if the call was not picked by number, so a call that matches both gets the error
  // from error_for() and counts as one fault.
  if (g_every_kind.load() == static_cast<int>(kind)) {
    ++g_faults;
    rc = g_every_rc.load();
    return Verdict::fail;
  }
  return Verdict::pass;
}

// _exit runs no destructors or atexit handlers, so no connection gets to close or roll back, as in
// a crash.
[[noreturn]] void die() { ::_exit(kKilledExitCode); }

// Runs `call` unless the verdict says otherwise.
template <class F>
int guarded(Kind kind, F&& call) {
  int rc = SQLITE_OK;
  switch (judge(kind, rc)) {
    case Verdict::kill: die();
    // The real call is not made, so an injected failure leaves the file as it was.
    case Verdict::fail: return rc;
    case Verdict::pass: break;
  }
  return call();
}

// SQLite sees only the sqlite3_file at the front, so base has to stay the first member for the
// casts to hold. The real file follows directly after the struct, in the extra room that szOsFile
// asks for.
struct File {
  sqlite3_file base;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real(); }

// Neither counted nor judged, so files can still be closed while faults are armed.
int f_close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int f_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
  return guarded(Kind::read, [&] { return real_of(f)->pMethods->xRead(real_of(f), buf, n, off); });
}
int f_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  // Does not use guarded(), because a kill here must first write part of the data.
  int rc = SQLITE_OK;
  switch (judge(Kind::write, rc)) {
    case Verdict::kill:
      // The first half reaches the file, rounded down: 2048 bytes of a 4096-byte page.
      real_of(f)->pMethods->xWrite(real_of(f), buf, n / 2, off);  // a write cut short
      die();
    case Verdict::fail: return rc;
    case Verdict::pass: break;
  }
  return real_of(f)->pMethods->xWrite(real_of(f), buf, n, off);
}
int f_truncate(sqlite3_file* f, sqlite3_int64 size) {
  return guarded(Kind::truncate, [&] { return real_of(f)->pMethods->xTruncate(real_of(f), size); });
}
int f_sync(sqlite3_file* f, int flags) {
  return guarded(Kind::sync, [&] { return real_of(f)->pMethods->xSync(real_of(f), flags); });
}
int f_file_size(sqlite3_file* f, sqlite3_int64* size) {
  return guarded(Kind::file_size, [&] { return real_of(f)->pMethods->xFileSize(real_of(f), size); });
}
int f_lock(sqlite3_file* f, int level) {
  return guarded(Kind::lock, [&] { return real_of(f)->pMethods->xLock(real_of(f), level); });
}
// Passes straight through, so a connection can give up its lock even when every lock call fails.
int f_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int f_check_reserved(sqlite3_file* f, int* out) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out); }
int f_file_control(sqlite3_file* f, int op, void* arg) { return real_of(f)->pMethods->xFileControl(real_of(f), op, arg); }
int f_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int f_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int f_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return guarded(Kind::shm_map, [&] { return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, out); });
}
int f_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void f_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int f_shm_unmap(sqlite3_file* f, int remove) { return real_of(f)->pMethods->xShmUnmap(real_of(f), remove); }
int f_fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
  return real_of(f)->pMethods->xFetch(real_of(f), off, n, out);
}
int f_unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return real_of(f)->pMethods->xUnfetch(real_of(f), off, p); }

int v_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* file = reinterpret_cast<File*>(f);
  // SQLite calls xClose on a file whose pMethods is set, even after a failed open, so the wrapper
  // starts out with none.
  file->base.pMethods = nullptr;
  const int rc = guarded(Kind::open, [&] { return g_real->xOpen(g_real, name, file->real(), flags, out_flags); });
  if (file->real()->pMethods != nullptr) file->base.pMethods = &g_methods;
  return rc;
}
int v_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return guarded(Kind::remove, [&] { return g_real->xDelete(g_real, name, sync_dir); });
}
int v_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return guarded(Kind::access, [&] { return g_real->xAccess(g_real, name, flags, out); });
}
// From here on calls are passed through uncounted. They get g_real in place of the VFS argument,
// since the real functions expect their own VFS.
int v_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_real->xFullPathname(g_real, name, n, out);
}
void* v_dl_open(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void v_dl_error(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*v_dl_sym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void v_dl_close(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int v_randomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int v_sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int v_current_time(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int v_last_error(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int v_current_time64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

}  // namespace

void install() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Registers the built-in VFSes, so that there is a default to find.
    sqlite3_initialize();
    // Has to come before the registration at the end; afterwards the default would be this VFS and
    // its calls would lead back to itself.
    g_real = sqlite3_vfs_find(nullptr);
    g_methods = {};
    // SQLite uses the shared-memory methods from version 2 on and xFetch and xUnfetch from version
    // 3.
    g_methods.iVersion = 3;
    g_methods.xClose = f_close;
    g_methods.xRead = f_read;
    g_methods.xWrite = f_write;
    g_methods.xTruncate = f_truncate;
    g_methods.xSync = f_sync;
    g_methods.xFileSize = f_file_size;
    g_methods.xLock = f_lock;
    g_methods.xUnlock = f_unlock;
    g_methods.xCheckReservedLock = f_check_reserved;
    g_methods.xFileControl = f_file_control;
    g_methods.xSectorSize = f_sector_size;
    g_methods.xDeviceCharacteristics = f_device;
    g_methods.xShmMap = f_shm_map;
    g_methods.xShmLock = f_shm_lock;
    g_methods.xShmBarrier = f_shm_barrier;
    g_methods.xShmUnmap = f_shm_unmap;
    g_methods.xFetch = f_fetch;
    g_methods.xUnfetch = f_unfetch;

    g_vfs = {};
    g_vfs.iVersion = 2;
    // SQLite allocates this many bytes per file: the wrapper and the real file behind it.
    g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "barkhaus-faults";
    g_vfs.xOpen = v_open;
    g_vfs.xDelete = v_delete;
    g_vfs.xAccess = v_access;
    g_vfs.xFullPathname = v_full_pathname;
    g_vfs.xDlOpen = v_dl_open;
    g_vfs.xDlError = v_dl_error;
    g_vfs.xDlSym = v_dl_sym;
    g_vfs.xDlClose = v_dl_close;
    g_vfs.xRandomness = v_randomness;
    g_vfs.xSleep = v_sleep;
    g_vfs.xCurrentTime = v_current_time;
    g_vfs.xGetLastError = v_last_error;
    g_vfs.xCurrentTimeInt64 = v_current_time64;
    // The 1 makes it the default. SQLite keeps the pointer, which is why g_vfs is a global.
    sqlite3_vfs_register(&g_vfs, 1);
  });
}

void reset() {
  // The faults are disarmed before the count goes back to 0, so a call made meanwhile on another
  // thread cannot reach an old number again.
  g_fail_call = 0;
  g_kill_call = 0;
  g_every_kind = -1;
  g_every_rc = 0;
  g_faults = 0;
  g_calls = 0;
}

int64_t calls() { return g_calls.load(); }
// A number that has already been passed does not fire until the count starts again.
void fail_call(int64_t n) { g_fail_call = n; }
void kill_at_call(int64_t n) { g_kill_call = n; }
void fail_every(Kind kind, int rc) {
  // The error is stored before the kind that arms it, so a call on another thread that sees the
  // kind also finds its error.
  g_every_rc = rc;
  g_every_kind = static_cast<int>(kind);
}
int64_t faults() { return g_faults.load(); }

}  // namespace fault_vfs
