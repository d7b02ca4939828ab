// Audio source state: enable and disable, stop, play-on-load, one-shots and loops in real time.
#include <gtest/gtest.h>

#include "engine/audio/audio_service.h"
#include "engine/core/world.h"
#include "engine/register_types.h"
#include "engine/store/settings_store.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Particles.h"
#include "platform/UI.h"
#include "platform/Engine.h"

namespace bh::test {
namespace {

// Goes through the enabled flag and not through stop() or play(), so each source keeps its own
// record of whether it was playing. No world is passed: the sources are looked up through the
// scenes functions.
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
  // Started and then stopped, so the switch below meets a source that has played before but must
  // not come back.
  stopped.stop();
  world.step_for(1);
  ASSERT_TRUE(track.is_playing());
  EXPECT_NEAR(track.time(), 1.0, 1e-9);

  set_all_sources(false);
  EXPECT_FALSE(track.is_playing()) << "a disabled source is silent";
  // The click is asked to play while the switch is off; the check after switching on shows that
  // the request was lost and not put off.
  click.play();
  EXPECT_FALSE(click.is_playing()) << "a disabled source does not start";
  world.step_for(2);
  EXPECT_NEAR(track.time(), 1.0, 1e-9) << "its place in the clip holds while it is off";

  set_all_sources(true);
  EXPECT_TRUE(track.is_playing());
  EXPECT_FALSE(stopped.is_playing());
  EXPECT_FALSE(click.is_playing()) << "a play() while disabled is not kept for later";
  world.step_for(0.5);
  // 1 s before the switch and 0.5 s after it; the 2 s in between are not counted.
  EXPECT_NEAR(track.time(), 1.5, 1e-9);
  // All three are enabled and therefore listed, though only one is playing: the list depends on
  // being enabled, not on being heard.
  EXPECT_EQ(world.service<engine::AudioService>().sources().size(), 3u);

  // Deactivating the object counts as disabling the source.
  track.game_object().set_active(false);
  EXPECT_FALSE(track.is_playing());
  EXPECT_EQ(world.service<engine::AudioService>().sources().size(), 2u) << "the mixer sees only enabled sources";
  track.game_object().set_active(true);
  EXPECT_TRUE(track.is_playing());
  // An explicit stop() outlasts the switch, even for a source that has resumed twice before.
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
  // Neither a length nor a loop is set, so nothing tells the source when its sound is over.
  auto& unknown = world.create_object("Unknown length").add_component<AudioSource>();

  shot.play();
  loop.play();
  unknown.play();
  // The serial goes up with each play(). Read after the first one, it lets the end of the test
  // show that finishing and re-enabling did not count as plays.
  const uint32_t serial = shot.play_serial();
  world.step_for(0.25);
  EXPECT_TRUE(shot.is_playing());
  EXPECT_NEAR(shot.time(), 0.25, 1e-9);
  // 2.5 s in all: the shot ended at 0.5 s, and the 1 s loop has wrapped twice and stands at 0.5.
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
  // play_on_load is set after add_component() returns, and "Later" is switched off after that. The
  // expectations hold only if starting is decided once this function has set everything up.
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
  // This is the first time the source is enabled in the loaded scene, so its play-on-load happens
  // now.
  world.find("Later")->set_active(true);
  EXPECT_TRUE(later->is_playing());

