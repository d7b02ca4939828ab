// The enemies: route triggers advancing the house and basement routes over real trigger contacts,
// the chase watcher's hysteresis, and an enemy walking its route over the navigation mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "game/mechanics/CatchThePlayer.h"
#include "game/mechanics/IsCharacterEnter.h"
#include "platform/Navigation.h"
#include "tests/mechanics/level_fixture.h"
#include "tests/physics/house.h"

namespace bh::test {
namespace {

// Routes of waypoint objects, the two enemies with agents that stand still (only their targets
// are read), and a route trigger that tagged walkers are teleported into.
struct Routes : Level {
  GameObject *house_enemy, *basement_enemy, *trigger;
  NavAgent *house_agent, *basement_agent;

  Routes(int house, int basement) {
    for (int i = 0; i < house; ++i) gm->waypoints.push_back(&hud("W" + std::to_string(i), true));
    for (int i = 0; i < basement; ++i) gm->waypointsofbasement.push_back(&hud("B" + std::to_string(i), true));
    house_enemy = &hud("HouseEnemy", true);
    basement_enemy = &hud("BasementEnemy", true);
    house_agent = &standing_agent(*house_enemy);
    basement_agent = &standing_agent(*basement_enemy);
    gm->enemy1 = house_enemy;
    gm->enemybasement = basement_enemy;
    trigger = &world.create_object("RouteTrigger");
    trigger->transform().set_position({0, 1, 30});
    auto& box = trigger->add_component<BoxCollider>();
    box.size = {1, 2, 1};
    box.is_trigger = true;
    trigger->add_component<IsCharacterEnter>();
  }
  static NavAgent& standing_agent(GameObject& o) {
    auto& a = o.add_component<NavAgent>();
    a.set_enabled(false);
    return a;
  }
  // A tagged capsule that walks into the route trigger and out again: one entry.
  GameObject& walker(const std::string& tag) {
    auto& o = world.create_object(tag + "Walker");
    o.set_tag(tag);
    o.transform().set_position({0, 1, 40});
    o.add_component<Rigidbody>();  // a mover from the start, as an enemy is
    o.add_component<CapsuleCollider>().radius = 0.3f;
    return o;
  }
  void pass(GameObject& w) {
    for (Vec3 p : {Vec3{0, 1, 30}, Vec3{0, 1, 40}}) {
      w.transform().set_position(p);
      const int64_t steps = physics_steps();
      while (physics_steps() == steps) world.step();
    }
  }
  int index_of(const NavAgent& a, const std::vector<Ref<GameObject>>& route) const {
    auto it = std::find(route.begin(), route.end(), a.target);
    return it == route.end() ? -1 : static_cast<int>(it - route.begin());
  }
};

TEST(Route, EachEntryAdvancesTheHouseRouteJumpsFromFourAndWrapsToOne) {
  Routes r(20, 4);
  r.step();
  EXPECT_EQ(r.index_of(*r.house_agent, r.gm->waypoints), 0);
  EXPECT_EQ(r.index_of(*r.basement_agent, r.gm->waypointsofbasement), 0);
  GameObject& w = r.walker("Enemy");  // not enemy1 itself: the hook still moves enemy1
  for (int want = 1; want <= 4; ++want) {
    r.pass(w);
    EXPECT_EQ(r.gm->Current, want);
    EXPECT_EQ(r.index_of(*r.house_agent, r.gm->waypoints), want);
  }
  EXPECT_EQ(r.log.count("DEAD"), 0);
  std::set<int> jumps;
  for (int run = 0; run < 40; ++run) {
    r.gm->Current = 4;
    r.pass(w);
    jumps.insert(r.gm->Current);
    EXPECT_EQ(r.index_of(*r.house_agent, r.gm->waypoints), r.gm->Current);
  }
  EXPECT_EQ(r.log.count("DEAD"), 40);
  EXPECT_EQ(*jumps.begin(), 7);
  EXPECT_EQ(*jumps.rbegin(), 12) << "from 7 to length - 8";

  r.gm->Current = 19;
  r.pass(w);
  EXPECT_EQ(r.gm->Current, 1) << "the last entry wraps round to entry 1";
  r.gm->Current = 25;
  r.pass(w);
  EXPECT_EQ(r.gm->Current, 1) << "and so does an index beyond it";
  EXPECT_EQ(r.gm->current1, 0) << "the basement route is left alone";
}

TEST(Route, TheBasementRouteRunsInOrderWithoutJumpingAndWrapsToOne) {
  Routes r(15, 6);
  r.step();
  GameObject& w = r.walker("Enemyofbasement");
  std::vector<int> seen;
  for (int i = 0; i < 8; ++i) {
    r.pass(w);
    seen.push_back(r.index_of(*r.basement_agent, r.gm->waypointsofbasement));
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 1, 2, 3}));
  EXPECT_EQ(r.log.count("DEAD"), 0);
  EXPECT_EQ(r.gm->Current, 0);
  r.pass(r.walker("Untagged"));
  EXPECT_EQ(r.gm->current1, 3) << "an object with neither tag changes nothing";
}

