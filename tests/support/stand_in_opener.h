#pragma once
// Stand-ins for the desktop's xdg-open and xdg-mime, first on PATH while the object lives, so the
// real link opener runs and no browser starts. The opener records the arguments of each call; the
// query answers that market: links have an application, or that they have none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bh::test {

class StandInOpener {
 public:
  explicit StandInOpener(bool market_handled) {
    dir_ = std::filesystem::temp_directory_path() / ("barkhaus_opener_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    write_program("xdg-open", "for a in \"$@\"; do printf '%s\\n' \"$a\" >>'" + (dir_ / "calls").string() +
                                  "'; done\necho '--' >>'" + (dir_ / "calls").string() + "'\n");
    write_program("xdg-mime", "echo \"$*\" >>'" + (dir_ / "queries").string() + "'\n" +
                                  (market_handled ? "echo store.desktop\n" : ""));
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  ~StandInOpener() {
    setenv("PATH", old_path_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  StandInOpener(const StandInOpener&) = delete;
  StandInOpener& operator=(const StandInOpener&) = delete;

  // The arguments of each call of the opener, in order.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out(1);
    std::ifstream in(dir_ / "calls");
    for (std::string line; std::getline(in, line);) {
      if (line == "--") out.emplace_back();
      else out.back().push_back(line);
    }
    out.pop_back();
    return out;
  }
  std::vector<std::string> queries() const {
    std::vector<std::string> out;
    std::ifstream in(dir_ / "queries");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  void write_program(const std::string& name, const std::string& body) {
    const auto file = dir_ / name;
    std::ofstream(file) << "#!/bin/sh\n" << body;
    chmod(file.c_str(), 0755);
  }
  std::filesystem::path dir_;
  std::string old_path_;
};

}  // namespace bh::test
