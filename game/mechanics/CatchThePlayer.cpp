/*
 * Switches an enemy between walking and chasing by its distance to the player, measured on each
 * tick.
 */
#include "game/mechanics/CatchThePlayer.h"

#include "game/mechanics/scene_access.h"
#include "platform/Engine.h"
#include "platform/Navigation.h"

namespace bh {

using namespace mechanics;

void CatchThePlayer::on_tick() {
  GameObject* target = player.get();
  if (!target) return;
  dis = Vec3::distance(target->transform().position(), game_object().transform().position());
  // A distance that meets neither this test nor the chase test below changes nothing, so the enemy
  // keeps its present state.
  if (dis >= kGiveUpDistance) {
    currentState = CurrentState::walkNormaly;
    hide(goAway);
    // isChasing limits the send to one per chase; later ticks at this distance leave the route
    // target alone.
    if (isChasing) {
      // The house route, whatever enemy carries the watcher; the route index stays where it was.
      if (GameManager* gm = director()) {
        const int r = random::range(0, static_cast<int>(gm->waypoints.size()));
        send_enemy(*gm, Ref<GameObject>(&game_object()), entry(gm->waypoints, r));
      }
      isChasing = false;
    }
  }
  if (dis < kChaseDistance) {
    currentState = CurrentState::ChasePlayer;
    isChasing = true;
    show(goAway);
  }
}

void CatchThePlayer::describe(Fields<CatchThePlayer>& f) {
  f("player", &CatchThePlayer::player);
  f("goAway", &CatchThePlayer::goAway);
  f.optional("currentState", &CatchThePlayer::currentState);
  f.optional("isChasing", &CatchThePlayer::isChasing);
}

}  // namespace bh
