#include "game/mechanics/IsCharacterEnter.h"

#include "game/mechanics/scene_access.h"
#include "platform/Engine.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"

namespace bh {

using namespace mechanics;

namespace {
void send(const Ref<GameObject>& enemy, const Ref<GameObject>& waypoint) {
  if (GameObject* e = enemy.get())
    if (auto* agent = e->get_component<NavAgent>()) agent->set_target(waypoint.get());
}
int length(const std::vector<Ref<GameObject>>& route) { return static_cast<int>(route.size()); }
}  // namespace

void IsCharacterEnter::on_start() {
  GameManager* gm = director();
  if (!gm) return;
  send(gm->enemy1, entry(gm->waypoints, 0));
  send(gm->enemybasement, entry(gm->waypointsofbasement, 0));
}

void IsCharacterEnter::on_trigger_enter(Collider& other) {
  GameManager* gm = director();
  if (!gm) return;
  const GameObject& entering = other.game_object();
  if (entering.compare_tag("Enemy")) {
    if (gm->Current >= length(gm->waypoints) - 1) gm->Current = 0;
    unique_Random_number();
  }
  if (entering.compare_tag("Enemyofbasement")) {
    if (gm->current1 >= length(gm->waypointsofbasement) - 1) gm->current1 = 0;
    unique_Random_number1();
  }
}

void IsCharacterEnter::unique_Random_number() {
  GameManager* gm = director();
  if (!gm) return;
  if (gm->Current == 4) {
    gm->Current = random::range(6, length(gm->waypoints) - 8);
    log::line("DEAD");
  }
  ++gm->Current;
  send(gm->enemy1, entry(gm->waypoints, gm->Current));
}

void IsCharacterEnter::unique_Random_number1() {
  GameManager* gm = director();
  if (!gm) return;
  ++gm->current1;
  send(gm->enemybasement, entry(gm->waypointsofbasement, gm->current1));
}

void IsCharacterEnter::describe(Fields<IsCharacterEnter>& f) {
  f.op("unique_Random_number", &IsCharacterEnter::unique_Random_number);
  f.op("unique_Random_number1", &IsCharacterEnter::unique_Random_number1);
}

}  // namespace bh
