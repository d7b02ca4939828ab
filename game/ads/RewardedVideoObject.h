#pragma once
// One rewarded ad unit: loads with the consent extras, retries failed loads and failed shows
// through the ad manager, runs the stored callback once on an earned reward and loads the next ad.
#include <functional>
#include <memory>
#include <string>

#include "platform/Ads.h"

namespace bh {

class RewardedVideoObject : public std::enable_shared_from_this<RewardedVideoObject> {
 public:
  std::string advertisementID;
  std::unique_ptr<ads::RewardedAd> rewardBasedVideo;
  std::function<void()> receivedAction;
  int rewardedAdCounter = 0;
  static constexpr int rewardedAdMaxCount = 5;

  void SetAdvertisementIDTo(const std::string& id);
  // Units made with std::make_shared only: the ad's handlers hold a weak handle to the unit.
  void RequestRewardBasedVideo();
  bool IsLoaded() const;
  void Show(std::function<void()> _action);

 private:
  ads::AdRequest CreateAdRequest() const;
  void HandleRewardedAdLoaded();
  void HandleRewardedAdFailedToLoad(const ads::AdFailedToLoadEventArgs& args);
  void HandleRewardedAdFailedToShow(const ads::AdErrorEventArgs& args);
  void HandleUserEarnedReward(const ads::Reward& reward);
};

}  // namespace bh
