// Audio source state: enable and disable, stop, play-on-load, one-shots and loops in real time.
#include <gtest/gtest.h>

#include "engine/audio/audio_service.h"
#include "engine/core/world.h"
#include "platform/Audio.h"
#include "platform/Engine.h"

namespace bh::test {
namespace {

void set_all_sources(bool on) {  // what the sound switch does
  for (auto* s : scenes::find_all<AudioSource>()) s->set_enabled(on);
}

TEST(Audio, PlayingSourceSwitchedOffAndOnPlaysAgainStoppedStaysStoppedDisabledDoesNotStart) {
  World world;
  auto& track = world.create_object("Music").add_component<AudioSource>();
  track.loop = true;
  track.clip_length = 10;
  auto& click = world.create_object("Click").add_component<AudioSource>();
  click.clip_length = 0.2f;
  auto& stopped = world.create_object("Other track").add_component<AudioSource>();
  stopped.loop = true;

  track.play();
  stopped.play();
  stopped.stop();
  world.step_for(1);
  ASSERT_TRUE(track.is_playing());
  EXPECT_NEAR(track.time(), 1.0, 1e-9);

  set_all_sources(false);
  EXPECT_FALSE(track.is_playing()) << "a disabled source is silent";
  click.play();
  EXPECT_FALSE(click.is_playing()) << "a disabled source does not start";
  world.step_for(2);
  EXPECT_NEAR(track.time(), 1.0, 1e-9) << "its place in the clip holds while it is off";

  set_all_sources(true);
  EXPECT_TRUE(track.is_playing());
  EXPECT_FALSE(stopped.is_playing());
  EXPECT_FALSE(click.is_playing()) << "a play() while disabled is not kept for later";
  world.step_for(0.5);
  EXPECT_NEAR(track.time(), 1.5, 1e-9);
  EXPECT_EQ(world.service<engine::AudioService>().sources().size(), 3u);

  // Deactivating the object counts as disabling the source.
  track.game_object().set_active(false);
  EXPECT_FALSE(track.is_playing());
  EXPECT_EQ(world.service<engine::AudioService>().sources().size(), 2u) << "the mixer sees only enabled sources";
  track.game_object().set_active(true);
  EXPECT_TRUE(track.is_playing());
  track.stop();
  set_all_sources(false);
  set_all_sources(true);
  EXPECT_FALSE(track.is_playing());
}

TEST(Audio, OneShotsFinishAfterTheirLengthInRealTimeLoopsWrap) {
  World world;
  world.set_time_scale(0);  // a paused game still plays its sounds
  auto& shot = world.create_object("Shot").add_component<AudioSource>();
  shot.clip_length = 0.5f;
  auto& loop = world.create_object("Loop").add_component<AudioSource>();
  loop.clip_length = 1;
  loop.loop = true;
  auto& unknown = world.create_object("Unknown length").add_component<AudioSource>();

  shot.play();
  loop.play();
  unknown.play();
  const uint32_t serial = shot.play_serial();
  world.step_for(0.25);
  EXPECT_TRUE(shot.is_playing());
  EXPECT_NEAR(shot.time(), 0.25, 1e-9);
  world.step_for(2.25);
  EXPECT_FALSE(shot.is_playing());
  EXPECT_NEAR(loop.time(), 0.5, 1e-9);
  EXPECT_TRUE(loop.is_playing());
  EXPECT_TRUE(unknown.is_playing()) << "without a known length a one-shot plays until stopped";

  // A finished one-shot does not come back when re-enabled; play() starts it over.
  shot.set_enabled(false);
  shot.set_enabled(true);
  EXPECT_FALSE(shot.is_playing());
  shot.play();
  EXPECT_TRUE(shot.is_playing());
  EXPECT_EQ(shot.time(), 0.0);
  EXPECT_EQ(shot.play_serial(), serial + 1);
}

TEST(Audio, PlayOnLoadPlaysAtTheFirstEnableOnly) {
  World world;
  world.register_scene("s", [](World& w) {
    w.create_object("Active").add_component<AudioSource>().play_on_load = true;
    auto& later = w.create_object("Later");
    later.add_component<AudioSource>().play_on_load = true;
    later.set_active(false);
    w.create_object("Plain").add_component<AudioSource>();
  });
  world.load_scene_now("s");
  auto* active = world.find("Active")->get_component<AudioSource>();
  auto* later = world.find("Later")->get_component<AudioSource>();
  EXPECT_TRUE(active->is_playing());
  EXPECT_FALSE(later->is_playing());
  EXPECT_FALSE(world.find("Plain")->get_component<AudioSource>()->is_playing());
  world.find("Later")->set_active(true);
  EXPECT_TRUE(later->is_playing());

  active->stop();
  active->game_object().set_active(false);
  active->game_object().set_active(true);
  EXPECT_FALSE(active->is_playing());
}

}  // namespace
}  // namespace bh::test
