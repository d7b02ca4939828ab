/*
 * Moves, ages and spawns particles, and handles the play, stop and enable calls that steer their
 * systems. Enabling a system registers it with the world's ParticleService, whose run simulates
 * the registered systems; disabling takes it off and drops its particles. Both ways of emitting go
 * through make_particle: an ordinary system accumulates fractions of a particle and draws from the
 * service's generator, while a prewarmed looping one numbers its particles along a flow clock and
 * draws from its seed and that number. The seed must therefore be set before prewarm runs.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/fx/particle_service.h"

namespace bh {

namespace {
// Depth first, an object before its children. An inactive or dying child hides its whole subtree,
// but the starting object itself is not checked.
void collect(const GameObject& o, std::vector<ParticleSystem*>& out) {
  for (auto* p : o.get_components<ParticleSystem>()) out.push_back(p);
  for (int i = 0; i < o.child_count(); ++i)
    if (const GameObject* ch = o.child(i); ch->active_self() && !ch->destroying()) collect(*ch, out);
}

// With children, self is reached through its own object, so other systems on that object get f
// too.
template <class F>
void for_system_and_children(ParticleSystem& self, bool with_children, F&& f) {
  if (!with_children) {
    f(self);
    return;
  }
  for (ParticleSystem* p : find_particle_systems(self.game_object())) f(*p);
}
}  // namespace

std::vector<ParticleSystem*> find_particle_systems(const GameObject& obj) {
  std::vector<ParticleSystem*> out;
  collect(obj, out);
  return out;
}

// Searches in the order collect uses, so it finds the front of that list without building it; null
// when there is none.
ParticleSystem* first_particle_system(const GameObject& obj) {
  if (auto* p = obj.get_component<ParticleSystem>()) return p;
  for (int i = 0; i < obj.child_count(); ++i)
    if (const GameObject* ch = obj.child(i); ch->active_self() && !ch->destroying())
      if (auto* p = first_particle_system(*ch)) return p;
  return nullptr;
}

// The full size is the largest start_size_multiplier make_particle has met. After a peak of 2, a
// multiplier of 0.5 gives 0.25; before the first particle the scale is 1.
float ParticleSystem::shape_scale() const {
  if (!shape_follows_size || !(full_size_multiplier_ > 0)) return 1;
  return std::clamp(start_size_multiplier / full_size_multiplier_, 0.0f, 1.0f);
}

// The minimum counts only when positive: a lifetime of 2 with multiplier 0.1 and minimum 0.5 gives
// 1 second.
float ParticleSystem::effective_lifetime() const {
  const float m = min_lifetime_multiplier > 0 ? std::max(start_lifetime_multiplier, min_lifetime_multiplier)
                                              : start_lifetime_multiplier;
  return start_lifetime * m;
}

float ParticleSystem::effective_speed() const {
  const float m = min_speed_multiplier > 0 ? std::max(start_speed_multiplier, min_speed_multiplier) : start_speed_multiplier;
  return start_speed * m * shape_scale();
}

float ParticleSystem::effective_size() const { return start_size * start_size_multiplier; }

// A system already emitting keeps its cycle, so repeated calls don't restart it. Prewarming waits
// for an empty system, because it would otherwise add the flow's live particles a second time.
void ParticleSystem::play(bool with_children) {
  for_system_and_children(*this, with_children, [](ParticleSystem& s) {
    if (!s.is_active_and_enabled()) return;
    if (!(s.playing_ && s.emitting_)) {
      s.playing_ = true;
      s.emitting_ = true;
      s.cycle_time_ = 0;
      s.emit_accumulator_ = 0;
    }
    if (s.prewarm && s.looping && s.particles_.empty())
      s.game_object().world().service<engine::ParticleService>().prewarm(s);
  });
}

// Stops emission only: simulate goes on moving and ageing the particles already out until they
// expire.
void ParticleSystem::stop(bool with_children) {
  for_system_and_children(*this, with_children, [](ParticleSystem& s) {
    s.playing_ = false;
    s.emitting_ = false;
  });
}

void ParticleSystem::clear(bool with_children) {
  for_system_and_children(*this, with_children, [](ParticleSystem& s) { s.particles_.clear(); });
}

void ParticleSystem::on_enable() {
  auto& service = game_object().world().service<engine::ParticleService>();
  service.add(*this);
  // Zero means no seed yet. The seed is kept over a disable, and has to exist before play, which
  // may prewarm from it.
  if (prewarm && seed_ == 0) seed_ = service.new_seed();
  if (play_on_load) play(false);
}

void ParticleSystem::on_disable() {
  if (auto* s = game_object().world().find_service<engine::ParticleService>()) s->remove(*this);
  playing_ = emitting_ = false;
  particles_.clear();
}

namespace engine {

ParticleService::ParticleService(World& world) : world_(world), rng_(world.rng()()) {
  world_.add_system(FramePhase::render, this);
}

ParticleService::~ParticleService() { world_.remove_system(this); }

// The top 24 bits divided by 2^24 fit a float exactly, so the result can be 0 but never rounds up
// to 1.
float ParticleService::random01() { return static_cast<float>(rng_() >> 40) * (1.0f / 16777216.0f); }

// The low bit is set so that a seed is never 0, which on_enable takes as unset.
uint64_t ParticleService::new_seed() { return rng_() | 1; }

namespace {
// Draws for particle `index` of a prewarmed flow: a counter-based source, so the same particle
// comes out the same whenever it is rebuilt.
struct FlowDraws {
  uint64_t state;
  FlowDraws(uint64_t seed, int64_t index) : state(seed ^ (static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ull)) {}
  float next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
  }
};
}  // namespace

void ParticleService::run(FramePhase, double) {
  const float dt = static_cast<float>(world_.delta());
  if (dt <= 0) return;
  for (size_t i = 0; i < systems_.size(); ++i) simulate(*systems_[i], dt);
}

template <class Draw>
Particle ParticleService::make_particle(ParticleSystem& s, Draw&& random, float age) {
  // Raise the peak before shape_scale reads it, or a system growing past its old peak would be
  // measured against the wrong size.
  s.full_size_multiplier_ = std::max(s.full_size_multiplier_, s.start_size_multiplier);
  const Transform& t = s.game_object().transform();
  const float k = s.shape_scale();
  Vec3 origin = t.position();
  if (k < 1)
    if (const GameObject* parent = s.game_object().parent()) {
      const Vec3 centre = parent->transform().position();
      // A shrunken effect also draws its origin in towards the parent, so its offset shrinks along
      // with its shape.
      origin = centre + (origin - centre) * k;
    }
  // A direction uniform over the cone's cap, and a start point uniform over its base disc.
  const float cos_max = std::cos(std::clamp(s.cone_angle, 0.0f, std::numbers::pi_v<float>));
  // Equal steps in cosine cover equal areas of a sphere, which makes the direction uniform. An
  // angle of 0 gives straight along local z.
  const float cos_t = 1 - random() * (1 - cos_max);
  const float sin_t = std::sqrt(std::max(0.0f, 1 - cos_t * cos_t));
  const float phi = 2 * std::numbers::pi_v<float> * random();
  // The square root evens out the area: draws under 0.25 land within half the radius, a quarter of
  // the disc.
  const float r = s.cone_radius * k * std::sqrt(random());
  const float phi_r = 2 * std::numbers::pi_v<float> * random();
  const Quat rot = t.rotation();
  const Vec3 dir = rot.rotate({sin_t * std::cos(phi), sin_t * std::sin(phi), cos_t});
  Particle p;
  p.position = origin + rot.rotate({r * std::cos(phi_r), r * std::sin(phi_r), 0});
  p.velocity = dir * s.effective_speed();
  p.lifetime = s.effective_lifetime();
  p.size = s.effective_size();
  if (age > 0) {  // where it is by now, gravity included
    const Vec3 g = Vec3{0, -kGravity, 0} * (s.gravity_modifier * k);
    // Position comes first because it needs the starting velocity. At 5 m/s upward, age 1 and full
    // gravity, the particle has risen 5 - 4.905 = 0.095 m.
    p.position += p.velocity * age + g * (0.5f * age * age);
    p.velocity += g * age;
    p.age = age;
  }
  return p;
}

void ParticleService::emit(ParticleSystem& s) {
  Particle p = make_particle(s, [this] { return random01(); }, 0);
  if (p.lifetime > 0) s.particles_.push_back(p);
}

void ParticleService::prewarm(ParticleSystem& s) {
  if (!s.emission_enabled || !(s.emission_rate > 0)) return;
  const float lifetime = s.effective_lifetime();
  if (!(lifetime > 0)) return;
  const double rate = s.emission_rate;
  // Particle i is born at i / rate on the flow clock. At time 0 with rate 10 and lifetime 1, the
  // loop walks back from 0 to -9, giving ten particles aged 0 to 0.9.
  const auto newest = static_cast<int64_t>(std::floor(s.flow_time_ * rate));
  const auto cap = static_cast<int64_t>(s.max_particles);
  if (cap <= 0) return;
  // The particles still alive: emitted less than a lifetime ago, at most the cap of them.
  int64_t oldest = newest;
  while (newest - oldest + 1 < cap && s.flow_time_ - static_cast<double>(oldest - 1) / rate < lifetime) --oldest;
  for (int64_t i = oldest; i <= newest; ++i) {
    const float age = static_cast<float>(s.flow_time_ - static_cast<double>(i) / rate);
    if (age >= lifetime - 1e-5f) continue;
    FlowDraws draws(s.seed_, i);
    s.particles_.push_back(make_particle(s, [&draws] { return draws.next(); }, std::max(age, 0.0f)));
  }
}

void ParticleService::emit_flow(ParticleSystem& s, float dt) {
  const double rate = s.emission_rate;
  const double from = s.flow_time_;
  // The clock advances even with emission off, so births due in that time are skipped rather than
  // caught up later.
  s.flow_time_ += dt;
  if (!s.emission_enabled || !(rate > 0)) return;
  // Takes births after `from` up to and including now, so none repeats across frames. At rate 10,
  // going from 0.25 to 0.42 emits particles 3 and 4, aged 0.12 and 0.02.
  const auto first = static_cast<int64_t>(std::floor(from * rate)) + 1;
  const auto last = static_cast<int64_t>(std::floor(s.flow_time_ * rate));
  const size_t cap = static_cast<size_t>(std::max(s.max_particles, 0));
  for (int64_t i = first; i <= last; ++i) {
    if (s.particles_.size() >= cap) break;
    FlowDraws draws(s.seed_, i);
    const float age = static_cast<float>(s.flow_time_ - static_cast<double>(i) / rate);
    Particle p = make_particle(s, [&draws] { return draws.next(); }, age);
    if (p.lifetime > age) s.particles_.push_back(p);
  }
}

// Existing particles move before new ones are emitted, so a newborn isn't advanced twice by the
// same frame.
void ParticleService::simulate(ParticleSystem& s, float dt) {
  const Vec3 g = Vec3{0, -kGravity, 0} * (s.gravity_modifier * s.shape_scale() * dt);
  for (Particle& p : s.particles_) {
    p.age += dt;
    p.velocity += g;
    p.position += p.velocity * dt;
  }
  // Ages are sums of frame deltas: the tolerance ends a lifetime of whole frames on its frame.
  std::erase_if(s.particles_, [](const Particle& p) { return p.age >= p.lifetime - 1e-5f; });

  if (s.playing_ && s.emitting_) {
    if (s.prewarm && s.looping) {
      emit_flow(s, dt);
    } else if (s.emission_enabled && s.emission_rate > 0) {
      // The fraction carries over: rate 10 over 0.25 s gives 2.5, so two are emitted and 0.5
      // stays. At the cap the count is still used up, which prevents a burst when room returns.
      s.emit_accumulator_ += s.emission_rate * dt;
      const size_t cap = static_cast<size_t>(std::max(s.max_particles, 0));
      while (s.emit_accumulator_ >= 1) {
        s.emit_accumulator_ -= 1;
        if (s.particles_.size() < cap) emit(s);
      }
    } else {
      s.emit_accumulator_ = 0;
    }
    s.cycle_time_ += dt;
    if (s.cycle_time_ >= s.duration) {
      if (s.looping && s.duration > 0)
        s.cycle_time_ = std::fmod(s.cycle_time_, static_cast<double>(s.duration));
      else
        s.emitting_ = false;
    }
  }
  // A finished system counts as playing until its last particle has gone.
  if (s.playing_ && !s.emitting_ && s.particles_.empty()) s.playing_ = false;
}

}  // namespace engine
}  // namespace bh
