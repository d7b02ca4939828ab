/*
 * Sets the jets' start speed from the authored settings each frame, and leaves the extra spray to
 * a pair of play and stop calls.
 */
#include "game/mechanics/Hose.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace bh {

void Hose::on_start() { fireest = first_particle_system(game_object()); }

void Hose::on_tick() {
  // Recomputed from maxPower each frame: the power depends on the frame time only.
  const float t = std::clamp(time::delta() * changeSpeed, 0.0f, 1.0f);
  // With maxPower 10, minPower 2, changeSpeed 5 and a 0.02 s frame, t is 0.1 and the power 9.2.
  // Emission is then on, as 9.2 is above 2.2.
  m_Power = maxPower + (minPower - maxPower) * t;
  for (auto& ref : hoseWaterSystems)
    ref.with([this](ParticleSystem& ps) {
      ps.set_start_speed(m_Power);
      ps.emission_enabled = m_Power > minPower * 1.1f;
    });
}

void Hose::fireestuigsh() {
  log::line("water particle play");
  fireest.with([](ParticleSystem& ps) { ps.play(); });
}

void Hose::fireestuigshstop() {
  fireest.with([](ParticleSystem& ps) { ps.stop(); });
  log::line("water particle Stop....");
}

void Hose::describe(Fields<Hose>& f) {
  f("maxPower", &Hose::maxPower);
  f("minPower", &Hose::minPower);
  f("changeSpeed", &Hose::changeSpeed);
  f("hoseWaterSystems", &Hose::hoseWaterSystems);
  f.op("fireestuigsh", &Hose::fireestuigsh);
  f.op("fireestuigshstop", &Hose::fireestuigshstop);
}

}  // namespace bh
