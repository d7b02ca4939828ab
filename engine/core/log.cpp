/*
 * Sends each log line to the open file, to stderr when its level reaches the threshold, and to the
 * registered captures. One process-wide state holds all three targets, and its mutex is held for
 * the whole of write_log, so lines from different threads do not mix. A LogCapture registers
 * itself on construction and leaves the list on destruction.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace bh::engine {

namespace {
// Lines may come from any thread (the settings store's writer logs its failures); one at a time.
struct LogState {
  std::mutex mutex;
  std::FILE* file = nullptr;
  LogLevel stderr_level = LogLevel::warn;  // the file keeps every line; --verbose shows them all
  std::vector<LogCapture*> captures;
};
LogState& state() {
  // Built on first use, so logging works even from the constructors of other static objects.
  static LogState s;
  return s;
}
const char* level_name(LogLevel l) {
  switch (l) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::warn: return "warn";
    case LogLevel::error: return "error";
  }
  return "?";
}
}  // namespace

void write_log(LogLevel level, std::string_view text) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file) {
    std::fwrite(text.data(), 1, text.size(), s.file);
    std::fputc('\n', s.file);
  }
  // Relies on LogLevel being declared from least to most severe: with the threshold at warn, info
  // stays off stderr and error is printed.
  if (level >= s.stderr_level)
    std::fprintf(stderr, "[%s] %.*s\n", level_name(level), static_cast<int>(text.size()), text.data());
  for (LogCapture* c : s.captures) c->lines_.emplace_back(text);
}

void open_log_file(const std::filesystem::path& file) {
  // The old file is closed before renaming, as `file` may be the very one still open.
  close_log_file();
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (std::filesystem::exists(file, ec)) {
    auto prev = file;
    prev += ".prev";
    // Errors here are ignored; whether logging to the file works is decided by the fopen below.
    std::filesystem::rename(file, prev, ec);
  }
  std::FILE* opened = std::fopen(file.c_str(), "w");
  {
    // The lock ends with this block because write_log takes the same non-recursive mutex and would
    // deadlock under it.
    std::lock_guard lock(state().mutex);
    state().file = opened;
  }
  if (!opened) write_log(LogLevel::warn, "cannot open the log file " + file.string() + "; logging to stderr only");
}

void close_log_file() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  // Cleared so that write_log skips the file and a second close does nothing.
  s.file = nullptr;
}

void flush_log() {
  std::lock_guard lock(state().mutex);
  if (state().file) std::fflush(state().file);
}

void set_stderr_level(LogLevel level) { state().stderr_level = level; }
LogLevel stderr_level() { return state().stderr_level; }

LogCapture::LogCapture() {
  std::lock_guard lock(state().mutex);
  state().captures.push_back(this);
}
LogCapture::~LogCapture() {
  std::lock_guard lock(state().mutex);
  // Removed under the lock, so write_log cannot reach a capture that is being destroyed.
  std::erase(state().captures, this);
}

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

int LogCapture::count(std::string_view text) const {
  // Whole lines are compared, without the level, which is added on stderr only.
  return static_cast<int>(std::count(lines_.begin(), lines_.end(), text));
}

int LogCapture::count_prefix(std::string_view prefix) const {
  return static_cast<int>(
      std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

}  // namespace bh::engine
