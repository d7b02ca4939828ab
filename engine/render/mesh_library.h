#pragma once
// The process's meshes, behind the Mesh handles of platform/Render.h. Geometry is immutable once
// added and handles are never reused, so the GPU side may cache by handle for the whole process.
// Main thread only, like everything that touches scene objects.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/mesh_data.h"
#include "platform/Render.h"

namespace bh::engine {

class MeshLibrary {
 public:
  static MeshLibrary& instance();

  Mesh add(MeshData data);
  const MeshData* find(Mesh mesh) const;
  Mesh primitive(PrimitiveShape shape);
  Mesh load(std::string_view path);  // see meshes::load
  // The version of `mesh` with fewer facets for drawing far away: a coarse built-in round shape,
  // or `mesh` itself when it has none.
  Mesh coarse(Mesh mesh);
  size_t size() const { return meshes_.size(); }

 private:
  std::vector<std::unique_ptr<const MeshData>> meshes_;  // handle id - 1
  Mesh primitives_[5];
  Mesh coarse_primitives_[5];
  std::unordered_map<std::string, Mesh> loaded_;  // by resolved path; failures cached as empty
};

// Where relative content paths (meshes, pictures) are found; the working directory's "content"
// until set.
void set_content_root(std::filesystem::path dir);
const std::filesystem::path& content_root();
std::filesystem::path content_path(std::string_view path);

}  // namespace bh::engine
