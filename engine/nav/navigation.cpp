// The navigation mesh and the agents.
//
// Bake: the navigation-static colliders' boxes, as triangles, through Recast into one Detour tile
// for a human-sized agent. The result is kept per geometry for the rest of the run, so a level
// that is loaded again bakes nothing.
//
// Queries: Detour's findNearestPoly can succeed without finding a polygon, so every use checks the
// reference; targets are snapped onto the mesh, and a path that does not end on the target's
// polygon (a partial result) counts as unreachable rather than as a way to walk somewhere else.
//
// Agents: each has a Detour path corridor. It is planned again when its target changes or moves,
// and every repath_interval seconds; each physics step it walks towards the corridor's corners at
// its speed and stands on the mesh's surface.
#include <Recast.h>

#include <DetourNavMeshBuilder.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <list>

#include "engine/core/log.h"
#include "engine/core/transform_epoch.h"
#include "engine/nav/nav_internal.h"

namespace bh::engine {

namespace {

// The agent the mesh is made for, and the voxel grid.
constexpr float kAgentRadius = 0.3f;
constexpr float kAgentHeight = 1.8f;
constexpr float kAgentClimb = 0.35f;
constexpr float kAgentSlope = 45;
constexpr float kCell = 0.15f;
constexpr float kCellHeight = 0.05f;
constexpr unsigned short kWalkFlag = 1;

constexpr float kAgentExtents[3] = {1.0f, 1.5f, 1.0f};   // snapping an agent onto the mesh
constexpr float kTargetExtents[3] = {2.0f, 2.0f, 2.0f};  // snapping a target onto the mesh
constexpr float kRepathDistance = 0.25f;                 // target movement that plans again
constexpr float kArrived = 0.01f;  // tolerance on the stopping distance
constexpr float kTeleport = 0.01f;
constexpr int kMaxCorners = 16;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

struct CacheEntry {
  uint64_t key;
  std::vector<unsigned char> data;
  int polygons;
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
  const float config[] = {kAgentRadius, kAgentHeight, kAgentClimb, kAgentSlope, kCell, kCellHeight};
  mix(config, sizeof config);
  return h;
}

// Recast's pipeline into Detour tile data. False when nothing walkable comes out.
bool bake(const NavGeometry& g, std::vector<unsigned char>& out, int& polygons) {
  rcContext ctx(false);
  const int nv = static_cast<int>(g.verts.size() / 3), nt = static_cast<int>(g.tris.size() / 3);
  rcConfig cfg{};
  cfg.cs = kCell;
  cfg.ch = kCellHeight;
  cfg.walkableSlopeAngle = kAgentSlope;
  cfg.walkableHeight = static_cast<int>(std::ceil(kAgentHeight / kCellHeight));
  cfg.walkableClimb = static_cast<int>(std::floor(kAgentClimb / kCellHeight + 1e-3f));
  cfg.walkableRadius = static_cast<int>(std::ceil(kAgentRadius / kCell - 1e-3f));
  cfg.maxEdgeLen = static_cast<int>(12 / kCell);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = 6 * kCell;
  cfg.detailSampleMaxError = kCellHeight;
  rcCalcBounds(g.verts.data(), nv, cfg.bmin, cfg.bmax);
  cfg.bmax[1] += kAgentHeight;  // room above the highest floor
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  struct Freer {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~Freer() {
      rcFreeHeightField(solid);
      rcFreeCompactHeightfield(chf);
      rcFreeContourSet(cset);
      rcFreePolyMesh(pmesh);
      rcFreePolyMeshDetail(dmesh);
    }
  } m;

  m.solid = rcAllocHeightfield();
  if (!m.solid || !rcCreateHeightfield(&ctx, *m.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return false;
  std::vector<unsigned char> areas(static_cast<size_t>(nt), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nv, g.tris.data(), nt, areas.data());
  if (!rcRasterizeTriangles(&ctx, g.verts.data(), nv, g.tris.data(), areas.data(), nt, *m.solid, cfg.walkableClimb))
    return false;
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *m.solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *m.solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *m.solid);

  m.chf = rcAllocCompactHeightfield();
  if (!m.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *m.solid, *m.chf)) return false;
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *m.chf)) return false;
  if (!rcBuildDistanceField(&ctx, *m.chf)) return false;
  if (!rcBuildRegions(&ctx, *m.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return false;
  m.cset = rcAllocContourSet();
  if (!m.cset || !rcBuildContours(&ctx, *m.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *m.cset)) return false;
  m.pmesh = rcAllocPolyMesh();
  if (!m.pmesh || !rcBuildPolyMesh(&ctx, *m.cset, cfg.maxVertsPerPoly, *m.pmesh)) return false;
  m.dmesh = rcAllocPolyMeshDetail();
  if (!m.dmesh || !rcBuildPolyMeshDetail(&ctx, *m.pmesh, *m.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *m.dmesh))
    return false;
  if (m.pmesh->npolys == 0) return false;
  for (int i = 0; i < m.pmesh->npolys; ++i)
    m.pmesh->flags[i] = m.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

  dtNavMeshCreateParams params{};
  params.verts = m.pmesh->verts;
  params.vertCount = m.pmesh->nverts;
  params.polys = m.pmesh->polys;
  params.polyAreas = m.pmesh->areas;
  params.polyFlags = m.pmesh->flags;
  params.polyCount = m.pmesh->npolys;
  params.nvp = m.pmesh->nvp;
  params.detailMeshes = m.dmesh->meshes;
  params.detailVerts = m.dmesh->verts;
  params.detailVertsCount = m.dmesh->nverts;
  params.detailTris = m.dmesh->tris;
  params.detailTriCount = m.dmesh->ntris;
  params.walkableHeight = kAgentHeight;
  params.walkableRadius = kAgentRadius;
  params.walkableClimb = kAgentClimb;
  rcVcopy(params.bmin, m.pmesh->bmin);
  rcVcopy(params.bmax, m.pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return false;
  out.assign(data, data + size);
  dtFree(data);
  polygons = m.pmesh->npolys;
  return true;
}

std::unique_ptr<Navigation::Mesh> load(const std::vector<unsigned char>& blob) {
  auto mesh = std::make_unique<Navigation::Mesh>();
  auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(blob.size()), DT_ALLOC_PERM));
  if (!data) return nullptr;
  std::memcpy(data, blob.data(), blob.size());
  mesh->nav = dtAllocNavMesh();
  if (!mesh->nav || dtStatusFailed(mesh->nav->init(data, static_cast<int>(blob.size()), DT_TILE_FREE_DATA))) {
    if (!mesh->nav) dtFree(data);
    return nullptr;
  }
  mesh->query = dtAllocNavMeshQuery();
  if (!mesh->query || dtStatusFailed(mesh->query->init(mesh->nav, 2048))) return nullptr;
  mesh->filter.setIncludeFlags(kWalkFlag);
  mesh->filter.setExcludeFlags(0);
  return mesh;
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

}  // namespace

// ---------------------------------------------------------------- geometry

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
    const bool outward = Vec3::dot(n, at(0) - c) >= 0;
    const int q[4] = {base + f[0], base + f[1], base + f[2], base + f[3]};
    if (outward)
      tris.insert(tris.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    else
      tris.insert(tris.end(), {q[0], q[2], q[1], q[0], q[3], q[2]});
  }
}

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
}

