// The real mixing path: level 10 (a key picked up, the basement door opened, the puppy found), played
// by the autoplay tour with OpenAL Soft's loopback device recording what the game sounds like, frame
// by frame at the headless pace. Where the level's moments happen the recording must carry their
// sounds over the house's quiet bed; with both volumes at 0 it must be near-silent throughout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/autoplay/tour.h"
#include "app/register_types.h"
#include "engine/adnet/ad_config.h"
#include "engine/adnet/ad_network.h"
#include "engine/content/content.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/mesh_library.h"
#include "engine/store/settings_store.h"
#include "frontend/audio_mixer.h"
#include "platform/Animation.h"
#include "platform/Audio.h"
#include "engine/audio/audio_service.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;
const fs::path kContent = BARKHAUS_CONTENT_DIR;

constexpr int kRate = 48000;
constexpr int kPerFrame = kRate / 60;  // the headless frame is 1/60 s

struct Recording {
  std::vector<float> samples;  // stereo, interleaved
  int64_t door = -1, pickup = -1, complete = -1;  // frames of the level's moments, -1: not seen
  std::string result;
  // Root-mean-square level of `frames` frames from frame `at`, both channels.
  double rms(int64_t at, int64_t frames) const {
    const size_t from = static_cast<size_t>(std::max<int64_t>(at, 0)) * kPerFrame * 2;
    const size_t to = std::min(samples.size(), from + static_cast<size_t>(frames) * kPerFrame * 2);
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
  }
  int64_t frames() const { return static_cast<int64_t>(samples.size() / (2 * kPerFrame)); }
};

Recording record_level(int level, int music_percent, int effects_percent, const std::function<void(World&)>& each_frame = {}) {
  Recording rec;
  engine::MemorySettings store;
  store.set("Level" + std::to_string(level) + "Status", 1);
  store.set(audio::kMusicVolumeKey, music_percent);
  store.set(audio::kEffectsVolumeKey, effects_percent);
  World::Config config;
  config.settings = &store;
  TypeRegistry types;
  engine::AssetCache assets;
  World world(config);
  app::register_types(types);
  app::register_asset_loaders(assets);
  std::string error;
  auto ads = engine::adnet::load_config(kContent / "ads.json", error);
  if (ads) world.service<engine::adnet::AdNetwork>().configure(*ads);
  EXPECT_EQ(engine::load_content(world, kContent, types, assets), "");
  world.load_scene_now("Splash");

  engine::set_content_root(kContent);  // where the mixer reads the clips
  frontend::AudioMixer mixer(world, {.loopback = true, .loopback_rate = kRate});
  EXPECT_TRUE(mixer.active());
  EXPECT_EQ(mixer.rate(), kRate);
  int64_t frame = 0;
  auto note = [&](int64_t& at, bool now) {
    if (at < 0 && now) at = frame;
  };
  app::autoplay::TourConfig tour;
  tour.walkthroughs = kContent / "walkthroughs";
  tour.only_level = level;
  tour.step = [&] {
    world.step();
    mixer.update();
    mixer.render(kPerFrame, rec.samples);
    if (GameObject* door = world.find("House/Doors/BasementDoor"))
      if (auto* anim = door->get_component<Animator>()) note(rec.door, anim->in_state("opening"));
    if (GameObject* key = world.find("Player/Camera/Held6")) note(rec.pickup, key->active_in_hierarchy());
    if (GameObject* dances = world.find("Canvas/Celebrations"))
      for (int i = 0; i < dances->child_count(); ++i) note(rec.complete, dances->child(i)->active_in_hierarchy());
    if (each_frame) each_frame(world);
    ++frame;
    return true;
  };
  const auto result = app::autoplay::run_tour(world, tour, [](const std::string&) {});
  rec.result = result.rows.empty() ? result.error : result.rows.back().result;
  return rec;
}

