// Particle systems: finding them, playing and stopping, the simulation in scaled time.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/fx/particle_service.h"
#include "platform/Particles.h"

namespace bh::test {
namespace {

// Drives particle systems through a stepped World and checks what they report afterwards: which
// systems a search finds, how many particles live, and where they are. The lookup test builds its
// own object tree, while the others share two fixtures: Emitter, a plain jet giving one particle a
// frame, and Replayed, a prewarmed flame that is cleared and played repeatedly. Each fixture owns
// its World and keeps a raw pointer to a system inside it, so the pointer is good only while the
// fixture lives.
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
  // Parents come before children and a whole branch before the next sibling, so Sparks precedes
  // Smoke. UnderOff is active itself but is left out because its parent Off is not.
  EXPECT_EQ(names(find_particle_systems(fire)), (Names{"Fire", "Flames", "Sparks", "Smoke"}));
  EXPECT_EQ(first_particle_system(fire), fire.get_component<ParticleSystem>());

  auto& hose = world.create_object("Hose");
  auto& nozzle = world.create_object("Nozzle", &hose);
  world.create_object("Hidden", &nozzle).add_component<ParticleSystem>();
  // child(0) is Hidden, the only child so far. Deactivating it makes the search pass over the
  // first system in order and reach Spray.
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
  // The defaults hold a steady 30 particles (60 a second for 0.5 s). A zero cone angle sends them
  // all straight along the object's forward, so tests can compare exact velocities.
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
  // The oldest particle has moved 29 times in 30 frames, as it does not move in the frame that
  // emits it. The leading 3 is the emitter's own z.
  EXPECT_NEAR(oldest.position.z, 3 + 4 * 29 / 60.0f, 1e-4f);
  e.world.step_for(1);
  EXPECT_EQ(ps.particle_count(), 60) << "a second's lifetime at 60 a second";

  ps.max_particles = 10;
  ps.clear();
  // Thirty frames would emit 30 particles and none would reach its 1 s lifetime, so only the cap
  // can hold the count at 10.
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
  // The newest particle is at the back. The start speed multiplier of 2 still applies to the speed
  // just set: 7 × 2 = 14.
  EXPECT_EQ(ps.particles().back().velocity.z, 14.0f);

  // Stop lets the live particles play out; play starts a new cycle.
  e.world.step_for(0.5);
  const int alive = ps.particle_count();
  ps.stop();
  EXPECT_FALSE(ps.is_playing());
  e.world.step();
  // The oldest is only about half a second into its 1 s lifetime here.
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
  // This has to be a copy, since the system's own particles are compared with it after more steps.
  const auto before = ps.particles();
  e.world.set_time_scale(0);
  e.world.step_for(1);
  ASSERT_EQ(ps.particle_count(), static_cast<int>(before.size()));
  EXPECT_EQ(ps.particles().back().position, before.back().position) << "a paused game holds its particles";
  e.world.set_time_scale(1);

