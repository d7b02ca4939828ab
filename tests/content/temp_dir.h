/*
 * Names a folder after the running test and the process, and fills it through write(), which makes
 * parent folders as needed.
 */
#pragma once
// A fresh folder under the temp dir for one test, removed at its end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace bh::test {

class ContentDir {
 public:
  ContentDir() {
    // Null outside a running test, so build this inside one.
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("barkhaus_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ContentDir() { std::filesystem::remove_all(path_); }
  // A copy's destructor would delete the folder while the other still uses it.
  ContentDir(const ContentDir&) = delete;
  ContentDir& operator=(const ContentDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void write(const std::filesystem::path& rel, const std::string& text) const {
    std::filesystem::create_directories((path_ / rel).parent_path());
    std::ofstream(path_ / rel, std::ios::binary) << text;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace bh::test