NavGeometry Navigation::collect_geometry() const {
  NavGeometry g;
  auto visit = [&](auto& self, GameObject& o, bool marked) -> void {
    if (o.destroying()) return;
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

bool Navigation::build(const NavGeometry& g, bool use_cache) {
  const auto start = std::chrono::steady_clock::now();
  mesh_.reset();
  stats_ = NavBuildStats{};
  stats_.triangles_in = static_cast<int>(g.tris.size() / 3);
  warned_no_mesh_ = false;
  for (AgentState* st : agents_) st->placed = st->has_path = false;
  if (g.empty()) {
    write_log(LogLevel::warn, "navigation: no navigation-static colliders in the scene; agents stand still");
    warned_no_mesh_ = true;
    return false;
  }
  const uint64_t key = hash_geometry(g);
  auto& entries = cache();
  auto hit = use_cache ? std::find_if(entries.begin(), entries.end(), [&](const CacheEntry& e) { return e.key == key; })
                       : entries.end();
  if (hit != entries.end()) {
    entries.splice(entries.begin(), entries, hit);
    stats_.from_cache = true;
  } else {
    CacheEntry e{key, {}, 0};
    if (!bake(g, e.data, e.polygons)) {
      write_log(LogLevel::warn, "navigation: the navigation-static colliders give no walkable surface; agents stand still");
      warned_no_mesh_ = true;
      return false;
    }
    std::erase_if(entries, [&](const CacheEntry& x) { return x.key == key; });
    entries.push_front(std::move(e));
    while (entries.size() > kCacheEntries) entries.pop_back();
  }
  mesh_ = load(entries.front().data);
  stats_.polygons = entries.front().polygons;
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

PathStatus Navigation::find_path(Vec3 from, Vec3 to, std::vector<Vec3>& corners) const {
  corners.clear();
  if (!mesh_) return PathStatus::no_mesh;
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
  for (size_t i = 0; i < agents_.size(); ++i) step_agent(*agents_[i], static_cast<float>(dt));
}

void Navigation::plan(AgentState& st, GameObject& target, Vec3 target_pos) {
  NavAgent& a = *st.agent;
  st.last_target = &target;
  st.last_target_pos = target_pos;
  st.repath_timer = std::isfinite(a.repath_interval) && a.repath_interval > 0 ? a.repath_interval : 1.0;
  st.arrived = false;
  dtPolyRef end_ref = 0;
  Vec3 end;
  bool ok = snap(*mesh_, target_pos, kTargetExtents, end_ref, end);
  if (ok) {
    dtPolyRef path[kMaxPathPolys];
    int n = 0;
    const float e[3] = {end.x, end.y, end.z};
    const dtStatus s = mesh_->query->findPath(st.corridor.getFirstPoly(), end_ref, st.corridor.getPos(), e,
                                              &mesh_->filter, path, &n, kMaxPathPolys);
    ok = dtStatusSucceed(s) && n > 0 && !(s & DT_PARTIAL_RESULT) && path[n - 1] == end_ref;
    if (ok) st.corridor.setCorridor(e, path, n);
  }
  st.has_path = ok;
  st.unreachable = !ok;
  if (ok) {
    st.reported_unreachable = false;
  } else if (!st.reported_unreachable) {
    st.reported_unreachable = true;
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

  if (!st.placed || Vec3::distance(at, st.written) > kTeleport) {  // first step, or moved by someone else
    dtPolyRef ref;
    Vec3 on;
    if (!snap(*mesh_, at - Vec3{0, base, 0}, kAgentExtents, ref, on)) {
      if (!st.reported_off_mesh) {
        st.reported_off_mesh = true;
        write_log(LogLevel::warn, "NavAgent \"" + a.game_object().path() + "\": not on the navigation mesh; standing still");
      }
      st.placed = st.has_path = false;
      st.written = at;
      return;
    }
    st.reported_off_mesh = false;
    st.corridor.reset(ref, &on.x);
    st.placed = true;
    st.has_path = false;
    st.last_target.reset();  // plan again from here
    st.written = at;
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
  if (new_target || st.repath_timer <= 0 || Vec3::distance(target_pos, st.last_target_pos) > kRepathDistance)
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
  // Along the corners: the plan moves over the ground, the step is measured along the slope.
  Vec3 p = pos;
  for (int i = 0; i < n && step > 0; ++i) {
    const Vec3 c = v3(corners + 3 * i);
    const Vec3 flat{c.x - p.x, 0, c.z - p.z};
    const float along = Vec3::distance(p, c);
    if (along > step) {
      p += flat * (step / along);
      break;
    }
    p = {c.x, p.y, c.z};
    step -= along;
  }
  st.corridor.movePosition(&p.x, mesh_->query, &mesh_->filter);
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
