#pragma once
// Detour state shared by the navigation service, its bake and the agents; inside engine/nav only.
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourNode.h>
#include <DetourPathCorridor.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>

#include <cstring>
#include <string>

#include "engine/nav/navigation.h"

namespace bh::engine {

// The agent the mesh is made for, and the voxel grid.
inline constexpr float kAgentRadius = 0.3f;
inline constexpr float kAgentHeight = 1.8f;
inline constexpr float kAgentClimb = 0.35f;
inline constexpr float kAgentSlope = 45;
inline constexpr float kCell = 0.15f;
inline constexpr float kCellHeight = 0.05f;
inline constexpr int kTileCells = 48;  // 7.2 m tiles: a door's change rebuilds one to four of them
inline constexpr float kMaxSimplificationError = 1.3f;
inline constexpr unsigned short kWalkFlag = 1;

inline constexpr int kMaxPathPolys = 256;

// What the bake keeps per geometry: the walkable layers of each tile, which the tile cache turns
// into mesh tiles with the obstacles of the moment carved out.
struct BakedTiles {
  float orig[3] = {0, 0, 0};
  int tiles_x = 0, tiles_z = 0;
  std::vector<std::vector<unsigned char>> layers;  // tile cache layers (stored uncompressed)
};

// The bake's budget: what it refuses before asking Recast for anything.
inline constexpr double kMaxBakeColumns = 4.0 * 1024 * 1024;  // cells of the grid's plan, ~300 m x 300 m
inline constexpr double kMaxBakeHeight = 400;                 // metres from the lowest to the highest point
inline constexpr double kMaxBakeCoordinate = 100000;          // metres from the origin
inline constexpr double kMaxBakeTriangles = 2.0 * 1024 * 1024;
inline constexpr double kMaxBakeTileTriangles = 16.0 * 1024 * 1024;  // triangles summed over the tiles they touch
inline constexpr int kMaxBakeLayers = 4096;
inline constexpr double kMaxBakeSeconds = 5;

// Bakes `g` into `out`. "" when done; otherwise why not, as the rest of a log line.
std::string bake_tiles(const NavGeometry& g, BakedTiles& out);

// The tile cache keeps its layers as they are: they are small, and the baked ones are cached.
struct CopyCompressor final : dtTileCacheCompressor {
  int maxCompressedSize(const int size) override { return size; }
  dtStatus compress(const unsigned char* in, const int size, unsigned char* out, const int max, int* out_size) override {
    if (size > max) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    std::memcpy(out, in, static_cast<size_t>(size));
    *out_size = size;
    return DT_SUCCESS;
  }
  dtStatus decompress(const unsigned char* in, const int size, unsigned char* out, const int max, int* out_size) override {
    return compress(in, size, out, max, out_size);
  }
};

struct WalkableFlags final : dtTileCacheMeshProcess {
  void process(dtNavMeshCreateParams* params, unsigned char* areas, unsigned short* flags) override {
    for (int i = 0; i < params->polyCount; ++i) flags[i] = areas[i] == DT_TILECACHE_WALKABLE_AREA ? kWalkFlag : 0;
  }
};

struct Navigation::Mesh {
  dtTileCacheAlloc alloc;
  CopyCompressor compressor;
  WalkableFlags flags;
  dtTileCache* tiles = nullptr;
  dtNavMesh* nav = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  Mesh() = default;
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;
  ~Mesh() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(nav);
    dtFreeTileCache(tiles);
  }
};

struct AgentState {
  NavAgent* agent = nullptr;
  dtPathCorridor corridor;
  bool placed = false;
  bool has_path = false;
  bool arrived = false;
  bool unreachable = false;
  bool replan = false;  // the mesh changed under the corridor
  bool reported_unreachable = false;
  bool reported_off_mesh = false;
  Ref<GameObject> last_target;
  Vec3 last_target_pos{};
  double repath_timer = 0;
  Vec3 written{};  // the position this agent last gave its object
  float remaining = 0;
  uint64_t generation = 0;  // of the mesh its corridor was made on
  AgentState() { corridor.init(kMaxPathPolys); }

  static AgentState*& of(NavAgent& a) { return a.state_; }
};

struct ObstacleState {
  NavObstacle* obstacle = nullptr;
  std::vector<OrientedBox> boxes;   // the colliders as last carved
  std::vector<dtObstacleRef> refs;  // their carves in the tile cache
  bool carved = false;              // boxes and refs belong to the current mesh
  uint64_t fingerprint = 0;         // of the subtree when last compared

  static ObstacleState*& of(NavObstacle& o) { return o.state_; }
};

}  // namespace bh::engine
