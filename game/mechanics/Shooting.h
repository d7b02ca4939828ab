#pragma once
// The attack button's component: a punch with the first weapon, a swing with the second, and with
// the third a ray ahead that flashes the muzzle when it hits something. Attacks affect nothing.
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

class Shooting : public Component {
 public:
  static constexpr float kMuzzleSeconds = 0.02f;

  Ref<GameObject> objecthandler;  // carries the weaponSwitching
  Ref<GameObject> muzzle;
  float range = 0;

  void shoot();

  static void describe(Fields<Shooting>& f);

 private:
  Sequence muzzleoff();
};

}  // namespace bh
