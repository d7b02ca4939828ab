#pragma once
// The log. Every line goes to the platform log (a file in the data folder, like a phone's system
// log, text exactly as written), to stderr with its level when at or above the stderr threshold,
// and to every live LogCapture (tests read those).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bh::engine {

enum class LogLevel { debug, info, warn, error };

void write_log(LogLevel level, std::string_view text);
// Opens the platform log file (the previous run's file is kept as "<name>.prev").
void open_log_file(const std::filesystem::path& file);
void close_log_file();
void flush_log();
void set_stderr_level(LogLevel level);
LogLevel stderr_level();

// Records every line written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(std::string_view text) const;   // a line equal to text
  int count(std::string_view text) const;       // lines equal to text
  int count_prefix(std::string_view prefix) const;
  void clear() { lines_.clear(); }

 private:
  friend void write_log(LogLevel, std::string_view);
  std::vector<std::string> lines_;
};

}  // namespace bh::engine
