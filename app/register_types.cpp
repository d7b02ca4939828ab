#include "app/register_types.h"

namespace bh::app {

// Each subsystem adds its own call here (engine widgets, audio, physics, then the game's parts),
// explicitly: static libraries drop objects nothing references, so self-registration would not run.
void register_types(TypeRegistry& /*types*/) {}

}  // namespace bh::app
