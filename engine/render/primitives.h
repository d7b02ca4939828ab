#pragma once
// The built-in shapes' geometry (sizes documented on PrimitiveShape in platform/Render.h). Physics
// and navigation read the same sizes from here, so a collider fits the mesh it stands for.
#include "engine/render/mesh_data.h"
#include "platform/Render.h"

namespace bh::engine {

namespace primitive_size {
inline constexpr float kBox = 1;            // edge
inline constexpr float kPlane = 10;         // edge, in X and Z
inline constexpr float kRadius = 0.5f;      // sphere, cylinder, capsule
inline constexpr float kHeight = 2;         // cylinder, capsule (tips included)
}  // namespace primitive_size

// Round shapes also come coarse (fewer facets, same size), for props far from the camera.
enum class Detail { full, coarse };
MeshData make_primitive(PrimitiveShape shape, Detail detail = Detail::full);

}  // namespace bh::engine
