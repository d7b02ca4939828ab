#pragma once
// One interstitial ad unit: loads with the consent extras, retries failed loads through the ad
// manager, and loads the next ad as soon as the shown one is closed.
#include <memory>
#include <string>

#include "platform/Ads.h"

namespace bh {

class InterstitialObject : public std::enable_shared_from_this<InterstitialObject> {
 public:
  std::string advertisementID;
  std::unique_ptr<ads::InterstitialAd> interstitial;
  int interstitialAdCounter = 0;
  static constexpr int interstitialAdMaxCount = 5;

  void SetAdvertisementIDTo(const std::string& id);
  // Units made with std::make_shared only: the ad's handlers hold a weak handle to the unit.
  void RequestInterstitial();
  bool IsLoaded() const;
  void Show();

 private:
  ads::AdRequest CreateAdRequest() const;
  void HandleAdLoaded();
  void HandleAdFailedToLoad(const ads::AdFailedToLoadEventArgs& args);
  void HandleAdClosed();
};

}  // namespace bh
