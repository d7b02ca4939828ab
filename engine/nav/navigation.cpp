// The navigation mesh, its obstacles and the agents.
//
// Bake (nav_bake.cpp): the navigation-static colliders' boxes, as triangles, through Recast into the
// walkable layers of 7.2 m tiles, for a human-sized agent. The layers are kept per geometry for the
// rest of the run, so a level that is loaded again bakes nothing: a Detour tile cache builds the
// mesh tiles from them.
//
// Obstacles: the solid colliders below each active NavObstacle (door leaves, moving props) are
// carved out of the tiles they touch as oriented boxes, widened by the agent's radius, so a shut
// leaf stops an agent where it stops a player and an open one lets it by. Each physics step (and
// each path query) compares the colliders with what was carved and carves again where they moved,
// rebuilding only the tiles touched. A rebuilt tile gives its polygons new references; agents
// notice the mesh's new generation and re-plan from where they stand, so a stale reference is
// never used.
//
// Queries: Detour's findNearestPoly can succeed without finding a polygon, so every use checks the
// reference; targets are snapped onto the mesh, and a path that does not end on the target's
// polygon (a partial result) counts as unreachable rather than as a way to walk somewhere else,
// except that an agent whose partial way ends at an obstacle walks up to it and waits there.
//
// Agents: each has a Detour path corridor. It is planned again when its target changes or moves,
// when the mesh changes, and every repath_interval seconds; each physics step it walks towards the
// corridor's corners at its speed and stands on the mesh's surface.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <list>

#include "engine/core/log.h"
#include "engine/core/transform_epoch.h"
#include "engine/nav/nav_internal.h"
#include "platform/Animation.h"

namespace bh::engine {

namespace {

constexpr float kAgentExtents[3] = {1.0f, 1.5f, 1.0f};   // snapping an agent onto the mesh
constexpr float kTargetExtents[3] = {2.0f, 2.0f, 2.0f};  // snapping a target onto the mesh
constexpr float kRepathDistance = 0.25f;                 // target movement that plans again
constexpr float kArrived = 0.01f;  // tolerance on the stopping distance
constexpr float kTeleport = 0.01f;
constexpr int kMaxCorners = 16;
constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr int kMaxObstacles = 1024;      // carved boxes at once
constexpr float kObstacleMove = 0.02f;   // metres a carved box's corner moves before it is carved again
constexpr float kAtObstacle = 0.45f;     // a partial way that ends this near a carve is shut by it
constexpr int kRequestsPerUpdate = 8;
constexpr float kMaxObstacleHalf = 100;  // metres; a larger box is a content fault, not a door    // each touches at most 8 tiles; the cache rebuilds 64 at once

struct CacheEntry {
  uint64_t key;
  std::shared_ptr<const BakedTiles> tiles;  // null: refused
  std::string refusal;
};
std::list<CacheEntry>& cache() {
  static std::list<CacheEntry> entries;  // most recent first
  return entries;
}
constexpr size_t kCacheEntries = 4;

uint64_t hash_geometry(const NavGeometry& g) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  mix(g.verts.data(), g.verts.size() * sizeof(float));
  mix(g.tris.data(), g.tris.size() * sizeof(int));
  const float config[] = {kAgentRadius, kAgentHeight, kAgentClimb, kAgentSlope, kCell, kCellHeight, kTileCells};
  mix(config, sizeof config);
  return h;
}

int bits_for(int n) {
  int b = 0;
  while ((1 << b) < n) ++b;
  return b;
}

// A tile cache over the baked layers and the mesh tiles it builds from them, no obstacles yet.
std::unique_ptr<Navigation::Mesh> load(const BakedTiles& baked, int& polygons) {
  auto m = std::make_unique<Navigation::Mesh>();
  const int layers = static_cast<int>(baked.layers.size());
  dtTileCacheParams tp{};
  std::copy(baked.orig, baked.orig + 3, tp.orig);
  tp.cs = kCell;
  tp.ch = kCellHeight;
  tp.width = tp.height = kTileCells;
  tp.walkableHeight = kAgentHeight;
  tp.walkableRadius = kAgentRadius;
  tp.walkableClimb = kAgentClimb;
  tp.maxSimplificationError = kMaxSimplificationError;
  tp.maxTiles = std::max(1, layers);
  tp.maxObstacles = kMaxObstacles;
  m->tiles = dtAllocTileCache();
  if (!m->tiles || dtStatusFailed(m->tiles->init(&tp, &m->alloc, &m->compressor, &m->flags))) return nullptr;
  dtNavMeshParams np{};
  std::copy(baked.orig, baked.orig + 3, np.orig);
  np.tileWidth = np.tileHeight = kTileCells * kCell;
  const int tile_bits = std::max(1, bits_for(layers));
  np.maxTiles = 1 << tile_bits;
  np.maxPolys = 1 << (22 - tile_bits);  // leaves 10 bits of salt in a 32-bit reference
  m->nav = dtAllocNavMesh();
  if (!m->nav || dtStatusFailed(m->nav->init(&np))) return nullptr;
  for (const auto& layer : baked.layers) {
    auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(layer.size()), DT_ALLOC_PERM));
    if (!data) return nullptr;
    std::memcpy(data, layer.data(), layer.size());
    if (dtStatusFailed(m->tiles->addTile(data, static_cast<int>(layer.size()), DT_COMPRESSEDTILE_FREE_DATA, nullptr))) {
      dtFree(data);
      return nullptr;
    }
  }
  for (int z = 0; z < baked.tiles_z; ++z)
    for (int x = 0; x < baked.tiles_x; ++x)
      if (dtStatusFailed(m->tiles->buildNavMeshTilesAt(x, z, m->nav))) return nullptr;
  m->query = dtAllocNavMeshQuery();
  if (!m->query || dtStatusFailed(m->query->init(m->nav, 4096))) return nullptr;
  m->filter.setIncludeFlags(kWalkFlag);
  m->filter.setExcludeFlags(0);
  polygons = 0;
  const dtNavMesh* nav = m->nav;
  for (int i = 0; i < nav->getMaxTiles(); ++i)
    if (const dtMeshTile* t = nav->getTile(i); t && t->header) polygons += t->header->polyCount;
  return m;
}

