#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/fx/particle_service.h"

namespace bh {

namespace {
void collect(const GameObject& o, std::vector<ParticleSystem*>& out) {
  for (auto* p : o.get_components<ParticleSystem>()) out.push_back(p);
  for (int i = 0; i < o.child_count(); ++i)
    if (const GameObject* ch = o.child(i); ch->active_self() && !ch->destroying()) collect(*ch, out);
}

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

ParticleSystem* first_particle_system(const GameObject& obj) {
  if (auto* p = obj.get_component<ParticleSystem>()) return p;
  for (int i = 0; i < obj.child_count(); ++i)
    if (const GameObject* ch = obj.child(i); ch->active_self() && !ch->destroying())
      if (auto* p = first_particle_system(*ch)) return p;
  return nullptr;
}

void ParticleSystem::play(bool with_children) {
  for_system_and_children(*this, with_children, [](ParticleSystem& s) {
    if (!s.is_active_and_enabled() || (s.playing_ && s.emitting_)) return;
    s.playing_ = true;
    s.emitting_ = true;
    s.cycle_time_ = 0;
    s.emit_accumulator_ = 0;
  });
}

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
  game_object().world().service<engine::ParticleService>().add(*this);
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

float ParticleService::random01() { return static_cast<float>(rng_() >> 40) * (1.0f / 16777216.0f); }

void ParticleService::run(FramePhase, double) {
  const float dt = static_cast<float>(world_.delta());
  if (dt <= 0) return;
  for (size_t i = 0; i < systems_.size(); ++i) simulate(*systems_[i], dt);
}

void ParticleService::emit(ParticleSystem& s) {
  const Transform& t = s.game_object().transform();
  // A direction uniform over the cone's cap, and a start point uniform over its base disc.
  const float cos_max = std::cos(std::clamp(s.cone_angle, 0.0f, std::numbers::pi_v<float>));
  const float cos_t = 1 - random01() * (1 - cos_max);
  const float sin_t = std::sqrt(std::max(0.0f, 1 - cos_t * cos_t));
  const float phi = 2 * std::numbers::pi_v<float> * random01();
  const float r = s.cone_radius * std::sqrt(random01());
  const float phi_r = 2 * std::numbers::pi_v<float> * random01();
  const Quat rot = t.rotation();
  const Vec3 dir = rot.rotate({sin_t * std::cos(phi), sin_t * std::sin(phi), cos_t});
  Particle p;
  p.position = t.position() + rot.rotate({r * std::cos(phi_r), r * std::sin(phi_r), 0});
  p.velocity = dir * (s.start_speed * s.start_speed_multiplier);
  p.lifetime = s.start_lifetime * s.start_lifetime_multiplier;
  p.size = s.start_size * s.start_size_multiplier;
  if (p.lifetime > 0) s.particles_.push_back(p);
}

void ParticleService::simulate(ParticleSystem& s, float dt) {
  const Vec3 g = Vec3{0, -kGravity, 0} * (s.gravity_modifier * dt);
  for (Particle& p : s.particles_) {
    p.age += dt;
    p.velocity += g;
    p.position += p.velocity * dt;
  }
  // Ages are sums of frame deltas: the tolerance ends a lifetime of whole frames on its frame.
  std::erase_if(s.particles_, [](const Particle& p) { return p.age >= p.lifetime - 1e-5f; });

  if (s.playing_ && s.emitting_) {
    if (s.emission_enabled && s.emission_rate > 0) {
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
  if (s.playing_ && !s.emitting_ && s.particles_.empty()) s.playing_ = false;
}

}  // namespace engine
}  // namespace bh
