/*
 * Hands out numeric handles for meshes and keeps the geometry behind them. Built-in shapes are
 * generated and files read on first request; later requests return the handle already stored. Both
 * ways end in add, and find turns a handle back into geometry.
 */
#include "engine/render/mesh_library.h"

#include <cassert>

#include "engine/core/log.h"
#include "engine/render/mesh_file.h"
#include "engine/render/primitives.h"

namespace bh {

namespace engine {

namespace {
std::filesystem::path& root() {
  static std::filesystem::path r = "content";
  return r;
}
}  // namespace

void set_content_root(std::filesystem::path dir) { root() = std::move(dir); }
const std::filesystem::path& content_root() { return root(); }
std::filesystem::path content_path(std::string_view path) {
  std::filesystem::path p(path);
  return p.is_absolute() ? p : root() / p;
}

MeshLibrary& MeshLibrary::instance() {
  static MeshLibrary library;
  return library;
}

Mesh MeshLibrary::add(MeshData data) {
  assert(data.normals.size() == data.positions.size() && data.uvs.size() == data.positions.size());
  // Each mesh is its own allocation, so pointers returned by find stay valid when the vector
  // grows.
  meshes_.push_back(std::make_unique<const MeshData>(std::move(data)));
  // The size after the push is the id: the first mesh gets 1, kept at index 0, and find rejects id
  // 0.
  return Mesh{static_cast<uint32_t>(meshes_.size())};
}

const MeshData* MeshLibrary::find(Mesh mesh) const {
  return mesh.id >= 1 && mesh.id <= meshes_.size() ? meshes_[mesh.id - 1].get() : nullptr;
}

Mesh MeshLibrary::primitive(PrimitiveShape shape) {
  Mesh& m = primitives_[static_cast<int>(shape)];
  if (!m.valid()) m = add(make_primitive(shape));
  return m;
}

// Only a shape already built by primitive can match; box and plane come back unchanged, as does a
// mesh that is already coarse.
Mesh MeshLibrary::coarse(Mesh mesh) {
  for (PrimitiveShape shape : {PrimitiveShape::cylinder, PrimitiveShape::sphere, PrimitiveShape::capsule}) {
    const auto i = static_cast<size_t>(shape);
    if (!primitives_[i].valid() || primitives_[i] != mesh) continue;
    if (!coarse_primitives_[i].valid()) coarse_primitives_[i] = add(make_primitive(shape, Detail::coarse));
    return coarse_primitives_[i];
  }
  return mesh;
}

Mesh MeshLibrary::load(std::string_view path) {
  const std::filesystem::path file = content_path(path);
  // For a relative path the key includes the content root, so the same path under another root is
  // read separately.
  auto [it, inserted] = loaded_.try_emplace(file.string());
  if (!inserted) return it->second;
  MeshFileResult r = read_mesh_file(file);
  if (!r.mesh) {
    write_log(LogLevel::error, "mesh " + file.string() + ": " + r.error);
    return it->second;  // the empty handle, so the error is logged once
  }
  it->second = add(std::move(*r.mesh));
  return it->second;
}

}  // namespace engine

namespace meshes {
Mesh primitive(PrimitiveShape shape) { return engine::MeshLibrary::instance().primitive(shape); }
Mesh load(std::string_view path) { return engine::MeshLibrary::instance().load(path); }
}  // namespace meshes

}  // namespace bh
