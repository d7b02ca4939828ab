// The audio cost of a frame with 32 playing placed sources, in two parts: the engine's mix (gain,
// pan, direction and cues of every source, as every frame computes them) and the mixing path
// behind it (the mixer handing those figures to OpenAL Soft and OpenAL rendering 1/60 s of stereo
// at 48 kHz with HRTF on its loopback device, as the window's device thread would).
#include <benchmark/benchmark.h>

#include "engine/audio/audio_service.h"
#include "engine/core/world.h"
#include "engine/render/mesh_library.h"
#include "frontend/audio_mixer.h"
#include "platform/Camera.h"

namespace {

using namespace bh;

struct House {
  World world;
  GameObject& eyes = world.create_object("Eyes");
  House() {
    eyes.add_component<Camera>();
    engine::set_content_root(BARKHAUS_CONTENT_DIR);
    const char* clips[] = {"sounds/fire_loop.wav", "sounds/puppy_loop.wav", "sounds/enemy_steps_loop.wav", "sounds/dog_loop.wav"};
    for (int i = 0; i < 32; ++i) {
      auto& o = world.create_object("Speaker");
      o.transform().set_position({static_cast<float>(i % 8) * 2 - 7, (i / 16) ? -1.5f : 1.0f, static_cast<float>(i / 8) * 3 - 4});
      auto& s = o.add_component<AudioSource>();
      s.clip = clips[i % 4];
      s.loop = true;
      s.spatial_blend = 1;
      s.caption = "cue " + std::to_string(i % 6);
      s.play();
    }
  }
};

void BM_FrameAudio32Sources_EngineMix(benchmark::State& state) {
  House h;
  auto& mix = h.world.service<engine::AudioService>();
  float yaw = 0;
  for (auto _ : state) {
    h.eyes.transform().set_rotation(Quat::euler(0, yaw += 0.01f));
    mix.mix();
  }
  state.counters["sources"] = static_cast<double>(mix.sources().size());
}
BENCHMARK(BM_FrameAudio32Sources_EngineMix);

void BM_FrameAudio32Sources_OpenAlLoopback(benchmark::State& state) {
  House h;
  frontend::AudioMixer mixer(h.world, {.loopback = true, .loopback_rate = 48000});
  if (!mixer.active()) {
    state.SkipWithError("no OpenAL loopback device");
    return;
  }
  auto& mix = h.world.service<engine::AudioService>();
  std::vector<float> out;
  float yaw = 0;
  for (auto _ : state) {
    h.eyes.transform().set_rotation(Quat::euler(0, yaw += 0.01f));
    mix.mix();
    mixer.update();
    out.clear();
    mixer.render(800, out);
  }
  state.counters["voices"] = mixer.playing();
  state.counters["hrtf"] = mixer.hrtf();
}
BENCHMARK(BM_FrameAudio32Sources_OpenAlLoopback);

}  // namespace

BENCHMARK_MAIN();
