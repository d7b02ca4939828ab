/*
 * Registers the ad manager together with the banner record and enumerations its content is written
 * in. Content fills plain slot records in a derived manager, whose on_create turns each into a
 * shared BannerData and then hands over to AdManager::on_create. The names given to the registry
 * are those of the base types, so content does not see the derived ones.
 */
#include "game/ads/register_ads_types.h"

#include <memory>
#include <string>
#include <vector>

#include "game/ads/AdManager.h"

namespace bh {

namespace {

// A banner slot as content writes it.
struct BannerSlot {
  // The value a slot holds until its fields are read.
  BannerAdType bannerAdType = BannerAdType::BANNER;
  std::string bannerId;
  static void describe(Fields<BannerSlot>& f) {
    f("bannerAdType", &BannerSlot::bannerAdType);
    f("bannerId", &BannerSlot::bannerId);
  }
};

// The manager shares its slot records (so a re-typing lands in them); content holds them as plain
// records, which the manager takes over when it is created.
struct AuthoredAdManager final : AdManager {
  // Filled from content and read once, in on_create; a later change here does not reach the shared
  // records.
  std::vector<BannerSlot> android_banners;
  std::vector<BannerSlot> ios_banners;

  // The base call comes last so that AdManager::on_create runs with the banner arrays already
  // filled.
  void on_create() override {
    // Appends in content order: with an array that starts empty, slots A and B become entries 0
    // and 1. An empty list adds nothing.
    for (auto& b : android_banners) Android_arrayOfBannerID.push_back(std::make_shared<BannerData>(BannerData{b.bannerAdType, b.bannerId}));
    for (auto& b : ios_banners) iOS_arrayOfBannerID.push_back(std::make_shared<BannerData>(BannerData{b.bannerAdType, b.bannerId}));
    AdManager::on_create();
  }

  static void describe(Fields<AuthoredAdManager>& f) {
    f.optional("isAutoInitialize", &AdManager::isAutoInitialize);
    f("android_AppID", &AdManager::android_AppID);
    // The key carries the shared array's name but fills the plain list, which on_create then
    // converts.
    f("Android_arrayOfBannerID", &AuthoredAdManager::android_banners);
    f("Android_arrayOfInterstitialID", &AdManager::Android_arrayOfInterstitialID);
    f("Android_arrayOfRewardedVideoID", &AdManager::Android_arrayOfRewardedVideoID);
    // The iOS fields are optional; a banner list that is left out stays empty and its loop adds no
    // records.
    f.optional("iOS_AppID", &AdManager::iOS_AppID);
    f.optional("iOS_arrayOfBannerID", &AuthoredAdManager::ios_banners);
    f.optional("iOS_arrayOfInterstitialID", &AdManager::iOS_arrayOfInterstitialID);
    f.optional("iOS_arrayOfRewardedVideoID", &AdManager::iOS_arrayOfRewardedVideoID);
  }
};

}  // namespace

void register_ads_types(TypeRegistry& types) {
  types.enumeration<BannerAdType>("BannerAdType", {{"BANNER", BannerAdType::BANNER},
                                                   {"SMARTBANNER", BannerAdType::SMARTBANNER},
                                                   {"ADOPTIVEBANNER", BannerAdType::ADOPTIVEBANNER},
                                                   {"MEDIUM_RECTANGLE", BannerAdType::MEDIUM_RECTANGLE},
                                                   {"LEADERBOARD", BannerAdType::LEADERBOARD}});
  types.enumeration<BannerAdPosition>("BannerAdPosition", {{"TOP_LEFT", BannerAdPosition::TOP_LEFT},
                                                           {"TOP_CENTER", BannerAdPosition::TOP_CENTER},
                                                           {"TOP_RIGHT", BannerAdPosition::TOP_RIGHT},
                                                           {"BOTTOM_LEFT", BannerAdPosition::BOTTOM_LEFT},
                                                           {"BOTTOM_CENTER", BannerAdPosition::BOTTOM_CENTER},
                                                           {"BOTTOM_RIGHT", BannerAdPosition::BOTTOM_RIGHT},
                                                           {"CUSTOM_POSITION", BannerAdPosition::CUSTOM_POSITION}});
  // Content's "BannerData" is read as a BannerSlot; the real BannerData is built only in
  // on_create.
  types.record<BannerSlot>("BannerData");
  types.component<AuthoredAdManager>("AdManager");
}

}  // namespace bh
