// Ray casts: the closest hit and what it reports, layers, triggers, rays from inside, and that
// moved or switched-off colliders are seen by the very next query.
#include <gtest/gtest.h>

#include "tests/physics/fixtures.h"

namespace bh::test {
namespace {

// Places colliders at known positions, casts rays with physics::raycast() and compares the hit
// with distances worked out by hand from the collider's near face. Most casts follow straight
// after the scene is built or changed, with no world step, because queries must see the current
// state. Several scenes line up colliders along one ray, so the name of the hit object shows which
// of them were skipped. This helper compares vectors one component at a time.
void expect_near(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Raycast, ClosestHitOfEachShapeWithPointNormalAndDistance) {
  World world;
  // One lane per case along +X at a different z; each lane has a decoy behind the origin.
  add_box(world, "behind", {-3, 0, 0}, {1, 1, 1});
  // Created before the nearer box, so returning the first collider found instead of the closest
  // would fail.
  add_box(world, "far", {5, 0, 0}, {1, 1, 1});
  add_box(world, "near", {3, 0, 0}, {1, 1, 1});
  object_at(world, "sphere", {4, 0, 10}).add_component<SphereCollider>().radius = 1;
  auto& cap = object_at(world, "capsule", {5, 0, 20}).add_component<CapsuleCollider>();
  cap.radius = 0.5f;
  cap.height = 3;
  // Direction 0 lays the capsule along X: its end is at 5 - 3 / 2 = 3.5, and a ray from 3 m above
  // meets its side after 3 - 0.5 = 2.5.
  cap.direction = 0;
  auto& turned = add_box(world, "turned", {4, 0, 30}, {1, 1, 1});
  // Turned by 45 degrees, the box points an edge at the ray, 0.5 / s = 0.707 before its centre. A
  // ray 0.2 off to the side meets the sloping face 0.2 later, at 4 - 0.707 + 0.2 = 3.493.
  turned.game_object().transform().set_rotation(Quat::axis_angle(kUp, kPi / 4));
  auto& scaled = object_at(world, "scaled", {6, 0, 40});
  scaled.transform().set_local_scale({2, 2, 2});
  // The parent's scale doubles the size of 1 to 2 m, so the near face is at 6 - 1 = 5.
  add_box(world, "scaled child", {6, 0, 40}, {1, 1, 1}, &scaled);
  auto& offset = add_box(world, "offset", {0, 0, 50}, {1, 1, 1});
  // The object stays at x = 0, where the ray starts; the collider alone is shifted, with its near
  // face at 3.5.
  offset.center = {4, 0, 0};

  struct Case {
    Vec3 origin, dir;
    float max;
    const char* expect;  // nullptr: a miss
    float distance;
    Vec3 normal;
  };
  const float s = std::sqrt(0.5f);
  // The limit of 2.4 falls just short of the faces at 2.5 in front and behind. A direction of zero
  // length is a miss, not an error.
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, 100, "near", 2.5f, {-1, 0, 0}},
      {{0, 0, 0}, {7, 0, 0}, 100, "near", 2.5f, {-1, 0, 0}},  // any length: normalised
      {{0, 0, 0}, {1, 0, 0}, 2.4f, nullptr, 0, {}},            // beyond max_distance
      {{0, 0, 0}, {-1, 0, 0}, 2.4f, nullptr, 0, {}},
      {{0, 0, 10}, {1, 0, 0}, 100, "sphere", 3, {-1, 0, 0}},
      {{0, 0, 20}, {1, 0, 0}, 100, "capsule", 3.5f, {-1, 0, 0}},
      {{5, 3, 20}, {0, -1, 0}, 100, "capsule", 2.5f, {0, 1, 0}},
      {{0, 0, 30.2f}, {1, 0, 0}, 100, "turned", 4 - 0.5f / s + 0.2f, {-s, 0, s}},
      {{0, 0, 40}, {1, 0, 0}, 100, "scaled child", 5, {-1, 0, 0}},
      {{0, 0, 50}, {1, 0, 0}, 100, "offset", 3.5f, {-1, 0, 0}},
      {{0, 0, 0}, {0, 0, 0}, 100, nullptr, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ray from " << c.origin.x << "," << c.origin.z << " to " << (c.expect ? c.expect : "nothing"));
    RaycastHit hit;
    // A leftover value, as in a hit that is reused between casts.
    hit.distance = 99;
    const bool got = physics::raycast(c.origin, c.dir, hit, c.max);
    ASSERT_EQ(got, c.expect != nullptr);
    if (!c.expect) {
      EXPECT_FALSE(hit.collider) << "a miss leaves no stale hit";
      continue;
    }
    EXPECT_EQ(hit.object.get()->name(), c.expect);
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    expect_near(hit.normal, c.normal);
    // Distance is in metres along the normalised direction, so a direction of length 7 still
    // reports 2.5.
    expect_near(hit.point, c.origin + c.dir.normalized() * c.distance);
  }
}

TEST(Raycast, ReportsTheHitShapeItsObjectAndItsBodyObject) {
  World world;
  auto& door = object_at(world, "Door", {0, 0, 5});
  // The body sits on the topmost object, while the collider is on its grandchild; the hit has to
  // report both.
  door.add_component<Rigidbody>();
  auto& frame = object_at(world, "Frame", {0, 0, 5}, &door);
  auto& panel = add_box(world, "Panel", {0, 0, 5}, {2, 2, 0.2f}, &frame);
  auto& wall = add_box(world, "Wall", {0, 0, 9}, {4, 4, 0.2f});

  RaycastHit hit;
  ASSERT_TRUE(physics::raycast({0, 0, 0}, kForward, hit));
  EXPECT_EQ(hit.collider.get(), &panel);
  EXPECT_EQ(hit.object.get(), &panel.game_object());
  EXPECT_EQ(hit.body_object.get(), &door) << "the body is the Rigidbody's object, two levels up";
  EXPECT_EQ(&panel.body_object(), &door);

  // With the panel gone the ray continues to the wall behind it, which has no Rigidbody among its
  // ancestors.
  panel.game_object().set_active(false);
  ASSERT_TRUE(physics::raycast({0, 0, 0}, kForward, hit));
  EXPECT_EQ(hit.collider.get(), &wall);
  EXPECT_EQ(hit.body_object.get(), &wall.game_object()) << "a collider without a body is its own body object";
}

TEST(Raycast, DefaultMaskSkipsIgnoreRaycastAndTriggersAreAFlag) {
  World world;
  // The four boxes stand in a row along the ray, so the one that is hit is the first that passes
  // both the mask and the trigger flag.
  add_trigger(world, "trigger", {2, 0, 0}, {1, 1, 1});
  add_box(world, "ignored", {3, 0, 0}, {1, 1, 1}).game_object().set_layer(kIgnoreRaycastLayer);
  add_box(world, "solid", {4, 0, 0}, {1, 1, 1});
  add_box(world, "layer8", {5, 0, 0}, {1, 1, 1}).game_object().set_layer(8);

  struct Case {
    uint32_t mask;
    bool triggers;
    const char* expect;
  };
  // For example, all layers without triggers passes the trigger at x = 2 and hits "ignored" at 3,
  // while a mask of bit 8 alone passes three boxes to reach "layer8" at 5.
  const Case cases[] = {
      {kDefaultRaycastLayers, true, "trigger"},
      {kDefaultRaycastLayers, false, "solid"},
      {kAllLayers, false, "ignored"},
      {1u << 8, true, "layer8"},
      {1u << 9, true, nullptr},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    const bool got = physics::raycast({0, 0, 0}, kRight, hit, physics::kUnlimited, c.mask, c.triggers);
    ASSERT_EQ(got, c.expect != nullptr) << c.mask;
    if (c.expect) {
      EXPECT_EQ(hit.object.get()->name(), c.expect);
    }
  }

  // The layer is read at query time.
  world.find("solid")->set_layer(kIgnoreRaycastLayer);
  RaycastHit hit;
  ASSERT_TRUE(physics::raycast({0, 0, 0}, kRight, hit, physics::kUnlimited, kDefaultRaycastLayers, false));
  // With "solid" moved to the ignored layer, the next box the default mask accepts is "layer8".
  EXPECT_EQ(hit.object.get()->name(), "layer8");
}

TEST(Raycast, ARayFromInsideAColliderDoesNotHitIt) {
  World world;
  auto& player = add_player(world, {0, 0, 0});
  // The eye is inside the player's capsule: the centre of its top sphere is at y = 1.5, 0.1 m
  // below, and the radius is 0.3.
  auto& eye = object_at(world, "Camera", {0, 1.6f, 0}, &player.game_object());
  add_box(world, "Wall", {0, 1, 3}, {4, 4, 0.2f});
  add_box(world, "Crate", {0, 1, 6}, {1, 1, 1});

  RaycastHit hit;
  ASSERT_TRUE(physics::raycast(eye.transform().position(), eye.transform().forward(), hit));
  EXPECT_EQ(hit.object.get()->name(), "Wall");
  EXPECT_NEAR(hit.distance, 2.9f, 1e-4f);
  ASSERT_TRUE(physics::raycast({0, 1, 3}, kForward, hit)) << "from inside the wall";
  EXPECT_EQ(hit.object.get()->name(), "Crate");
  // From outside, the capsule is hit like any collider.
  ASSERT_TRUE(physics::raycast({0, 1, -2}, kForward, hit));
  EXPECT_EQ(hit.collider.get(), &player);
  // The ray starts 2 m behind the capsule's axis, so it meets the surface at 2 - 0.3 = 1.7.
  EXPECT_NEAR(hit.distance, 1.7f, 1e-4f);
}

TEST(Raycast, MovedAndSwitchedCollidersAreSeenByTheNextQuery) {
  World world;
  auto& holder = object_at(world, "Holder", {0, 0, 0});
  auto& box = add_box(world, "Box", {3, 0, 0}, {1, 1, 1}, &holder);
  // Returns -1 for a miss, a value no real hit can have, so misses can be compared exactly.
  auto distance = [&]() {
    RaycastHit hit;
    return physics::raycast({0, 0, 0}, kRight, hit) ? hit.distance : -1.0f;
  };
  world.step();
  EXPECT_NEAR(distance(), 2.5f, 1e-4f);
  box.game_object().transform().set_position({6, 0, 0});  // teleport, no step in between
  EXPECT_NEAR(distance(), 5.5f, 1e-4f);
  holder.transform().set_position({-1, 0, 0});  // an ancestor moves
  // The child moves along with its parent from x = 6 to 5, which puts its near face at 4.5.
  EXPECT_NEAR(distance(), 4.5f, 1e-4f);
  box.size = {3, 1, 1};  // shape fields count from the next step
  world.step_for(0.05);
  // The box now reaches 1.5 m either side of x = 5, so its near face is at 3.5.
  EXPECT_NEAR(distance(), 3.5f, 1e-4f);
  holder.set_active(false);
  EXPECT_EQ(distance(), -1.0f);
  holder.set_active(true);
  EXPECT_NEAR(distance(), 3.5f, 1e-4f);
  box.set_enabled(false);
  EXPECT_EQ(distance(), -1.0f);
  // Enabled again first, so that the miss below comes from the destruction and not from the
  // disabled collider.
  box.set_enabled(true);
  world.destroy(box.game_object());
  EXPECT_EQ(distance(), -1.0f) << "an object being destroyed is not hit";
}

}  // namespace
}  // namespace bh::test
