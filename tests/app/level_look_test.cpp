// What a player sees in the gameplay scene as the content holds it: the fire burning down under the
// hose, the capture, and the view kept inside the walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/fx/particle_service.h"
#include "engine/ui/ui_service.h"
#include "game/level/GameManager.h"
#include "game/mechanics/object_pickup.h"
#include "platform/Character.h"
#include "platform/Engine.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Particles.h"
#include "platform/Physics.h"
#include "platform/UI.h"
#include "tests/app/game_content.h"

namespace bh::test {
namespace {

class LevelLookTest : public ::testing::Test {
 protected:
  void start(int level) {
    settings::set_int("activelevel", level);
    ASSERT_EQ(content.load(world, BARKHAUS_CONTENT_DIR), "");
    world.load_scene_now("gamplay");
    world.step();
    gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
  }
  // Past the opening: the HUD and the player are up.
  void play() {
    while (!gm->gameplay.get()->active_self()) world.step();
    world.step();  // the player's start hooks
  }
  GameObject& player() { return *gm->player.get(); }
  // Puts the player at `at` (feet), facing `yaw` degrees, as the director places it: controllers off.
  void place(Vec3 at, float yaw_degrees) {
    auto* cc = player().get_component<CharacterController>();
    cc->set_enabled(false);
    player().transform().set_position(at);
    player().transform().set_rotation(Quat::axis_angle(kUp, yaw_degrees * 3.14159265f / 180));
    cc->set_enabled(true);
  }

  GameContent content;
  World world;
  GameManager* gm = nullptr;
};

// What the particle pass draws of a fire: its spots as the particle service holds them.
struct FireLook {
  int spots = 0;
  float mean_size = 0;  // metres across
  float height = 0;     // from the bottom of its lowest spot to the top of its highest
};

FireLook look_of(const GameObject& fire) {
  FireLook l;
  double sum = 0;
  float low = 1e9f, high = -1e9f;
  for (const ParticleSystem* ps : find_particle_systems(fire)) {
    if (!ps->is_active_and_enabled()) continue;
    for (const Particle& p : ps->particles()) {
      ++l.spots;
      sum += p.size;
      low = std::min(low, p.position.y - p.size / 2);
      high = std::max(high, p.position.y + p.size / 2);
    }
  }
  l.mean_size = l.spots ? static_cast<float>(sum / l.spots) : 0;
  l.height = l.spots ? high - low : 0;
  return l;
}

// Sprayed without a break, the fire shrinks all the way to the complete panel 9 s after the first
// spray, where it is under a fifth of its size; it never collapses to a few spots on the way.
TEST_F(LevelLookTest, TheFireBurnsDownSteadilyUnderTheHose) {
  start(5);
  play();
  GameObject* fire = world.find("Levels/Level5/Fire");
  ASSERT_NE(fire, nullptr);
  const FireLook full = look_of(*fire);
  ASSERT_GT(full.spots, 300) << "a full fire before the spraying";
  ASSERT_GT(full.height, 0.8f);

  engine::LogCapture log;
  gm->object_Pickup.get()->temp = 2;  // the hose, as the aim on it sets
  place(world.find("Markers/End/End5")->transform().position(), -90);
  while (!log.contains("Fire")) {
    world.step();
    ASSERT_LT(world.now(), 40) << "the player in the zone never sprayed";
  }
  const double first_spray = world.now();

  // The first second: every frame still shows a whole fire, a little smaller.
  while (world.now() < first_spray + 1) {
    world.step();
    const FireLook l = look_of(*fire);
    ASSERT_GT(l.spots, full.spots * 8 / 10) << "collapsed " << world.now() - first_spray << " s into the spraying";
    ASSERT_GT(l.mean_size, full.mean_size * 0.85f);
    ASSERT_GT(l.height, full.height * 0.8f);
  }
  // Then each second smaller than the one before, in its spots and in its height.
  FireLook last = full;
  for (int second = 1; second <= 8; ++second) {
    world.step_for(first_spray + second - world.now());
    const FireLook l = look_of(*fire);
    EXPECT_LT(l.mean_size, last.mean_size * 0.97f) << second << " s";
    EXPECT_LT(l.height, last.height * 0.97f) << second << " s";
    EXPECT_GT(l.spots, full.spots * 8 / 10) << second << " s";
    last = l;
  }
  while (!gm->LevelCom_Panel.get()->active_self()) {
    world.step();
    ASSERT_LT(world.now(), first_spray + 9.5) << "no complete panel 9 s after the first spray";
  }
  const FireLook at_panel = look_of(*fire);
  EXPECT_GT(at_panel.spots, full.spots * 8 / 10) << "still a fire, not a few spots";
  EXPECT_LT(at_panel.mean_size, full.mean_size / 5);
  EXPECT_LT(at_panel.height, full.height / 5);
  EXPECT_GT(at_panel.mean_size, 0);
}

int node_index(engine::UiService& ui, const GameObject* obj) {
  const auto& nodes = ui.layout();
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].object == obj) return static_cast<int>(i);
  return -1;
}

