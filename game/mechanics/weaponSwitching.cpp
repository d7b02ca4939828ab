#include "game/mechanics/weaponSwitching.h"

#include "game/mechanics/scene_access.h"

namespace bh {

using namespace mechanics;

void weaponSwitching::on_start() {
  Maxweapon = static_cast<int>(weapons.size());
  selectedWeapon(0);
}

void weaponSwitching::selectedWeapon(int index) {
  for (int i = 0; i < Maxweapon; ++i) hide(entry(weapons, i));
  show(entry(weapons, index));
  ++currentWeapon;
}

void weaponSwitching::weaponsSwitch() {
  if (currentWeapon == kCycle) currentWeapon = 0;
  selectedWeapon(currentWeapon);
}

void weaponSwitching::describe(Fields<weaponSwitching>& f) {
  f.optional("currentWeapon", &weaponSwitching::currentWeapon);
  f("anim", &weaponSwitching::anim);
  f("weapons", &weaponSwitching::weapons);
  f.op("weaponsSwitch", &weaponSwitching::weaponsSwitch);
}

}  // namespace bh