Vec3 v3(const float* p) { return {p[0], p[1], p[2]}; }

// Nearest polygon and point within `extents`; false when there is no polygon (Detour may report
// success with an empty reference).
bool snap(const Navigation::Mesh& m, Vec3 p, const float* extents, dtPolyRef& ref, Vec3& on_mesh) {
  const float c[3] = {p.x, p.y, p.z};
  float out[3];
  ref = 0;
  if (dtStatusFailed(m.query->findNearestPoly(c, extents, &m.filter, &ref, out)) || ref == 0) return false;
  on_mesh = v3(out);
  return true;
}

// Whether `p` lies in an oriented box widened by `margin` (horizontally and vertically).
bool in_box(const OrientedBox& b, Vec3 p, float margin) {
  const Vec3 l = b.rotation.inverse().rotate(p - b.center);
  return std::fabs(l.x) <= b.half.x + margin && std::fabs(l.y) <= b.half.y + margin && std::fabs(l.z) <= b.half.z + margin;
}

// Whether the segment a-b passes through the box (slabs in the box's frame).
bool segment_hits_box(const OrientedBox& b, Vec3 a, Vec3 e) {
  const Quat inv = b.rotation.inverse();
  const Vec3 p = inv.rotate(a - b.center), d = inv.rotate(e - a);
  const float pa[3] = {p.x, p.y, p.z}, da[3] = {d.x, d.y, d.z}, ha[3] = {b.half.x, b.half.y, b.half.z};
  float t0 = 0, t1 = 1;
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(da[k]) < 1e-9f) {
      if (std::fabs(pa[k]) > ha[k]) return false;
      continue;
    }
    float u = (-ha[k] - pa[k]) / da[k], v = (ha[k] - pa[k]) / da[k];
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return false;
  }
  return true;
}

// How far a box's corners are apart from another's, at most.
float box_change(const OrientedBox& a, const OrientedBox& b) {
  float d = Vec3::distance(a.center, b.center) + Vec3::distance(a.half, b.half) * 1.8f;
  const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float half[3] = {a.half.x, a.half.y, a.half.z};
  for (int k = 0; k < 3; ++k) d += Vec3::distance(a.rotation.rotate(axes[k]), b.rotation.rotate(axes[k])) * half[k];
  return d;
}

}  // namespace

// ---------------------------------------------------------------- Navigation

Navigation::Navigation(World& world) : world_(world), physics_(&PhysicsWorld::of(world)) {
  physics_->add_step_listener(this);
}

