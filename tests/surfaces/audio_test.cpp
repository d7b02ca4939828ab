// Audio source state: enable and disable, stop, play-on-load, one-shots and loops in real time.
#include <gtest/gtest.h>

#include "engine/audio/audio_service.h"
#include "engine/core/world.h"
#include "engine/register_types.h"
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

// A WAV file's length from its header: the data chunk's bytes over the format's byte rate.
TEST(Audio, AWavFilesLengthComesFromItsHeader) {
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto chunk = [&](const std::string& id, const std::string& body) {
    return id + le32(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
  };
  // 8000 samples/s, mono, 16-bit: 16000 bytes a second.
  const std::string fmt = chunk("fmt ", std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(16000) + std::string("\x02\x00\x10\x00", 4));
  auto riff = [&](const std::string& chunks) { return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks; };
  const std::string half_second(8000, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    double seconds;
  };
  const std::vector<Case> cases = {
      {"plain", riff(fmt + chunk("data", half_second)), 0.5},
      {"after an odd-sized chunk and its pad byte", riff(fmt + chunk("LIST", "abc") + chunk("data", half_second)), 0.5},
      {"cut off: what is there", riff(fmt + chunk("data", half_second)).substr(0, 44 + 4000), 0.25},
      {"data before its format", riff(chunk("data", half_second) + fmt), 0},
      {"not a WAV file", "OggS" + half_second, 0},
      {"a chunk longer than the file", riff(fmt + "LIST" + le32(100000)), 0},
  };
  for (auto& c : cases) EXPECT_DOUBLE_EQ(engine::wav_seconds(c.bytes), c.seconds) << c.what;
}

}  // namespace
}  // namespace bh::test
