#include "engine/render/mesh_data.h"

#include <algorithm>

namespace bh::engine {

void MeshData::compute_bounds() {
  if (positions.empty()) {
    bounds_min = bounds_max = {};
    return;
  }
  bounds_min = bounds_max = positions[0];
  for (Vec3 p : positions) {
    bounds_min = {std::min(bounds_min.x, p.x), std::min(bounds_min.y, p.y), std::min(bounds_min.z, p.z)};
    bounds_max = {std::max(bounds_max.x, p.x), std::max(bounds_max.y, p.y), std::max(bounds_max.z, p.z)};
  }
}

void MeshData::compute_normals() {
  normals.assign(positions.size(), Vec3{});
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    // The cross product's length is twice the area: larger faces weigh more.
    Vec3 face = Vec3::cross(positions[b] - positions[a], positions[c] - positions[a]);
    normals[a] += face;
    normals[b] += face;
    normals[c] += face;
  }
  for (Vec3& n : normals) {
    n = n.normalized();
    if (n == Vec3{}) n = kUp;  // a vertex of no triangle
  }
}

}  // namespace bh::engine
