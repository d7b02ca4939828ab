// The house as the gameplay scene holds it: the enemies really walk their routes through the
// route triggers, and a door's leaf and collider swing with its animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/nav/navigation.h"
#include "game/level/GameManager.h"
#include "game/mechanics/object_pickup.h"
#include "platform/Animation.h"
#include "platform/Character.h"
#include "platform/Navigation.h"
#include "platform/Engine.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "tests/app/game_content.h"

namespace bh::test {
namespace {

class HouseTest : public ::testing::Test {
 protected:
  void SetUp() override { start(0); }
  void start(int level) {
    settings::set_int("activelevel", level);
    ASSERT_EQ(content.load(world, BARKHAUS_CONTENT_DIR), "");
    world.load_scene_now("gamplay");
    world.step();
    gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
  }
  GameContent content;
  World world;
  GameManager* gm = nullptr;
};

TEST_F(HouseTest, EnemiesWalkTheirRoutesThroughTheRouteTriggers) {
  std::set<int> house, basement;
  for (int s = 0; s < 120; ++s) {
    world.step_for(1.0);
    house.insert(gm->Current);
    basement.insert(gm->current1);
  }
  // Each entry into a route trigger sends the enemy on; a stuck enemy stays on one index.
  EXPECT_GE(house.size(), 8u) << "the house enemy reached too few waypoints";
  EXPECT_GE(basement.size(), 2u) << "the basement enemy reached too few waypoints";
}

// Only colliders tagged "Enemy" catch the player who looks at them, and only the tag "Enemyofbasement"
// moves the basement route: the basement enemy's body carries that tag, and its head an "Enemy"
// hitbox that the aim meets first and that never reaches the knee-high basement route triggers
// (an "Enemy" entering a route trigger would move the house enemy on).
TEST_F(HouseTest, TheBasementEnemyCatchesAtEyeLevelWithoutTouchingItsRoute) {
  GameObject* enemy = gm->enemybasement.get();
  ASSERT_NE(enemy, nullptr);
  const Vec3 at = enemy->transform().position();
  RaycastHit hit;
  const Vec3 eye = at + Vec3{0, 1.6f, -2.0f};
  ASSERT_TRUE(physics::raycast(eye, Vec3{0, 0, 1}, hit, 3.0f));
  EXPECT_TRUE(hit.object.get()->compare_tag("Enemy")) << hit.object.get()->path();
  GameObject* head = hit.object.get();
  float head_bottom = 1e9f;
  for (auto* box : head->get_components<BoxCollider>())
    head_bottom = std::min(head_bottom, head->transform().transform_point(box->center).y - box->size.y / 2);
  for (const auto& w : gm->waypointsofbasement)
    for (auto* box : w.get()->get_components<BoxCollider>())
      EXPECT_LT(w.get()->transform().transform_point(box->center).y + box->size.y / 2, head_bottom) << w.get()->path();
}

// A player who turns to face the house enemy as it walks up is caught: the catch object shows while
// it is still walking its route, and the level-failed panel two seconds later.
TEST_F(HouseTest, TheWalkingHouseEnemyCatchesAPlayerWhoLooksAtIt) {
  world.step_for(16.0);  // past the opening: the player shows
  GameObject* enemy = gm->enemy1.get();
  GameObject* player = gm->player.get();
  ASSERT_TRUE(enemy && player && player->active_in_hierarchy());
  auto* fpc = player->get_component<FirstPersonController>();
  ASSERT_TRUE(fpc && fpc->camera);
  GameObject& cam = *fpc->camera.get();
  // Wait where the enemy is heading: the waypoint it walks to now.
  GameObject* waypoint = enemy->get_component<NavAgent>()->target.get();
  ASSERT_NE(waypoint, nullptr);
  ASSERT_GT(Vec3::distance(waypoint->transform().position(), enemy->transform().position()), 3.5f);
  player->transform().set_position(waypoint->transform().position() + Vec3{0, 0.1f, 0});
  std::vector<Vec3> walked;
  bool caught = false;
  for (int frame = 0; frame < 60 * 20 && !caught; ++frame) {
    // Turn towards the enemy's head as a look drag would: yaw right, pitch up.
    const Vec3 to = enemy->transform().position() + Vec3{0, 1.5f, 0} - cam.transform().position();
    const Vec3 f = cam.transform().forward();
    const float deg = 180 / 3.14159265f;
    float dyaw = (std::atan2(to.x, to.z) - std::atan2(f.x, f.z)) * deg;
    while (dyaw > 180) dyaw -= 360;
    while (dyaw < -180) dyaw += 360;
    const float dpitch = (std::atan2(-to.y, std::hypot(to.x, to.z)) - std::atan2(-f.y, std::hypot(f.x, f.z))) * deg;
    fpc->add_look_input(Vec2{dyaw, -dpitch} * (1 / fpc->look_sensitivity));
    world.step();
    walked.push_back(enemy->transform().position());
    caught = gm->enemy.get()->active_self();
  }
  ASSERT_TRUE(caught) << "the enemy never came into the aim; it stands at (" << walked.back().x << ", " << walked.back().z << ")";
  ASSERT_GE(walked.size(), 31u);
  EXPECT_GT(Vec3::distance(walked.back(), walked[walked.size() - 31]), 0.5f) << "it was walking, not standing";
  EXPECT_LT(Vec3::distance(walked.back(), player->transform().position()), 3.5f) << "the aim reaches 3 m, to its surface";
  EXPECT_FALSE(gm->LevelFail_Panel.get()->active_self());
  world.step_for(2.1);
  EXPECT_TRUE(gm->LevelFail_Panel.get()->active_self());
}

TEST(HouseLevels, ThePlayerStartsOnTheFloorOfItsLevelsRoom) {
  struct Case {
    int level;
    float floor;  // the room's floor height
  };
  for (const Case c : {Case{0, 0.0f}, Case{10, 0.0f}, Case{11, -3.0f}, Case{12, 0.0f}}) {
    SCOPED_TRACE(c.level);
    GameContent content;
    World world;
    settings::set_int("activelevel", c.level);
    ASSERT_EQ(content.load(world, BARKHAUS_CONTENT_DIR), "");
    world.load_scene_now("gamplay");
    world.step_for(40.0);  // past the level's opening, which places and shows the player
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    GameObject* player = gm->player.get();
    ASSERT_TRUE(player && player->active_in_hierarchy());
    EXPECT_NEAR(player->transform().position().y, c.floor, 0.3f) << "fell through, or stands on something else";
  }
}

// A ray across the doorway meets the leaf while the door is shut and passes once it has swung away.
bool leaf_in_doorway(GameObject& door, Vec3 shut) {
  GameObject* leaf = door.find("Hinge/Leaf");
  const Vec3 across = door.transform().forward();
  RaycastHit hit;
  return leaf && physics::raycast(shut + across, -across, hit, 2.0f) && hit.body_object.get() == leaf;
}

// Level 11's taped crate encloses its puppy: from wherever a player's eye can be in the storage no
// aim reaches the puppy (which would win the level at a look) until the knife's pick-up takes the
// crate away; then the puppy is in plain view.
TEST(HouseLevels, TheTapedCrateHidesItsPuppyUntilTheKnifeIsPickedUp) {
  GameContent content;
  World world;
  settings::set_int("activelevel", 11);
  ASSERT_EQ(content.load(world, BARKHAUS_CONTENT_DIR), "");
  world.load_scene_now("gamplay");
  world.step();
  GameManager* gm = GameManager::instance.get();
  GameObject* puppy = world.find("Levels/Level11/Puppy");
  GameObject* crate = world.find("Levels/Level11/Crate");
  ASSERT_TRUE(gm && puppy && crate && puppy->active_in_hierarchy() && crate->active_in_hierarchy());
  ASSERT_TRUE(puppy->compare_tag("puppy"));
  auto* box = puppy->get_component<BoxCollider>();
  ASSERT_NE(box, nullptr);
  // The collider's centre and its corners, pulled in a little.
  std::vector<Vec3> targets{puppy->transform().transform_point(box->center)};
  for (float sx : {-1.f, 1.f})
    for (float sy : {-1.f, 1.f})
      for (float sz : {-1.f, 1.f})
        targets.push_back(puppy->transform().transform_point(box->center + Vec3{sx * box->size.x, sy * box->size.y, sz * box->size.z} * 0.45f));
  const Vec3 at = crate->transform().position();
  auto first_hit = [](Vec3 from, Vec3 to) {
    RaycastHit hit;
    const Vec3 d = to - from;
    return physics::raycast(from, d * (1 / d.length()), hit, d.length() + 1) ? hit.object.get() : nullptr;
  };
  int rays = 0;
  // Eyes over the storage floor (floor -3, house x 6..10 and z 0..12 at world z + 40), standing and
  // low, outside the crate and the player's own reach into it.
  for (float x = 6.4f; x <= 9.7f; x += 0.3f)
    for (float z = 40.4f; z <= 51.7f; z += 0.3f)
      for (float eye : {-1.4f, -2.5f}) {
        const Vec3 from{x, eye, z};
        if (Vec3::distance(Vec3{x, 0, z}, Vec3{at.x, 0, at.z}) < 0.85f) continue;
        for (const Vec3& t : targets) {
          ++rays;
          ASSERT_NE(first_hit(from, t), puppy) << "from (" << x << ", " << eye << ", " << z << ")";
        }
      }
  EXPECT_GT(rays, 5000);

  object_pickup* player = gm->object_Pickup.get();
  ASSERT_NE(player, nullptr);
  player->temp = 7;  // the knife, as the aim on it sets
  player->pickupBtn();
  EXPECT_FALSE(crate->active_in_hierarchy());
  EXPECT_FALSE(world.find("Levels/Level11/KnifeGlint")->active_in_hierarchy());
  EXPECT_EQ(first_hit(at + Vec3{0.8f, 1.6f, -1.2f}, targets[0]), puppy);
}

TEST_F(HouseTest, ADoorSwingsOpenWithItsColliderAndCloses) {
  GameObject* door = gm->basmentdoor.get();
  ASSERT_NE(door, nullptr);
  GameObject* leaf = door->find("Hinge/Leaf");
  ASSERT_NE(leaf, nullptr);
  ASSERT_NE(leaf->get_component<BoxCollider>(), nullptr);
  const Vec3 shut = leaf->transform().position();
  EXPECT_TRUE(leaf_in_doorway(*door, shut));
  ASSERT_TRUE(door->get_component<Animator>()->set_trigger("dooropen"));
  world.step_for(1.5);
  EXPECT_GT(Vec3::distance(shut, leaf->transform().position()), 0.5f);
  EXPECT_FALSE(leaf_in_doorway(*door, shut));
  ASSERT_TRUE(door->get_component<Animator>()->set_trigger("close"));
  world.step_for(1.5);
  EXPECT_LT(Vec3::distance(shut, leaf->transform().position()), 1e-3f);
  EXPECT_TRUE(leaf_in_doorway(*door, shut));
}

// The doors between rooms stand open, so the house can be walked; the one a level's volume closes
// behind the player still swings shut.
TEST_F(HouseTest, TheInnerDoorsStartOpenAndStillClose) {
  GameObject* door = gm->door2.get();
  ASSERT_NE(door, nullptr);
  GameObject* hinge = door->find("Hinge");
  ASSERT_NE(hinge, nullptr);
  world.step_for(0.5);
  // Where the leaf stands once shut: the hinge turned back to the door's own frame.
  const Vec3 open = door->find("Hinge/Leaf")->transform().position();
  ASSERT_TRUE(door->get_component<Animator>()->set_trigger("close"));
  world.step_for(1.5);
  const Vec3 shut = door->find("Hinge/Leaf")->transform().position();
  EXPECT_GT(Vec3::distance(open, shut), 0.5f) << "it started open";
  EXPECT_TRUE(leaf_in_doorway(*door, shut));
  for (const char* name : {"House/Doors/KitchenDoor", "House/Doors/StudyDoor", "House/Doors/BedroomDoor"}) {
    GameObject* d = world.find(name);
    ASSERT_NE(d, nullptr) << name;
    EXPECT_TRUE(d->get_component<Animator>()->in_state("open")) << name;
  }
}

// Agents meet the doors as the player does. The storage door (in the basement's wall at x = 10)
// starts shut; an agent walks from the basement towards the storage behind it. Each step it is
// checked against the leaf's collider: it never passes through a shut leaf.
class DoorNavigationTest : public HouseTest {
 protected:
  static constexpr float kWallX = 10;
  void SetUp() override {
    HouseTest::SetUp();
    door = world.find("House/Doors/BasementDoor1");
    ASSERT_NE(door, nullptr);
    leaf = door->find("Hinge/Leaf");
    ASSERT_NE(leaf, nullptr);
    animator = door->get_component<Animator>();
    ASSERT_TRUE(animator && animator->in_state("closed"));
    target = &world.create_object("StorageSpot");
    target->transform().set_position({8, -3, 46.3f});
  }
  NavAgent& add_walker(Vec3 at) {
    GameObject& o = world.create_object("Walker");
    o.transform().set_position(at);
    auto& agent = o.add_component<NavAgent>();
    agent.target = target;
    return agent;
  }
  // Steps `seconds`, failing on any step that moves the walker through the leaf while it is shut.
  void walk(NavAgent& agent, double seconds) {
    auto& nav = engine::Navigation::of(world);
    Transform& body = agent.game_object().transform();
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      const Vec3 before = body.position();
      const bool shut = animator->in_state("closed");
      world.step();
      const Vec3 after = body.position();
      if (shut) {
        ASSERT_FALSE((before.x - kWallX) * (after.x - kWallX) < 0) << "through the shut door at t = " << t;
        ASSERT_EQ(nav.crossed_obstacle(before, after), nullptr) << "through the shut leaf at t = " << t;
      }
      lowest_x = std::min(lowest_x, after.x);
    }
  }
  GameObject* door = nullptr;
  GameObject* leaf = nullptr;
  Animator* animator = nullptr;
  GameObject* target = nullptr;
  float lowest_x = 1e9f;
};

TEST_F(DoorNavigationTest, AShutDoorStopsAnAgentAtItsLeafAndTheSameDoorOpenedLetsItThrough) {
  engine::LogCapture log;
  auto& nav = engine::Navigation::of(world);
  std::vector<Vec3> corners;
  const Vec3 basement{12.5f, -3, 46.3f};
  EXPECT_EQ(nav.find_path(basement, target->transform().position(), corners), engine::PathStatus::unreachable);
  bool listed = false;
  for (const auto& o : nav.obstacles())
    if (o.object.get() == leaf) listed = o.animated && o.shut && o.boxes.size() == 1;
  EXPECT_TRUE(listed) << "the leaf is an obstacle, shut";

  NavAgent& agent = add_walker(basement);
  walk(agent, 6);
  const Vec3 waiting = agent.game_object().transform().position();
  EXPECT_TRUE(agent.target_unreachable());
  EXPECT_LT(waiting.x, kWallX + 0.7f) << "walked up to the door";
  EXPECT_GT(waiting.x, kWallX + 0.3f) << "the leaf's half thickness and the agent's radius";
  EXPECT_EQ(log.count_prefix("NavAgent \"Walker\": the way to target \"StorageSpot\" is shut by \"House/Doors/"
                             "BasementDoor1/Hinge/Leaf\""),
            1);
  walk(agent, 2);
  EXPECT_LT(Vec3::distance(agent.game_object().transform().position(), waiting), 1e-3f) << "stands, no jitter";

  ASSERT_TRUE(animator->set_trigger("dooropen"));
  walk(agent, 6);
  EXPECT_FALSE(agent.target_unreachable());
  EXPECT_LT(Vec3::distance(agent.game_object().transform().position(), target->transform().position()), 0.1f);
  for (const auto& o : nav.obstacles())
    if (o.object.get() == leaf) {
      EXPECT_FALSE(o.shut);
    }
  EXPECT_EQ(nav.find_path(basement, target->transform().position(), corners), engine::PathStatus::ok);
}

TEST_F(DoorNavigationTest, ADoorClosedWhileAnAgentWalksToItStopsTheAgentBeforeTheLeaf) {
  ASSERT_TRUE(animator->set_trigger("dooropen"));
  world.step_for(1.5);
  NavAgent& agent = add_walker({12.5f, -3, 51.5f});
  walk(agent, 0.4);
  ASSERT_TRUE(agent.has_path());
  ASSERT_GT(agent.game_object().transform().position().x, kWallX + 1) << "still on its way";
  ASSERT_TRUE(animator->set_trigger("close"));
  walk(agent, 8);
  EXPECT_TRUE(agent.target_unreachable());
  EXPECT_GT(lowest_x, kWallX + 0.3f) << "never reached the leaf";
  // Open again: on it goes.
  ASSERT_TRUE(animator->set_trigger("dooropen"));
  walk(agent, 6);
  EXPECT_LT(Vec3::distance(agent.game_object().transform().position(), target->transform().position()), 0.1f);
}

}  // namespace
}  // namespace bh::test
