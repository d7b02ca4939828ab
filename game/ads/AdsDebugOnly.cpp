#include "game/ads/AdsDebugOnly.h"

#include "game/ads/AdManager.h"
#include "platform/GameObject.h"

namespace bh {

// Creation runs once, when the object is first shown; hiding it there keeps it hidden for the
// scene's life, as the switch does not change while the game runs.
void AdsDebugOnly::on_create() {
  if (!AdManager::IS_DEBUG_ALLOWED) game_object().set_active(false);
}

void AdsDebugOnly::describe(Fields<AdsDebugOnly>&) {}

}  // namespace bh
