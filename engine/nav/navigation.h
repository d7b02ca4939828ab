#pragma once
// Navigation of a runtime: the navigation mesh baked with Recast from the navigation-static colliders
// of the loaded scenes, Detour path queries, and the NavAgents walking over it. Lives as a World
// service (World::service<Navigation>()); agents move at the start of each physics step.
#include <memory>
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
  // The corners of the shortest way from `from` to `to` over the mesh, both snapped onto it.
  PathStatus find_path(Vec3 from, Vec3 to, std::vector<Vec3>& corners) const;

  void add(NavAgent& agent);
  void remove(NavAgent& agent);
  void before_physics_step(double dt) override;

  struct Mesh;  // Detour's mesh and query, in navigation.cpp

 private:
  void step_agent(AgentState& st, float dt);
  void plan(AgentState& st, GameObject& target, Vec3 target_pos);

  World& world_;
  PhysicsWorld* physics_;  // outlives this service: it was made first
  std::unique_ptr<Mesh> mesh_;
  Ref<GameObject> baked_for_;
  bool baked_ = false;
  bool warned_no_mesh_ = false;
  NavBuildStats stats_;
  std::vector<AgentState*> agents_;
};

}  // namespace bh::engine