  ps.looping = false;
  ps.duration = 0.5f;
  // Stopping and clearing first gives the non-looping cycle a fresh start, without the 15
  // particles left from the looping one.
  ps.stop();
  ps.clear();
  ps.play();
  e.world.step_for(0.5);
  EXPECT_FALSE(ps.is_emitting());
  // A cycle that runs out differs from stop(), after which is_playing() is false at once even with
  // particles alive.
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
    // With a zero angle the directions would not vary; the cone and disc make x depend on the
    // seeded random draws.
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

// The fire's pattern: cleared and played again every physics step, with its multipliers driven
// down a little each time.
struct Replayed {
  World world;
  GameObject* fire;
  ParticleSystem* ps;
  Replayed() {
    fire = &world.create_object("Fire");
    fire->transform().set_position({0, 0, 0});
    auto& flames = world.create_object("Flames", fire);
    flames.transform().set_position({0, 0.4f, 0});
    flames.transform().set_rotation(Quat::axis_angle({1, 0, 0}, -1.5707963f));  // up
    // The object stays inactive until its system is configured, so that activating it at the end
    // prewarms with these values: 100 a second for 0.5 s gives 50 particles before any step.
    flames.set_active(false);
    ps = &flames.add_component<ParticleSystem>();
    ps->prewarm = true;
    ps->emission_rate = 100;
    ps->start_lifetime = 0.5f;
    ps->start_speed = 1;
    ps->cone_angle = 0.3f;
    ps->cone_radius = 0.2f;
    ps->max_particles = 1000;
    flames.set_active(true);
  }
  // The world is not stepped here, so whatever particles exist afterwards come from play() alone.
  void replay() {
    ps->clear(false);
    ps->play(false);
  }
  // Measures world height with 0 as the lowest answer, also when there are no particles. The fire
  // stands at y = 0, so this is also the height above the fire, which lets tests compare it by
  // ratio.
  float highest() const {
    float y = 0;
    for (const Particle& p : ps->particles()) y = std::max(y, p.position.y);
    return y;
  }
};

TEST(Particles, APrewarmedSystemIsAFullStreamAtOnceAndReplayingItContinuesTheSameFlow) {
  Replayed r;
  EXPECT_EQ(r.ps->particle_count(), 50) << "a lifetime's worth from the first frame";
  r.world.step_for(0.3);
  const std::vector<Particle> before = r.ps->particles();
  ASSERT_EQ(before.size(), 50u);
  r.replay();
  ASSERT_EQ(r.ps->particle_count(), 50);
  // Matching index by index demands the same order, ages and random offsets, not merely a
  // similar-looking stream.
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_NEAR(Vec3::distance(r.ps->particles()[i].position, before[i].position), 0, 1e-4f) << i;
    EXPECT_NEAR(r.ps->particles()[i].age, before[i].age, 1e-4f) << i;
  }
  // A plain system played again after a clear starts from nothing, as it always has.
  r.ps->prewarm = false;
  r.replay();
  EXPECT_EQ(r.ps->particle_count(), 0);
  r.ps->max_particles = 20;
  r.ps->prewarm = true;
  r.replay();
  EXPECT_EQ(r.ps->particle_count(), 20) << "the newest, up to the cap";
}

TEST(Particles, FloorsKeepAReplayedSystemAliveAndItsShapeFollowsItsSize) {
  Replayed r;
  r.ps->start_size = 0.01f;
  r.ps->start_size_multiplier = 50;
  // Particles made by the constructor's prewarm predate the new size, so the system is replayed
  // before the reference height is taken.
  r.replay();
  r.world.step();
  const float tall = r.highest();
  // The fire scaler's step, 450 times over: lifetime and speed multipliers far below any float.
  auto shrink = [&](int steps) {
    for (int i = 0; i < steps; ++i) {
      r.ps->start_size_multiplier -= 0.1f;
      r.ps->start_speed_multiplier *= 0.05f;
      r.ps->start_lifetime_multiplier *= 0.575f;
      r.replay();
    }
  };
  // Lifetime falls to 0.5 × 0.575^10, about 0.002 s, which at 100 a second leaves room for roughly
  // 0.2 of a particle.
  shrink(10);
  EXPECT_LT(r.ps->particle_count(), 2) << "without floors the flow is all but gone";
  r.ps->min_lifetime_multiplier = 1;
  r.ps->min_speed_multiplier = 1;
  // The multipliers keep their tiny values; the floors of 1 bring the effective lifetime back to
  // 0.5 s, hence 50 particles again.
  r.replay();
  EXPECT_EQ(r.ps->particle_count(), 50);
  EXPECT_NEAR(r.highest(), tall, 0.05f) << "the shape is not asked to follow the size";

  r.ps->shape_follows_size = true;
  shrink(240);  // size multiplier 25: half
  // The scale is measured against the original multiplier of 50, not the 49 in force when the flag
  // was set: 25 / 49 would give 0.51 and miss the tolerance.
  EXPECT_NEAR(r.ps->shape_scale(), 0.5f, 1e-3f);
  EXPECT_EQ(r.ps->particle_count(), 50);
  EXPECT_NEAR(r.ps->particles().back().size, 0.25f, 1e-3f);
  EXPECT_NEAR(r.highest(), tall / 2, 0.03f) << "offset from the fire, speed and disc halve";
  // Half the disc is 0.1, and 0.25 units of travel tilted by 0.3 radians adds about 0.07 sideways,
  // which stays under 0.2.
  for (const Particle& p : r.ps->particles())
    ASSERT_LT(std::hypot(p.position.x, p.position.z), 0.2f) << "within half the disc plus half the spread";
  // The multiplier goes from 25 to 5, a tenth of 50, while the floors keep the particle count
  // unchanged.
  shrink(200);
  EXPECT_EQ(r.ps->particle_count(), 50);
  EXPECT_NEAR(r.ps->shape_scale(), 0.1f, 1e-3f);
  EXPECT_NEAR(r.highest(), tall / 10, 0.01f);
}

}  // namespace
}  // namespace bh::test
