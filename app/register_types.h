#pragma once
// Every component, record and enumeration type that content may name, registered in one place,
// and the asset loaders the registered types need.
#include "engine/content/assets.h"
#include "platform/Registry.h"

namespace bh::app {

void register_types(TypeRegistry& types);
void register_asset_loaders(engine::AssetCache& assets);

}  // namespace bh::app
