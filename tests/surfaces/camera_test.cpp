// The main camera's choice, its point conversions, and the target indicator's placement.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/core/world.h"
#include "engine/view/view_service.h"
#include "platform/Camera.h"
#include "platform/UI.h"

namespace bh::test {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void expect_near(Vec3 a, Vec3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

TEST(MainCamera, HighestPriorityActiveAndEnabledCameraTiesByHierarchyOrder) {
  World world;
  EXPECT_EQ(main_camera(), nullptr);
  auto& opening = world.create_object("Opening").add_component<Camera>();
  auto& player = world.create_object("Player");
  auto& eyes = world.create_object("Eyes", &player).add_component<Camera>();
  eyes.priority = 1;
  player.set_active(false);  // the player appears once the opening ends
  EXPECT_EQ(main_camera(), &opening);

  player.set_active(true);
  EXPECT_EQ(main_camera(), &eyes);
  eyes.set_enabled(false);
  EXPECT_EQ(main_camera(), &opening);
  eyes.set_enabled(true);
  world.destroy(player);
  EXPECT_EQ(main_camera(), &opening) << "a camera being destroyed is out at once";
  world.step();

  // A tie goes to the camera earlier in the hierarchy, not the one enabled first.
  auto& root = world.create_object("Root");
  auto& second = world.create_object("B", &root).add_component<Camera>();
  auto& first = world.create_object("A", &root).add_component<Camera>();
  second.priority = first.priority = 5;
  EXPECT_EQ(main_camera(), &second);
  second.game_object().set_parent(nullptr);  // now a root after Root
  EXPECT_EQ(main_camera(), &first);
}

TEST(Camera, ConvertsBetweenWorldScreenAndViewportPoints) {
  World world;
  world.device().width = 800;
  world.device().height = 600;
  auto& cam = world.create_object("Cam").add_component<Camera>();
  cam.field_of_view = 90;  // tan(45°) = 1: a point at depth d is at the top edge when d high
  cam.game_object().transform().set_position({0, 1, 0});

  expect_near(cam.world_to_screen_point({0, 1, 10}), {400, 300, 10}, "straight ahead");
  expect_near(cam.world_to_screen_point({0, 11, 10}), {400, 600, 10}, "top edge");
  expect_near(cam.world_to_viewport_point({5, 1, 10}), {0.5f + 0.5f * 0.5f / (4.0f / 3.0f), 0.5f, 10}, "right");
  EXPECT_LT(cam.world_to_viewport_point({0, 1, -10}).z, 0) << "behind";
  expect_near(cam.screen_to_viewport_point({400, 150, 3}), {0.5f, 0.25f, 3}, "screen to viewport");
  expect_near(cam.viewport_to_screen_point({0.25f, 1, 0}), {200, 600, 0}, "viewport to screen");

  // Turned a quarter round to the right, it looks along +X; a ray through a point's projection
  // points at it.
  cam.game_object().transform().set_rotation(Quat::euler(0, kPi / 2));
  expect_near(cam.world_to_screen_point({10, 1, 0}), {400, 300, 10}, "turned");
  const Vec3 target{7, 3, -2};
  const Vec3 s = cam.world_to_screen_point(target);
  const CameraRay ray = cam.screen_point_to_ray({s.x, s.y});
  expect_near(ray.direction, (target - cam.position()).normalized(), "ray through the projection");

  // An overlay rectangle's pivot, as viewport fractions (the banner placement's conversion).
  auto& canvas = world.create_object("Canvas");
  canvas.add_component<Canvas>();
  auto& r = world.create_object("Banner", &canvas).add_component<UIRect>();
  r.anchor_min = r.anchor_max = {0, 1};
  r.pivot = {0, 1};
  r.anchored_position = {200, -150};
  expect_near(main_camera()->screen_to_viewport_point(r.position()), {0.25f, 0.75f, 0}, "rectangle pivot");
}

TEST(TargetIndicator, SitsOnAVisibleTargetAndAtTheEdgeTowardsAHiddenOne) {
  World world;
  world.device().width = 800;
  world.device().height = 600;
  auto& cam = world.create_object("Cam").add_component<Camera>();
  cam.field_of_view = 90;
  auto& target = world.create_object("Door");
  auto& ind = target.add_component<TargetIndicator>();
  ind.edge_margin = 50;
  auto& shown = world.service<engine::ViewService>().indicators();
  EXPECT_TRUE(shown.empty()) << "it starts disabled";
  ind.set_enabled(true);
  EXPECT_EQ(shown, std::vector<TargetIndicator*>{&ind});

  struct Case {
    const char* what;
    Vec3 at;
    bool on_screen;
    Vec2 point;
    float angle;
  };
  const Case cases[] = {
      {"ahead, a little up", {0, 5, 10}, true, {400, 450}, kPi / 2},
      {"far to the right", {100, 0, 10}, false, {750, 300}, 0},
      {"behind, to the left", {-5, 0, -10}, false, {50, 300}, kPi},  // its projection lies right
      {"straight behind", {0, 0, -10}, false, {400, 50}, -kPi / 2},
  };
  for (const auto& c : cases) {
    target.transform().set_position(c.at);
    const auto p = ind.placement(cam);
    EXPECT_EQ(p.on_screen, c.on_screen) << c.what;
    EXPECT_NEAR(p.point.x, c.point.x, 1e-2f) << c.what;
    EXPECT_NEAR(p.point.y, c.point.y, 1e-2f) << c.what;
    EXPECT_NEAR(std::fabs(std::remainder(p.angle - c.angle, 2 * kPi)), 0, 1e-4f) << c.what;
  }
}

}  // namespace
}  // namespace bh::test
