#pragma once
#include <string>

#include "game/ads/BannerAdType.h"

namespace bh {

// One authored banner slot. The manager shares the record, so a re-typing lands in it.
struct BannerData {
  BannerAdType bannerAdType = BannerAdType::BANNER;
  std::string bannerId;
};

}  // namespace bh
