#pragma once
#include "platform/Registry.h"

namespace bh {

// The level director, the level-roots and hint-panel holders, item ids and the hose.
void register_level_types(TypeRegistry& types);

}  // namespace bh
