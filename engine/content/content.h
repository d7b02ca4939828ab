#pragma once
// Content loading: scenes (content/scenes/<Name>.json) and prefabs (content/prefabs/**/*.json) are
// parsed and checked once, every file, into templates; loading a scene instantiates its template,
// so reloading a scene does no JSON work. The format is described in content/FORMAT.md.
//
// Bad content is refused with one message that names the file, the object path, the component and
// the field, e.g.
//   content/scenes/ui_scene.json: object "Canvas/Menu", component "ui_levels", field "patches":
//   expected an array, got a number
#include <filesystem>
#include <memory>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/assets.h"
#include "platform/Registry.h"

namespace bh {
class World;
}

namespace bh::engine {

class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SceneTemplate;  // engine/content/template.h

// The checked scenes and prefabs of one content folder. The type registry must outlive every
// scene built from them.
class ContentLibrary {
 public:
  ContentLibrary(const TypeRegistry& types, AssetCache& assets);
  ~ContentLibrary();
  ContentLibrary(const ContentLibrary&) = delete;
  ContentLibrary& operator=(const ContentLibrary&) = delete;

  // Parses and checks every scene and prefab under `dir` and loads the assets they name. Throws
  // ContentError with one message; on failure the library keeps what it had before.
  void load(const std::filesystem::path& dir);

  std::vector<std::string> scene_names() const;  // sorted
  std::shared_ptr<const SceneTemplate> scene(std::string_view name) const;  // null when absent
  size_t prefab_count() const { return prefabs_.size(); }

  // Registers every scene with the world; building one instantiates its template.
  void register_scenes(World& world) const;

  // load() through a compiled cache file (content_cache.cpp): the templates are read back when the
  // file's key (the content's hash and `build`, see build_identity()) matches and every byte checks
  // out; otherwise the folder is compiled and the file written again, with one log line when a file
  // was there but not used. Throws ContentError for bad content as load() does.
  enum class CacheUse { hit, built, rebuilt };
  CacheUse load_cached(const std::filesystem::path& dir, const std::filesystem::path& cache_file, const std::string& build);
  // The templates as the cache file holds them, and back; read_compiled throws ContentError naming
  // what does not fit and then keeps what the library had.
  std::string write_compiled(std::string_view key) const;
  void read_compiled(const std::filesystem::path& dir, std::string_view bytes, std::string_view key);

 private:
  const TypeRegistry& types_;
  AssetCache& assets_;
  std::map<std::string, std::shared_ptr<const SceneTemplate>, std::less<>> scenes_;
  std::map<std::string, std::shared_ptr<const SceneTemplate>, std::less<>> prefabs_;
};

// Builds the template's objects into the world in two passes (every object and component, then
// every field), so references reach objects anywhere in the new instance. Call it from a scene
// builder: the world runs creation hooks only after the builder returns, with every field set.
void instantiate(const SceneTemplate& scene, World& world);

// What the app calls: loads everything under `dir` and registers its scenes with `world`.
// Returns "" on success, else the one error message.
std::string load_content(World& world, const std::filesystem::path& dir, const TypeRegistry& types, AssetCache& assets);
// The same through the compiled cache file `cache_file` (none when empty).
std::string load_content(World& world, const std::filesystem::path& dir, const TypeRegistry& types, AssetCache& assets,
                         const std::filesystem::path& cache_file);

// The hash of every file under `dir`, names and bytes, as the cache's key holds it; `cache_file`
// and its temporary files are left out when they lie under `dir`.
std::string content_fingerprint(const std::filesystem::path& dir, const std::filesystem::path& cache_file = {});
// A cache file around `payload` with `key`, its length and checksum, and the payload of such a file
// (the fuzz target frames its input with these, so the reader's own checks get to see it).
std::string content_cache_bytes(std::string_view key, std::string_view payload);
std::string_view content_cache_payload(std::string_view file, std::string_view key);
// What a cache must have been written by: the cache format, the executable's build id and the
// registered types with their fields and ops.
std::string build_identity(const TypeRegistry& types);

}  // namespace bh::engine
