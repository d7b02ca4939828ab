/*
 * Carries one banner through its cycle of load, show, hide and reload. RequestBanner replaces the
 * SDK view with a hidden one and wires the view's callbacks back to this unit; those callbacks set
 * or clear the loaded and shown flags and start the next request. The Show overloads that take
 * only a place do nothing until the loaded flag is set, so a request has to succeed first. Size is
 * fixed when a view is made, while position can change at each Show.
 */
#include "game/ads/BannerObject.h"

#include "game/ads/AdManager.h"
#include "platform/Engine.h"

namespace bh {

namespace {
// Callers build the whole string first, so its cost is paid even while the switch is off.
void debug(const std::string& line) {
  if (AdManager::IS_DEBUG_ALLOWED) log::line(line);
}
}  // namespace

// BANNER and any value outside the enumerators leave the switch and get the standard size, so a
// stray number from content still yields a usable banner.
ads::AdSize BannerObject::SizeFor(BannerAdType type) {
  switch (type) {
    case BannerAdType::SMARTBANNER:
      return ads::AdSize::smart_banner();
    case BannerAdType::ADOPTIVEBANNER:
      return ads::AdSize::anchored_adaptive_banner_for_current_orientation(ads::AdSize::kFullWidth);
    case BannerAdType::MEDIUM_RECTANGLE:
      return ads::AdSize::medium_rectangle();
    case BannerAdType::LEADERBOARD:
      return ads::AdSize::leaderboard();
    case BannerAdType::BANNER:
      break;
  }
  return ads::AdSize::banner();
}

ads::AdPosition BannerObject::AnchorFor(BannerAdPosition position) {
  switch (position) {
    case BannerAdPosition::TOP_LEFT:
      return ads::AdPosition::top_left;
    case BannerAdPosition::TOP_RIGHT:
      return ads::AdPosition::top_right;
    case BannerAdPosition::BOTTOM_LEFT:
      return ads::AdPosition::bottom_left;
    case BannerAdPosition::BOTTOM_CENTER:
      return ads::AdPosition::bottom;
    case BannerAdPosition::BOTTOM_RIGHT:
      return ads::AdPosition::bottom_right;
    case BannerAdPosition::TOP_CENTER:
    case BannerAdPosition::CUSTOM_POSITION:
      break;
  }
  return ads::AdPosition::top;
}

void BannerObject::SetAdvertisementIDTo(const std::string& id, BannerAdType bannerAdType) {
  advertisementID = id;
  ChangeBannerAdType(bannerAdType);
}

// Only stores the size: a view that already exists keeps its own until RequestBanner makes the
// next one.
void BannerObject::ChangeBannerAdType(BannerAdType bannerAdType) { selectedAdSize = SizeFor(bannerAdType); }

void BannerObject::ChangeBannerAdPosition(BannerAdPosition bannerAdPosition) {
  selectedBannerAdPosition = AnchorFor(bannerAdPosition);
}

ads::AdRequest BannerObject::CreateAdRequest() const { return build_ad_request(); }

void BannerObject::RequestBanner() {
  if (bannerView) bannerView->destroy();
  // Without a chosen type the standard size is used. The top anchor is provisional, as Show sets
  // the position before the view becomes visible.
  bannerView = std::make_unique<ads::BannerView>(advertisementID, selectedAdSize.value_or(ads::AdSize::banner()),
                                                 ads::AdPosition::top);
  // A strong handle here would form a cycle (unit owns view, view owns handlers, handlers own
  // unit) and none of them would be freed.
  std::weak_ptr<BannerObject> self = weak_from_this();
  bannerView->on_ad_loaded = [self] {
    if (auto s = self.lock()) s->HandleAdLoaded();
  };
  bannerView->on_ad_failed_to_load = [self](const ads::AdFailedToLoadEventArgs& a) {
    if (auto s = self.lock()) s->HandleAdFailedToLoad(a);
  };
  bannerView->on_ad_closed = [self] {
    if (auto s = self.lock()) s->HandleAdClosed();
  };
  // Cleared before load_ad, so a load handler that ran during that call would not have its flag
  // overwritten.
  isBannerLoaded = false;
  isBannerShown = false;
  bannerView->load_ad(CreateAdRequest());
  bannerView->hide();  // loading never shows a banner; only Show does
}

bool BannerObject::IsLoaded() const { return bannerView && isBannerLoaded; }
bool BannerObject::IsShowing() const { return bannerView && isBannerShown; }

void BannerObject::Show(BannerAdPosition bannerAdPosition) {
  if (!IsLoaded()) return;
  selectedBannerAdPosition = AnchorFor(bannerAdPosition);
  bannerView->set_position(selectedBannerAdPosition);
  bannerView->show();
  isBannerShown = true;
}

void BannerObject::Show(BannerAdType bannerAdType, BannerAdPosition) {
  ChangeBannerAdType(bannerAdType);
  RequestBanner();
}

void BannerObject::Show(Vec2 customPosition) {
  if (!IsLoaded()) return;
  bannerView->set_position(static_cast<int>(customPosition.x), static_cast<int>(customPosition.y));
  bannerView->show();
  isBannerShown = true;
}

void BannerObject::Show(BannerAdType bannerAdType, Vec2) {
  ChangeBannerAdType(bannerAdType);
  RequestBanner();
}

void BannerObject::Show(ads::AdSize adSize, Vec2 customPosition) {
  // An unset size differs from every size, so the first call also makes a view; with an equal size
  // the present view is reused.
  if (selectedAdSize != adSize) {
    selectedAdSize = adSize;
    RequestBanner();
  }
  Show(customPosition);
}

// The loaded flag stays set, so the same view can be shown again without a new request.
void BannerObject::Hide() {
  if (!bannerView || !isBannerShown) return;
  bannerView->hide();
  isBannerShown = false;
}

void BannerObject::HandleAdLoaded() {
  isBannerLoaded = true;
  // A success clears the count, so later failures start from zero again.
  bannerAdCounter = 0;
  debug("HandleAdLoaded event received");
}

// The retry holds a weak handle, so one that fires after the unit is gone does nothing.
void BannerObject::HandleAdFailedToLoad(const ads::AdFailedToLoadEventArgs& args) {
  std::weak_ptr<BannerObject> self = weak_from_this();
  apply_retry_rule(bannerAdCounter, bannerAdMaxCount, [self] {
    if (auto s = self.lock()) s->RequestBanner();
  });
  debug("HandleFailedToReceiveAd event received with message: " + args.to_string());
  debug("Load error string: " + args.load_ad_error.to_string());
  debug("Response info: " + args.load_ad_error.response_info().to_string());
}

// The replacement view starts hidden, so the banner stays out of sight until another Show.
void BannerObject::HandleAdClosed() {
  isBannerLoaded = false;
  isBannerShown = false;
  RequestBanner();
  debug("HandleAdClosed event received");
}

}  // namespace bh