Navigation::~Navigation() {
  physics_->remove_step_listener(this);
  for (AgentState* st : agents_) {
    AgentState::of(*st->agent) = nullptr;
    delete st;
  }
  for (ObstacleState* st : obstacles_) {
    ObstacleState::of(*st->obstacle) = nullptr;
    delete st;
  }
}

NavGeometry Navigation::collect_geometry() const {
  NavGeometry g;
  auto visit = [&](auto& self, GameObject& o, bool marked) -> void {
    if (o.destroying()) return;
    if (auto* ob = o.get_component<NavObstacle>(); ob && !ob->destroying()) return;  // carved, not baked
    if (!marked)
      if (auto* ns = o.get_component<NavStatic>(); ns && !ns->destroying()) marked = true;
    if (marked)
      for (Collider* c : o.get_components<Collider>())
        if (!c->is_trigger && c->kind() != ColliderKind::character && !c->destroying()) g.add_box(collider_box(*c));
    for (int i = 0; i < o.child_count(); ++i) self(self, *o.child(i), marked);
  };
  for (auto* roots : {&world_.scene_roots(), &world_.persistent_roots()})
    for (auto& r : *roots) visit(visit, *r, false);
  return g;
}

bool Navigation::rebuild(bool use_cache) {
  GameObject* first = world_.scene_roots().empty() ? nullptr : world_.scene_roots().front().get();
  baked_for_ = first;
  baked_ = true;
  return build(collect_geometry(), use_cache);
}

void Navigation::drop_mesh() {
  mesh_.reset();
  ++generation_;
  for (AgentState* st : agents_) st->placed = st->has_path = false;
  for (ObstacleState* st : obstacles_) {
    st->carved = false;
    st->refs.clear();
    st->boxes.clear();
  }
  dropped_.clear();
  obstacles_changed_ = true;
  warned_obstacles_ = false;
}

bool Navigation::build(const NavGeometry& g, bool use_cache) {
  const auto start = std::chrono::steady_clock::now();
  drop_mesh();
  stats_ = NavBuildStats{};
  stats_.triangles_in = static_cast<int>(g.tris.size() / 3);
  warned_no_mesh_ = false;
  auto refuse = [&](const std::string& why) {
    write_log(LogLevel::warn, "navigation: " + why + "; agents stand still");
    warned_no_mesh_ = true;
    stats_.refused = true;
    stats_.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return false;
  };
  if (g.empty()) return refuse("no navigation-static colliders in the scene");
  const uint64_t key = hash_geometry(g);
  auto& entries = cache();
  auto hit = use_cache ? std::find_if(entries.begin(), entries.end(), [&](const CacheEntry& e) { return e.key == key; })
                       : entries.end();
  if (hit != entries.end()) {
    entries.splice(entries.begin(), entries, hit);
    stats_.from_cache = true;
  } else {
    auto tiles = std::make_shared<BakedTiles>();
    CacheEntry e{key, nullptr, bake_tiles(g, *tiles)};
    if (e.refusal.empty()) e.tiles = std::move(tiles);
    std::erase_if(entries, [&](const CacheEntry& x) { return x.key == key; });
    entries.push_front(std::move(e));
    while (entries.size() > kCacheEntries) entries.pop_back();
  }
  const CacheEntry& e = entries.front();
  if (!e.tiles) return refuse(e.refusal);
  mesh_ = load(*e.tiles, stats_.polygons);
  stats_.tiles = static_cast<int>(e.tiles->layers.size());
  stats_.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!mesh_) {
    write_log(LogLevel::error, "navigation: Detour refused the baked mesh");
    return false;
  }
  return true;
}

void Navigation::clear_cache() { cache().clear(); }

bool Navigation::ensure_built() {
  GameObject* first = world_.scene_roots().empty() ? nullptr : world_.scene_roots().front().get();
  if (!baked_ || baked_for_.get() != first) rebuild();
  return mesh_ != nullptr;
}

bool Navigation::has_mesh() const { return mesh_ != nullptr; }

bool Navigation::nearest_point(Vec3 p, Vec3& on_mesh) const {
  dtPolyRef ref;
  return mesh_ && snap(*mesh_, p, kTargetExtents, ref, on_mesh);
}

