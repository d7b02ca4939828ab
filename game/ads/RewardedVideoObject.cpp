/*
 * Runs one rewarded ad from request to payout. RequestRewardBasedVideo replaces the ad and wires
 * its callbacks, Show stores the caller's action and presents the ad, and the earned-reward
 * callback runs that action and requests the next ad. Failures to load and to show both go to the
 * retry rule with the same counter.
 */
#include "game/ads/RewardedVideoObject.h"

#include "game/ads/AdManager.h"
#include "platform/Engine.h"

namespace bh {

namespace {
void debug(const std::string& line) {
  if (AdManager::IS_DEBUG_ALLOWED) log::line(line);
}
}  // namespace

void RewardedVideoObject::SetAdvertisementIDTo(const std::string& id) { advertisementID = id; }

ads::AdRequest RewardedVideoObject::CreateAdRequest() const { return build_ad_request(); }

void RewardedVideoObject::RequestRewardBasedVideo() {
  if (rewardBasedVideo) rewardBasedVideo->destroy();
  rewardBasedVideo = std::make_unique<ads::RewardedAd>(advertisementID);
  // Weak, as the unit owns the ad that owns these handlers. The locked handle inside each one
  // keeps the unit alive until the handler returns, even if the reward action drops the last other
  // owner.
  std::weak_ptr<RewardedVideoObject> self = weak_from_this();
  rewardBasedVideo->on_ad_loaded = [self] {
    if (auto s = self.lock()) s->HandleRewardedAdLoaded();
  };
  rewardBasedVideo->on_ad_failed_to_load = [self](const ads::AdFailedToLoadEventArgs& a) {
    if (auto s = self.lock()) s->HandleRewardedAdFailedToLoad(a);
  };
  rewardBasedVideo->on_ad_failed_to_show = [self](const ads::AdErrorEventArgs& a) {
    if (auto s = self.lock()) s->HandleRewardedAdFailedToShow(a);
  };
  rewardBasedVideo->on_user_earned_reward = [self](const ads::Reward& r) {
    if (auto s = self.lock()) s->HandleUserEarnedReward(r);
  };
  rewardBasedVideo->load_ad(CreateAdRequest());
}

bool RewardedVideoObject::IsLoaded() const { return rewardBasedVideo && rewardBasedVideo->is_loaded(); }

// When nothing is loaded the action is dropped without being called or stored, so a caller gets no
// sign from here. Otherwise it replaces any action left from an earlier Show.
void RewardedVideoObject::Show(std::function<void()> _action) {
  if (!IsLoaded()) return;
  receivedAction = std::move(_action);
  rewardBasedVideo->show();
}

void RewardedVideoObject::HandleRewardedAdLoaded() {
  // A successful load clears the count for both kinds of failure.
  rewardedAdCounter = 0;
  debug("HandleRewardedAdLoaded event received");
}

// The retry closure holds only a weak handle, so it does nothing once the unit is gone.
void RewardedVideoObject::HandleRewardedAdFailedToLoad(const ads::AdFailedToLoadEventArgs& args) {
  std::weak_ptr<RewardedVideoObject> self = weak_from_this();
  apply_retry_rule(rewardedAdCounter, rewardedAdMaxCount, [self] {
    if (auto s = self.lock()) s->RequestRewardBasedVideo();
  });
  debug("HandleRewardedAdFailedToLoad event received with message: " + args.to_string());
  debug("Load error string: " + args.load_ad_error.to_string());
  debug("Response info: " + args.load_ad_error.response_info().to_string());
}

// An ad that could not be shown is replaced by a fresh request, under the same limit as failed
// loads.
void RewardedVideoObject::HandleRewardedAdFailedToShow(const ads::AdErrorEventArgs& args) {
  std::weak_ptr<RewardedVideoObject> self = weak_from_this();
  apply_retry_rule(rewardedAdCounter, rewardedAdMaxCount, [self] {
    if (auto s = self.lock()) s->RequestRewardBasedVideo();
  });
  debug("HandleRewardedAdFailedToShow event received with message: " + args.to_string());
}

void RewardedVideoObject::HandleUserEarnedReward(const ads::Reward& reward) {
  // Calling an empty std::function throws, and Show may have been given none.
  if (receivedAction) {
    // Taken out before it runs: the callback is cleared once run, whatever it does meanwhile.
    auto action = std::exchange(receivedAction, nullptr);
    // Runs before the next request, so during the action the unit still holds the ad that earned
    // the reward.
    action();
  }
  RequestRewardBasedVideo();
  debug("HandleRewardedAdRewarded event received for " + log::number(reward.amount) + " " + reward.type);
}

}  // namespace bh
