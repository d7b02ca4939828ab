#pragma once
#include "platform/Registry.h"

namespace bh {

// The interaction mechanics' component types and enumerations, for content.
void register_mechanics_types(TypeRegistry& types);

}  // namespace bh