TEST(Chase, SwitchesBelow7_9AndBackAt8WithOneRetargetToTheHouseRoute) {
  Routes r(15, 2);
  GameObject& enemy = *r.basement_enemy;  // a watcher on any enemy sends it along the house route
  auto& watcher = enemy.add_component<CatchThePlayer>();
  GameObject& go_away = r.hud("GoAway", false);
  watcher.player = r.player;
  watcher.goAway = &go_away;
  GameObject& parked = r.hud("Parked", true);
  r.player->transform().set_position({0, 0, 9});
  r.step();

  struct Row {
    float z;
    CurrentState state;
    bool retarget;
  };
  const Row rows[] = {
      {9.0f, CurrentState::walkNormaly, false}, {8.0f, CurrentState::walkNormaly, false},
      {7.9f, CurrentState::walkNormaly, false}, {7.0f, CurrentState::ChasePlayer, false},
      {7.9f, CurrentState::ChasePlayer, false}, {7.95f, CurrentState::ChasePlayer, false},
      {8.0f, CurrentState::walkNormaly, true},  {9.0f, CurrentState::walkNormaly, false},
      {7.0f, CurrentState::ChasePlayer, false}, {9.0f, CurrentState::walkNormaly, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.z);
    r.basement_agent->target = &parked;
    r.player->transform().set_position({0, 0, row.z});
    r.step();
    EXPECT_EQ(watcher.dis, row.z);
    EXPECT_EQ(watcher.currentState, row.state);
    EXPECT_EQ(watcher.isChasing, row.state == CurrentState::ChasePlayer);
    EXPECT_EQ(go_away.active_self(), row.state == CurrentState::ChasePlayer);
    if (row.retarget) {
      EXPECT_GE(r.index_of(*r.basement_agent, r.gm->waypoints), 0);
    } else {
      EXPECT_EQ(r.basement_agent->target.get(), &parked) << "entering or keeping a state leaves the target";
    }
  }
  EXPECT_EQ(r.gm->Current, 0);
}

