#pragma once
// The game's single entry point to advertising. The first AdManager created survives scene loads;
// it starts the SDK once the device is online and ads are on, builds one unit per configured
// banner slot, interstitial id and rewarded id when the SDK reports completion, and runs the units'
// delayed retries. Everything else is class-level.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/ads/BannerAdPosition.h"
#include "game/ads/BannerAdType.h"
#include "game/ads/BannerData.h"
#include "game/ads/BannerObject.h"
#include "game/ads/InterstitialObject.h"
#include "game/ads/RewardedVideoObject.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

class AdManager : public Component {
 public:
  // --- authored
  bool isAutoInitialize = true;
  std::string android_AppID;
  std::vector<std::shared_ptr<BannerData>> Android_arrayOfBannerID;
  std::vector<std::string> Android_arrayOfInterstitialID;
  std::vector<std::string> Android_arrayOfRewardedVideoID;
  std::string iOS_AppID;  // the other mobile platform's set; not read here
  std::vector<std::shared_ptr<BannerData>> iOS_arrayOfBannerID;
  std::vector<std::string> iOS_arrayOfInterstitialID;
  std::vector<std::string> iOS_arrayOfRewardedVideoID;

  // --- run time
  bool InitializationCalled = false;

  // --- class-level
  static inline Ref<AdManager> instance;
  static inline RuntimeStatic<bool> IS_DEBUG_ALLOWED{false};
  static inline RuntimeStatic<std::string> appID{{}};
  // The authored slot records themselves (shared), so a re-typing lands in them.
  static inline RuntimeStatic<std::vector<std::shared_ptr<BannerData>>> arrayOfBannerID{{}};
  static inline RuntimeStatic<std::vector<std::string>> arrayOfInterstitialID{{}};
  static inline RuntimeStatic<std::vector<std::string>> arrayOfRewardedVideoID{{}};
  static inline RuntimeStatic<bool> isAdInit{false};
  static inline RuntimeStatic<std::vector<std::shared_ptr<BannerObject>>> arrayOfBanners{{}};
  static inline RuntimeStatic<std::vector<std::shared_ptr<InterstitialObject>>> arrayOfInititials{{}};
  static inline RuntimeStatic<std::vector<std::shared_ptr<RewardedVideoObject>>> arrayOfRewardedVideo{{}};

  void on_create() override;
  void on_start() override;
  void on_tick() override;

  // Stored settings.
  static bool isAdsRemoved();
  static void RemoveAds();
  static void AllowAds();
  static bool IsGDPRConsentGiven();
  static void SetGDPRConsent(bool _val);

  // Runs `action` once `delayTime` seconds of scaled game time have passed (a pause holds it).
  void CallAfterDelay(std::function<void()> action, int delayTime);

  static bool IsInitialized();
  static void Initialize();
  static bool IsBannerAvailable(BannerAdType bannerAdType);
  static void ShowBanner(BannerAdType bannerAdType, BannerAdPosition bannerAdPosition);
  // customPosition: the banner's top-left corner in dp from the screen's top-left, y down.
  static void ShowBanner(BannerAdType bannerAdType, Vec2 customPosition);
  static void HideBanner(BannerAdType bannerAdType);
  static void HideAllBanners();
  static bool isInterstitialAvailable();
  static void ShowInterstitial();
  static bool isRewardedVideoAvailable();
  static void ShowRewardBasedVideo(std::function<void()> rc);

  static void describe(Fields<AdManager>& f) {
    f.optional("isAutoInitialize", &AdManager::isAutoInitialize);
    f.optional("android_AppID", &AdManager::android_AppID);
    f.optional("Android_arrayOfBannerID", &AdManager::Android_arrayOfBannerID);
    f.optional("Android_arrayOfInterstitialID", &AdManager::Android_arrayOfInterstitialID);
    f.optional("Android_arrayOfRewardedVideoID", &AdManager::Android_arrayOfRewardedVideoID);
    f.optional("iOS_AppID", &AdManager::iOS_AppID);
    f.optional("iOS_arrayOfBannerID", &AdManager::iOS_arrayOfBannerID);
    f.optional("iOS_arrayOfInterstitialID", &AdManager::iOS_arrayOfInterstitialID);
    f.optional("iOS_arrayOfRewardedVideoID", &AdManager::iOS_arrayOfRewardedVideoID);
  }

 private:
  Sequence callAfter(std::function<void()> action, int delayTime);
  static void OnInitializationComplete(const ads::InitializationStatus& status);
  static void SetupBanners();
  static void RequestInterstitialAds();
  static void RequestRewardBasedVideoAds();
  // The slot ShowBanner uses for `t`: the first of that type, else the first of its family
  // (exact = false). -1 when there is none.
  static int FindBannerSlot(BannerAdType t, bool& exact);
};

// The retry rule shared by the ad units: while `counter` is at most `max_count`, `request` is run
// again 10 s of game time later on the manager and the counter grows by one. Without a manager
// the retry is dropped (the counter still grows).
void apply_retry_rule(int& counter, int max_count, std::function<void()> request);
// A new ad request, with the non-personalised extras when consent is not given.
ads::AdRequest build_ad_request();

}  // namespace bh
