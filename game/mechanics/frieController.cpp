/*
 * Turns steps of contact into spraying and shrinking, then ends the level through a timed
 * sequence. The sequence stops the spray after 6 seconds, shows a celebration, and calls Complete
 * 3 seconds later. Complete is also a bound operation, so content can end the level without the
 * fire.
 */
#include "game/mechanics/frieController.h"

#include "game/mechanics/Hose.h"
#include "game/mechanics/ParticleSystemMultiplier.h"
#include "game/mechanics/object_pickup.h"
#include "game/mechanics/scene_access.h"
#include "platform/Engine.h"
#include "platform/Physics.h"

namespace bh {

using namespace mechanics;

namespace {
// Takes the Hose method as a pointer so that play and stop share the null checks.
void with_hose(void (Hose::*call)()) {
  if (GameManager* gm = director())
    if (Hose* hose = gm->hose.get()) (hose->*call)();
}
}  // namespace

void frieController::on_trigger_stay(Collider& other) {
  GameManager* gm = director();
  object_pickup* held = gm ? gm->object_Pickup.get() : nullptr;
  if (!held || held->temp != 2) return;
  if (!other.game_object().get_component<object_pickup>()) return;
  with_hose(&Hose::fireestuigsh);
  GameObject* fire = game_object().parent();
  auto* scaler = fire ? fire->get_component<ParticleSystemMultiplier>() : nullptr;
  // Without a scaler on the parent the spray still plays, but no ending starts.
  if (!scaler) return;
  // At 0.05 a call takes 0.1 off the start size.
  scaler->multipluefire(0.05f);
  start_sequence(wait());
}

void frieController::on_trigger_exit(Collider& other) {
  if (!other.game_object().get_component<object_pickup>()) return;
  with_hose(&Hose::fireestuigshstop);
  log::line("water Off");
}

Sequence frieController::wait() {
  log::line("Fire");
  co_await wait_seconds(6);
  with_hose(&Hose::fireestuigshstop);
  if (GameManager* gm = director()) show(entry(gm->dance, 2));
  co_await wait_seconds(3);
  Complete();
}

void frieController::Complete() {
  log::line("Fire comp");
  if (GameManager* gm = director()) {
    hide(gm->gameplay);
    show(gm->LevelCom_Panel);
  }
  time::set_scale(1);
}

void frieController::describe(Fields<frieController>& f) { f.op("Complete", &frieController::Complete); }

}  // namespace bh
