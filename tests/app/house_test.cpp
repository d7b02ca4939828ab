// The house as the gameplay scene holds it: the enemies really walk their routes through the
// route triggers, and a door's leaf and collider swing with its animation.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/core/world.h"
#include "game/level/GameManager.h"
#include "platform/Animation.h"
#include "platform/Engine.h"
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

TEST_F(HouseTest, ADoorSwingsOpenWithItsColliderAndCloses) {
  GameObject* door = gm->door2.get();
  ASSERT_NE(door, nullptr);
  GameObject* leaf = door->find("Hinge/Leaf");
  ASSERT_NE(leaf, nullptr);
  ASSERT_NE(leaf->get_component<BoxCollider>(), nullptr);
  const Vec3 shut = leaf->transform().position();
  // A ray across the doorway meets the leaf while it is shut, and passes once it has swung away.
  const Vec3 across = door->transform().forward();
  auto leaf_in_doorway = [&] {
    RaycastHit hit;
    return physics::raycast(shut + across, -across, hit, 2.0f) && hit.body_object.get() == leaf;
  };
  EXPECT_TRUE(leaf_in_doorway());
  ASSERT_TRUE(door->get_component<Animator>()->set_trigger("dooropen"));
  world.step_for(1.5);
  EXPECT_GT(Vec3::distance(shut, leaf->transform().position()), 0.5f);
  EXPECT_FALSE(leaf_in_doorway());
  ASSERT_TRUE(door->get_component<Animator>()->set_trigger("close"));
  world.step_for(1.5);
  EXPECT_LT(Vec3::distance(shut, leaf->transform().position()), 1e-3f);
  EXPECT_TRUE(leaf_in_doorway());
}

}  // namespace
}  // namespace bh::test
