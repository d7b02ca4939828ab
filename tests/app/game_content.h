#pragma once
// Loads a content folder the way app/main.cpp does: every registered type and asset loader, then
// engine::load_content. Made before the World, whose scenes refer to both, and kept after it.
#include <filesystem>
#include <string>

#include "app/register_types.h"
#include "engine/content/content.h"

namespace bh::test {

struct GameContent {
  TypeRegistry types;
  engine::AssetCache assets;
  GameContent() {
    app::register_types(types);
    app::register_asset_loaders(assets);
  }
  std::string load(World& world, const std::filesystem::path& dir) { return engine::load_content(world, dir, types, assets); }
};

}  // namespace bh::test
