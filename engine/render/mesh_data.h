#pragma once
// Mesh geometry as the engine keeps it: indexed triangles with per-vertex normals and texture
// coordinates. Triangles are wound so that cross(b - a, c - a) points out of the front face
// (clockwise when seen from the front in the engine's left-handed axes).
#include <cstdint>
#include <vector>

#include "platform/Math.h"

namespace bh::engine {

struct MeshData {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;  // unit length, one per position
  std::vector<Vec2> uvs;      // one per position
  std::vector<uint32_t> indices;  // three per triangle
  Vec3 bounds_min{}, bounds_max{};

  size_t vertex_count() const { return positions.size(); }
  size_t triangle_count() const { return indices.size() / 3; }
  Vec3 bounds_size() const { return bounds_max - bounds_min; }
  void compute_bounds();
  // Area-weighted smooth normals from the triangles (for files that carry none).
  void compute_normals();
};

}  // namespace bh::engine
