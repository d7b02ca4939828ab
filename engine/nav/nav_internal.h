#pragma once
// Detour state shared by the navigation service and the agents; inside engine/nav only.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>

#include "engine/nav/navigation.h"

namespace bh::engine {

inline constexpr int kMaxPathPolys = 256;

struct Navigation::Mesh {
  dtNavMesh* nav = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  Mesh() = default;
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;
  ~Mesh() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(nav);
  }
};

struct AgentState {
  NavAgent* agent = nullptr;
  dtPathCorridor corridor;
  bool placed = false;
  bool has_path = false;
  bool arrived = false;
  bool unreachable = false;
  bool reported_unreachable = false;
  bool reported_off_mesh = false;
  Ref<GameObject> last_target;
  Vec3 last_target_pos{};
  double repath_timer = 0;
  Vec3 written{};  // the position this agent last gave its object
  float remaining = 0;
  AgentState() { corridor.init(kMaxPathPolys); }

  static AgentState*& of(NavAgent& a) { return a.state_; }
};

}  // namespace bh::engine
