// The first-person controller driven through the HUD's stick and look area by pointer events, the
// one input path of touch, desktop keys and the autoplay tour.
#include <gtest/gtest.h>

#include "engine/ui/ui_service.h"
#include "platform/Character.h"
#include "platform/UI.h"
#include "tests/physics/fixtures.h"

namespace bh::test {
namespace {

TEST(HudDrive, StickWalksAndLookAreaTurnsThePlayer) {
  World world;
  world.device().width = 800;
  world.device().height = 400;
  add_box(world, "Floor", {0, -0.5f, 0}, {40, 1, 40});
  CharacterController& cc = add_player(world, {0, 0, 0});
  GameObject& player = cc.game_object();
  GameObject& cam = world.create_object("Camera", &player);
  cam.transform().set_local_position({0, 1.6f, 0});
  auto& fp = player.add_component<FirstPersonController>();
  fp.camera = &cam;

  GameObject& canvas = world.create_object("Canvas");
  canvas.add_component<Canvas>();
  auto area = [&](const char* name, Rect r) -> GameObject& {
    GameObject& o = world.create_object(name, &canvas);
    auto& u = o.add_component<UIRect>();
    u.anchor_min = u.anchor_max = u.pivot = {0, 0};
    u.anchored_position = {r.x, r.y};
    u.size_delta = {r.width, r.height};
    o.add_component<Image>().color = {0, 0, 0, 0};
    return o;
  };
  auto& stick = area("Stick", {0, 0, 400, 400}).add_component<MoveStick>();
  auto& look = area("Look", {400, 0, 400, 400}).add_component<LookArea>();
  fp.move_stick = &stick;
  fp.look_area = &look;
  world.step_for(0.5);  // settle on the floor
  const Vec3 start = player.transform().position();

  // Push the stick fully forward for one second.
  ui::pointer_down(1, {200, 200});
  world.step();
  ui::pointer_move(1, {200, 200 + stick.radius});
  world.step_for(1.0);
  ui::pointer_up(1, {200, 200 + stick.radius});
  world.step_for(0.2);
  const Vec3 walked = player.transform().position() - start;
  EXPECT_GT(walked.z, 0.8f * fp.walk_speed);
  EXPECT_NEAR(walked.x, 0, 0.05f);
  const Vec3 still = player.transform().position();
  world.step_for(0.5);
  EXPECT_NEAR(Vec3::distance(player.transform().position(), still), 0, 1e-3) << "released stick: no motion";

  // Drag right in the look area: the body turns right (towards +x).
  ui::pointer_down(2, {600, 200});
  world.step();
  for (int i = 1; i <= 9; ++i) {
    ui::pointer_move(2, {600.0f + i * 10, 200});
    world.step();
  }
  ui::pointer_up(2, {690, 200});
  world.step();
  EXPECT_GT(player.transform().forward().x, 0.5f);

  // Disabled: the HUD's input is ignored.
  fp.set_enabled(false);
  const Vec3 before = player.transform().position();
  ui::pointer_down(3, {200, 200});
  world.step();
  ui::pointer_move(3, {200, 200 + stick.radius});
  world.step_for(0.5);
  EXPECT_NEAR(Vec3::distance(player.transform().position(), before), 0, 1e-3);
}

}  // namespace
}  // namespace bh::test
