#pragma once
// A test VFS over SQLite's default one, registered in this process as the new default. It counts
// the I/O calls every connection makes (open, delete, access, read, write, truncate, sync, file
// size, lock, shared-memory map) and can fail one of them, or every call of one kind, with the
// error a real disk gives, or end the process at one of them (a write is half done first), as a
// crash or a power cut would.
#include <cstdint>

namespace fault_vfs {

enum class Kind { open, remove, access, read, write, truncate, sync, file_size, lock, shm_map, count };

// Registers the VFS (once per process) and makes it the default. Until armed it only counts.
void install();

// Counting starts again from zero; every fault is cleared.
void reset();
int64_t calls();  // counted since reset()

// Call number `n` (1-based, after reset()) fails once, with the error that suits its kind.
void fail_call(int64_t n);
// Call number `n` ends the process with _exit(kKilledExitCode); a write writes half its bytes.
void kill_at_call(int64_t n);
constexpr int kKilledExitCode = 86;
// Every call of `kind` fails with `rc` (an SQLite result code) until reset().
void fail_every(Kind kind, int rc);
// Faults injected since reset().
int64_t faults();

}  // namespace fault_vfs
