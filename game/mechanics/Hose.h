#pragma once
// The hose the player carries: its water jets run at a power from the authored settings every
// frame, and one extra spray effect is switched on while the player sprays a fire.
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Particles.h"
#include "platform/Registry.h"

namespace bh {

class Hose : public Component {
 public:
  float maxPower = 0;
  float minPower = 0;
  float changeSpeed = 0;
  std::vector<Ref<ParticleSystem>> hoseWaterSystems;
  float m_Power = 0;
  Ref<ParticleSystem> fireest;

  void on_start() override;
  void on_tick() override;
  void fireestuigsh();
  void fireestuigshstop();

  static void describe(Fields<Hose>& f);
};

}  // namespace bh
