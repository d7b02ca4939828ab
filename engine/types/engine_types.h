#pragma once
#include "platform/Registry.h"

namespace bh::engine {

// The engine's own components that content places: UI widgets, cameras, audio, particles,
// colliders and the player's character controllers, each under its class name ("Button").
void register_engine_types(TypeRegistry& types);

}  // namespace bh::engine
