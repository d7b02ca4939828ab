// The character controller against walls, doorways, steps, ramps and gravity, and the first-person
// controller's inputs.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/physics/fixtures.h"

namespace bh::test {
namespace {

// Drives a character through small scenes of boxes and compares where its feet end up with
// positions worked out from the box faces, the capsule's radius of 0.3 and the gap kSkin that it
// keeps from surfaces. Ground supplies the world, the floor and the player, and its walk()
// alternates move() with a world step, so gravity acts between the moves. FirstPerson adds a
// camera and a controller whose look and move input takes effect when the world steps.
constexpr float kSkin = 0.02f;

// A floor with its top at y = 0 and a player standing on it at the origin, settled.
struct Ground {
  World world;
  CharacterController* player;
  // No step runs here, so a test can still move the body or add boxes before the first one.
  Ground() {
    add_box(world, "Floor", {0, -0.5f, 0}, {40, 1, 40});
    player = &add_player(world, {0, 0, 0});
  }
  Transform& body() { return player->game_object().transform(); }
  Vec3 feet() { return body().position(); }
  // Moves by `total` in frames of at most `per_frame` metres.
  void walk(Vec3 total, float per_frame = 0.05f) {
    // The total is split evenly, so the frames add up to it: 6 m at 2 m per frame is 3 moves of 2
    // m. A zero total still gives one frame, which also avoids dividing by zero.
    const int frames = std::max(1, static_cast<int>(std::ceil(total.length() / per_frame)));
    for (int i = 0; i < frames; ++i) {
      player->move(total / static_cast<float>(frames));
      world.step();
    }
  }
};

TEST(CharacterController, FallsAndLands) {
  Ground g;
  g.body().set_position({0, 3, 0});
  g.world.step_for(0.3);
  EXPECT_FALSE(g.player->is_grounded());
  // With gravity near 9.81, 0.3 s of free fall covers about 0.44 m and reaches about 2.9 m/s, so
  // both bounds leave some slack.
  EXPECT_LT(g.feet().y, 2.7f);
  EXPECT_GT(g.player->fall_speed(), 2.0f);
  g.world.step_for(1);
  EXPECT_TRUE(g.player->is_grounded());
  EXPECT_NEAR(g.feet().y, kSkin, 0.01f);
  EXPECT_EQ(g.player->fall_speed(), 0);
  // Walking off a ledge: down again to the lower floor.
  add_box(g.world, "Pit", {0, -5.5f, 10}, {10, 1, 10});
  g.world.find("Floor")->transform().set_local_scale({1, 1, 0.2f});  // the floor ends at z = 4
  // The walk ends at z = 6, above the pit box, which spans z = 5 to 15 with its top at y = -5.
  g.walk({0, 0, 6});
  g.world.step_for(2);
  EXPECT_TRUE(g.player->is_grounded());
  EXPECT_NEAR(g.feet().y, -5 + kSkin, 0.01f);
}

TEST(CharacterController, StopsAtAWallAtAnySpeedAndSlidesAlongIt) {
  // The larger frames jump further than the wall is thick (0.2 m), so a check of the end position
  // alone would miss it; 1000 m is done in a single move.
  for (float per_frame : {0.05f, 2.0f, 1000.0f}) {
    SCOPED_TRACE(per_frame);
    Ground g;
    add_box(g.world, "Wall", {3, 1, 0}, {0.2f, 2, 40});
    g.world.step();
    g.walk({std::max(per_frame, 6.0f), 0, 0}, per_frame);
    // The wall's near face is at 3 - 0.1 = 2.9, so the capsule's centre stops at 2.9 - 0.3 - 0.02
    // = 2.58.
    EXPECT_NEAR(g.feet().x, 2.9f - 0.3f - kSkin, 0.01f);
    EXPECT_NEAR(g.feet().z, 0, 1e-3f);
  }
  Ground g;
  add_box(g.world, "Wall", {3, 1, 0}, {0.2f, 2, 40});
  g.world.step();
  g.player->move({10, 0, 10});
  EXPECT_NEAR(g.feet().x, 2.9f - 0.3f - kSkin, 0.01f);
  EXPECT_NEAR(g.feet().z, 10, 0.05f) << "the part of the move along the wall is kept";
  g.world.find("Wall")->set_active(false);
  // No step runs after the deactivation, so move() itself must notice it: 2.58 + 2 = 4.58.
  g.player->move({2, 0, 0});
  EXPECT_NEAR(g.feet().x, 4.58f, 0.01f) << "a deactivated wall frees the way";
}

TEST(CharacterController, PassesADoorwayWiderThanItselfOnly) {
  for (float gap : {1.0f, 0.5f}) {
    SCOPED_TRACE(gap);
    Ground g;
    // The inner ends of the two walls lie at x = -gap / 2 and gap / 2; the capsule is 0.6 m wide.
    add_box(g.world, "Left", {-5 - gap / 2, 1, 3}, {10, 2, 0.2f});
    add_box(g.world, "Right", {5 + gap / 2, 1, 3}, {10, 2, 0.2f});
    g.world.step();
    g.walk({0, 0, 6});
    if (gap > 0.6f) {
      EXPECT_NEAR(g.feet().z, 6, 0.01f);
    } else {  // held by the wall ends' edges at x = +-0.25
      // The capsule's round front enters the gap until it meets both edges: sqrt(0.09 - 0.0625) =
      // 0.166, so its centre would touch at z = 2.734. It has to stop short of that by no more
      // than the skin and 1 mm.
      const float touching = 2.9f - std::sqrt(0.3f * 0.3f - 0.25f * 0.25f);
      EXPECT_LT(g.feet().z, touching);
      EXPECT_GT(g.feet().z, touching - kSkin - 1e-3f);
      EXPECT_NEAR(g.feet().x, 0, 1e-3f);
    }
  }
}

TEST(CharacterController, ClimbsAStepOfItsStepHeightButNotTwiceAsHigh) {
  for (float height : {0.35f, 0.7f}) {
    SCOPED_TRACE(height);
    Ground g;
    add_box(g.world, "Step", {4, height / 2, 0}, {4, height, 4});
    g.world.step();
    g.walk({4, 0, 0});
    g.world.step_for(0.2);
    // A step exactly as high as step_offset counts as climbable. The comparison is exact because
    // both values come from the literal 0.35f.
    if (height <= g.player->step_offset) {
      EXPECT_NEAR(g.feet().x, 4, 0.01f);
      EXPECT_NEAR(g.feet().y, height + kSkin, 0.01f);
      EXPECT_TRUE(g.player->is_grounded());
    } else {
      EXPECT_NEAR(g.feet().x, 2 - 0.3f - kSkin, 0.01f);
      EXPECT_NEAR(g.feet().y, kSkin, 0.01f);
    }
  }
}

TEST(CharacterController, WalksAGentleRampButNotASteepOne) {
  for (float degrees : {20.0f, 60.0f}) {
    SCOPED_TRACE(degrees);
    Ground g;
    const float a = degrees * kPi / 180, length = 6;
    const Vec3 along{std::cos(a), std::sin(a), 0}, up{-std::sin(a), std::cos(a), 0};
    // The box's centre lies half a length up the slope and half a thickness (0.1) below the
    // surface, so the top surface starts at floor level at x = 2.
    auto& ramp = add_box(g.world, "Ramp", Vec3{2, 0, 0} + along * (length / 2) - up * 0.1f, {length, 0.2f, 4});
    ramp.game_object().transform().set_rotation(Quat::axis_angle({0, 0, 1}, a));
    g.world.step();
    g.walk({4, 0, 0});
    g.world.step_for(0.2);
    if (degrees < g.player->slope_limit) {
      // On the ramp's surface, 2 m into it (the capsule's round foot rests a little higher).
      EXPECT_NEAR(g.feet().x, 4, 0.01f);
      // At x = 4 the surface of the 20 degree ramp is at 2 * tan(20) = 0.728. The round foot
      // touches it off-centre, which lifts the feet by 0.3 / cos(20) - 0.3 = 0.019, and the skin
      // adds about as much again.
      EXPECT_GT(g.feet().y, 2 * std::tan(a));
      EXPECT_LT(g.feet().y, 2 * std::tan(a) + 0.05f);
      EXPECT_TRUE(g.player->is_grounded());
    } else {
      EXPECT_LT(g.feet().x, 2.0f);
      EXPECT_LT(g.feet().y, 0.1f);
    }
  }
}

TEST(CharacterController, DisabledItNeitherMovesNorCollidesAndIsTeleported) {
  Ground g;
  add_box(g.world, "Wall", {3, 1, 0}, {0.2f, 2, 40});
  auto& crate = add_box(g.world, "Crate", {8, 0.5f, 0}, {1, 1, 1});
  g.world.step();
  g.player->set_enabled(false);
  g.player->move({1, 0, 0});
  EXPECT_EQ(g.feet().x, 0);
  RaycastHit hit;
  // The ray ends at x = 2, short of the wall's face at 2.9, so the player's capsule is the one
  // thing it could hit.
  EXPECT_FALSE(physics::raycast({-2, 1, 0}, kRight, hit, 4)) << "no collision while disabled";

  // Past the wall, overlapping the crate: a teleport, and the next step pushes it out.
  g.body().set_position({7.6f, 0, 0});
  g.player->set_enabled(true);
  g.world.step_for(0.1);
  // A sweep from the old position at x = 0 would have ended at the wall, at x = 2.58.
  EXPECT_GT(g.feet().x, 3) << "not swept back against the wall";
  // The crate's near face is at x = 7.5, so a capsule clear of it has its centre at 7.2 or less.
  EXPECT_LE(g.feet().x, 7.5f - 0.3f + 1e-3f) << "pushed out of the crate towards its near side";
  EXPECT_TRUE(g.player->is_grounded());
  ASSERT_TRUE(physics::raycast({-2, 1, 0}, kRight, hit));
  EXPECT_EQ(hit.object.get()->name(), "Wall");
  (void)crate;
}

// ---------------------------------------------------------------- first person

struct FirstPerson : Ground {
  FirstPersonController* fpc;
  GameObject* cam;
  FirstPerson() {
    cam = &object_at(world, "Camera", {0, 1.6f, 0}, &player->game_object());
    fpc = &player->game_object().add_component<FirstPersonController>();
    fpc->walk_speed = 2;
    fpc->camera = cam;
    world.step();
  }
  // Uses the camera's local rotation, so the body's yaw does not enter. The sign is flipped:
  // looking up gives a negative angle.
  float pitch_degrees() {
    const Vec3 f = cam->transform().local_rotation().rotate(kForward);
    return std::atan2(-f.y, std::sqrt(f.x * f.x + f.z * f.z)) * 180 / kPi;
  }
};

TEST(FirstPersonController, TurnsAndWalksFromItsInputs) {
  FirstPerson p;
  p.fpc->add_look_input({45, 0});
  p.fpc->add_look_input({45, 10});  // deltas add up until the tick
  p.world.step();
  const Vec3 f = p.body().forward();
  EXPECT_NEAR(f.x, 1, 1e-4f);
  EXPECT_NEAR(f.z, 0, 1e-4f);
  EXPECT_NEAR(p.pitch_degrees(), -10, 1e-3f) << "up is negative pitch";
  p.fpc->add_look_input({0, 200});
  p.world.step();
  EXPECT_NEAR(p.pitch_degrees(), p.fpc->min_pitch, 1e-3f);
  EXPECT_NEAR(p.body().forward().x, 1, 1e-4f) << "pitch stays on the camera";

  // Move input holds until it is set again, so one call walks for the whole second, while look
  // deltas are used up by a tick.
  p.fpc->set_move_input({0, 1});
  p.world.step_for(1);
  EXPECT_NEAR(p.feet().x, 2, 0.05f) << "forward is where the body faces";
  EXPECT_NEAR(p.feet().z, 0, 1e-3f);
  p.fpc->set_move_input({1, 1});  // diagonal: capped at full speed
  p.world.step_for(1);
  // At the capped 2 m/s each axis gets 2 / sqrt(2) = 1.414 m in the second; uncapped it would be 2
  // m on each.
  EXPECT_NEAR(p.feet().x, 2 + std::sqrt(2.0f), 0.05f);
  EXPECT_NEAR(p.feet().z, -std::sqrt(2.0f), 0.05f) << "right of +X is -Z";
}

TEST(FirstPersonController, IgnoresInputWhileDisabled) {
  FirstPerson p;
  // Covers input already held when the controller is disabled as well as input given afterwards;
  // neither may come back on enabling.
  p.fpc->set_move_input({0, 1});
  p.fpc->set_enabled(false);
  p.fpc->set_move_input({0, 1});
  p.fpc->add_look_input({90, 20});
  p.world.step_for(0.5);
  EXPECT_NEAR(p.feet().z, 0, 1e-4f);
  EXPECT_NEAR(p.body().forward().z, 1, 1e-5f);
  p.fpc->set_enabled(true);
  p.world.step_for(0.5);
  EXPECT_NEAR(p.feet().z, 0, 1e-4f) << "input given while disabled is not kept";
  EXPECT_NEAR(p.pitch_degrees(), 0, 1e-4f);
}

}  // namespace
}  // namespace bh::test
