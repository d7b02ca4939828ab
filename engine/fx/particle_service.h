#pragma once
// Simulates the particle systems that are active and enabled. It advances them in the frame's
// render phase by the frame's scaled delta, just before drawing, so a system played in a frame's
// ticks emits in that same frame; a paused game (time scale 0) holds every particle. Random draws
// come from a source seeded from the runtime's random source when the service is made, so
// particles never shift the game's own random sequence.
#include <random>
#include <vector>

#include "engine/core/world.h"
#include "platform/Particles.h"

namespace bh::engine {

class ParticleService final : public FrameSystem {
 public:
  static constexpr float kGravity = 9.81f;

  explicit ParticleService(World& world);
  ~ParticleService() override;
  ParticleService(const ParticleService&) = delete;
  ParticleService& operator=(const ParticleService&) = delete;

  const std::vector<ParticleSystem*>& systems() const { return systems_; }
  void add(ParticleSystem& s) { systems_.push_back(&s); }
  void remove(ParticleSystem& s) { std::erase(systems_, &s); }

  // Advances one system by dt scaled seconds.
  void simulate(ParticleSystem& s, float dt);
  // Fills a prewarmed system with the particles its flow holds now (see ParticleSystem).
  void prewarm(ParticleSystem& s);
  // A seed for a prewarmed system's flow, from the service's random source.
  uint64_t new_seed();
  void run(FramePhase phase, double dt) override;

 private:
  float random01();
  void emit(ParticleSystem& s);
  void emit_flow(ParticleSystem& s, float dt);
  template <class Draw>
  Particle make_particle(ParticleSystem& s, Draw&& random, float age);

  World& world_;
  std::mt19937_64 rng_;
  std::vector<ParticleSystem*> systems_;
};

}  // namespace bh::engine
