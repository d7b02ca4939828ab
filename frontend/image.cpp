/*
 * Converts between Image and picture files through stb, reporting failures as text instead of
 * throwing them.
 */
#include "frontend/image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>

namespace bh::frontend {

std::string write_png(const std::filesystem::path& file, const Image& image) {
  if (image.width <= 0 || image.height <= 0) return "the image is empty";
  std::error_code ec;
  // A failure here is not reported by itself; the write below then fails and gives the message.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (!stbi_write_png(file.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4))
    return "cannot write " + file.string();
  return "";
}

std::optional<Image> read_image(const std::filesystem::path& file, std::string& error) {
  int w = 0, h = 0, channels = 0;
  // The final 4 forces RGBA whatever the file holds, so the buffer is exactly w * h * 4 bytes.
  stbi_uc* data = stbi_load(file.c_str(), &w, &h, &channels, 4);
  if (!data) {
    error = stbi_failure_reason() ? stbi_failure_reason() : "unreadable";
    return std::nullopt;
  }
  Image img;
  img.width = w;
  img.height = h;
  img.rgba.resize(static_cast<size_t>(w) * h * 4);
  std::memcpy(img.rgba.data(), data, img.rgba.size());
  stbi_image_free(data);
  return img;
}

}  // namespace bh::frontend