  // The flag has been used up by the first enable; switching the object off and on again does not
  // replay a stopped sound.
  active->stop();
  active->game_object().set_active(false);
  active->game_object().set_active(true);
  EXPECT_FALSE(active->is_playing());
}

// A listener (the main camera) at eye height on the ground floor, looking along +Z.
struct Room {
  // Declared before the camera, because the constructor creates the camera in this world.
  World world;
  Camera& camera;
  Room() : camera(world.create_object("Eyes").add_component<Camera>()) { camera.game_object().transform().set_position({0, 1.6f, 0}); }
  // Makes a looping source that is already playing and fully placed in space. With a range of 1 to
  // 20 m, the logarithmic gain is 1 / distance, held at 0.05 from 20 m on, and the linear one is
  // (20 - distance) / 19. Callers change volume, blend or kind afterwards, and step the world
  // before they read heard().
  AudioSource& placed(const char* name, Vec3 at, AudioRolloff rolloff = AudioRolloff::logarithmic) {
    auto& s = world.create_object(name).add_component<AudioSource>();
    s.game_object().transform().set_position(at);
    s.loop = true;
    s.spatial_blend = 1;
    s.min_distance = 1;
    s.max_distance = 20;
    s.rolloff = rolloff;
    s.play();
    return s;
  }
};

TEST(AudioMix, GainFallsWithDistancePerTheRolloffAndTheBlendMixesInTheFlatSound) {
  struct Case {
    AudioRolloff rolloff;
    float blend, distance, gain;
  };
  // For the linear rolloff at 10.5 m, (20 - 10.5) / 19 = 0.5. For a blend of 0.5 at 4 m, half of
  // the flat 1 and half of the placed 0.25 make 0.625.
  const std::vector<Case> cases = {
      {AudioRolloff::logarithmic, 1, 0.5f, 1},     // closer than minDistance: full
      {AudioRolloff::logarithmic, 1, 4, 0.25f},    // min / distance
      {AudioRolloff::logarithmic, 1, 20, 0.05f},   // at maxDistance
      {AudioRolloff::logarithmic, 1, 40, 0.05f},   // held beyond it
      {AudioRolloff::linear, 1, 1, 1},
      {AudioRolloff::linear, 1, 10.5f, 0.5f},
      {AudioRolloff::linear, 1, 20, 0},
      {AudioRolloff::linear, 1, 30, 0},
      {AudioRolloff::logarithmic, 0.5f, 4, 0.625f},  // half flat, half placed
      {AudioRolloff::linear, 0, 30, 1},              // flat: distance does not matter
  };
  for (const Case& c : cases) {
    Room room;
    // At the camera's own height and straight ahead, so the distance to the listener is exactly
    // the case's and no floor lies between them.
    auto& s = room.placed("Speaker", {0, 1.6f, c.distance}, c.rolloff);
    // A volume other than 1 shows that it multiplies the result: at 4 m, 0.8 * 0.25 = 0.2.
    s.volume = 0.8f;
    s.spatial_blend = c.blend;
    room.world.step();
    EXPECT_NEAR(s.heard().gain, 0.8f * c.gain, 1e-5) << "rolloff " << int(c.rolloff) << " blend " << c.blend << " at " << c.distance;
  }
}

TEST(AudioMix, ASourceToTheRightIsPlacedRightAndTurningTheCameraMovesIt) {
  Room room;
  auto& right = room.placed("Right", {3, 1.6f, 0});
  auto& left = room.placed("Left", {-3, 1.6f, 0});
  auto& ahead = room.placed("Ahead", {0, 1.6f, 3});
  auto& behind = room.placed("Behind", {0, 1.6f, -3});
  auto& flat = room.placed("Flat", {3, 1.6f, 0});
  // In the same place as "Right", so only the blend can account for its pan of 0.
  flat.spatial_blend = 0;
  room.world.step();
  EXPECT_NEAR(right.heard().pan, 1, 1e-5);
  EXPECT_NEAR(left.heard().pan, -1, 1e-5);
  EXPECT_NEAR(ahead.heard().pan, 0, 1e-5);
  // Pan is 0 for a source ahead and for one behind; the z of the direction tells them apart, and
  // the captions rely on that difference.
  EXPECT_GT(ahead.heard().direction.z, 0.99f);
  EXPECT_LT(behind.heard().direction.z, -0.99f);
  EXPECT_EQ(flat.heard().pan, 0);
  EXPECT_EQ(right.heard().gain, left.heard().gain);
  // The last argument is 1 for the placed sources and 0 for the flat one, like their blend; at 0
  // the caption names no direction.
  EXPECT_EQ(engine::caption_line("puppy whimpering", left.heard(), 1), "puppy whimpering, left");
  EXPECT_EQ(engine::caption_line("footsteps", behind.heard(), 1), "footsteps behind you");
  EXPECT_EQ(engine::caption_line("music", flat.heard(), 0), "music");

  // Turned a quarter to the right (yaw +90 degrees), the right-hand source is now ahead and the
  // one that was ahead is on the left.
  room.camera.game_object().transform().set_rotation(Quat::euler(0, 1.5707964f));
  // heard() holds the result of the last step, so the turn shows only after another one.
  room.world.step();
  EXPECT_NEAR(right.heard().pan, 0, 1e-4);
  EXPECT_NEAR(ahead.heard().pan, -1, 1e-4);
}

TEST(AudioMix, OneFloorDownIsQuieterThanTheSameRoomAtTheSameDistance) {
  Room room;
  auto& same = room.placed("Same room", {3, 1.6f, 0});
  auto& below = room.placed("Basement", {0, -1.4f, 0});  // 3 m straight down
  // 6 m below the listener, two floors down.
  auto& two_down = room.placed("Two down", {0, -4.4f, 0});
  room.world.step();
  // With equal distances the rolloff is equal too, 1/3 for both, so any difference in gain comes
  // from the floor: 1/3 * 0.3 = 0.1 for the basement.
  EXPECT_NEAR(same.heard().distance, below.heard().distance, 1e-5);
  EXPECT_EQ(same.heard().storeys, 0);
  EXPECT_EQ(below.heard().storeys, -1);
  EXPECT_NEAR(below.heard().gain, same.heard().gain * 0.3f, 1e-5);
  // At 6 m the rolloff alone gives 1/6, and one floor's factor makes that 0.05. The bound is 0.1 *
  // 0.3 = 0.03, so the second floor has to cost something as well.
  EXPECT_LT(two_down.heard().gain, below.heard().gain * 0.3f + 1e-6f);
  EXPECT_EQ(engine::caption_line("enemy footsteps", below.heard(), 1), "enemy footsteps, below");
  // Without a main camera a placed source is heard flat rather than from the world's origin.
  room.camera.set_enabled(false);
  room.world.step();
  // Full gain: distance and floors both drop out when there is no listener to measure from.
  EXPECT_EQ(below.heard().gain, 1);
}

TEST(AudioMix, SwitchedOffEverySourceIsSilentAndAnEnabledOnePlaysAgainAtItsPlace) {
  Room room;
  auto& music = room.placed("Music", {0, 1.6f, 0});
  music.spatial_blend = 0;
  music.kind = AudioKind::music;
  auto& fire = room.placed("Fire", {2, 1.6f, 0});
  auto& click = room.placed("Click", {0, 1.6f, 0});
  // placed() starts every source, so this one has to be stopped before it can stand for a sound
  // that is not playing.
  click.stop();
  room.world.step();
  ASSERT_GT(music.heard().gain, 0);
  ASSERT_GT(fire.heard().gain, 0);

  set_all_sources(false);
  click.play();
  room.world.step();
  // The step brings heard() to 0 for disabled sources too, so no gain from before the switch
  // lingers.
  for (AudioSource* s : {&music, &fire, &click}) EXPECT_EQ(s->heard().gain, 0) << s->game_object().name();

  set_all_sources(true);
  room.world.step();
  EXPECT_GT(music.heard().gain, 0);
  // 2 m away on the logarithmic rolloff, 1 / 2: the same place and level as before the switch.
  EXPECT_NEAR(fire.heard().gain, 0.5f, 1e-5);
  EXPECT_EQ(click.heard().gain, 0) << "a play() while off is not kept";
}

TEST(AudioMix, StoredVolumesScaleEverySourceOfTheirKindAndCaptionsNameWhatIsHeard) {
  Room room;
  auto& music = room.placed("Music", {0, 1.6f, 0});
  music.kind = AudioKind::music;
  music.spatial_blend = 0;
  auto& puppy = room.placed("Puppy", {-2, 1.6f, 0});
  puppy.caption = "puppy whimpering";
  // Near the end of the linear range: (20 - 19.8) / 19 is about 0.01, and half of that once the
  // effects volume is at 50. The source plays, but below what a caption reports.
  auto& far = room.placed("Far", {0, 1.6f, 19.8f}, AudioRolloff::linear);
  far.caption = "dog barking";
  room.world.step();
  EXPECT_TRUE(audio::captions().empty()) << "captions are off by default";

  auto& st = room.world.settings();
  // The volumes are stored as percentages, so 25 becomes a factor of 0.25. Changes are picked up
  // by the next step.
  st.set(audio::kMusicVolumeKey, 25);
  st.set(audio::kEffectsVolumeKey, 50);
  st.set(audio::kCaptionsKey, 1);
  room.world.step();
  EXPECT_NEAR(music.heard().gain, 0.25f, 1e-5);
  // The puppy is 2 m away, which gives 0.5, and the effects volume halves it.
  EXPECT_NEAR(puppy.heard().gain, 0.25f, 1e-5) << "half of min / distance";
  EXPECT_EQ(audio::captions(), std::vector<std::string>{"puppy whimpering, left"}) << "the far dog is too quiet to name";

  puppy.stop();
  // The caption is still there 1 s after the stop and gone after 2 s, so its stay ends somewhere
  // between the two.
  room.world.step_for(1);
  EXPECT_EQ(audio::captions().size(), 1u) << "a caption stays a moment after its sound";
  room.world.step_for(1);
  EXPECT_TRUE(audio::captions().empty());

  st.set(audio::kMusicVolumeKey, 0);
  st.set(audio::kEffectsVolumeKey, 0);
  room.world.step();
  EXPECT_EQ(music.heard().gain, 0);
  // This source is still playing, so its silence comes from the volume setting alone.
  EXPECT_EQ(far.heard().gain, 0);
}

// Cues start a source from what the game already does: an object shown, a text, walking.
TEST(AudioCues, ShownObjectsTextsAndStridesPlayASourceOnlyOnTheChangeAfterItIsEnabled) {
  Room room;
  auto& panel = room.world.create_object("Panel");
  auto& jingle = room.world.create_object("Jingle").add_component<AudioSource>();
  jingle.clip_length = 0.5f;
  jingle.play_when_active = {Ref<GameObject>(&panel)};
  auto& timer = room.world.create_object("Timer").add_component<Text>();
  // The text begins outside the tick's list, so a later match is a real change.
  timer.text = "00:12";
  auto& tick = room.world.create_object("Tick").add_component<AudioSource>();
  tick.clip_length = 0.1f;
  tick.play_when_text = Ref<Text>(&timer);
  tick.texts = {"00:10", "00:09"};
  // This first step gives the cues their starting point; only what changes after it can set off a
  // sound.
  room.world.step();
  EXPECT_FALSE(jingle.is_playing()) << "an object already shown when the source starts watching is no cue";

  // Hiding is a change too, but not a cue. It comes first because the panel was visible from the
  // start and has to be hidden before it can be shown.
  panel.set_active(false);
  room.world.step();
  EXPECT_FALSE(jingle.is_playing());
  panel.set_active(true);
  room.world.step();
  EXPECT_TRUE(jingle.is_playing());

  // The text changes to one that is not listed, so the change alone does not start the tick.
  timer.text = "00:11";
  room.world.step();
  EXPECT_FALSE(tick.is_playing());
  timer.text = "00:10";
  room.world.step();
  EXPECT_TRUE(tick.is_playing());

  // Footsteps: one every stride walked over a listed floor, none over another or standing still.
  auto& walker = room.world.create_object("Walker");
  auto& wood = room.world.create_object("Wood");
  wood.transform().set_position({0, -0.1f, 0});
  // Centred at y = -0.1 and 0.2 high, the wood has its top at y = 0, where the walker moves, and
  // reaches from x = -2 to x = 2.
  wood.transform().set_local_scale({4, 0.2f, 4});
  // A child of the walker, so the source moves with it and needs no position of its own.
  auto& steps = room.world.create_object("Steps", &walker).add_component<AudioSource>();
  steps.clip_length = 0.05f;
  steps.stride = 0.5f;
  steps.floors = {Ref<GameObject>(&wood)};
  // Steps are counted by the serial because a clip of 0.05 s may be over before is_playing() is
  // looked at.
  const uint32_t before = steps.play_serial();
  // The walk goes from x = -1 to 0.475, which is 1.475 m and just short of a third stride of 0.5
  // m, so two steps are expected.
  for (int i = 0; i < 60; ++i) {  // 1.5 m over the wood at 1.5 m/s
    walker.transform().set_position({-1.0f + 0.025f * static_cast<float>(i), 0, 0});
    room.world.step();
  }
  EXPECT_EQ(steps.play_serial() - before, 2u) << "a step each half metre";
  // Starts with a jump to x = 2.5, past the wood. Neither the jump nor the walk to 3.975 may add a
  // step, though both are longer than a stride.
  for (int i = 0; i < 60; ++i) {  // off the wood's edge at x = 2
    walker.transform().set_position({2.5f + 0.025f * static_cast<float>(i), 0, 0});
    room.world.step();
  }
  EXPECT_EQ(steps.play_serial() - before, 2u) << "not over a floor of this sound";

  // An enemy's footsteps are heard while it moves; a fire's crackle dies down with its flames.
  auto& enemy = room.placed("Enemy", {0, 1.6f, 2});
  enemy.while_moving = true;
  auto& flames = room.world.create_object("Flames").add_component<ParticleSystem>();
  // The size at the start is the measure for full loudness: the fire is at gain 1 with a
  // multiplier of 4 and at 1 / 4 = 0.25 once it drops to 1.
  flames.start_size_multiplier = 4;
  // 1 m is the minimum distance, so the rolloff is 1 and the gain shows the flames' effect only.
  auto& fire = room.placed("Fire", {0, 1.6f, 1});
  fire.follow_particles = Ref<ParticleSystem>(&flames);
  room.world.step();
  EXPECT_EQ(enemy.heard().gain, 0);
  EXPECT_NEAR(fire.heard().gain, 1, 1e-5);
  // A move of 2 cm in one step is enough to count as moving. At about 2 m the gain is then near
  // 0.5, hence the bound of 0.4.
  enemy.game_object().transform().set_position({0.02f, 1.6f, 2});
  flames.start_size_multiplier = 1;
  room.world.step();
  EXPECT_GT(enemy.heard().gain, 0.4f);
  EXPECT_NEAR(fire.heard().gain, 0.25f, 1e-5);
  // The sound is checked half a second after the last move and not in the very next step, so the
  // test leaves open how fast it dies away.
  room.world.step_for(0.5);
  EXPECT_EQ(enemy.heard().gain, 0) << "standing still again";
  flames.stop();
  room.world.step();
  EXPECT_EQ(fire.heard().gain, 0) << "a fire that no longer burns is silent";
}

// A WAV file's length from its header: the data chunk's bytes over the format's byte rate.
TEST(Audio, AWavFilesLengthComesFromItsHeader) {
  // Writes the lowest byte first by shifting, so the bytes come out the same on any machine.
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // A chunk is its id, its size and its body. An odd body gets a pad byte that the size does not
  // count, so a reader has to skip it by itself.
  auto chunk = [&](const std::string& id, const std::string& body) {
    return id + le32(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
  };
  // 8000 samples/s, mono, 16-bit: 16000 bytes a second.
  const std::string fmt = chunk("fmt ", std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(16000) + std::string("\x02\x00\x10\x00", 4));
  // The size in the outer header covers the four letters "WAVE" and the chunks, but not the eight
  // bytes before them.
  auto riff = [&](const std::string& chunks) { return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks; };
  // 8000 bytes at 16000 a second are 0.5 s.
  const std::string half_second(8000, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    double seconds;
  };
  // In the cut-off case 44 is everything before the samples: 12 bytes of outer header, 24 of
  // format chunk and 8 of data header. The 4000 bytes left give 0.25 s, although the header still
  // promises 8000. Where no length can be worked out, as when the data comes before the byte rate
  // is known, the result is 0.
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
