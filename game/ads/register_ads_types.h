#pragma once
#include "platform/Registry.h"

namespace bh {

// The ad manager with its authored slots, the banner record and the banner enumerations.
void register_ads_types(TypeRegistry& types);

}  // namespace bh
