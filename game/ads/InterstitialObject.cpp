/*
 * Keeps one interstitial in stock: RequestInterstitial replaces the ad and wires its callbacks, a
 * failed load goes to the retry rule, and closing a shown ad requests the next. Show is a no-op
 * until the current ad reports itself loaded.
 */
#include "game/ads/InterstitialObject.h"

#include "game/ads/AdManager.h"
#include "platform/Engine.h"

namespace bh {

namespace {
void debug(const std::string& line) {
  if (AdManager::IS_DEBUG_ALLOWED) log::line(line);
}
}  // namespace

void InterstitialObject::SetAdvertisementIDTo(const std::string& id) { advertisementID = id; }

ads::AdRequest InterstitialObject::CreateAdRequest() const { return build_ad_request(); }

void InterstitialObject::RequestInterstitial() {
  // The old ad is released through the SDK before its wrapper is replaced.
  if (interstitial) interstitial->destroy();
  interstitial = std::make_unique<ads::InterstitialAd>(advertisementID);
  // Weak, because the unit owns the ad and the ad owns these handlers; a strong handle would keep
  // all of them alive for good.
  std::weak_ptr<InterstitialObject> self = weak_from_this();
  interstitial->on_ad_loaded = [self] {
    if (auto s = self.lock()) s->HandleAdLoaded();
  };
  interstitial->on_ad_failed_to_load = [self](const ads::AdFailedToLoadEventArgs& a) {
    if (auto s = self.lock()) s->HandleAdFailedToLoad(a);
  };
  interstitial->on_ad_closed = [self] {
    if (auto s = self.lock()) s->HandleAdClosed();
  };
  interstitial->load_ad(CreateAdRequest());
}

// Asks the ad itself rather than a flag, so there is no copy to keep in step.
bool InterstitialObject::IsLoaded() const { return interstitial && interstitial->is_loaded(); }

void InterstitialObject::Show() {
  if (IsLoaded()) interstitial->show();
}

void InterstitialObject::HandleAdLoaded() {
  // Failures are counted since the last successful load.
  interstitialAdCounter = 0;
  debug("HandleAdLoaded event received");
}

void InterstitialObject::HandleAdFailedToLoad(const ads::AdFailedToLoadEventArgs& args) {
  // A retry that comes after the unit is gone finds the handle expired and does nothing.
  std::weak_ptr<InterstitialObject> self = weak_from_this();
  apply_retry_rule(interstitialAdCounter, interstitialAdMaxCount, [self] {
    if (auto s = self.lock()) s->RequestInterstitial();
  });
  debug("HandleFailedToReceiveAd event received with message: " + args.to_string());
  debug("Load error string: " + args.load_ad_error.to_string());
  debug("Response info: " + args.load_ad_error.response_info().to_string());
}

void InterstitialObject::HandleAdClosed() {
  RequestInterstitial();  // the next one loads while play goes on
  debug("HandleAdClosed event received");
}

}  // namespace bh