// Looking at the house enemy: the capture shows at once and stays for the 2 s to the fail panel, a
// red flash over the HUD that fades and leaves the vignette and the enemy's silhouette, with its
// sting; the HUD still works beneath it, and the fail panel, drawn over it, takes the taps.
TEST_F(LevelLookTest, TheCaptureShowsAndSoundsForTheTwoSecondsBeforeTheFailPanel) {
  start(0);
  play();
  GameObject* catch_obj = gm->enemy.get();
  ASSERT_NE(catch_obj, nullptr);
  GameObject* flash = catch_obj->find("Flash");
  ASSERT_NE(flash, nullptr);
  auto* sting = catch_obj->get_component<AudioSource>();
  ASSERT_NE(sting, nullptr);
  EXPECT_FALSE(catch_obj->active_in_hierarchy());

  // Behind the enemy, 1.5 m back along its way, facing its back.
  GameObject* enemy = gm->enemy1.get();
  const Vec3 at = enemy->transform().position();
  Vec3 back = enemy->transform().forward() * -1.0f;
  back.y = 0;
  back = back * (1 / back.length());
  const Vec3 from = at + back * 1.5f;
  place({from.x, at.y, from.z}, std::atan2(-back.x, -back.z) * 180 / 3.14159265f);
  engine::LogCapture log;
  while (!log.contains("Enemy detect....")) {
    world.step();
    ASSERT_LT(world.now(), 30) << "the aim never met the enemy";
  }
  const double caught = world.now();
  place(from + back * 3, 0);  // looking away: the capture plays on by itself
  auto& ui = world.service<engine::UiService>();
  GameObject* pause = world.find("Canvas/PauseBtn");
  const Vec2 pause_at = engine::ui_placement(*pause).screen.center();
  float first_alpha = -1, last_alpha = 1;
  while (!gm->LevelFail_Panel.get()->active_self()) {
    ASSERT_TRUE(catch_obj->active_in_hierarchy()) << world.now() - caught << " s after the look";
    if (world.now() < caught + 1.9) {
      ASSERT_TRUE(sting->is_playing()) << world.now() - caught << " s after the look";
    }
    const float a = flash->get_component<Image>()->color.a;
    if (first_alpha < 0) first_alpha = a;
    last_alpha = a;
    EXPECT_EQ(ui.widget_at(pause_at), pause->get_component<Button>()) << "the capture takes no pointer";
    EXPECT_TRUE(gm->gameplay.get()->active_self()) << "the HUD stays as it was";
    EXPECT_EQ(world.time_scale(), 1.0f);
    world.step();
    ASSERT_LT(world.now(), caught + 2.1) << "no fail panel 2 s after the look";
  }
  EXPECT_NEAR(world.now() - caught, 2.0, 0.05);
  EXPECT_GT(first_alpha, 0.5f) << "a red flash at once";
  EXPECT_LT(last_alpha, 0.05f) << "faded by the panel";
  EXPECT_GT(catch_obj->find("Silhouette")->get_component<Image>()->color.a, 0.5f);
  EXPECT_GT(catch_obj->find("Vignette")->get_component<Image>()->color.a, 0.5f);

  // Still shown, beneath the fail panel, whose buttons take the taps.
  world.step();
  EXPECT_TRUE(catch_obj->active_in_hierarchy());
  GameObject* fail = gm->LevelFail_Panel.get();
  EXPECT_LT(node_index(ui, catch_obj->find("Caught")), node_index(ui, fail));
  GameObject* replay = fail->find("Replay");
  const Vec2 replay_at = engine::ui_placement(*replay).screen.center();
  ASSERT_EQ(ui.widget_at(replay_at), replay->get_component<Button>());

  // Replay reloads the level without the capture.
  ui.queue({ui::PointerPhase::down, 0, replay_at});
  ui.queue({ui::PointerPhase::up, 0, replay_at});
  const Ref<GameManager> before(gm);
  for (int i = 0; i < 60 * 10 && before; ++i) world.step();
  ASSERT_FALSE(before) << "replay did not reload the level";
  world.step();
  gm = GameManager::instance.get();
  ASSERT_NE(gm, nullptr);
  EXPECT_FALSE(gm->enemy.get()->active_in_hierarchy());
  EXPECT_FALSE(gm->enemy.get()->get_component<AudioSource>()->is_playing());
  EXPECT_EQ(gm->currentSelectedLevel, 0);
}

