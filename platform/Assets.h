#pragma once
// Assets: files under content/ that content names by their path relative to that folder
// ("pictures/bg1.png", "sounds/click.wav"). A component field holds one as std::shared_ptr<const T>;
// the engine loads each file once, when the content is loaded, so a missing or unreadable file is
// a content error before any scene runs. Engine subsystems that need more than these handles
// (decoded textures, clip keyframes) register a loader that returns a class derived from one of
// them.
#include <memory>
#include <string>
#include <utility>

namespace bh {

class Asset {
 public:
  explicit Asset(std::string path) : path_(std::move(path)) {}
  virtual ~Asset() = default;
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;
  // Relative to the content folder, with '/' separators, exactly as content names it.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class Picture : public Asset {
 public:
  Picture(std::string path, int width, int height) : Asset(std::move(path)), width_(width), height_(height) {}
  int width() const { return width_; }    // pixels
  int height() const { return height_; }  // pixels

 private:
  int width_;
  int height_;
};

class Sound : public Asset {
 public:
  using Asset::Asset;
};

// An animation file; the animation system's own clips (platform/Animation.h) are read from it.
class AnimationAsset : public Asset {
 public:
  using Asset::Asset;
};

class Mesh : public Asset {
 public:
  using Asset::Asset;
};

class Font : public Asset {
 public:
  using Asset::Asset;
};

template <class T>
using AssetRef = std::shared_ptr<const T>;

}  // namespace bh
