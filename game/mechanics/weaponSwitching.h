#pragma once
// The weapon holder: shows one of its weapon models at a time and cycles through the first three.
#include <vector>

#include "platform/Animation.h"
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

class weaponSwitching : public Component {
 public:
  static constexpr int kCycle = 3;

  int currentWeapon = 0;  // 1 + the index of the weapon shown, once started
  int Maxweapon = 0;
  Ref<Animator> anim;  // receives the attack triggers
  std::vector<Ref<GameObject>> weapons;

  void on_start() override;
  void weaponsSwitch();

  static void describe(Fields<weaponSwitching>& f);

 private:
  void selectedWeapon(int index);
};

}  // namespace bh
