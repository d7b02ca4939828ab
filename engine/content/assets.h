#pragma once
// The asset cache: one loader per kind of asset (Picture, Sound, ...), each file loaded once.
// The cache starts with headless loaders: a picture's size is read from its header, other kinds
// only need the file to exist. A subsystem that needs more replaces the loader of its kind:
//
//   assets.set_loader<bh::AnimationAsset>([](const engine::AssetFile& f) {
//     return std::make_shared<const ClipData>(f.path, parse_clip(f.file));  // ClipData : AnimationAsset
//   });
//
// A loader throws AssetError with the reason when the file does not fit ("not a PNG picture").
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "platform/Assets.h"

namespace bh::engine {

struct AssetFile {
  std::string path;            // relative to the content folder, as content names it
  std::filesystem::path file;  // the file on disk; it exists when a loader is called
};

class AssetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AssetCache {
 public:
  template <class T>
  using Loader = std::function<std::shared_ptr<const T>(const AssetFile&)>;

  explicit AssetCache(std::filesystem::path root = {});

  // The content folder that asset paths are relative to; changing it forgets what was loaded.
  void set_root(std::filesystem::path root);
  const std::filesystem::path& root() const { return root_; }

  // Replaces the loader of kind T and forgets the loaded assets of that kind.
  template <class T>
  void set_loader(Loader<T> loader) {
    static_assert(std::is_base_of_v<Asset, T>);
    set_loader_erased(typeid(T), [loader = std::move(loader)](const AssetFile& f) -> std::shared_ptr<const Asset> {
      return loader(f);
    });
  }
  bool has_loader(std::type_index kind) const { return loaders_.count(kind) > 0; }

  // The asset of `kind` at `path`, loaded on first use. Throws AssetError: a path that leaves the
  // content folder, a missing file, no loader for the kind, or the loader's own refusal.
  std::shared_ptr<const Asset> get(std::type_index kind, std::string_view path);
  template <class T>
  std::shared_ptr<const T> get(std::string_view path) {
    return std::dynamic_pointer_cast<const T>(get(typeid(T), path));
  }

  size_t size() const { return cache_.size(); }
  void clear() { cache_.clear(); }

 private:
  using ErasedLoader = std::function<std::shared_ptr<const Asset>(const AssetFile&)>;
  void set_loader_erased(std::type_index kind, ErasedLoader loader);

  std::filesystem::path root_;
  std::unordered_map<std::type_index, ErasedLoader> loaders_;
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const Asset>, std::less<>> cache_;
};

}  // namespace bh::engine