TEST(SoundTour, TheLoopbackRecordingCarriesTheLevelsMomentsAndIsNearSilentWithBothVolumesAtZero) {
  const Recording rec = record_level(10, 0, 100);  // effects only: no music to hide the moments
  ASSERT_EQ(rec.result, "completed");
  ASSERT_GE(rec.door, 0);
  ASSERT_GE(rec.pickup, 0);
  ASSERT_GE(rec.complete, 0);
  ASSERT_LT(rec.pickup, rec.door);
  ASSERT_LT(rec.door, rec.complete);

  // The bed: the quietest tenth of the level's half-second windows between its moments.
  std::vector<double> windows;
  for (int64_t at = rec.pickup - 600; at + 30 < rec.complete; at += 30)
    if (std::abs(at - rec.door) > 60 && std::abs(at - rec.pickup) > 60) windows.push_back(rec.rms(at, 30));
  ASSERT_FALSE(windows.empty());
  std::sort(windows.begin(), windows.end());
  const double bed = windows[windows.size() / 10];
  const double door = rec.rms(rec.door, 30), pickup = rec.rms(rec.pickup, 10), complete = rec.rms(rec.complete, 30);
  std::printf("loopback rms: bed %.4f, pick-up %.4f, door %.4f, level complete %.4f (frames %lld, %lld, %lld)\n", bed,
              pickup, door, complete, static_cast<long long>(rec.pickup), static_cast<long long>(rec.door),
              static_cast<long long>(rec.complete));
  EXPECT_GT(pickup, 0.01);
  EXPECT_GT(door, 0.01);
  EXPECT_GT(complete, 0.01);
  EXPECT_GT(pickup, 2 * bed) << "the pick-up stands out of the bed";
  EXPECT_GT(complete, 2 * bed) << "so does the jingle";
  EXPECT_GT(door, 2 * bed) << "and the door, heard from where it is";

  const Recording quiet = record_level(10, 0, 0);
  ASSERT_EQ(quiet.result, "completed");
  const double loudest = [&] {
    double top = 0;
    for (int64_t at = 0; at < quiet.frames(); at += 30) top = std::max(top, quiet.rms(at, 30));
    return top;
  }();
  std::printf("loopback rms with both volumes at 0: loudest half second %.6f over %lld frames\n", loudest,
              static_cast<long long>(quiet.frames()));
  EXPECT_LT(loudest, 1e-4);
}

// Level 5 as its sounds tell it: the puppy's whimper grows as the player walks up to it, and the
// fire's crackle dies down with the flames the hose puts out.
TEST(SoundTour, ThePuppyGrowsLouderAsThePlayerNearsAndTheFireDiesDownWithItsFlames) {
  float puppy_first = -1, puppy_last = -1, fire_share_first = -1, fire_share_last = -1;
  auto heard = [](World& w, const char* path) -> const AudioSource* {
    GameObject* o = w.find(path);
    auto* s = o ? o->get_component<AudioSource>() : nullptr;
    return s && s->is_playing() && s->heard().gain > 0 ? s : nullptr;
  };
  const Recording rec = record_level(5, 0, 100, [&](World& w) {
    GameObject* hud = w.find("Canvas/HUD");
    if (!hud || !hud->active_in_hierarchy()) return;
    if (const AudioSource* p = heard(w, "Levels/Level5/Puppy/Whimper")) {
      if (puppy_first < 0) puppy_first = p->heard().gain;
      puppy_last = p->heard().gain;
    }
    if (const AudioSource* f = w.find("Levels/Level5/Fire/Crackle") ? w.find("Levels/Level5/Fire/Crackle")->get_component<AudioSource>() : nullptr) {
      const AudioHeard& h = f->heard();
      const float by_distance = f->volume * engine::AudioService::distance_gain(f->rolloff, h.distance, f->min_distance, f->max_distance);
      const float share = by_distance > 0 ? h.gain / by_distance : 0;  // what the flames leave of it
      if (fire_share_first < 0) fire_share_first = share;
      fire_share_last = share;
    }
  });
  ASSERT_EQ(rec.result, "completed");
  ASSERT_GT(puppy_first, 0) << "the puppy is heard from the start";
  EXPECT_GT(puppy_last, 2 * puppy_first) << "and louder once the player is there";
  EXPECT_NEAR(fire_share_first, 1, 0.05) << "the fire at full size";
  EXPECT_LT(fire_share_last, 0.6f * fire_share_first) << "dying down under the hose";
  std::printf("level 5: puppy %.3f -> %.3f, fire share %.2f -> %.2f\n", puppy_first, puppy_last, fire_share_first, fire_share_last);
}

}  // namespace
}  // namespace bh::test
