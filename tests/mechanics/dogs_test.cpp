// The dogs: the follower's step towards the player, and the swap after 20 steps of real collision
// contact with the player.
#include <gtest/gtest.h>

#include <cctype>

#include "game/mechanics/activeotherdog.h"
#include "game/mechanics/dogmove.h"
#include "tests/mechanics/level_fixture.h"

namespace bh::test {
namespace {

TEST(DogFollower, StepsTowardsThePlayerAtThreeMetresOrMoreOnly) {
  struct Row {
    Vec3 player;
    float time_scale;
    Vec3 dog_after;
    const char* logged;
  };
  // The step is 3 m/s for 1/60 s, or 0.05 m, whatever the distance. At (0, 3, 4) the distance is
  // 5, so the step splits into 0.05 * 3/5 = 0.03 up and 0.05 * 4/5 = 0.04 forward.
  const Row rows[] = {
      {{0, 0, 3}, 1, {0, 0, 0.05f}, "3"},
      {{0, 0, 2.99f}, 1, {0, 0, 0}, "2.99"},
      {{0, 3, 4}, 1, {0, 0.03f, 0.04f}, "5"},  // height too
      {{0, 0, 3}, 0, {0, 0, 0}, "3"},          // paused: no delta time
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.logged);
    Level l;
    auto& dog = l.hud("Dog", true);
    dog.add_component<dogmove>();
    l.player->transform().set_position(row.player);
    l.world.set_time_scale(row.time_scale);
    l.step();
    const Vec3 p = dog.transform().position();
    EXPECT_NEAR(p.x, row.dog_after.x, 1e-6f);
    EXPECT_NEAR(p.y, row.dog_after.y, 1e-6f);
    EXPECT_NEAR(p.z, row.dog_after.z, 1e-6f);
    // The distance is logged even when the dog stands still, because it is too near or the game is
    // paused.
    EXPECT_EQ(l.log.count(row.logged), 1);
  }
}

// The empty check must come first, as s[0] is read after it. The cast is needed because isdigit is
// undefined for a negative char.
bool is_count(const std::string& s) { return !s.empty() && std::isdigit(static_cast<unsigned char>(s[0])); }

struct Kennel : Level {
  GameObject* dog;
  GameObject* kennel;
  activeotherdog* swap;

  explicit Kennel(int counter = 0) {
    dog = &hud("Dog", true);
    kennel = &world.create_object("Kennel");
    // The box reaches from 0.5 to 1.5 m in z and from the ground to 1.8 m, so a player walking
    // forward runs into its near face.
    kennel->transform().set_position({0, 0.9f, 1});
    kennel->add_component<BoxCollider>().size = {1, 1.8f, 1};
    swap = &kennel->add_component<activeotherdog>();
    swap->dog = dog;
    swap->counter = counter;
  }
  std::vector<std::string> counts() const {
    std::vector<std::string> out;
    for (auto& line : log.lines())
      if (is_count(line)) out.push_back(line);
    return out;
  }
  void walk(float dz) { body->move({0, 0, dz}); }
};

TEST(DogSwap, TheTwentiethStepOfContactWithThePlayerSwapsAndFreezesTheGame) {
  Kennel k;
  // A crate leaning on the kennel's other side: a contact of something that is not the player.
  auto& crate = k.world.create_object("Crate");
  crate.add_component<Rigidbody>();
  crate.add_component<BoxCollider>().size = {1, 1, 1};
  // Half a metre deep on each side, the crate begins at 1.51 m, a centimetre behind the kennel's
  // far face.
  crate.transform().set_position({0, 0.9f, 2.01f});
  k.step_seconds(0.5);
  EXPECT_TRUE(k.counts().empty());

  k.walk(0.5f);  // against the kennel
  while (k.counts().size() < 10) k.step();
  k.walk(-1);  // away, and back: the count goes on
  k.step_seconds(0.5);
  // The count neither grows without contact nor, as the full sequence from 0 to 19 below shows,
  // starts again afterwards.
  EXPECT_EQ(k.counts().size(), 10u);
  k.walk(1);
  while (k.counts().size() < 19) {
    k.step();
    ASSERT_TRUE(k.dog->active_self());
  }
  while (k.counts().size() < 20) k.step();
  const double t0 = k.world.now();
  EXPECT_FALSE(k.dog->active_self()) << "the step that logs 19 is the 20th";
  std::vector<std::string> want;
  for (int i = 0; i < 20; ++i) want.push_back(std::to_string(i));
  EXPECT_EQ(k.counts(), want);

  // Stopping one frame short makes the next step the one that reaches 3 s, so the change is pinned
  // to a single frame. The six-second mark is tested in the same way.
  k.run_until(t0, 3 - kFrame);
  EXPECT_TRUE(k.gameplay->active_self());
  k.step();
  EXPECT_FALSE(k.gameplay->active_self());
  EXPECT_TRUE(k.dance[7]->active_self());
  k.run_until(t0, 6 - kFrame);
  EXPECT_FALSE(k.complete->active_self());
  EXPECT_GT(k.counts().size(), 20u) << "the count goes on after the swap";
  k.step();
  EXPECT_TRUE(k.complete->active_self());
  EXPECT_EQ(k.world.time_scale(), 0.0f);
  const size_t logged = k.counts().size();
  k.step_seconds(1);
  EXPECT_EQ(k.counts().size(), logged) << "no physics steps while frozen";
}

TEST(DogSwap, ACounterStartingAtTwentyNeverSwaps) {
  Kennel k(20);
  k.step();
  k.walk(0.5f);
  // Ten seconds would cover the swap and the six seconds to the end screen. The count begins past
  // 19, the value at which the swap happens, so going beyond it is not enough.
  k.step_seconds(10);
  EXPECT_EQ(k.counts().front(), "20");
  EXPECT_TRUE(k.dog->active_self());
  EXPECT_FALSE(k.complete->active_self());
}

}  // namespace
}  // namespace bh::test
