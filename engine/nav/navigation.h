#pragma once
// Navigation of a runtime: the navigation mesh baked with Recast from the navigation-static colliders
// of the loaded scenes, the NavObstacles (door leaves) carved out of it where they stand, Detour path
// queries, and the NavAgents walking over it. Lives as a World service (World::service<Navigation>());
// obstacles are brought up to date and agents move at the start of each physics step.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics_world.h"
#include "platform/Navigation.h"

namespace bh::engine {

// Triangles to bake, in world space (y up).
struct NavGeometry {
  std::vector<float> verts;  // x, y, z per vertex
  std::vector<int> tris;     // three vertex indices per triangle, counter-clockwise seen from outside
  void add_box(const OrientedBox& box);
  bool empty() const { return tris.empty(); }
};

struct NavBuildStats {
  double milliseconds = 0;
  bool from_cache = false;
  int polygons = 0;
  int triangles_in = 0;
  int tiles = 0;             // walkable layers of 7.2 m tiles
  bool refused = false;      // over the bake's budget, or nothing to walk (logged)
  int obstacle_updates = 0;  // carves brought up to date since the bake
};

// An obstacle as it stands: its solid colliders as oriented boxes (what a player walks into; the
// mesh is carved around them by the agent's radius), whether an Animator drives it (a door's leaf)
// and whether it counts as shut (that Animator in its NavObstacle's `shut_state`; always, without).
struct NavObstacleInfo {
  Ref<GameObject> object;
  std::vector<OrientedBox> boxes;
  bool animated = false;
  bool shut = false;
};

enum class PathStatus { ok, start_off_mesh, target_off_mesh, unreachable, no_mesh };

class Navigation final : public StepListener {
 public:
  explicit Navigation(World& world);
  ~Navigation() override;
  Navigation(const Navigation&) = delete;
  Navigation& operator=(const Navigation&) = delete;

  static Navigation& of(World& world) { return world.service<Navigation>(); }

  // Collects the navigation-static colliders of the loaded scenes (active or not).
  NavGeometry collect_geometry() const;
  // Bakes the mesh from the scenes now (from the cache when the same geometry was baked before in
  // this run, unless `use_cache` is false). False, with a log line, when there is nothing to walk.
  bool rebuild(bool use_cache = true);
  // Bakes from given geometry (benchmarks, tests).
  bool build(const NavGeometry& geometry, bool use_cache = true);
  // Bakes when the scene changed since the last bake (its first root is another object).
  bool ensure_built();
  bool has_mesh() const;
  const NavBuildStats& last_build() const { return stats_; }
  static void clear_cache();

  // The nearest point of the mesh within a few metres of `p`.
  bool nearest_point(Vec3 p, Vec3& on_mesh) const;
  // The corners of the shortest way from `from` to `to` over the mesh, both snapped onto it, with
  // the obstacles where they stand now (it bakes when needed and syncs them first): a way that only
  // a shut door's leaf would let through is unreachable.
  PathStatus find_path(Vec3 from, Vec3 to, std::vector<Vec3>& corners);

  // Carves the obstacles where their colliders stand now, rebuilding the tiles they touch (cheap
  // when nothing moved). The physics steps and find_path call it; a caller that just moved or
  // animated doors in a scratch world may call it too.
  void sync_obstacles();
  // The active obstacles, synced.
  std::vector<NavObstacleInfo> obstacles();
  // The obstacle whose colliders an agent's body (up to its height above its feet) passes through
  // when its feet go from `from` to `to`, counting only shut ones when `shut_only`; null when none.
  GameObject* crossed_obstacle(Vec3 from, Vec3 to, bool shut_only = true);
  // Moves on whenever the mesh's polygons change (a bake, a carve): references from before are stale.
  uint64_t generation() const { return generation_; }

  void add(NavAgent& agent);
  void remove(NavAgent& agent);
  void add(NavObstacle& obstacle);
  void remove(NavObstacle& obstacle);
  void before_physics_step(double dt) override;

  struct Mesh;  // Detour's mesh and query, in navigation.cpp

 private:
  void step_agent(AgentState& st, float dt);
  void plan(AgentState& st, GameObject& target, Vec3 target_pos);
  void drop_mesh();
  GameObject* obstacle_at(Vec3 p) const;

  World& world_;
  PhysicsWorld* physics_;  // outlives this service: it was made first
  std::unique_ptr<Mesh> mesh_;
  Ref<GameObject> baked_for_;
  bool baked_ = false;
  bool warned_no_mesh_ = false;
  NavBuildStats stats_;
  std::vector<AgentState*> agents_;
  std::vector<ObstacleState*> obstacles_;
  std::vector<unsigned int> dropped_;  // carves of obstacles that went, still to remove
  bool obstacles_changed_ = true;
  bool warned_obstacles_ = false;
  uint64_t synced_epoch_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace bh::engine
