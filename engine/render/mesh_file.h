#pragma once
// The mesh file our tools write (".bhmesh"), little-endian throughout:
//
//   offset  size            field
//   0       8               magic "BHMESH1\0"
//   8       4   uint32      flags: bit 0 normals present, bit 1 texture coordinates present
//   12      4   uint32      vertex count V (1 .. 16777216)
//   16      4   uint32      index count I (a multiple of 3, 3 .. 16777216*3)
//   20      12*V float32    positions x, y, z (metres, engine axes: +X right, +Y up, +Z forward)
//           12*V float32    normals x, y, z                 (only with flag bit 0)
//           8*V  float32    texture coordinates u, v        (only with flag bit 1; origin bottom-left)
//           4*I  uint32     indices, three per triangle, each below V
//
// Nothing follows. Triangles are wound so that cross(b - a, c - a) points out of the front face.
// Without normals the reader computes smooth ones; without texture coordinates they read as 0.
#include <filesystem>
#include <optional>
#include <string>

#include "engine/render/mesh_data.h"

namespace bh::engine {

struct MeshFileResult {
  std::optional<MeshData> mesh;
  std::string error;  // what is wrong, when mesh is empty
};

MeshFileResult read_mesh_file(const std::filesystem::path& file);
// Writes normals and texture coordinates when the mesh has them; "" on success, else the error.
std::string write_mesh_file(const std::filesystem::path& file, const MeshData& mesh);

}  // namespace bh::engine
