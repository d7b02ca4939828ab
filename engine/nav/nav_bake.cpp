// The bake: navigation-static boxes as triangles, through Recast, tile by tile, into the walkable
// layers a Detour tile cache builds mesh tiles from.
//
// It bounds itself: the grid it would need follows from the geometry's bounds and the cell size, so
// geometry that is not finite, lies far out, or needs more cells, height, triangles or layers than
// the budget in nav_internal.h is refused before Recast sees it; each tile's heightfield is small
// whatever the geometry, and a bake that runs past its time budget stops between tiles.
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/nav/nav_internal.h"

namespace bh::engine {

// Bits 0, 1 and 2 of a corner's number choose the positive side in x, y and z, so corner 5 is (+x,
// -y, +z). Indices start at base, which lets boxes pile up in one mesh.
void NavGeometry::add_box(const OrientedBox& b) {
  const int base = static_cast<int>(verts.size() / 3);
  for (int i = 0; i < 8; ++i) {
    const Vec3 local{i & 1 ? b.half.x : -b.half.x, i & 2 ? b.half.y : -b.half.y, i & 4 ? b.half.z : -b.half.z};
    const Vec3 p = b.center + b.rotation.rotate(local);
    verts.insert(verts.end(), {p.x, p.y, p.z});
  }
  // Each face as two triangles whose normal (v1 - v0) x (v2 - v0) points out of the box.
  static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  const Vec3 c = b.center;
  for (const auto& f : kFaces) {
    auto at = [&](int k) { return Vec3{verts[3 * (base + f[k])], verts[3 * (base + f[k]) + 1], verts[3 * (base + f[k]) + 2]}; };
    const Vec3 n = Vec3::cross(at(1) - at(0), at(2) - at(0));
    // Recast judges a slope by the triangle's normal, so a floor wound the wrong way would not be
    // walkable. The top face 2, 3, 7, 6 comes out pointing down as listed, and the swapped order
    // below turns it up.
    const bool outward = Vec3::dot(n, at(0) - c) >= 0;
    const int q[4] = {base + f[0], base + f[1], base + f[2], base + f[3]};
    if (outward)
      tris.insert(tris.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    else
      tris.insert(tris.end(), {q[0], q[2], q[1], q[0], q[3], q[2]});
  }
}

namespace {

// Arguments all arrive as doubles, so fmt may use only floating-point conversions, even for
// counts. Text past 255 characters is cut off.
std::string format(const char* fmt, double a, double b = 0, double c = 0, double d = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
  return buf;
}

// Releases the Recast objects on every return from bake_tile, early failures included; the ones
// not yet allocated are null, which the free functions accept.
struct Freer {
  rcHeightfield* solid = nullptr;
  rcCompactHeightfield* chf = nullptr;
  rcHeightfieldLayerSet* layers = nullptr;
  ~Freer() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(chf);
    rcFreeHeightfieldLayerSet(layers);
  }
};

// One tile: its triangles (and those within the border around it) into a heightfield, filtered,
// eroded by the agent's radius, split into layers. False when Recast gives up (out of memory).
bool bake_tile(rcContext& ctx, const rcConfig& base, const NavGeometry& g, const std::vector<int>& tris, int tx,
               int tz, const float* orig, BakedTiles& out) {
  rcConfig cfg = base;
  // The window starts a border before the tile. With 48-cell tiles and a 5-cell border, tile 1
  // starts at cell 43 and spans 58 cells, so it sees walls just outside its edge.
  cfg.bmin[0] = orig[0] + static_cast<float>(tx * cfg.tileSize - cfg.borderSize) * cfg.cs;
  cfg.bmin[2] = orig[2] + static_cast<float>(tz * cfg.tileSize - cfg.borderSize) * cfg.cs;
  cfg.bmax[0] = cfg.bmin[0] + static_cast<float>(cfg.width) * cfg.cs;
  cfg.bmax[2] = cfg.bmin[2] + static_cast<float>(cfg.height) * cfg.cs;
  Freer m;
  m.solid = rcAllocHeightfield();
  if (!m.solid || !rcCreateHeightfield(&ctx, *m.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return false;
  const int nt = static_cast<int>(tris.size() / 3), nv = static_cast<int>(g.verts.size() / 3);
  if (nt > 0) {
    // Areas start at 0, unwalkable, and marking changes only the triangles within the slope limit.
    std::vector<unsigned char> areas(static_cast<size_t>(nt), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nv, tris.data(), nt, areas.data());
    if (!rcRasterizeTriangles(&ctx, g.verts.data(), nv, tris.data(), areas.data(), nt, *m.solid, cfg.walkableClimb))
      return false;
  }
  // This filter has to run before the ledge filter, since it can make spans walkable again that
  // the ledge filter had ruled out.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *m.solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *m.solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *m.solid);
  m.chf = rcAllocCompactHeightfield();
  if (!m.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *m.solid, *m.chf)) return false;
  // Pulls the walkable area back from walls and drops by the agent's radius, so a path can treat
  // the agent as a point.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *m.chf)) return false;
  m.layers = rcAllocHeightfieldLayerSet();
  // Floors that overlap in plan go to separate layers, because a tile cache layer holds one height
  // per cell. The border is left out of the layers.
  if (!m.layers || !rcBuildHeightfieldLayers(&ctx, *m.chf, cfg.borderSize, cfg.walkableHeight, *m.layers)) return false;
  CopyCompressor copy;
  for (int i = 0; i < m.layers->nlayers; ++i) {
    const rcHeightfieldLayer& layer = m.layers->layers[i];
    dtTileCacheLayerHeader header{};
    header.magic = DT_TILECACHE_MAGIC;
    header.version = DT_TILECACHE_VERSION;
    header.tx = tx;
    // Detour's second tile axis is world z, so ty, miny and maxy carry z cells. The byte casts
    // hold because a layer is at most 48 cells wide.
    header.ty = tz;
    header.tlayer = i;
    std::copy(layer.bmin, layer.bmin + 3, header.bmin);
    std::copy(layer.bmax, layer.bmax + 3, header.bmax);
    header.width = static_cast<unsigned char>(layer.width);
    header.height = static_cast<unsigned char>(layer.height);
    header.minx = static_cast<unsigned char>(layer.minx);
    header.maxx = static_cast<unsigned char>(layer.maxx);
    header.miny = static_cast<unsigned char>(layer.miny);
    header.maxy = static_cast<unsigned char>(layer.maxy);
    header.hmin = static_cast<unsigned short>(layer.hmin);
    header.hmax = static_cast<unsigned short>(layer.hmax);
    unsigned char* data = nullptr;
    int size = 0;
    if (dtStatusFailed(dtBuildTileCacheLayer(&copy, &header, layer.heights, layer.areas, layer.cons, &data, &size)))
      return false;
    // Detour allocated the buffer, so the bytes are copied out and the original goes back through
    // dtFree.
    out.layers.emplace_back(data, data + size);
    dtFree(data);
  }
  return true;
}

}  // namespace

// Returns an empty string on success, otherwise the reason. The output is cleared first and may
// hold some layers after a late failure, so callers must use it only on success.
std::string bake_tiles(const NavGeometry& g, BakedTiles& out) {
  const auto start = std::chrono::steady_clock::now();
  out = BakedTiles{};
  const size_t nv = g.verts.size() / 3, nt = g.tris.size() / 3;
  if (static_cast<double>(nt) > kMaxBakeTriangles)
    return format("the navigation-static colliders give %.0f triangles, over the budget of %.0f", static_cast<double>(nt),
                  kMaxBakeTriangles);
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (size_t i = 0; i < nv; ++i)
    for (int k = 0; k < 3; ++k) {
      const double v = g.verts[3 * i + static_cast<size_t>(k)];
      // Has to come before the range check: a NaN compares false with any limit and would pass it.
      if (!std::isfinite(v)) return "a navigation-static collider has a coordinate that is not a finite number";
      if (std::fabs(v) > kMaxBakeCoordinate)
        return format("a navigation-static collider reaches %.0f m from the origin, beyond the %.0f m the bake takes", std::fabs(v),
                      kMaxBakeCoordinate);
      lo[k] = std::min(lo[k], v);
      hi[k] = std::max(hi[k], v);
    }
  // Later steps index verts straight from these numbers, so a bad index has to be stopped here.
  for (int t : g.tris)
    if (t < 0 || static_cast<size_t>(t) >= nv) return "the navigation geometry refers to a vertex it does not have";
  // Kept in doubles because the product can outgrow an int: a 200 km span each way is about 1.3
  // million cells a side.
  const double cols_x = std::ceil((hi[0] - lo[0]) / kCell), cols_z = std::ceil((hi[2] - lo[2]) / kCell);
  if (cols_x * cols_z > kMaxBakeColumns)
    return format("the navigation-static colliders span %.0f x %.0f m, %.0f cells of %.2f m, over the budget of ", hi[0] - lo[0],
                  hi[2] - lo[2], cols_x * cols_z, kCell) +
           format("%.0f cells", kMaxBakeColumns);
  if (hi[1] - lo[1] > kMaxBakeHeight)
    return format("the navigation-static colliders span %.0f m in height, over the budget of %.0f m", hi[1] - lo[1], kMaxBakeHeight);

  rcConfig cfg{};
  cfg.cs = kCell;
  cfg.ch = kCellHeight;
  cfg.walkableSlopeAngle = kAgentSlope;
  // Height and radius round up and climb rounds down, so the grid never allows more than the agent
  // can do. The 1e-3 absorbs float error in whole quotients: climb 0.35 / 0.05 gives 7 cells,
  // radius 0.3 / 0.15 gives 2.
  cfg.walkableHeight = static_cast<int>(std::ceil(kAgentHeight / kCellHeight));
  cfg.walkableClimb = static_cast<int>(std::floor(kAgentClimb / kCellHeight + 1e-3f));
  cfg.walkableRadius = static_cast<int>(std::ceil(kAgentRadius / kCell - 1e-3f));
  cfg.tileSize = kTileCells;
  // Erosion at a tile's edge needs the cells beyond it, so the border covers the radius plus 3
  // cells to spare: 5 here, making a window of 58.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.height = cfg.tileSize + 2 * cfg.borderSize;
  cfg.bmin[1] = static_cast<float>(lo[1]);
  cfg.bmax[1] = static_cast<float>(hi[1]) + kAgentHeight;  // room above the highest floor
  out.orig[0] = static_cast<float>(lo[0]);
  out.orig[1] = static_cast<float>(lo[1]);
  out.orig[2] = static_cast<float>(lo[2]);
  // A span of 30 m is 200 cells, hence 5 tiles; a flat span of zero still gets one.
  out.tiles_x = std::max(1, static_cast<int>(std::ceil(cols_x / kTileCells)));
  out.tiles_z = std::max(1, static_cast<int>(std::ceil(cols_z / kTileCells)));

  // Each triangle under every tile its bounds (with the border) touch.
  const float tile_m = kTileCells * kCell, border_m = static_cast<float>(cfg.borderSize) * kCell;
  // Widening by the border means a triangle from 7.3 to 8 m, wholly inside tile 1, also goes to
  // tile 0, whose border reaches 7.95 m. Clamping keeps the outermost ones on the grid.
  auto tile_range = [&](size_t t, int& x0, int& x1, int& z0, int& z1) {
    float mn[2] = {INFINITY, INFINITY}, mx[2] = {-INFINITY, -INFINITY};
    for (int k = 0; k < 3; ++k) {
      const float* v = &g.verts[3 * static_cast<size_t>(g.tris[3 * t + static_cast<size_t>(k)])];
      mn[0] = std::min(mn[0], v[0]), mx[0] = std::max(mx[0], v[0]);
      mn[1] = std::min(mn[1], v[2]), mx[1] = std::max(mx[1], v[2]);
    }
    x0 = std::clamp(static_cast<int>(std::floor((mn[0] - border_m - out.orig[0]) / tile_m)), 0, out.tiles_x - 1);
    x1 = std::clamp(static_cast<int>(std::floor((mx[0] + border_m - out.orig[0]) / tile_m)), 0, out.tiles_x - 1);
    z0 = std::clamp(static_cast<int>(std::floor((mn[1] - border_m - out.orig[2]) / tile_m)), 0, out.tiles_z - 1);
    z1 = std::clamp(static_cast<int>(std::floor((mx[1] + border_m - out.orig[2]) / tile_m)), 0, out.tiles_z - 1);
  };
  // Counts the copies before making any: a large floor is stored once for each tile its bounds
  // touch, so a few triangles can still need a lot of memory.
  double entries = 0;
  for (size_t t = 0; t < nt; ++t) {
    int x0, x1, z0, z1;
    tile_range(t, x0, x1, z0, z1);
    entries += static_cast<double>(x1 - x0 + 1) * (z1 - z0 + 1);
  }
  if (entries > kMaxBakeTileTriangles)
    return format("the navigation-static colliders give %.0f triangles over %.0f tiles, over the budget of %.0f", entries,
                  static_cast<double>(out.tiles_x) * out.tiles_z, kMaxBakeTileTriangles);
  std::vector<std::vector<int>> buckets(static_cast<size_t>(out.tiles_x) * static_cast<size_t>(out.tiles_z));
  for (size_t t = 0; t < nt; ++t) {
    int x0, x1, z0, z1;
    tile_range(t, x0, x1, z0, z1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) {
        // Buckets run row by row, x fastest; the bake loop must use the same formula.
        auto& b = buckets[static_cast<size_t>(z) * static_cast<size_t>(out.tiles_x) + static_cast<size_t>(x)];
        b.insert(b.end(), g.tris.begin() + static_cast<long>(3 * t), g.tris.begin() + static_cast<long>(3 * t + 3));
      }
  }

  // False turns off Recast's logging and timers.
  rcContext ctx(false);
  for (int z = 0; z < out.tiles_z; ++z)
    for (int x = 0; x < out.tiles_x; ++x) {
      auto& b = buckets[static_cast<size_t>(z) * static_cast<size_t>(out.tiles_x) + static_cast<size_t>(x)];
      if (b.empty()) continue;
      if (!bake_tile(ctx, cfg, g, b, x, z, out.orig, out)) return "Recast could not bake a tile (out of memory)";
      // Swapping with an empty vector gives the memory back now, where clear would keep it until
      // the bake ends.
      std::vector<int>().swap(b);
      // Checked after each tile, so the count can pass the limit by one tile's layers before the
      // bake stops.
      if (static_cast<int>(out.layers.size()) > kMaxBakeLayers)
        return format("the navigation-static colliders give over %.0f walkable layers, over the budget", kMaxBakeLayers);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds > kMaxBakeSeconds)
        return format("the bake ran over its budget of %.0f s (%.0f of %.0f tiles)", kMaxBakeSeconds,
                      static_cast<double>(z * out.tiles_x + x + 1), static_cast<double>(out.tiles_x) * out.tiles_z);
    }
  // Geometry may pass every budget and still offer no floor, for example when all of it is too
  // steep; that is reported as a failure, not as an empty mesh.
  if (out.layers.empty()) return "the navigation-static colliders give no walkable surface";
  return "";
}

}  // namespace bh::engine