// The widest screens the game is laid out for: a phone held in landscape, 4:3 to 21:9.
constexpr float kAspects[] = {4.0f / 3, 16.0f / 9, 20.0f / 9, 21.0f / 9};

// Half the near plane's diagonal: how far its corners reach from the eye.
float near_corner_reach(const Camera& cam, float aspect) {
  const float t = std::tan(cam.field_of_view * 3.14159265f / 360);
  return cam.near_clip * std::sqrt(1 + t * t * (1 + aspect * aspect));
}

// Nothing comes nearer the eye than the player's capsule lets it (the eye sits in its top
// hemisphere), and the near plane's corners stay within that: pressed against a wall, in a corner
// or under a low ceiling, looking anywhere, the view never reaches past the wall.
TEST_F(LevelLookTest, PressedAgainstAWallTheViewStaysInside) {
  start(0);
  play();
  Camera* cam = gm->object_Pickup.get()->cam.get();
  ASSERT_NE(cam, nullptr);
  auto* cc = player().get_component<CharacterController>();
  const float eye = cam->game_object().transform().local_position().y;
  const float top_centre = cc->center.y + cc->height / 2 - cc->radius;
  const float clearance = cc->radius - std::max(eye - top_centre, 0.0f) + cc->skin_width;
  for (float aspect : kAspects)
    EXPECT_LT(near_corner_reach(*cam, aspect), clearance) << "aspect " << aspect;

  GameObject& camera = cam->game_object();
  int pressed = 0, rays = 0;
  for (int start_marker : {0, 2, 5, 6, 9, 11}) {
    const Vec3 spot = world.find("Markers/Start/Start" + std::to_string(start_marker))->transform().position();
    for (int d = 0; d < 8; ++d) {
      const float heading = d * 3.14159265f / 4;
      place(spot, 0);
      const Vec3 dir{std::sin(heading), 0, std::cos(heading)};
      Vec3 last = player().transform().position();
      for (int i = 0; i < 200; ++i) cc->move(dir * 0.05f);  // 10 m into whatever is there
      if (Vec3::distance(last, player().transform().position()) < 9.5f) ++pressed;
      for (int yaw = 0; yaw < 360; yaw += 15)
        for (int pitch = -80; pitch <= 80; pitch += 20) {
          player().transform().set_rotation(Quat::axis_angle(kUp, yaw * 3.14159265f / 180));
          camera.transform().set_local_rotation(Quat::axis_angle(kRight, pitch * 3.14159265f / 180));
          const Vec3 from = cam->position();
          const Quat r = cam->rotation();
          const Vec3 f = r.rotate(kForward), up = r.rotate(kUp), right = r.rotate(kRight);
          const float t = std::tan(cam->field_of_view * 3.14159265f / 360) * cam->near_clip;
          const float wide = t * kAspects[3];
          for (float sx : {-1.f, 1.f})
            for (float sy : {-1.f, 1.f}) {
              const Vec3 corner = from + f * cam->near_clip + right * (sx * wide) + up * (sy * t);
              const Vec3 to = corner - from;
              RaycastHit hit;
              ++rays;
              ASSERT_FALSE(physics::raycast(from, to, hit, to.length(), kDefaultRaycastLayers, false))
                  << "from Start" << start_marker << " pushed towards " << d * 45 << " degrees, looking yaw " << yaw
                  << " pitch " << pitch << ": the near plane reaches past \"" << hit.object.get()->path() << "\" at "
                  << hit.distance << " m";
            }
        }
    }
  }
  EXPECT_GT(pressed, 30) << "most pushes end against a wall or a prop";
  EXPECT_GT(rays, 40000);
}

}  // namespace
}  // namespace bh::test