// An enemy sent to the waypoint whose trigger it already stands in gets that trigger's entry, once
// for each send: after the index-4 jump, after an ordinary advance, and after a chase's end.
TEST(Route, AnEnemySentToTheTriggerItStandsInCountsOneEntryForEachSend) {
  Routes r(16, 3);
  GameObject& enemy = r.walker("Enemy");
  NavAgent& agent = Routes::standing_agent(enemy);
  r.gm->enemy1 = &enemy;
  GameObject& basement = r.walker("Enemyofbasement");
  NavAgent& basement_agent = Routes::standing_agent(basement);
  r.gm->enemybasement = &basement;
  // Away from the trigger while the route starts: entry 0 is the trigger for the basement route.
  r.gm->waypointsofbasement[1] = r.trigger;
  r.step();
  auto settle = [&](int steps) {
    const int64_t until = r.physics_steps() + steps;
    while (r.physics_steps() < until) r.world.step();
  };

  // The jump from 4 lands on 7 or 8, both the trigger the enemy walks into: each send counts once.
  r.gm->waypoints[7] = r.trigger;
  r.gm->waypoints[8] = r.trigger;
  r.gm->Current = 4;
  enemy.transform().set_position({0, 1, 30});
  settle(20);
  EXPECT_EQ(r.gm->Current, 9) << "the entry, then one counted entry per send to the trigger it stands in";
  EXPECT_EQ(agent.target.get(), r.gm->waypoints[9].get());
  settle(20);
  EXPECT_EQ(r.gm->Current, 9) << "standing on, sent elsewhere: nothing more";

  // A chase that ends sends the enemy to a random waypoint: all but entry 3 are the trigger here.
  auto& watcher = enemy.add_component<CatchThePlayer>();
  watcher.player = r.player;
  watcher.goAway = &r.hud("GoAway", false);
  for (auto& w : r.gm->waypoints) w = r.trigger;
  GameObject& away = r.hud("Away", true);
  r.gm->waypoints[3] = &away;
  for (int chase = 0; chase < 12; ++chase) {
    SCOPED_TRACE(chase);
    r.gm->Current = 2;
    agent.target = &away;
    r.player->transform().set_position({0, 1, 27});
    r.step();
    EXPECT_TRUE(watcher.isChasing);
    r.player->transform().set_position({0, 1, 0});
    r.step();
    settle(10);
    EXPECT_EQ(agent.target.get(), &away) << "sent to the trigger it stands in, then on to entry 3; or to entry 3 at once";
    EXPECT_LE(r.gm->Current, 3) << "one entry at most";
  }

  // The basement route: its entry into the trigger sends it to entry 1, the trigger it stands in,
  // which counts once and sends it on to entry 2.
  basement.transform().set_position({0.2f, 1, 30});
  settle(10);
  EXPECT_EQ(r.gm->current1, 2);
  EXPECT_EQ(basement_agent.target.get(), r.gm->waypointsofbasement[2].get());
}

TEST(Route, AnEnemyWalksItsBasementRouteOverTheNavigationMeshThroughItsTriggers) {
  Routes r(15, 3);
  House house = build_house(r.world, {});
  // The basement enemy walks between three points of the basement; a trigger stands at each.
  const Vec3 points[] = {house.room_point(1, 1, 0, 1.5f, 1.5f), house.room_point(1, 1, 0, 1.5f, -1.5f),
                         house.room_point(1, 0, 0, 0, 1.5f)};
  for (int i = 0; i < 3; ++i) {
    GameObject& wp = *r.gm->waypointsofbasement[static_cast<size_t>(i)].get();
    wp.transform().set_position(points[i]);
    auto& t = r.world.create_object("Stop" + std::to_string(i));
    t.set_layer(kIgnoreRaycastLayer);
    t.transform().set_position(points[i] + Vec3{0, 1, 0});
    auto& box = t.add_component<BoxCollider>();
    box.size = {0.8f, 2, 0.8f};
    box.is_trigger = true;
    t.add_component<IsCharacterEnter>();
  }
  r.trigger->set_active(false);
  GameObject& enemy = *r.basement_enemy;
  enemy.set_tag("Enemyofbasement");
  enemy.transform().set_position(house.room_point(1, 1, 0, -2, 0));
  auto& cap = enemy.add_component<CapsuleCollider>();
  cap.radius = 0.3f;
  cap.height = 1.8f;
  cap.center = {0, 0.9f, 0};
  r.basement_agent->set_enabled(true);

  std::vector<int> visited;
  for (int frame = 0; frame < 60 * 20 && visited.size() < 5; ++frame) {
    r.step();
    if (visited.empty() || visited.back() != r.gm->current1) visited.push_back(r.gm->current1);
  }
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 1, 2})) << "starts towards entry 0, then 1, 2, and round to 1";
  EXPECT_LT(enemy.transform().position().y, -2.3f) << "it stayed in the basement";
}

}  // namespace
}  // namespace bh::test
