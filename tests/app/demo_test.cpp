// The demo scene of content/, loaded the way the game loads it, played with pointer events.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/ui/pointer_driver.h"
#include "engine/ui/ui_service.h"
#include "platform/Animation.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Particles.h"
#include "platform/UI.h"
#include "tests/app/game_content.h"

namespace bh::test {
namespace {

// One world runs through the whole test, so the order counts: each part starts from the state the
// earlier taps and drags left behind.
TEST(Demo, TheButtonBeepsAndSparksAndTheHudAnswersThePointer) {
  GameContent content;
  World world;
  // load returns the error text, empty on success; without the content nothing below could be
  // found.
  ASSERT_EQ(content.load(world, BARKHAUS_CONTENT_DIR), "");
  world.load_scene_now("Demo");
  // Taken before any step, so the later comparison shows the animator's turn.
  const Quat start = world.find("Spinner")->transform().local_rotation();
  world.step_for(0.5);
  EXPECT_EQ(world.find("Spinner")->get_component<Animator>()->state(), "spinning");
  EXPECT_NE(world.find("Spinner")->transform().local_rotation(), start) << "the animator turns the spinner";
  EXPECT_EQ(main_camera(), world.find("Player/Eyes")->get_component<Camera>());
  EXPECT_FALSE(world.find("Goal")->get_component<TargetIndicator>()->enabled());

  auto* speaker = world.find("Speaker")->get_component<AudioSource>();
  auto* sparks = world.find("Sparks")->get_component<ParticleSystem>();
  EXPECT_NEAR(speaker->clip_length, 0.25f, 1e-4f) << "the WAV file's length";
  ASSERT_FALSE(speaker->is_playing());
  ASSERT_FALSE(sparks->is_playing());
  GameObject& label = *world.find("HUD/Beep/Label");
  engine::pointer::tap(world, label);  // the label passes its press to the button
  EXPECT_TRUE(speaker->is_playing());
  EXPECT_TRUE(sparks->is_playing());
  world.step_for(0.2);
  EXPECT_GT(sparks->particle_count(), 0);
  // Together with the 0.2 s above this makes 0.5 s since the tap, past the clip's 0.25 s.
  world.step_for(0.3);
  EXPECT_FALSE(speaker->is_playing()) << "a one-shot of 0.25 s";

  auto* slider = world.find("HUD/Volume")->get_component<Slider>();
  EXPECT_EQ(slider->value(), 8);
  const Rect bar = engine::ui_placement(*world.find("HUD/Volume")).screen;
  // The tap point is computed from the bar's place on screen, so it holds for any layout.
  engine::pointer::tap(world, {bar.x + bar.width * 0.25f, bar.y + bar.height * 0.5f});
  EXPECT_EQ(slider->value(), 3) << "a quarter along, in whole numbers";

  auto* stick = world.find("HUD/Stick")->get_component<MoveStick>();
  // The last argument leaves the finger down, so the stick can be read while held; the pointer_up
  // below releases it.
  engine::pointer::drag(world, {200, 150}, {200, 240}, 5, 0, false);
  EXPECT_GT(stick->move_vector().y, 0.9f);
  ui::pointer_up(0, {200, 240});
  world.step();
  EXPECT_FALSE(stick->held());

  auto* look = world.find("HUD/Look")->get_component<LookArea>();
  // A second pointer id, moved sideways only, so the look delta shows in x.
  engine::pointer::drag(world, {900, 400}, {940, 400}, 4, 1, false);
  EXPECT_GT(look->delta().x, 0);
  // The beep had ended before the drags, so a playing speaker here would mean a new press.
  EXPECT_FALSE(speaker->is_playing()) << "a drag over the screen pressed the button";
}

}  // namespace
}  // namespace bh::test
