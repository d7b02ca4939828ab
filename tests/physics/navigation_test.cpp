// The navigation mesh of a generated two-floor house, path queries across floors, and agents
// walking to their targets (or standing when they cannot).
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/nav/navigation.h"
#include "tests/physics/house.h"

namespace bh::test {
namespace {

using engine::Navigation;
using engine::PathStatus;

float horizontal_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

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
  add_box(world, "Island", {40, -0.1f, 40}, {4, 0.2f, 4}).game_object().add_component<NavStatic>();
  house.root->set_active(false);  // baked whether active or not
  auto& nav = Navigation::of(world);
  ASSERT_TRUE(nav.rebuild());
  EXPECT_GT(nav.last_build().polygons, 4);

  std::vector<Vec3> corners;
  const Vec3 from = house.room_point(0, 1, 0), to = house.room_point(1, 1, 0);
  ASSERT_EQ(nav.find_path(from, to, corners), PathStatus::ok);
  ASSERT_GE(corners.size(), 4u);
  EXPECT_NEAR(corners.front().y, 0, 0.1f);
  EXPECT_NEAR(corners.back().y, -2.5f, 0.1f);
  EXPECT_LT(horizontal_distance(corners.back(), to), 0.1f);
  bool on_ramp = false;
  for (Vec3 c : corners) on_ramp = on_ramp || (c.y < -0.3f && c.y > -2.2f);
  EXPECT_TRUE(on_ramp) << "the way down is the ramp in room (0, 0)";

  EXPECT_EQ(nav.find_path(from, {40, 0, 40}, corners), PathStatus::unreachable);
  EXPECT_EQ(nav.find_path(from, {20, 0, 20}, corners), PathStatus::target_off_mesh);
  EXPECT_EQ(nav.find_path({20, 0, 20}, to, corners), PathStatus::start_off_mesh);

  ASSERT_TRUE(nav.rebuild());
  EXPECT_TRUE(nav.last_build().from_cache) << "the same geometry is baked once per run";
}

TEST(Navigation, AnAgentWalksFromAGroundFloorRoomToABasementRoomAndArrives) {
  for (float stop : {0.0f, 1.5f}) {
    SCOPED_TRACE(stop);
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
    ASSERT_TRUE(Navigation::of(world).ensure_built());
    ASSERT_EQ(Navigation::of(world).find_path(body.position(), target.transform().position(), corners), PathStatus::ok);
    float length = 0;
    for (size_t i = 1; i < corners.size(); ++i) length += Vec3::distance(corners[i - 1], corners[i]);

    int frames = 0;
    float lowest = 0;
    bool through_walls = false;
    Vec3 last = body.position();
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
    EXPECT_NEAR(Vec3::distance(end, target.transform().position()), stop, 0.1f);
    EXPECT_LT(lowest, -2.4f);
    EXPECT_EQ(std::count_if(gate.begin(), gate.end(), [](auto& e) { return e.find(" enter Enemy") != std::string::npos; }), 1);
    EXPECT_NEAR(frames / 60.0f, (length - stop) / agent.speed, 0.1f) << "walks the path at its speed";
  }
}

TEST(Navigation, AnAgentFollowsItsTargetWhenItMoves) {
  World world;
  House house = build_house(world, {});
  auto& target = object_at(world, "Waypoint", house.room_point(0, 1, 0, 2, 0));
  NavAgent& agent = add_agent(world, house.room_point(0, 1, 0, -2, 0), &target);
  world.step_for(0.5);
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
  auto& floating = object_at(world, "InTheAir", {10, 20, 3});
  const Vec3 start = house.room_point(0, 1, 0);
  NavAgent& agent = add_agent(world, start, &island);
  Transform& body = agent.game_object().transform();

  world.step_for(3);  // several periodic re-plans
  EXPECT_LT(Vec3::distance(body.position(), start), 1e-3f);
  EXPECT_TRUE(agent.target_unreachable());
  EXPECT_EQ(log.count_prefix("NavAgent \"Enemy\": cannot reach target \"OnTheIsland\""), 1);

  agent.target = &floating;
  world.step_for(3);
  EXPECT_LT(Vec3::distance(body.position(), start), 1e-3f);
  EXPECT_EQ(log.count_prefix("NavAgent \"Enemy\": cannot reach target \"InTheAir\""), 1);

  auto& reachable = object_at(world, "Door", house.room_point(0, 1, 0, 2, 0));
  agent.target = &reachable;
  world.step_for(2);
  EXPECT_FALSE(agent.target_unreachable());
  EXPECT_LT(Vec3::distance(body.position(), reachable.transform().position()), 0.1f);
}

}  // namespace
}  // namespace bh::test
