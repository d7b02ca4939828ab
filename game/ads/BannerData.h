#pragma once
#include <string>

#include "game/ads/BannerAdType.h"
#include "platform/Registry.h"

namespace bh {

// One authored banner slot. The manager shares the record, so a re-typing lands in it.
struct BannerData {
  BannerAdType bannerAdType = BannerAdType::BANNER;
  std::string bannerId;

  static void describe(Fields<BannerData>& f) {
    f.optional("bannerAdType", &BannerData::bannerAdType);
    f.optional("bannerId", &BannerData::bannerId);
  }
};

}  // namespace bh
