#include "engine/render/primitives.h"

#include <cassert>
#include <numbers>

namespace bh::engine {

namespace {

// Around the Y axis and per quarter circle: round enough for props under per-pixel light, and for
// the coarse version, for props a few dozen pixels across.
struct Tessellation {
  int segments, rings;
};
constexpr Tessellation kFull{16, 6}, kCoarse{12, 3};  // segments: a multiple of 4, so the bounds are exact

struct Builder {
  MeshData m;
  Tessellation t = kFull;

  uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
    m.positions.push_back(p);
    m.normals.push_back(n.normalized());
    m.uvs.push_back(uv);
    return static_cast<uint32_t>(m.positions.size() - 1);
  }
  // The front face is the side the vertex normals point to; degenerate triangles (at the poles of
  // a revolved shape) are dropped.
  void triangle(uint32_t a, uint32_t b, uint32_t c) {
    Vec3 pa = m.positions[a], pb = m.positions[b], pc = m.positions[c];
    Vec3 face = Vec3::cross(pb - pa, pc - pa);
    if (face.length() < 1e-9f) return;
    if (Vec3::dot(face, m.normals[a] + m.normals[b] + m.normals[c]) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
  }
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }
  // A flat rectangle around `centre` spanned by half-extents `right` and `up`, as seen from the
  // side `normal` points to (texture u along right, v along up).
  void face(Vec3 centre, Vec3 right, Vec3 up, Vec3 normal) {
    uint32_t a = vertex(centre - right - up, normal, {0, 0});
    uint32_t b = vertex(centre + right - up, normal, {1, 0});
    uint32_t c = vertex(centre + right + up, normal, {1, 1});
    uint32_t d = vertex(centre - right + up, normal, {0, 1});
    quad(a, b, c, d);
  }

  // A ring of a shape of revolution about Y: distance from the axis, height, and the normal's
  // outward and upward parts.
  struct Ring {
    float radius, y, normal_out, normal_up;
  };
  // Revolves the rings, connecting each to the next; v runs from the first ring (0) to the last (1).
  void lathe(const std::vector<Ring>& rings) {
    const auto first = static_cast<uint32_t>(m.positions.size());
    const int segments = t.segments;
    const auto per_ring = static_cast<uint32_t>(segments + 1);  // the seam is doubled for the texture coordinates
    for (size_t k = 0; k < rings.size(); ++k) {
      const Ring& r = rings[k];
      float v = rings.size() > 1 ? static_cast<float>(k) / static_cast<float>(rings.size() - 1) : 0;
      for (int j = 0; j <= segments; ++j) {
        float a = 2 * std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(segments);
        float c = std::cos(a), s = std::sin(a);
        vertex({r.radius * c, r.y, r.radius * s}, {r.normal_out * c, r.normal_up, r.normal_out * s},
               {static_cast<float>(j) / static_cast<float>(segments), v});
      }
    }
    for (uint32_t k = 0; k + 1 < rings.size(); ++k)
      for (uint32_t j = 0; j + 1 < per_ring; ++j) {
        uint32_t a = first + k * per_ring + j;
        uint32_t b = a + per_ring;
        quad(a, a + 1, b + 1, b);
      }
  }
  // Rings of a half circle of `radius` about height `centre_y`, from angle `from` to `to` (radians,
  // -pi/2 is the bottom pole).
  static void arc(std::vector<Ring>& out, float radius, float centre_y, float from, float to, int steps) {
    for (int i = 0; i <= steps; ++i) {
      float t = from + (to - from) * static_cast<float>(i) / static_cast<float>(steps);
      const float c = std::abs(std::cos(t)) < 1e-6f ? 0 : std::cos(t);  // poles exactly on the axis
      out.push_back({radius * c, centre_y + radius * std::sin(t), c, std::sin(t)});
    }
  }
};

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

}  // namespace

MeshData make_primitive(PrimitiveShape shape, Detail detail) {
  using namespace primitive_size;
  Builder b;
  b.t = detail == Detail::coarse ? kCoarse : kFull;
  const int rings = b.t.rings;
  switch (shape) {
    case PrimitiveShape::box: {
      const float h = kBox / 2;
      const Vec3 x{h, 0, 0}, y{0, h, 0}, z{0, 0, h};
      b.face(x, z, y, kRight);             // +X, seen from the right
      b.face(-x, -z, y, -kRight);
      b.face(y, x, z, kUp);                // top, seen from above
      b.face(-y, x, -z, -kUp);
      b.face(z, -x, y, kForward);          // back side (+Z), seen from behind
      b.face(-z, x, y, -kForward);         // front side (-Z), seen by a camera looking along +Z
      break;
    }
    case PrimitiveShape::plane: {
      const float h = kPlane / 2;
      b.face({}, {h, 0, 0}, {0, 0, h}, kUp);
      break;
    }
    case PrimitiveShape::cylinder: {
      const float r = kRadius, h = kHeight / 2;
      b.lathe({{0, -h, 0, -1}, {r, -h, 0, -1}});  // bottom cap
      b.lathe({{r, -h, 1, 0}, {r, h, 1, 0}});    // side
      b.lathe({{r, h, 0, 1}, {0, h, 0, 1}});     // top cap
      break;
    }
    case PrimitiveShape::sphere: {
      std::vector<Builder::Ring> profile;
      Builder::arc(profile, kRadius, 0, -kHalfPi, kHalfPi, 2 * rings);
      b.lathe(profile);
      break;
    }
    case PrimitiveShape::capsule: {
      std::vector<Builder::Ring> profile;
      const float straight = (kHeight - 2 * kRadius) / 2;
      Builder::arc(profile, kRadius, -straight, -kHalfPi, 0, rings);
      Builder::arc(profile, kRadius, straight, 0, kHalfPi, rings);
      b.lathe(profile);
      break;
    }
  }
  b.m.compute_bounds();
  return std::move(b.m);
}

}  // namespace bh::engine
