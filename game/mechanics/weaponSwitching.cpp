/*
 * Shows one weapon model at a time and steps through the first three in a ring. Start shows model
 * 0, and each later switch shows the model that the counter names, then moves the counter on.
 */
#include "game/mechanics/weaponSwitching.h"

#include <optional>
#include <string>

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

// The counter is wrapped before use because it already names the next model. Starting from 0,
// on_start leaves it at 1; three switches then show models 1, 2 and 0, the last after 3 wraps to
// 0.
void weaponSwitching::weaponsSwitch() {
  if (currentWeapon == kCycle) currentWeapon = 0;
  selectedWeapon(currentWeapon);
}

void weaponSwitching::describe(Fields<weaponSwitching>& f) {
  f.optional("currentWeapon", &weaponSwitching::currentWeapon);
  f("anim", &weaponSwitching::anim);
  f("weapons", &weaponSwitching::weapons).min_size(kCycle);
  // Started above the cycle, the count would never come back to it and no weapon would show.
  f.check([](const weaponSwitching& w) -> std::optional<FieldProblem> {
    if (w.currentWeapon >= 0 && w.currentWeapon < kCycle) return std::nullopt;
    return FieldProblem{"currentWeapon", "must be 0, 1 or 2, not " + std::to_string(w.currentWeapon)};
  });
  f.op("weaponsSwitch", &weaponSwitching::weaponsSwitch);
}

}  // namespace bh
