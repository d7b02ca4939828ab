#pragma once
#include "platform/Registry.h"

namespace bh {

// The scene loaders, the menu, the sound switch, the timed loading screens and the ad demo panel.
void register_shell_types(TypeRegistry& types);

}  // namespace bh
