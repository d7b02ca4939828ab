/*
 * Asks for object_pickup twice: the director's reference supplies the current item id, and the
 * component on the entering object shows that it is the player.
 */
#include "game/mechanics/electricbox.h"

#include "game/mechanics/object_pickup.h"
#include "game/mechanics/scene_access.h"
#include "platform/Physics.h"

namespace bh {

using namespace mechanics;

void electricbox::on_trigger_enter(Collider& other) {
  GameManager* gm = director();
  object_pickup* held = gm ? gm->object_Pickup.get() : nullptr;
  if (!held || held->temp != 2) return;
  if (!other.game_object().get_component<object_pickup>()) return;
  if (auto* anim = game_object().get_component<Animator>()) anim->set_trigger("openbox");
}

}  // namespace bh
