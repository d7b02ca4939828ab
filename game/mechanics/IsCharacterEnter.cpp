#include "game/mechanics/IsCharacterEnter.h"

#include "game/mechanics/scene_access.h"
#include "platform/Engine.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"

namespace bh {

using namespace mechanics;

namespace {
int length(const std::vector<Ref<GameObject>>& route) { return static_cast<int>(route.size()); }

bool part_of(const GameObject& o, const Ref<GameObject>& enemy) {
  const GameObject* e = enemy.get();
  for (const GameObject* p = &o; e && p; p = p->parent())
    if (p == e) return true;
  return false;
}

bool targets(const Ref<GameObject>& enemy, const GameObject& waypoint) {
  const GameObject* e = enemy.get();
  const auto* agent = e ? e->get_component<NavAgent>() : nullptr;
  return agent && agent->target.get() == &waypoint;
}
}  // namespace

void IsCharacterEnter::on_start() {
  GameManager* gm = director();
  if (!gm) return;
  send_enemy(*gm, gm->enemy1, entry(gm->waypoints, 0));
  send_enemy(*gm, gm->enemybasement, entry(gm->waypointsofbasement, 0));
}

void IsCharacterEnter::on_trigger_enter(Collider& other) {
  GameManager* gm = director();
  if (!gm) return;
  const GameObject& entering = other.game_object();
  if (entering.compare_tag("Enemy")) house_entry(*gm);
  if (entering.compare_tag("Enemyofbasement")) basement_entry(*gm);
}

// An enemy sent to the waypoint whose trigger it already stands in would never enter it and would
// stand there for good: a trigger that is its enemy's target and holds that enemy counts as one
// entry, once per send. Contacts deliver every entry of a step before its stays, so an enemy that
// has just entered its target has already been sent on when the stay comes.
void IsCharacterEnter::on_trigger_stay(Collider& other) {
  GameManager* gm = director();
  if (!gm) return;
  const GameObject& staying = other.game_object();
  if (staying.compare_tag("Enemy") && part_of(staying, gm->enemy1) && targets(gm->enemy1, game_object()) &&
      gm->house_counted_send != gm->house_sends) {
    gm->house_counted_send = gm->house_sends;
    house_entry(*gm);
  }
  if (staying.compare_tag("Enemyofbasement") && part_of(staying, gm->enemybasement) &&
      targets(gm->enemybasement, game_object()) && gm->basement_counted_send != gm->basement_sends) {
    gm->basement_counted_send = gm->basement_sends;
    basement_entry(*gm);
  }
}

void IsCharacterEnter::house_entry(GameManager& gm) {
  if (gm.Current >= length(gm.waypoints) - 1) gm.Current = 0;
  unique_Random_number();
}

void IsCharacterEnter::basement_entry(GameManager& gm) {
  if (gm.current1 >= length(gm.waypointsofbasement) - 1) gm.current1 = 0;
  unique_Random_number1();
}

void IsCharacterEnter::unique_Random_number() {
  GameManager* gm = director();
  if (!gm) return;
  if (gm->Current == 4) {
    gm->Current = random::range(6, length(gm->waypoints) - 8);
    log::line("DEAD");
  }
  ++gm->Current;
  send_enemy(*gm, gm->enemy1, entry(gm->waypoints, gm->Current));
}

void IsCharacterEnter::unique_Random_number1() {
  GameManager* gm = director();
  if (!gm) return;
  ++gm->current1;
  send_enemy(*gm, gm->enemybasement, entry(gm->waypointsofbasement, gm->current1));
}

void IsCharacterEnter::describe(Fields<IsCharacterEnter>& f) {
  f.op("unique_Random_number", &IsCharacterEnter::unique_Random_number);
  f.op("unique_Random_number1", &IsCharacterEnter::unique_Random_number1);
}

}  // namespace bh
