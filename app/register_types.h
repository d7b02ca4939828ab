#pragma once
// Every component, record and enumeration type that content may name, registered in one place,
// and the asset loaders the registered types need.
#include <filesystem>
#include <string>

#include "engine/content/assets.h"
#include "platform/Registry.h"

namespace bh {
class World;
}

namespace bh::app {

void register_types(TypeRegistry& types);
void register_asset_loaders(engine::AssetCache& assets);

// What a run of the game loads its content with: every registered type and asset loader. Made
// before the World, whose scenes refer to both, and kept until after it.
struct GameContent {
  GameContent();
  // Loads the content folder and registers its scenes with `world`; "" or the one error message.
  std::string load(World& world, const std::filesystem::path& dir);

  TypeRegistry types;
  engine::AssetCache assets;
};

}  // namespace bh::app
