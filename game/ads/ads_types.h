#pragma once
// The advertising components, records and enumerations content names.
#include "platform/Registry.h"

namespace bh {

// AdManager, CustomBannerScript, BannerData, BannerAdType, BannerAdPosition.
void register_ads_types(TypeRegistry& types);

}  // namespace bh
