// The navigation mesh of a generated two-floor house, path queries across floors, and agents
// walking to their targets (or standing when they cannot).
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/log.h"
#include "engine/nav/navigation.h"
#include "tests/physics/house.h"

namespace bh::test {
namespace {

using engine::Navigation;
using engine::PathStatus;

// Bakes the navigation mesh of the default house (two rooms per floor, 6 m square, joined by a
// doorway at x = 6), then either asks find_path() for corners and a status or steps the world and
// watches where an agent goes. Room (0, 0) is centred on x = 3, z = 3 and room (1, 0) on x = 9, z
// = 3, on both floors. The ramp is in room (0, 0), so changing floors from room (1, 0) means
// passing the doorway twice. Failures are checked by status, by the agent standing still and by
// counting captured log lines.
float horizontal_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The name "Enemy" is part of the contact entries and log lines the tests search for. The target
// is held as a plain pointer, so it must outlive its use by the agent; tests may replace it while
// the world runs.
NavAgent& add_agent(World& w, Vec3 feet, GameObject* target) {
  auto& o = object_at(w, "Enemy", feet);
  auto& cap = o.add_component<CapsuleCollider>();  // meets route triggers on the way
  cap.radius = 0.3f;
  cap.height = 1.8f;
  cap.center = {0, 0.9f, 0};
  auto& agent = o.add_component<NavAgent>();
  agent.target = target;
  return agent;
}

TEST(Navigation, PathsJoinTheFloorsAndStopAtWhatCannotBeReached) {
  World world;
  House house = build_house(world, {});
  // The slab's top is at y = 0 but it covers x and z from 38 to 42, far from the house, so it gets
  // mesh of its own that nothing joins to the rest.
  add_box(world, "Island", {40, -0.1f, 40}, {4, 0.2f, 4}).game_object().add_component<NavStatic>();
  house.root->set_active(false);  // baked whether active or not
  auto& nav = Navigation::of(world);
  ASSERT_TRUE(nav.rebuild());
  EXPECT_GT(nav.last_build().polygons, 4);

  std::vector<Vec3> corners;
  // The goal (9, -2.5, 3) is straight below the start (9, 0, 3). A path that dropped through the
  // floor would need two corners; the real one leaves by the doorway, descends the ramp and comes
  // back below.
  const Vec3 from = house.room_point(0, 1, 0), to = house.room_point(1, 1, 0);
  ASSERT_EQ(nav.find_path(from, to, corners), PathStatus::ok);
  ASSERT_GE(corners.size(), 4u);
  EXPECT_NEAR(corners.front().y, 0, 0.1f);
  EXPECT_NEAR(corners.back().y, -2.5f, 0.1f);
  EXPECT_LT(horizontal_distance(corners.back(), to), 0.1f);
  bool on_ramp = false;
  // Heights between -2.2 and -0.3 are clear of both floors by 0.3 m, so a corner there can only be
  // on the ramp.
  for (Vec3 c : corners) on_ramp = on_ramp || (c.y < -0.3f && c.y > -2.2f);
  EXPECT_TRUE(on_ramp) << "the way down is the ramp in room (0, 0)";

  // The three failures differ: the island has mesh but no connection, while (20, 0, 20) is near no
  // mesh at all and is reported by which end of the query it is.
  EXPECT_EQ(nav.find_path(from, {40, 0, 40}, corners), PathStatus::unreachable);
  EXPECT_EQ(nav.find_path(from, {20, 0, 20}, corners), PathStatus::target_off_mesh);
  EXPECT_EQ(nav.find_path({20, 0, 20}, to, corners), PathStatus::start_off_mesh);

  ASSERT_TRUE(nav.rebuild());
  EXPECT_TRUE(nav.last_build().from_cache) << "the same geometry is baked once per run";
}

TEST(Navigation, AnAgentWalksFromAGroundFloorRoomToABasementRoomAndArrives) {
  for (float stop : {0.0f, 1.5f}) {
    SCOPED_TRACE(stop);
    // Declared before the world so that it is destroyed after it: the ContactLog component keeps a
    // pointer to this vector.
    std::vector<std::string> gate;
    World world;
    House house = build_house(world, {});
    // A route trigger in the ground floor's doorway between the rooms.
    add_trigger(world, "Route", {6, 1, 3}, {0.4f, 2, 1.2f}).game_object().add_component<ContactLog>(&gate);
    auto& target = object_at(world, "Waypoint", house.room_point(1, 1, 0, 1, 1));
    NavAgent& agent = add_agent(world, house.room_point(0, 1, 0), &target);
    agent.stopping_distance = stop;
    Transform& body = agent.game_object().transform();
    std::vector<Vec3> corners;
    // The path is measured before the agent takes a step, because its length from the start is
    // what the walking time is compared with at the end.
    ASSERT_TRUE(Navigation::of(world).ensure_built());
    ASSERT_EQ(Navigation::of(world).find_path(body.position(), target.transform().position(), corners), PathStatus::ok);
    float length = 0;
    for (size_t i = 1; i < corners.size(); ++i) length += Vec3::distance(corners[i - 1], corners[i]);

    int frames = 0;
    float lowest = 0;
    bool through_walls = false;
    Vec3 last = body.position();
    // Gives up after 1800 frames, 30 s at 60 per second. An agent that has not planned yet has no
    // path either, so a missing path counts as arrival only after the first ten frames.
    for (; frames < 60 * 30 && !(frames > 10 && !agent.has_path()); ++frames) {
      world.step();
      const Vec3 p = body.position();
      lowest = std::min(lowest, p.y);
      // Crossing the wall between the rooms (x = 6) only through its doorway (z in 2.4..3.6).
      if ((last.x - 6) * (p.x - 6) < 0 && std::fabs(p.z - 3) > 0.6f) through_walls = true;
      last = p;
    }
    const Vec3 end = body.position();
    EXPECT_FALSE(agent.has_path()) << "arrived within 30 s";
    EXPECT_FALSE(through_walls);
    EXPECT_NEAR(end.y, -2.5f, 0.1f);
    // The stopping distance is measured to the target itself: with 1.5 the agent halts 1.5 m short
    // of it, with 0 on top of it.
    EXPECT_NEAR(Vec3::distance(end, target.transform().position()), stop, 0.1f);
    EXPECT_LT(lowest, -2.4f);
    // One entry means the agent went through once and did not turn back. The trigger spans y = 0
    // to 2, so passing the basement doorway below it adds no entry.
    EXPECT_EQ(std::count_if(gate.begin(), gate.end(), [](auto& e) { return e.find(" enter Enemy") != std::string::npos; }), 1);
    // Stopping early shortens the walk by the stopping distance. The tolerance of 0.1 s is six
    // frames, which leaves little room for pauses or detours.
    EXPECT_NEAR(frames / 60.0f, (length - stop) / agent.speed, 0.1f) << "walks the path at its speed";
  }
}

TEST(Navigation, AnAgentFollowsItsTargetWhenItMoves) {
  World world;
  House house = build_house(world, {});
  auto& target = object_at(world, "Waypoint", house.room_point(0, 1, 0, 2, 0));
  NavAgent& agent = add_agent(world, house.room_point(0, 1, 0, -2, 0), &target);
  world.step_for(0.5);
  // The target jumps from (11, 0, 3) to (3, 0, 5), the other side of the doorway. Nothing tells
  // the agent, so it has to notice the change and plan again by itself.
  target.transform().set_position(house.room_point(0, 0, 0, 0, 2));  // the next room
  world.step_for(8);
  EXPECT_FALSE(agent.has_path());
  EXPECT_LT(Vec3::distance(agent.game_object().transform().position(), target.transform().position()), 0.1f);
}

TEST(Navigation, AnUnreachableTargetLeavesTheAgentStandingWithOneLogLine) {
  engine::LogCapture log;
  World world;
  House house = build_house(world, {});
  add_box(world, "Island", {40, -0.1f, 40}, {4, 0.2f, 4}).game_object().add_component<NavStatic>();
  auto& island = object_at(world, "OnTheIsland", {40, 0, 40});
  // It hangs 20 m above the house floor, too far from the mesh to be matched to it, whereas the
  // island target does stand on mesh.
  auto& floating = object_at(world, "InTheAir", {10, 20, 3});
  const Vec3 start = house.room_point(0, 1, 0);
  NavAgent& agent = add_agent(world, start, &island);
  Transform& body = agent.game_object().transform();

  world.step_for(3);  // several periodic re-plans
  EXPECT_LT(Vec3::distance(body.position(), start), 1e-3f);
  EXPECT_TRUE(agent.target_unreachable());
  // The agent keeps trying during the 3 s, but the failure is logged once per target, not once per
  // attempt.
  EXPECT_EQ(log.count_prefix("NavAgent \"Enemy\": cannot reach target \"OnTheIsland\""), 1);

  // A new target that fails gets a line of its own, although the agent was already marked as
  // unable to reach its target.
  agent.target = &floating;
  world.step_for(3);
  EXPECT_LT(Vec3::distance(body.position(), start), 1e-3f);
  EXPECT_EQ(log.count_prefix("NavAgent \"Enemy\": cannot reach target \"InTheAir\""), 1);

  auto& reachable = object_at(world, "Door", house.room_point(0, 1, 0, 2, 0));
  agent.target = &reachable;
  world.step_for(2);
  // The flag is not permanent: a target that can be reached clears it, and the agent walks the 2 m
  // to it.
  EXPECT_FALSE(agent.target_unreachable());
  EXPECT_LT(Vec3::distance(body.position(), reachable.transform().position()), 0.1f);
}

// Geometry beyond what the bake takes is refused before Recast is asked for anything, with one
// line, and the agents stand; geometry within it still bakes.
TEST(Navigation, GeometryBeyondTheBakesBudgetIsRefusedWithOneLineAndAgentsStand) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Vec3 center, size;
    const char* line;  // "" bakes
  };
  // The refused cases break different limits: horizontal span, height, finite coordinates and
  // distance from the origin. The 100 m yard is the counterexample, showing that large geometry
  // within the limits still bakes.
  for (const Case& c : {
           Case{"a floor 20 km wide", {0, -0.1f, 0}, {20000, 0.2f, 20000},
                "navigation: the navigation-static colliders span 20000 x 20000 m, 17777"},
           Case{"a floor 5 km wide", {0, -0.1f, 0}, {5000, 0.2f, 5000}, "navigation: the navigation-static colliders span 5000 x 5000 m"},
           Case{"a pillar 1 km tall", {0, 0, 0}, {2, 1000, 2},
                "navigation: the navigation-static colliders span 1000 m in height, over the budget of 400 m"},
           Case{"a coordinate that is not a number", {nan, 0, 0}, {1, 1, 1},
                "navigation: a navigation-static collider has a coordinate that is not a finite number; agents stand still"},
           Case{"a box 1000 km out", {1e6f, -0.1f, 0}, {4, 0.2f, 4}, "navigation: a navigation-static collider reaches "},
           Case{"a yard 100 m wide", {6, -0.3f, 3}, {100, 0.2f, 100}, ""},
       }) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    World world;
    House house = build_house(world, {});
    // The house alone bakes, so one bad collider is enough to refuse the whole mesh.
    add_box(world, "Huge", c.center, c.size).game_object().add_component<NavStatic>();
    auto& target = object_at(world, "Waypoint", house.room_point(0, 0, 0));
    const Vec3 start = house.room_point(0, 1, 0);
    NavAgent& agent = add_agent(world, start, &target);
    world.step_for(1);
    auto& nav = Navigation::of(world);
    if (*c.line) {
      EXPECT_FALSE(nav.has_mesh());
      EXPECT_TRUE(nav.last_build().refused);
      EXPECT_EQ(log.count_prefix(c.line), 1) << (log.lines().empty() ? "" : log.lines().front());
      // Together with the count above, this shows that the expected line is the only navigation
      // line, even though a second of steps gives the agent many chances to ask again.
      EXPECT_EQ(log.count_prefix("navigation:"), 1);
      EXPECT_LT(Vec3::distance(agent.game_object().transform().position(), start), 1e-3f);
      std::vector<Vec3> corners;
      // A refused bake is reported as no_mesh, distinct from a target that is off the mesh or
      // unreachable.
      EXPECT_EQ(nav.find_path(start, target.transform().position(), corners), PathStatus::no_mesh);
    } else {
      EXPECT_TRUE(nav.has_mesh());
      EXPECT_EQ(log.count_prefix("navigation:"), 0);
      // The target is 6 m away through the doorway, so 2 m in one second shows the agent really
      // set out.
      EXPECT_GT(Vec3::distance(agent.game_object().transform().position(), start), 2.0f);
    }
  }
  // Many small boxes: refused on their triangles' count alone.
  engine::NavGeometry many;
  // Three vertices and 2,100,000 triangles that all use vertex 0: the indices are valid and the
  // extent is 1 m, so nothing but the count can be over a limit.
  many.verts = {0, 0, 0, 1, 0, 0, 0, 0, 1};
  many.tris.assign(3 * 2100000, 0);
  World world;
  engine::LogCapture log;
  EXPECT_FALSE(Navigation::of(world).build(many));
  EXPECT_EQ(log.count_prefix("navigation: the navigation-static colliders give 2100000 triangles, over the budget"), 1);
}