PathStatus Navigation::find_path(Vec3 from, Vec3 to, std::vector<Vec3>& corners) {
  corners.clear();
  if (!ensure_built()) return PathStatus::no_mesh;
  sync_obstacles();
  dtPolyRef start_ref, end_ref;
  Vec3 start, end;
  if (!snap(*mesh_, from, kAgentExtents, start_ref, start)) return PathStatus::start_off_mesh;
  if (!snap(*mesh_, to, kTargetExtents, end_ref, end)) return PathStatus::target_off_mesh;
  dtPolyRef path[kMaxPathPolys];
  int n = 0;
  const float s[3] = {start.x, start.y, start.z}, e[3] = {end.x, end.y, end.z};
  const dtStatus st = mesh_->query->findPath(start_ref, end_ref, s, e, &mesh_->filter, path, &n, kMaxPathPolys);
  if (dtStatusFailed(st) || n == 0 || (st & DT_PARTIAL_RESULT) || path[n - 1] != end_ref) return PathStatus::unreachable;
  float points[3 * kMaxPathPolys];
  int count = 0;
  mesh_->query->findStraightPath(s, e, path, n, points, nullptr, nullptr, &count, kMaxPathPolys);
  for (int i = 0; i < count; ++i) corners.push_back(v3(points + 3 * i));
  return PathStatus::ok;
}

// ---------------------------------------------------------------- obstacles

void Navigation::add(NavObstacle& obstacle) {
  if (ObstacleState::of(obstacle)) return;
  auto* st = new ObstacleState();
  st->obstacle = &obstacle;
  ObstacleState::of(obstacle) = st;
  obstacles_.push_back(st);
  obstacles_changed_ = true;
}

void Navigation::remove(NavObstacle& obstacle) {
  ObstacleState* st = ObstacleState::of(obstacle);
  if (!st) return;
  ObstacleState::of(obstacle) = nullptr;
  if (st->carved) dropped_.insert(dropped_.end(), st->refs.begin(), st->refs.end());
  std::erase(obstacles_, st);
  delete st;
  obstacles_changed_ = true;
}

namespace {

// What moves an obstacle's carve: the transforms and activation of its subtree and its colliders'
// switches, mixed into one number, so an obstacle at rest costs a walk of its few objects.
uint64_t obstacle_fingerprint(NavObstacle& ob) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  auto visit = [&](auto& self, GameObject& o) -> void {
    mix(o.destroying() || !o.active_in_hierarchy() ? 1 : 2);
    if (o.destroying() || !o.active_in_hierarchy()) return;
    mix(o.transform().version());
    for (Collider* c : o.get_components<Collider>()) mix(c->is_active_and_enabled() ? 3 : 4);
    for (int i = 0; i < o.child_count(); ++i) self(self, *o.child(i));
  };
  visit(visit, ob.game_object());
  return h;
}

// The solid colliders an obstacle carves, as they stand.
std::vector<OrientedBox> obstacle_boxes(NavObstacle& ob) {
  std::vector<OrientedBox> boxes;
  auto visit = [&](auto& self, GameObject& o) -> void {
    if (o.destroying() || !o.active_in_hierarchy()) return;
    for (Collider* c : o.get_components<Collider>())
      if (!c->is_trigger && c->kind() != ColliderKind::character && c->is_active_and_enabled()) boxes.push_back(collider_box(*c));
    for (int i = 0; i < o.child_count(); ++i) self(self, *o.child(i));
  };
  visit(visit, ob.game_object());
  return boxes;
}

// The carve of a collider's box: widened by the agent's radius, from an agent's height below it
// to its top, as an upright box turned about y (the world-aligned bounds of a tilted one). Its
// centre moves half a cell because the tile cache measures cells from their corner; it then cuts
// every cell whose centre is within half a cell of the widened box, so the mesh's edge (on cell
// edges) never lies inside it: an agent stops at most a cell short of where the box would stop it.
struct Carve {
  float center[3], half[3], yaw;
};
Carve carve_of(const OrientedBox& b) {
  const Vec3 ax = b.rotation.rotate({1, 0, 0}), ay = b.rotation.rotate({0, 1, 0}), az = b.rotation.rotate({0, 0, 1});
  Carve c{};
  float hx, hz, hy;
  if (std::fabs(ay.y) > 0.9999f) {
    c.yaw = std::atan2(-ax.z, ax.x);
    hx = b.half.x, hz = b.half.z, hy = b.half.y;
  } else {
    c.yaw = 0;
    hx = std::fabs(ax.x) * b.half.x + std::fabs(ay.x) * b.half.y + std::fabs(az.x) * b.half.z;
    hy = std::fabs(ax.y) * b.half.x + std::fabs(ay.y) * b.half.y + std::fabs(az.y) * b.half.z;
    hz = std::fabs(ax.z) * b.half.x + std::fabs(ay.z) * b.half.y + std::fabs(az.z) * b.half.z;
  }
  const float bottom = b.center.y - hy - kAgentHeight, top = b.center.y + hy;
  c.center[0] = b.center.x - kCell / 2;
  c.center[1] = (bottom + top) / 2;
  c.center[2] = b.center.z - kCell / 2;
  c.half[0] = hx + kAgentRadius;
  c.half[1] = (top - bottom) / 2;
  c.half[2] = hz + kAgentRadius;
  return c;
}

}  // namespace

