/*
 * Turns a kind of asset and a content-relative path into one shared, read-only asset, loaded on
 * the first request and handed out again from the cache afterwards. get() looks in the cache,
 * checks the path, finds the kind's loader and makes sure the file exists before the loader runs.
 * A failure at any of these steps throws and stores nothing, so a later request tries again.
 * Changing the root or a loader drops the entries that the change puts out of date.
 */
#include "engine/content/assets.h"

#include <stb_image.h>

#include <system_error>

namespace bh::engine {

namespace {

// Content names assets with '/' separators inside its own folder; anything else would let a
// content file reach outside it.
void check_relative(std::string_view path) {
  if (path.empty()) throw AssetError("empty asset path");
  if (path.front() == '/' || path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos)
    throw AssetError("asset path \"" + std::string(path) + "\" must be relative to the content folder, with '/' separators");
  size_t start = 0;
  // The bound is <= so that a trailing slash still yields a last, empty part: for "a/" the second
  // round starts at 2, the size of the path, and is refused.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..")
      throw AssetError("asset path \"" + std::string(path) + "\" must name a file inside the content folder");
    start = end + 1;
  }
}

}  // namespace

AssetCache::AssetCache(std::filesystem::path root) : root_(std::move(root)) {
  set_loader<Picture>([](const AssetFile& f) {
    int w = 0, h = 0, channels = 0;
    if (!stbi_info(f.file.c_str(), &w, &h, &channels))
      throw AssetError("\"" + f.path + "\" is not a picture this engine reads (" + stbi_failure_reason() + ")");
    return std::make_shared<const Picture>(f.path, w, h);
  });
  set_loader<Sound>([](const AssetFile& f) { return std::make_shared<const Sound>(f.path); });
  set_loader<AnimationAsset>([](const AssetFile& f) { return std::make_shared<const AnimationAsset>(f.path); });
  set_loader<Mesh>([](const AssetFile& f) { return std::make_shared<const Mesh>(f.path); });
  set_loader<Font>([](const AssetFile& f) { return std::make_shared<const Font>(f.path); });
}

void AssetCache::set_root(std::filesystem::path root) {
  if (root == root_) return;
  root_ = std::move(root);
  cache_.clear();
}

void AssetCache::set_loader_erased(std::type_index kind, ErasedLoader loader) {
  loaders_[kind] = std::move(loader);
  // Only this kind's entries go; assets already handed out live on through their shared pointers.
  std::erase_if(cache_, [&](auto& e) { return e.first.first == kind; });
}

std::shared_ptr<const Asset> AssetCache::get(std::type_index kind, std::string_view path) {
  auto key = std::make_pair(kind, std::string(path));
  // A hit needs no path check, because only paths that passed check_relative() are stored.
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  check_relative(path);
  auto loader = loaders_.find(kind);
  if (loader == loaders_.end()) throw AssetError("no loader for this kind of asset (\"" + std::string(path) + "\")");
  AssetFile f{std::string(path), root_ / std::filesystem::path(std::string(path))};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(f.file, ec))
    throw AssetError("no file \"" + f.path + "\" in the content folder");
  auto asset = loader->second(f);
  if (!asset) throw AssetError("\"" + f.path + "\" could not be loaded");
  cache_.emplace(std::move(key), asset);
  return asset;
}

}  // namespace bh::engine
