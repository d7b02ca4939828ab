/*
 * Moves its object in a straight line at the director's player, with no path finding.
 */
#include "game/mechanics/dogmove.h"

#include "game/mechanics/scene_access.h"
#include "platform/Engine.h"

namespace bh {

using namespace mechanics;

void dogmove::on_tick() {
  GameManager* gm = director();
  GameObject* player = gm ? gm->player.get() : nullptr;
  if (!player) return;
  Transform& self = game_object().transform();
  const Vec3 to = player->transform().position();
  const float d = Vec3::distance(self.position(), to);
  log::line(log::number(d));
  // At 60 frames per second a step is 0.05, so a step begun at 3 ends at 2.95.
  if (d >= kNear) self.set_position(Vec3::move_towards(self.position(), to, time::delta() * kSpeed));
}

}  // namespace bh