void Navigation::sync_obstacles() {
  if (!mesh_) return;
  const uint64_t epoch = transform_epoch();
  if (epoch == synced_epoch_ && !obstacles_changed_) return;
  synced_epoch_ = epoch;
  obstacles_changed_ = false;
  std::vector<dtObstacleRef> drop = std::move(dropped_);
  dropped_.clear();
  std::vector<std::pair<ObstacleState*, OrientedBox>> add;
  for (ObstacleState* st : obstacles_) {
    const uint64_t fingerprint = obstacle_fingerprint(*st->obstacle);
    if (st->carved && fingerprint == st->fingerprint) continue;
    st->fingerprint = fingerprint;
    std::vector<OrientedBox> now = obstacle_boxes(*st->obstacle);
    bool same = st->carved && now.size() == st->boxes.size();
    for (size_t i = 0; same && i < now.size(); ++i) same = box_change(now[i], st->boxes[i]) <= kObstacleMove;
    if (same) continue;
    drop.insert(drop.end(), st->refs.begin(), st->refs.end());
    st->refs.clear();
    st->boxes = std::move(now);
    st->carved = true;
    for (const OrientedBox& b : st->boxes) add.emplace_back(st, b);
  }
  if (drop.empty() && add.empty()) return;

  dtTileCache& tc = *mesh_->tiles;
  int pending = 0;
  auto flush = [&] {
    bool done = false;
    for (int i = 0; i < 100000 && !done; ++i) tc.update(0, mesh_->nav, &done);
    tc.update(0, mesh_->nav, &done);  // lets the last obstacles see their tiles built
    pending = 0;
  };
  for (dtObstacleRef ref : drop) {
    if (pending >= kRequestsPerUpdate) flush();
    tc.removeObstacle(ref);
    ++pending;
  }
  // A carve touching more tiles (or layers) than the cache tracks per obstacle is split in two.
  auto carve = [&](auto& self, ObstacleState& st, const Carve& c, int depth) -> void {
    float bmin[3], bmax[3];
    const float r = 1.4143f * std::max(c.half[0], c.half[2]);
    bmin[0] = c.center[0] - r, bmin[1] = c.center[1] - c.half[1], bmin[2] = c.center[2] - r;
    bmax[0] = c.center[0] + r, bmax[1] = c.center[1] + c.half[1], bmax[2] = c.center[2] + r;
    dtCompressedTileRef touched[64];
    int n = 0;
    tc.queryTiles(bmin, bmax, touched, &n, 64);
    if (n > DT_MAX_TOUCHED_TILES && depth < 8) {
      const int axis = c.half[0] >= c.half[2] ? 0 : 2;
      const float step = c.half[axis] / 2;
      const float dir[2] = {axis == 0 ? std::cos(c.yaw) : std::sin(c.yaw), axis == 0 ? -std::sin(c.yaw) : std::cos(c.yaw)};
      for (float sign : {-1.0f, 1.0f}) {
        Carve part = c;
        part.half[axis] = step;
        part.center[0] += sign * step * dir[0];
        part.center[2] += sign * step * dir[1];
        self(self, st, part, depth + 1);
      }
      return;
    }
    if (pending >= kRequestsPerUpdate) flush();
    dtObstacleRef ref = 0;
    if (dtStatusSucceed(tc.addBoxObstacle(c.center, c.half, c.yaw, &ref))) {
      st.refs.push_back(ref);
      ++pending;
    } else if (!warned_obstacles_) {
      warned_obstacles_ = true;
      write_log(LogLevel::warn, "navigation: more than " + std::to_string(kMaxObstacles) + " obstacle boxes; \"" +
                                    st.obstacle->game_object().path() + "\" and later ones are not carved");
    }
  };
  for (auto& [st, box] : add) {
    const Carve c = carve_of(box);
    bool sane = true;
    for (int k = 0; k < 3; ++k)
      sane = sane && std::isfinite(c.center[k]) && std::isfinite(c.half[k]) && std::fabs(c.center[k]) <= kMaxBakeCoordinate &&
             c.half[k] <= kMaxObstacleHalf;
    if (sane && std::isfinite(c.yaw)) {
      carve(carve, *st, c, 0);
    } else if (!warned_obstacles_) {
      warned_obstacles_ = true;
      write_log(LogLevel::warn, "navigation: obstacle \"" + st->obstacle->game_object().path() +
                                    "\" is not finite or over 200 m across; not carved");
    }
  }
  flush();
  ++generation_;
  ++stats_.obstacle_updates;
}

