/*
 * Rescales the particle systems found from its object, once at start and again on each shrink
 * call, and restarts each system with its new values.
 */
#include "game/mechanics/ParticleSystemMultiplier.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Particles.h"

namespace bh {

void ParticleSystemMultiplier::on_start() {
  // With multiplier 1 the size grows by 1, the speed stays and the lifetime is multiplied by 1.05.
  for (ParticleSystem* ps : find_particle_systems(game_object())) {
    ps->start_size_multiplier += multiplier;  // added, not multiplied, as the fires were tuned
    ps->start_speed_multiplier *= multiplier;
    ps->start_lifetime_multiplier *= (multiplier + 1.1f) / 2;
    ps->clear(false);
    ps->play(false);
  }
}

void ParticleSystemMultiplier::multipluefire(float a) {
  for (ParticleSystem* ps : find_particle_systems(game_object())) {
    const float size = ps->start_size_multiplier - a;
    ps->start_size_multiplier = size;
    log::line(log::number(size));
    ps->start_size_multiplier -= a;
    ps->start_speed_multiplier *= a;
    ps->start_lifetime_multiplier *= (a + 1.1f) / 2;
    ps->clear(false);
    ps->play(false);
    // One system at the limit is enough to remove the whole object. With `a` 0.05 the limit is a
    // size of 0.65.
    if (ps->start_size_multiplier - a <= 0.6f) scenes::destroy_after(game_object(), 0.2);
  }
}

void ParticleSystemMultiplier::describe(Fields<ParticleSystemMultiplier>& f) {
  f.optional("multiplier", &ParticleSystemMultiplier::multiplier);
  f.op("multipluefire", &ParticleSystemMultiplier::multipluefire);
}

}  // namespace bh
