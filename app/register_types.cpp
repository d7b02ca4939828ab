#include "app/register_types.h"

#include "engine/content/content.h"
#include "engine/register_types.h"
#include "game/ads/ads_types.h"
#include "game/links/links_types.h"

namespace bh::app {

// Each subsystem adds its own call here (engine widgets, audio, physics, then the game's parts),
// explicitly: static libraries drop objects nothing references, so self-registration would not run.
void register_types(TypeRegistry& types) {
  engine::register_surface_types(types);
  engine::register_physics_types(types);
  register_ads_types(types);
  register_links_types(types);
}

void register_asset_loaders(engine::AssetCache& assets) { engine::register_surface_assets(assets); }

GameContent::GameContent() {
  register_types(types);
  register_asset_loaders(assets);
}

std::string GameContent::load(World& world, const std::filesystem::path& dir) {
  return engine::load_content(world, dir, types, assets);
}

}  // namespace bh::app