namespace {

// Whether an Animator drives the obstacle, and whether it counts as shut.
void shut_state_of(const NavObstacle& ob, bool& animated, bool& shut) {
  animated = false;
  shut = true;
  for (const GameObject* o = &ob.game_object(); o; o = o->parent())
    if (const auto* anim = o->get_component<Animator>()) {
      animated = true;
      shut = anim->in_state(ob.shut_state);
      return;
    }
}

}  // namespace

std::vector<NavObstacleInfo> Navigation::obstacles() {
  sync_obstacles();
  std::vector<NavObstacleInfo> out;
  for (ObstacleState* st : obstacles_) {
    NavObstacle& ob = *st->obstacle;
    NavObstacleInfo info;
    info.object = &ob.game_object();
    info.boxes = mesh_ ? st->boxes : obstacle_boxes(ob);
    shut_state_of(ob, info.animated, info.shut);
    out.push_back(std::move(info));
  }
  return out;
}

GameObject* Navigation::crossed_obstacle(Vec3 from, Vec3 to, bool shut_only) {
  sync_obstacles();
  for (ObstacleState* st : obstacles_) {
    bool animated, shut;
    shut_state_of(*st->obstacle, animated, shut);
    if (shut_only && !shut) continue;
    const std::vector<OrientedBox> unsynced = mesh_ ? std::vector<OrientedBox>{} : obstacle_boxes(*st->obstacle);
    for (const OrientedBox& b : mesh_ ? st->boxes : unsynced)
      for (float up : {0.1f, kAgentHeight / 2, kAgentHeight - 0.1f})
        if (segment_hits_box(b, from + Vec3{0, up, 0}, to + Vec3{0, up, 0})) return &st->obstacle->game_object();
  }
  return nullptr;
}

// ---------------------------------------------------------------- agents

void Navigation::add(NavAgent& agent) {
  if (AgentState::of(agent)) return;
  auto* st = new AgentState();
  st->agent = &agent;
  AgentState::of(agent) = st;
  agents_.push_back(st);
}

void Navigation::remove(NavAgent& agent) {
  AgentState* st = AgentState::of(agent);
  if (!st) return;
  AgentState::of(agent) = nullptr;
  std::erase(agents_, st);
  delete st;
}

void Navigation::before_physics_step(double dt) {
  if (agents_.empty() || !ensure_built()) return;
  sync_obstacles();
  for (size_t i = 0; i < agents_.size(); ++i) step_agent(*agents_[i], static_cast<float>(dt));
}

// The carve whose widened box holds `p`, if any: what shuts a way that ends there.
GameObject* Navigation::obstacle_at(Vec3 p) const {
  for (ObstacleState* st : obstacles_)
    for (const OrientedBox& b : st->boxes) {
      OrientedBox wide = b;
      wide.half += Vec3{kAgentRadius, kAgentHeight / 2, kAgentRadius};
      wide.center.y -= kAgentHeight / 2;
      if (in_box(wide, p, kAtObstacle - kAgentRadius)) return &st->obstacle->game_object();
    }
  return nullptr;
}

