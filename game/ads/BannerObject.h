#pragma once
// One banner slot's SDK banner view: requests with the consent extras, tracks loaded and shown,
// retries failed loads through the ad manager, reloads after the banner's ad was closed.
#include <memory>
#include <optional>
#include <string>

#include "game/ads/BannerAdPosition.h"
#include "game/ads/BannerAdType.h"
#include "platform/Ads.h"
#include "platform/Math.h"

namespace bh {

class BannerObject : public std::enable_shared_from_this<BannerObject> {
 public:
  std::string advertisementID;
  std::unique_ptr<ads::BannerView> bannerView;
  bool isBannerLoaded = false;
  bool isBannerShown = false;
  std::optional<ads::AdSize> selectedAdSize;
  ads::AdPosition selectedBannerAdPosition = ads::AdPosition::top;
  int bannerAdCounter = 0;
  static constexpr int bannerAdMaxCount = 5;

  // The SDK size and anchor for the game's banner type and position.
  static ads::AdSize SizeFor(BannerAdType type);
  static ads::AdPosition AnchorFor(BannerAdPosition position);

  void SetAdvertisementIDTo(const std::string& id, BannerAdType bannerAdType);
  void ChangeBannerAdType(BannerAdType bannerAdType);
  void ChangeBannerAdPosition(BannerAdPosition bannerAdPosition);
  // Makes a new hidden view at the selected size and starts loading it. Units made with
  // std::make_shared only: the view's handlers hold a weak handle to the unit.
  void RequestBanner();
  bool IsLoaded() const;
  bool IsShowing() const;
  void Show(BannerAdPosition bannerAdPosition);
  void Show(BannerAdType bannerAdType, BannerAdPosition bannerAdPosition);
  void Show(Vec2 customPosition);  // dp from the screen's top-left, truncated to integers
  void Show(BannerAdType bannerAdType, Vec2 customPosition);
  void Show(ads::AdSize adSize, Vec2 customPosition);
  void Hide();

 private:
  ads::AdRequest CreateAdRequest() const;
  void HandleAdLoaded();
  void HandleAdFailedToLoad(const ads::AdFailedToLoadEventArgs& args);
  void HandleAdClosed();
};

}  // namespace bh
