#include "app/register_types.h"

#include "engine/types/engine_types.h"
#include "game/ads/register_ads_types.h"
#include "game/level/register_level_types.h"
#include "game/mechanics/register_mechanics_types.h"
#include "game/shell/register_shell_types.h"

namespace bh::app {

// Each subsystem adds its own call here (engine widgets, audio, physics, then the game's parts),
// explicitly: static libraries drop objects nothing references, so self-registration would not run.
void register_types(TypeRegistry& types) {
  engine::register_engine_types(types);
  register_ads_types(types);
  register_shell_types(types);
  register_level_types(types);
  register_mechanics_types(types);
}

}  // namespace bh::app
