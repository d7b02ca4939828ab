#pragma once
// Particle systems. The engine simulates the live particles in scaled game time, in world space,
// drawing from a random source seeded from the runtime's, so a headless run gives the same
// particles every time.
//
// A system emits from its object's position into a cone around the object's forward direction.
// Each new particle starts with size start_size × start_size_multiplier, speed start_speed ×
// start_speed_multiplier and lifetime start_lifetime × start_lifetime_multiplier. While playing
// and emitting it emits emission_rate particles per second, up to max_particles alive at once; a
// system that is not looping stops emitting after `duration` seconds and stops playing once its
// last particle has died.
//
// Options for systems that the game keeps clearing and playing again (a fire that shrinks one step
// per physics step):
// - prewarm: the system's particles are one continuous flow on a clock of its own, each particle
//   drawn from the system's seed and its place in the flow. Playing a looping prewarmed system that
//   holds no particles fills it at once with those it would hold had it been playing all along
//   under its current settings, so a system cleared and played again shows a steady stream that
//   follows its settings instead of starting over; emission then carries the same flow on.
// - min_lifetime_multiplier and min_speed_multiplier (when above 0): the lifetime and speed
//   multipliers a particle starts with never count below them, however low the game drives them.
// - shape_follows_size: the system scales with its size multiplier relative to the highest value
//   that multiplier has had while it emitted (its full size): the emitter's disc, the particles'
//   speeds and gravity, and the emitter's offset from its parent object all shrink in the same
//   proportion, so the whole system shrinks about its parent and not only its particles.
#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace bh {

class GameObject;
namespace engine {
class ParticleService;
}

struct Particle {
  Vec3 position;  // world, metres
  Vec3 velocity;  // metres per second
  float age = 0;  // seconds
  float lifetime = 1;
  float size = 1;  // metres
};

class ParticleSystem : public Component {
 public:
  // Main settings.
  float duration = 5;  // seconds of one emission cycle
  bool looping = true;
  bool play_on_load = true;  // plays each time it is enabled
  float start_lifetime = 5;  // seconds
  float start_speed = 5;     // metres per second
  float start_size = 1;      // metres
  float start_lifetime_multiplier = 1;
  float start_speed_multiplier = 1;
  float start_size_multiplier = 1;
  float gravity_modifier = 0;  // times the engine's gravity, 9.81 m/s² down
  Color start_color;
  int max_particles = 1000;
  // Emission.
  bool emission_enabled = true;
  float emission_rate = 10;  // particles per second
  // Shape: a cone around the object's forward.
  float cone_angle = 0.4363323f;  // radians from the axis (25°)
  float cone_radius = 0;          // metres: the disc the particles leave from
  // For systems the game replays (above).
  bool prewarm = false;
  float min_lifetime_multiplier = 0;
  float min_speed_multiplier = 0;
  bool shape_follows_size = false;

  // What a particle emitted now starts with, under the multipliers and the options above.
  float effective_lifetime() const;  // seconds
  float effective_speed() const;     // metres per second
  float effective_size() const;      // metres
  // 1, or with shape_follows_size the size multiplier over its highest value so far (0..1).
  float shape_scale() const;

  void set_start_speed(float constant) { start_speed = constant; }

  // Each acts on this system and, with `with_children`, on the systems that find_particle_systems
  // finds below its object.
  // Starts playing (a playing system goes on as it is). Does nothing while disabled.
  void play(bool with_children = true);
  // Stops emitting; the live particles play out.
  void stop(bool with_children = true);
  // Removes every live particle.
  void clear(bool with_children = true);
  // From play() until stop(), or until the last particle of a finished cycle that does not loop
  // has died.
  bool is_playing() const { return playing_; }
  bool is_emitting() const { return playing_ && emitting_ && emission_enabled; }
  int particle_count() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  // Seconds into the current emission cycle.
  float time() const { return static_cast<float>(cycle_time_); }

  void on_enable() override;
  void on_disable() override;

 private:
  friend class engine::ParticleService;
  bool playing_ = false;
  bool emitting_ = false;
  double cycle_time_ = 0;
  float emit_accumulator_ = 0;
  double flow_time_ = 0;  // prewarm: seconds the flow has run
  uint64_t seed_ = 0;     // prewarm: draws of particle i come from (seed_, i)
  float full_size_multiplier_ = 0;  // the highest size multiplier it has emitted with
  std::vector<Particle> particles_;
};

// The particle systems on `obj` and on its descendants that are active (relative to `obj`: their
// own flag and every flag between them and `obj` set), in hierarchy order.
std::vector<ParticleSystem*> find_particle_systems(const GameObject& obj);
// The first of them, or nullptr.
ParticleSystem* first_particle_system(const GameObject& obj);

}  // namespace bh
