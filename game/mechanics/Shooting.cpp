/*
 * Turns a button press into the attack of the weapon selected at that moment, read from the
 * switcher on another object. The first two weapons only trigger an animation, while the third
 * casts a ray and, on a hit, leaves hiding the muzzle to a short sequence.
 */
#include "game/mechanics/Shooting.h"

#include "game/mechanics/scene_access.h"
#include "game/mechanics/weaponSwitching.h"
#include "platform/Engine.h"
#include "platform/Physics.h"

namespace bh {

using namespace mechanics;

void Shooting::shoot() {
  GameObject* holder = objecthandler.get();
  auto* weapons = holder ? holder->get_component<weaponSwitching>() : nullptr;
  if (!weapons) return;
  // A missing animator skips the trigger but does not stop the third weapon.
  Animator* anim = weapons->anim.get();
  if (weapons->currentWeapon == 1 && anim) anim->set_trigger("punch");
  if (weapons->currentWeapon == 2 && anim) anim->set_trigger("swing");
  if (weapons->currentWeapon != 3) return;
  const Transform& t = game_object().transform();
  // 0.15 along world x, not along the object's right.
  RaycastHit hit;
  if (!physics::raycast(t.position(), t.forward() + Vec3{0.15f, 0, 0}, hit, range)) return;
  if (GameObject* body = hit.body_object.get()) log::line(body->name());
  show(muzzle);
  start_sequence(muzzleoff());
}

Sequence Shooting::muzzleoff() {
  co_await wait_seconds(kMuzzleSeconds);
  hide(muzzle);
}

void Shooting::describe(Fields<Shooting>& f) {
  f("objecthandler", &Shooting::objecthandler);
  f("muzzle", &Shooting::muzzle);
  f("range", &Shooting::range);
  f.op("shoot", &Shooting::shoot);
}

}  // namespace bh
