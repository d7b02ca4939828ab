#pragma once
// The chase watcher on an enemy: every frame it measures the distance to the player and switches
// between walking its route and chasing, with a small hysteresis; a chase that ends sends the enemy
// to a random waypoint of the house route.
#include "game/mechanics/CurrentState.h"
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

class CatchThePlayer : public Component {
 public:
  static constexpr float kGiveUpDistance = 8.0f;  // at or beyond: back to the route
  static constexpr float kChaseDistance = 7.9f;   // below: chasing

  Ref<GameObject> player;
  Ref<GameObject> goAway;  // shown while chasing
  CurrentState currentState = CurrentState::walkNormaly;
  bool isChasing = false;
  float dis = 0;

  void on_tick() override;

  static void describe(Fields<CatchThePlayer>& f);
};

}  // namespace bh
