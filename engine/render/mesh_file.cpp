/*
 * Reads and writes binary mesh files, turning bytes into a complete MeshData and back. Reading
 * takes the whole file into memory, checks the header, then demands the exact size the header
 * implies before copying any array. Positions and indices are checked next, because the normals
 * and bounds worked out last rely on them. A failed check returns at once with an error and no
 * mesh, so a caller never gets a half-filled one.
 */
#include "engine/render/mesh_file.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace bh::engine {

static_assert(std::endian::native == std::endian::little, "mesh files are read in place as little-endian");
static_assert(sizeof(Vec3) == 12 && sizeof(Vec2) == 8, "vectors are read as packed floats");

namespace {

constexpr char kMagic[8] = {'B', 'H', 'M', 'E', 'S', 'H', '1', '\0'};
constexpr uint32_t kHasNormals = 1u << 0;
constexpr uint32_t kHasUvs = 1u << 1;
constexpr uint32_t kMaxVertices = 1u << 24;
constexpr size_t kHeaderSize = 20;

// Copies count elements from offset at and moves at past them, so calls must follow the file's
// array order. Nothing is bounds-checked here: read_mesh_file has already matched the total size.
template <class T>
void read_array(const std::vector<char>& bytes, size_t& at, T* out, size_t count) {
  std::memcpy(out, bytes.data() + at, count * sizeof(T));
  at += count * sizeof(T);
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

MeshFileResult read_mesh_file(const std::filesystem::path& file) {
  MeshFileResult out;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    out.error = "cannot open the file";
    return out;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    out.error = "not a mesh file (it does not start with BHMESH1)";
    return out;
  }
  uint32_t header[3];
  std::memcpy(header, bytes.data() + 8, sizeof header);
  const uint32_t flags = header[0], vertices = header[1], indices = header[2];
  if (flags & ~(kHasNormals | kHasUvs)) {
    out.error = "unknown flags " + std::to_string(flags);
    return out;
  }
  if (vertices == 0 || vertices > kMaxVertices) {
    out.error = "vertex count " + std::to_string(vertices) + " is outside 1.." + std::to_string(kMaxVertices);
    return out;
  }
  if (indices == 0 || indices % 3 != 0 || indices > 3 * kMaxVertices) {
    out.error = "index count " + std::to_string(indices) + " is not a positive multiple of 3";
    return out;
  }
  const size_t floats_per_vertex = 3 + ((flags & kHasNormals) ? 3 : 0) + ((flags & kHasUvs) ? 2 : 0);
  // Floats and indices are both 4 bytes. A lone triangle with no flags takes 20 + 4 * (3 * 3 + 3)
  // = 68 bytes; with normals and texture coordinates it takes 20 + 4 * (8 * 3 + 3) = 128.
  const size_t expected = kHeaderSize + 4 * (floats_per_vertex * vertices + indices);
  if (bytes.size() != expected) {
    out.error = (bytes.size() < expected ? "truncated: " : "trailing bytes: ") + std::string("expected ") +
                std::to_string(expected) + " bytes, found " + std::to_string(bytes.size());
    return out;
  }

  MeshData m;
  size_t at = kHeaderSize;
  m.positions.resize(vertices);
  read_array(bytes, at, m.positions.data(), vertices);
  if (flags & kHasNormals) {
    m.normals.resize(vertices);
    read_array(bytes, at, m.normals.data(), vertices);
  }
  m.uvs.assign(vertices, Vec2{});
  if (flags & kHasUvs) read_array(bytes, at, m.uvs.data(), vertices);
  m.indices.resize(indices);
  read_array(bytes, at, m.indices.data(), indices);

  for (size_t i = 0; i < m.positions.size(); ++i)
    if (!finite(m.positions[i])) {
      out.error = "position " + std::to_string(i) + " is not a finite number";
      return out;
    }
  // compute_normals uses the indices to address positions unchecked, so one out of range must be
  // turned away before it runs.
  for (size_t i = 0; i < m.indices.size(); ++i)
    if (m.indices[i] >= vertices) {
      out.error = "index " + std::to_string(i) + " (triangle " + std::to_string(i / 3) + ") refers to vertex " +
                  std::to_string(m.indices[i]) + " of " + std::to_string(vertices);
      return out;
    }
  if (flags & kHasNormals) {
    // A stored normal that is not finite or is nearly zero cannot be scaled to unit length; it
    // becomes kUp and the file is still accepted.
    for (Vec3& n : m.normals) n = finite(n) && n.length() > 1e-6f ? n.normalized() : kUp;
  } else {
    m.compute_normals();
  }
  m.compute_bounds();
  out.mesh = std::move(m);
  return out;
}

std::string write_mesh_file(const std::filesystem::path& file, const MeshData& mesh) {
  const auto vertices = static_cast<uint32_t>(mesh.positions.size());
  // An array whose length differs from the vertex count is left out and its flag stays clear, so
  // the reader fills in computed normals or zero coordinates.
  const bool normals = mesh.normals.size() == vertices && vertices > 0;
  const bool uvs = mesh.uvs.size() == vertices && vertices > 0;
  uint32_t header[3] = {(normals ? kHasNormals : 0) | (uvs ? kHasUvs : 0), vertices,
                        static_cast<uint32_t>(mesh.indices.size())};
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  if (!f) return "cannot create the file";
  f.write(kMagic, sizeof kMagic);
  f.write(reinterpret_cast<const char*>(header), sizeof header);
  f.write(reinterpret_cast<const char*>(mesh.positions.data()), static_cast<std::streamsize>(vertices * sizeof(Vec3)));
  if (normals) f.write(reinterpret_cast<const char*>(mesh.normals.data()), static_cast<std::streamsize>(vertices * sizeof(Vec3)));
  if (uvs) f.write(reinterpret_cast<const char*>(mesh.uvs.data()), static_cast<std::streamsize>(vertices * sizeof(Vec2)));
  f.write(reinterpret_cast<const char*>(mesh.indices.data()), static_cast<std::streamsize>(mesh.indices.size() * 4));
  // Closing flushes the buffer, so testing the stream afterwards also catches a write that fails
  // only at that point, such as on a full disk.
  f.close();
  return f ? "" : "write failed";
}

}  // namespace bh::engine
