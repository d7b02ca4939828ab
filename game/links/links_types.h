#pragma once
// The app-link components and records content names.
#include "platform/Registry.h"

namespace bh {

// InformationProvider, AppInfo.
void register_links_types(TypeRegistry& types);

}  // namespace bh
