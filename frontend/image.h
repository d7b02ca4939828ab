#pragma once
// RGBA8 pictures in memory, top row first, and their files (PNG out; PNG, JPEG and the like in).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bh::frontend {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4, top row first

  const uint8_t* pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// "" on success, else what went wrong.
std::string write_png(const std::filesystem::path& file, const Image& image);
// The image, or nothing with `error` set.
std::optional<Image> read_image(const std::filesystem::path& file, std::string& error);

}  // namespace bh::frontend
