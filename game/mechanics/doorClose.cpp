/*
 * Handles the player's entries and exits, with `open` as the latch between effects of the first
 * entry and those that repeat. Exits do not look at the latch, and hint panels are handled only
 * there.
 */
#include "game/mechanics/doorClose.h"

#include "game/level/UI_manager.h"
#include "game/mechanics/DoorOpen.h"
#include "game/mechanics/object_pickup.h"
#include "game/mechanics/scene_access.h"
#include "platform/Engine.h"
#include "platform/Physics.h"

namespace bh {

using namespace mechanics;

void doorClose::on_start() { open = true; }

void doorClose::on_trigger_enter(Collider& other) {
  auto* player = other.game_object().get_component<object_pickup>();
  if (!player) return;
  GameManager* gm = director();
  // Tested outside the latch, so the basement door still reacts when item 6 arrives on a later
  // entry.
  if (player->temp == 6 && gm) fire_trigger(gm->basmentdoor, "dooropen");
  if (open) {
    if (activelevel == 10 && gm) fire_trigger(gm->basmentdoor1, "dooropen");
    opendoor();
  }
}

void doorClose::opendoor() {
  if (!open) return;
  if (GameManager* gm = director()) {
    fire_trigger(gm->fridgedoor, "dooropen");
    show(gm->puppy);
  }
  // Cleared outside the director check, so a first entry without a director also uses up the
  // latch.
  open = false;
}

void doorClose::on_trigger_exit(Collider& other) {
  if (!other.game_object().get_component<object_pickup>()) return;
  if (GameManager* gm = director()) fire_trigger(gm->door2, "close");
  if (bh::DoorOpen* door = DoorOpen.get()) fire_trigger(door->door1, "close");
  UI_manager* hints = uI_Manager.get();
  if (!hints) return;
  // The level index comes from the settings; the member of the same name only marks the volume.
  show(entry(hints->levels, settings::get_int("activelevel")));
  // Nothing to swap before the player has closed a hint panel for the first time.
  if (GameObject* panel = hints->currentLevel.get()) {
    if (GameObject* first = panel->child(1)) first->set_active(false);
    if (GameObject* second = panel->child(2)) second->set_active(true);
  }
}

void doorClose::describe(Fields<doorClose>& f) {
  f("DoorOpen", &doorClose::DoorOpen);
  f("uI_Manager", &doorClose::uI_Manager);
  f("activelevel", &doorClose::activelevel);
}

}  // namespace bh
