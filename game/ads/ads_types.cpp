/*
 * Ties the names content uses for advertising to C++ types: two enumerations, one record and three
 * components. The one function only fills the registry it is handed and keeps no state of its own.
 */
#include "game/ads/ads_types.h"

#include "game/ads/AdManager.h"
#include "game/ads/CustomBannerScript.h"
#include "game/ads/KeepClearOfBanner.h"

namespace bh {

void register_ads_types(TypeRegistry& types) {
  using T = BannerAdType;
  // The strings are the spellings content has to use, so a changed string breaks content that
  // holds the old one, while an enumerator can be renamed freely as long as its string stays.
  types.enumeration<BannerAdType>("BannerAdType", {{"BANNER", T::BANNER},
                                                   {"SMARTBANNER", T::SMARTBANNER},
                                                   {"ADOPTIVEBANNER", T::ADOPTIVEBANNER},
                                                   {"MEDIUM_RECTANGLE", T::MEDIUM_RECTANGLE},
                                                   {"LEADERBOARD", T::LEADERBOARD}});
  using P = BannerAdPosition;
  types.enumeration<BannerAdPosition>("BannerAdPosition", {{"TOP_LEFT", P::TOP_LEFT},
                                                           {"TOP_CENTER", P::TOP_CENTER},
                                                           {"TOP_RIGHT", P::TOP_RIGHT},
                                                           {"BOTTOM_LEFT", P::BOTTOM_LEFT},
                                                           {"BOTTOM_CENTER", P::BOTTOM_CENTER},
                                                           {"BOTTOM_RIGHT", P::BOTTOM_RIGHT},
                                                           {"CUSTOM_POSITION", P::CUSTOM_POSITION}});
  // A record is plain data inside a component's fields; the three below are registered as
  // components.
  types.record<BannerData>("BannerData");
  types.component<AdManager>("AdManager");
  types.component<CustomBannerScript>("CustomBannerScript");
  types.component<KeepClearOfBanner>("KeepClearOfBanner");
}

}  // namespace bh
