/*
 * Enters the level components under the names content uses; each name equals its class name, and
 * content depends on that spelling.
 */
#include "game/level/register_level_types.h"

#include "game/level/GameManager.h"
#include "game/level/HideWhileActive.h"
#include "game/level/UI_manager.h"
#include "game/level/idFinder.h"
#include "game/level/levelmanger.h"
#include "game/mechanics/Hose.h"

namespace bh {

void register_level_types(TypeRegistry& types) {
  types.component<GameManager>("GameManager");
  types.component<UI_manager>("UI_manager");
  types.component<levelmanger>("levelmanger");
  types.component<idFinder>("idFinder");
  types.component<HideWhileActive>("HideWhileActive");
  // Hose comes from the mechanics folder but is registered here.
  types.component<Hose>("Hose");
}

}  // namespace bh