void Navigation::plan(AgentState& st, GameObject& target, Vec3 target_pos) {
  NavAgent& a = *st.agent;
  st.last_target = &target;
  st.last_target_pos = target_pos;
  st.repath_timer = std::isfinite(a.repath_interval) && a.repath_interval > 0 ? a.repath_interval : 1.0;
  st.arrived = false;
  st.replan = false;
  dtPolyRef end_ref = 0;
  Vec3 end;
  bool ok = snap(*mesh_, target_pos, kTargetExtents, end_ref, end);
  GameObject* shut_by = nullptr;
  if (ok) {
    dtPolyRef path[kMaxPathPolys];
    int n = 0;
    const float e[3] = {end.x, end.y, end.z};
    const dtStatus s = mesh_->query->findPath(st.corridor.getFirstPoly(), end_ref, st.corridor.getPos(), e,
                                              &mesh_->filter, path, &n, kMaxPathPolys);
    ok = dtStatusSucceed(s) && n > 0 && !(s & DT_PARTIAL_RESULT) && path[n - 1] == end_ref;
    if (ok) {
      st.corridor.setCorridor(e, path, n);
    } else if (dtStatusSucceed(s) && n > 0) {
      // The nearest the agent can come, over every polygon the search reached; when an obstacle
      // shuts the way there (a shut door), the agent walks up to it.
      const dtNodePool* pool = mesh_->query->getNodePool();
      float best = INFINITY, near[3] = {0, 0, 0};
      dtPolyRef near_ref = 0;
      for (int i = 1; pool && i <= pool->getNodeCount(); ++i) {
        const dtNode* node = pool->getNodeAtIdx(static_cast<unsigned>(i));
        float pt[3];
        if (!node || !node->id || dtStatusFailed(mesh_->query->closestPointOnPoly(node->id, e, pt, nullptr))) continue;
        const float d = (pt[0] - e[0]) * (pt[0] - e[0]) + (pt[1] - e[1]) * (pt[1] - e[1]) + (pt[2] - e[2]) * (pt[2] - e[2]);
        if (d < best) best = d, near_ref = node->id, std::copy(pt, pt + 3, near);
      }
      if (near_ref && (shut_by = obstacle_at(v3(near)))) {
        const dtStatus s2 = mesh_->query->findPath(st.corridor.getFirstPoly(), near_ref, st.corridor.getPos(), near,
                                                   &mesh_->filter, path, &n, kMaxPathPolys);
        if (dtStatusSucceed(s2) && n > 0 && path[n - 1] == near_ref)
          st.corridor.setCorridor(near, path, n);
        else
          shut_by = nullptr;
      }
    }
  }
  st.has_path = ok || shut_by;
  st.unreachable = !ok;
  if (ok) {
    st.reported_unreachable = false;
  } else if (!st.reported_unreachable) {
    st.reported_unreachable = true;
    if (shut_by)
      write_log(LogLevel::info, "NavAgent \"" + a.game_object().path() + "\": the way to target \"" + target.path() +
                                    "\" is shut by \"" + shut_by->path() + "\"; waiting there");
    else
      write_log(LogLevel::warn, "NavAgent \"" + a.game_object().path() + "\": cannot reach target \"" + target.path() +
                                    "\"; standing still");
  }
}

