// Particle systems: finding them, playing and stopping, the simulation in scaled time.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/fx/particle_service.h"
#include "platform/Particles.h"

namespace bh::test {
namespace {

std::vector<std::string> names(const std::vector<ParticleSystem*>& systems) {
  std::vector<std::string> out;
  for (auto* s : systems) out.push_back(s->game_object().name());
  return out;
}

TEST(Particles, FoundOnTheObjectAndItsActiveDescendantsInHierarchyOrder) {
  World world;
  auto& fire = world.create_object("Fire");
  fire.add_component<ParticleSystem>();
  auto& flames = world.create_object("Flames", &fire);
  flames.add_component<ParticleSystem>();
  world.create_object("Sparks", &flames).add_component<ParticleSystem>();
  auto& off = world.create_object("Off", &fire);
  off.add_component<ParticleSystem>();
  world.create_object("UnderOff", &off).add_component<ParticleSystem>();
  off.set_active(false);
  auto& smoke = world.create_object("Smoke", &fire);
  smoke.add_component<ParticleSystem>().set_enabled(false);  // a disabled system is still found
  world.create_object("Zone", &fire);

  using Names = std::vector<std::string>;
  EXPECT_EQ(names(find_particle_systems(fire)), (Names{"Fire", "Flames", "Sparks", "Smoke"}));
  EXPECT_EQ(first_particle_system(fire), fire.get_component<ParticleSystem>());

  auto& hose = world.create_object("Hose");
  auto& nozzle = world.create_object("Nozzle", &hose);
  world.create_object("Hidden", &nozzle).add_component<ParticleSystem>();
  nozzle.child(0)->set_active(false);
  auto& spray = world.create_object("Spray", &nozzle);
  spray.add_component<ParticleSystem>();
  EXPECT_EQ(first_particle_system(hose), spray.get_component<ParticleSystem>()) << "depth-first, active only";
  EXPECT_EQ(first_particle_system(*world.find("Fire/Zone")), nullptr);

  // Activity counts below the object asked about: an inactive fire still knows its own systems.
  fire.set_active(false);
  EXPECT_EQ(names(find_particle_systems(fire)), (Names{"Fire", "Flames", "Sparks", "Smoke"}));
}

struct Emitter {
  World world;
  ParticleSystem* ps;
  explicit Emitter(uint64_t seed = 1) : world(World::Config{.seed = seed}) {
    auto& o = world.create_object("Jet");
    o.transform().set_position({1, 2, 3});
    ps = &o.add_component<ParticleSystem>();
    ps->emission_rate = 60;  // one a frame
    ps->start_lifetime = 0.5f;
    ps->start_speed = 2;
    ps->cone_angle = 0;
  }
};

TEST(Particles, EmitAtTheRateWithTheMultipliersAndLiveOutTheirLifetime) {
  Emitter e;
  ParticleSystem& ps = *e.ps;
  EXPECT_TRUE(ps.is_playing()) << "plays when loaded";
  ps.start_size = 0.5f;
  ps.start_size_multiplier = 3;
  ps.start_speed_multiplier = 2;
  ps.start_lifetime_multiplier = 2;  // 1 s
  e.world.step_for(0.5);
  EXPECT_EQ(ps.particle_count(), 30);
  const Particle& oldest = ps.particles().front();
  EXPECT_FLOAT_EQ(oldest.size, 1.5f);
  EXPECT_EQ(oldest.velocity, (Vec3{0, 0, 4})) << "along the object's forward at speed × multiplier";
  EXPECT_NEAR(oldest.position.z, 3 + 4 * 29 / 60.0f, 1e-4f);
  e.world.step_for(1);
  EXPECT_EQ(ps.particle_count(), 60) << "a second's lifetime at 60 a second";

  ps.max_particles = 10;
  ps.clear();
  e.world.step_for(0.5);
  EXPECT_EQ(ps.particle_count(), 10);

  // The hose's pattern: a constant start speed, emission switched by power.
  ps.set_start_speed(7);
  ps.emission_enabled = false;
  EXPECT_TRUE(ps.is_playing());
  EXPECT_FALSE(ps.is_emitting());
  e.world.step_for(1);
  EXPECT_EQ(ps.particle_count(), 0);
  ps.emission_enabled = true;
  ps.max_particles = 100;
  e.world.step();
  EXPECT_EQ(ps.particles().back().velocity.z, 14.0f);

  // Stop lets the live particles play out; play starts a new cycle.
  e.world.step_for(0.5);
  const int alive = ps.particle_count();
  ps.stop();
  EXPECT_FALSE(ps.is_playing());
  e.world.step();
  EXPECT_EQ(ps.particle_count(), alive) << "none is emitted, none has aged out yet";
  e.world.step_for(1);
  EXPECT_EQ(ps.particle_count(), 0);
  ps.play();
  e.world.step();
  EXPECT_EQ(ps.particle_count(), 1);
}

TEST(Particles, PausedByTimeScaleEndAfterANonLoopingCycleSilentWhileDisabled) {
  Emitter e;
  ParticleSystem& ps = *e.ps;
  e.world.step_for(0.25);
  const auto before = ps.particles();
  e.world.set_time_scale(0);
  e.world.step_for(1);
  ASSERT_EQ(ps.particle_count(), static_cast<int>(before.size()));
  EXPECT_EQ(ps.particles().back().position, before.back().position) << "a paused game holds its particles";
  e.world.set_time_scale(1);

  ps.looping = false;
  ps.duration = 0.5f;
  ps.stop();
  ps.clear();
  ps.play();
  e.world.step_for(0.5);
  EXPECT_FALSE(ps.is_emitting());
  EXPECT_TRUE(ps.is_playing()) << "its particles are still alive";
  e.world.step_for(0.5);
  EXPECT_EQ(ps.particle_count(), 0);
  EXPECT_FALSE(ps.is_playing());

  ps.set_enabled(false);
  ps.play();
  e.world.step();
  EXPECT_FALSE(ps.is_playing());
  EXPECT_EQ(ps.particle_count(), 0);
}

TEST(Particles, SameSeedSameParticles) {
  auto run = [](uint64_t seed) {
    Emitter e(seed);
    e.ps->cone_angle = 0.5f;
    e.ps->cone_radius = 0.2f;
    e.world.step_for(0.5);
    std::vector<float> xs;
    for (const auto& p : e.ps->particles()) xs.push_back(p.position.x);
    return xs;
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));
}

}  // namespace
}  // namespace bh::test
