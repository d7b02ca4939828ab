#pragma once
// Every component, record and enumeration type that content may name, registered in one place.
#include "platform/Registry.h"

namespace bh::app {

void register_types(TypeRegistry& types);

}  // namespace bh::app