void Navigation::step_agent(AgentState& st, float dt) {
  NavAgent& a = *st.agent;
  if (!a.is_active_and_enabled()) return;
  Transform& t = a.game_object().transform();
  const float base = std::isfinite(a.base_offset) ? a.base_offset : 0.0f;
  const Vec3 at = t.position();

  if (st.placed && st.generation != generation_) {
    // The tiles under the corridor were rebuilt: its references are stale. Stand on the new mesh
    // where the agent was (out of a carve that just closed on it) and plan again; an agent someone
    // else moved meanwhile is placed afresh below.
    dtPolyRef ref;
    Vec3 on;
    const bool moved_away = Vec3::distance(at, st.written) > kTeleport;
    st.placed = st.has_path = false;
    if (!moved_away && snap(*mesh_, v3(st.corridor.getPos()), kAgentExtents, ref, on)) {
      st.corridor.reset(ref, &on.x);
      st.placed = true;
      st.replan = true;
      st.generation = generation_;
      if (Vec3::distance(on + Vec3{0, base, 0}, at) > kTeleport) {
        const uint64_t before = transform_epoch();
        t.set_position(on + Vec3{0, base, 0});
        physics_->moved(a.game_object(), before);
      }
      st.written = t.position();
    }
  }
  if (!st.placed || Vec3::distance(t.position(), st.written) > kTeleport) {  // first step, or moved by someone else
    dtPolyRef ref;
    Vec3 on;
    const Vec3 here = t.position();
    if (!snap(*mesh_, here - Vec3{0, base, 0}, kAgentExtents, ref, on)) {
      if (!st.reported_off_mesh) {
        st.reported_off_mesh = true;
        write_log(LogLevel::warn, "NavAgent \"" + a.game_object().path() + "\": not on the navigation mesh; standing still");
      }
      st.placed = st.has_path = false;
      st.written = here;
      return;
    }
    st.reported_off_mesh = false;
    st.corridor.reset(ref, &on.x);
    st.placed = true;
    st.has_path = false;
    st.last_target.reset();  // plan again from here
    st.written = here;
    st.generation = generation_;
  }

  GameObject* target = a.target.get();
  if (!target) {
    st.has_path = st.unreachable = false;
    st.last_target.reset();
    return;
  }
  const Vec3 target_pos = target->transform().position();
  st.repath_timer -= dt;
  const bool new_target = st.last_target.get() != target;
  if (new_target) st.reported_unreachable = false;
  if (new_target || st.replan || st.repath_timer <= 0 || Vec3::distance(target_pos, st.last_target_pos) > kRepathDistance)
    plan(st, *target, target_pos);
  if (!st.has_path) return;

  float corners[3 * kMaxCorners];
  unsigned char flags[kMaxCorners];
  dtPolyRef polys[kMaxCorners];
  const int n = st.corridor.findCorners(corners, flags, polys, kMaxCorners, mesh_->query, &mesh_->filter);
  const Vec3 pos = v3(st.corridor.getPos());
  float remaining = 0;
  Vec3 prev = pos;
  for (int i = 0; i < n; ++i) {
    remaining += Vec3::distance(prev, v3(corners + 3 * i));
    prev = v3(corners + 3 * i);
  }
  st.remaining = remaining;
  const bool ends_here = n > 0 && (flags[n - 1] & DT_STRAIGHTPATH_END);
  const float stop = std::isfinite(a.stopping_distance) ? std::max(0.0f, a.stopping_distance) : 0.0f;
  if (n == 0 || (ends_here && remaining <= stop + kArrived)) {
    st.arrived = true;
    return;
  }
  st.arrived = false;
  float step = (std::isfinite(a.speed) ? std::max(0.0f, a.speed) : 0.0f) * dt;
  if (ends_here) step = std::min(step, remaining - stop);
  // Along the corners: the plan moves over the ground, the step is measured along the slope. The
  // corridor follows each leg to its corner, so a way round a wall's end never cuts into the wall.
  Vec3 p = pos;
  for (int i = 0; i < n && step > 0; ++i) {
    const Vec3 c = v3(corners + 3 * i);
    const Vec3 flat{c.x - p.x, 0, c.z - p.z};
    const float along = Vec3::distance(p, c);
    if (along > step) {
      p += flat * (step / along);
      step = 0;
    } else {
      p = {c.x, p.y, c.z};
      step -= along;
    }
    st.corridor.movePosition(&p.x, mesh_->query, &mesh_->filter);
    p = v3(st.corridor.getPos());
    float surface[3];
    if (dtStatusSucceed(mesh_->query->closestPointOnPoly(st.corridor.getFirstPoly(), &p.x, surface, nullptr)))
      p.y = surface[1];
  }
  Vec3 next = v3(st.corridor.getPos());
  // Detour's polygon height can miss at a polygon's edge and keep the old height; the closest
  // point on the polygon always has the surface's.
  float surface[3];
  if (dtStatusSucceed(mesh_->query->closestPointOnPoly(st.corridor.getFirstPoly(), &next.x, surface, nullptr)))
    next.y = surface[1];
  const Vec3 placed = next + Vec3{0, base, 0};

  if (a.update_rotation) {
    const Vec3 d{next.x - pos.x, 0, next.z - pos.z};
    if (d.length() > 1e-4f) {
      const Vec3 f = t.forward();
      const float yaw = std::atan2(f.x, f.z), want = std::atan2(d.x, d.z);
      float delta = std::remainder(want - yaw, 2 * 3.14159265358979f);
      const float max_turn = (std::isfinite(a.angular_speed) ? std::fabs(a.angular_speed) : 0.0f) * kDegrees * dt;
      delta = std::clamp(delta, -max_turn, max_turn);
      if (delta != 0) {
        const uint64_t before = transform_epoch();
        t.set_rotation(Quat::axis_angle(kUp, yaw + delta));
        physics_->moved(a.game_object(), before);
      }
    }
  }
  const uint64_t before = transform_epoch();
  t.set_position(placed);
  physics_->moved(a.game_object(), before);
  st.written = t.position();
}

}  // namespace bh::engine
