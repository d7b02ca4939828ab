#pragma once
// The fire scaler on a fire object: scales the fire's particle systems once when the fire first
// becomes active, and shrinks them one step each time the fire is sprayed, until the fire object
// removes itself.
#include "platform/Component.h"
#include "platform/Registry.h"

namespace bh {

class ParticleSystemMultiplier : public Component {
 public:
  float multiplier = 1.0f;

  void on_start() override;
  // One shrink step by `a`: the start size falls by 2 a; once it is within `a` of 0.6 the fire
  // object is destroyed 0.2 s later.
  void multipluefire(float a);

  static void describe(Fields<ParticleSystemMultiplier>& f);
};

}  // namespace bh
