#pragma once
#include "platform/Registry.h"

namespace bh {

// The app information provider with its authored records.
void register_links_types(TypeRegistry& types);

}  // namespace bh
