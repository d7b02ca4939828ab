/*
 * Gives a fuzz target one folder per process and writes each input into it as a file.
 */
#pragma once
// A scratch folder of one fuzz target's process, removed at exit.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bh::fuzz {

inline const std::filesystem::path& scratch_dir(const char* target) {
  // The first call fixes the folder; later calls return the same path and ignore their argument.
  static const std::filesystem::path dir = [&] {
    auto d = std::filesystem::temp_directory_path() / ("barkhaus_fuzz_" + std::string(target) + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    std::atexit([] { std::filesystem::remove_all(scratch_dir(nullptr)); });
    return d;
  }();
  return dir;
}

inline void write_file(const std::filesystem::path& file, const uint8_t* data, size_t size) {
  // Truncating keeps a longer earlier input from leaving its tail.
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace bh::fuzz
