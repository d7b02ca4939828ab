#include "app/register_types.h"

#include "engine/register_types.h"
#include "game/ads/ads_types.h"
#include "game/links/links_types.h"
#include "game/level/register_level_types.h"
#include "game/mechanics/register_mechanics_types.h"
#include "game/shell/register_shell_types.h"

namespace bh::app {

// Each subsystem adds its own call here (engine widgets, audio, physics, then the game's parts),
// explicitly: static libraries drop objects nothing references, so self-registration would not run.
void register_types(TypeRegistry& types) {
  engine::register_surface_types(types);
  engine::register_physics_types(types);
  engine::register_navigation_types(types);
  engine::register_render_types(types);
  register_ads_types(types);
  register_links_types(types);
  register_shell_types(types);
  register_level_types(types);
  register_mechanics_types(types);
}

void register_asset_loaders(engine::AssetCache& assets) { engine::register_surface_assets(assets); }

}  // namespace bh::app