// An obstacle in the doorway between the ground floor's rooms shuts the way while it is active; one
// whose box is not finite or absurdly large is left out with one line rather than hanging the
// tile cache.
TEST(Navigation, AnObstacleShutsTheDoorwayWhileActiveAndABrokenOneIsLeftOut) {
  World world;
  House house = build_house(world, {});
  // The leaf spans z = 2.4 to 3.6, the full width of the doorway. That is the only link between
  // the ground floor's rooms, and room (1, 0) has no ramp, so there is no way round through the
  // basement.
  BoxCollider& leaf = add_box(world, "Leaf", {6, 1.05f, 3}, {0.06f, 2.1f, 1.2f});
  leaf.game_object().add_component<NavObstacle>();
  auto& nav = Navigation::of(world);
  std::vector<Vec3> corners;
  const Vec3 from = house.room_point(0, 0, 0, 1, 1), to = house.room_point(0, 1, 0);
  EXPECT_EQ(nav.find_path(from, to, corners), PathStatus::unreachable);
  // Switching the obstacle needs neither a world step nor a rebuild() call; the next find_path()
  // already takes it into account.
  leaf.game_object().set_active(false);
  EXPECT_EQ(nav.find_path(from, to, corners), PathStatus::ok);
  leaf.game_object().set_active(true);
  EXPECT_EQ(nav.find_path(from, to, corners), PathStatus::unreachable);

  for (const Vec3 size : {Vec3{std::numeric_limits<float>::quiet_NaN(), 1, 1}, Vec3{1e30f, 1, 1e30f}}) {
    engine::LogCapture log;
    World w;
    build_house(w, {});
    // Placed in the same doorway, so a path through it proves that the obstacle was left out and
    // not just logged.
    add_box(w, "Broken", {6, 1, 3}, size).game_object().add_component<NavObstacle>();
    EXPECT_EQ(Navigation::of(w).find_path(from, to, corners), PathStatus::ok);
    EXPECT_EQ(log.count_prefix("navigation: obstacle \"Broken\" is not finite or over 200 m across; not carved"), 1);
  }
}

}  // namespace
}  // namespace bh::test
