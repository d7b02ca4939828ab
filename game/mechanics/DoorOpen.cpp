/*
 * The bound operation and the trigger volume fire the same door trigger and start the same
 * sequence. The trigger path swaps the gameplay object for the celebration at once, while the
 * operation leaves that to the sequence, after its first wait.
 */
#include "game/mechanics/DoorOpen.h"

#include "game/mechanics/object_pickup.h"
#include "game/mechanics/scene_access.h"
#include "platform/Engine.h"
#include "platform/Physics.h"

namespace bh {

using namespace mechanics;

void DoorOpen::doorAnim() {
  fire_trigger(door1, "dooropen");
  start_sequence(Comp_Wait());
}

void DoorOpen::on_trigger_enter(Collider& other) {
  if (!other.game_object().get_component<object_pickup>()) return;
  GameManager* gm = director();
  if (!gm || gm->currentSelectedLevel != 12) return;
  fire_trigger(door1, "dooropen");
  show(entry(gm->dance, 0));
  hide(gm->gameplay);
  start_sequence(Comp_Wait());
}

Sequence DoorOpen::Comp_Wait() {
  co_await wait_seconds(2);
  if (GameManager* gm = director()) {
    hide(gm->gameplay);
    show(entry(gm->dance, 0));
  }
  // With the 2 seconds above, the panel comes 5 seconds after the start.
  co_await wait_seconds(3);
  if (GameManager* gm = director()) show(gm->LevelCom_Panel);
  time::set_scale(1);
}

void DoorOpen::describe(Fields<DoorOpen>& f) {
  f("door1", &DoorOpen::door1);
  f.op("doorAnim", &DoorOpen::doorAnim);
}

}  // namespace bh
