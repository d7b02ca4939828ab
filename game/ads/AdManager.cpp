/*
 * Decides when the ad SDK starts and which ad unit answers a request to show or hide something.
 * The first manager publishes its authored ids to class-level lists, its tick starts the SDK, and
 * the SDK's completion callback turns each list entry into a unit that begins loading. Slot i of
 * arrayOfBannerID belongs to unit i of arrayOfBanners, and the banner code relies on that pairing.
 * Until the callback has run, the show calls return without doing anything.
 */
#include "game/ads/AdManager.h"

#include "platform/Application.h"
#include "platform/GameObject.h"

namespace bh {

namespace {
constexpr int kRetryDelaySeconds = 10;

bool online() { return app::internet_reachability() != app::Reachability::not_reachable; }

void debug(const std::string& line) {
  if (AdManager::IS_DEBUG_ALLOWED) log::line(line);
}
}  // namespace

// ---------------------------------------------------------------- settings and the component

void AdManager::on_create() {
  // A later manager, such as one brought by a reloaded scene, removes its whole object and returns
  // before it can overwrite the class-level lists.
  if (instance) {
    scenes::destroy(game_object());
    return;
  }
  instance = this;
  scenes::keep_across_loads(game_object());
  appID = android_AppID;
  arrayOfBannerID = Android_arrayOfBannerID;
  arrayOfInterstitialID = Android_arrayOfInterstitialID;
  arrayOfRewardedVideoID = Android_arrayOfRewardedVideoID;
}

void AdManager::on_start() {
  screen::set_sleep_timeout(screen::kNeverSleep);
  screen::set_target_frame_rate(screen::refresh_rate());
}

void AdManager::on_tick() {
  // Tested every tick, so a game launched offline starts the SDK on the first tick that finds a
  // connection. The flag is set before the call, so this manager asks only once, however long
  // completion takes.
  if (!InitializationCalled && online() && !isAdsRemoved() && isAutoInitialize) {
    InitializationCalled = true;
    Initialize();
  }
}

bool AdManager::isAdsRemoved() { return settings::get_int("RemoveAds", 0) == 1; }
void AdManager::RemoveAds() { settings::set_int("RemoveAds", 1); }
void AdManager::AllowAds() { settings::set_int("RemoveAds", 0); }
// With nothing stored, the default of 1 counts as consent. Mediation consent is passed on only in
// Initialize, while build_ad_request reads the setting afresh for each request.
bool AdManager::IsGDPRConsentGiven() { return settings::get_int("GDPR", 1) == 1; }
void AdManager::SetGDPRConsent(bool _val) { settings::set_int("GDPR", _val ? 1 : 0); }

void AdManager::CallAfterDelay(std::function<void()> action, int delayTime) {
  start_sequence(callAfter(std::move(action), delayTime));
}

// The action is taken by value because the coroutine outlives its caller; a reference could dangle
// by the time the wait ends.
Sequence AdManager::callAfter(std::function<void()> action, int delayTime) {
  co_await wait_seconds(static_cast<double>(delayTime));
  if (action) action();
}

void apply_retry_rule(int& counter, int max_count, std::function<void()> request) {
  // With max_count 3, a counter starting at 0 allows four retries, at 0, 1, 2 and 3, and stops at
  // 4. It grows when the retry is scheduled, not when it runs.
  if (counter > max_count) return;
  if (AdManager* m = AdManager::instance.get()) m->CallAfterDelay(std::move(request), kRetryDelaySeconds);
  ++counter;
}

ads::AdRequest build_ad_request() {
  ads::AdRequest::Builder b;
  if (!AdManager::IsGDPRConsentGiven()) {
    b.add_extra("npa", "1");
    b.add_extra("rdp", "1");
  }
  return b.build();
}

// ---------------------------------------------------------------- initialisation

bool AdManager::IsInitialized() { return isAdInit && online(); }

void AdManager::Initialize() {
  // isAdInit, not IsInitialized(): offline after a completed start the SDK must not be started
  // again, or its second completion would build a second set of units.
  if (isAdInit) return;
  // Configuration and consent go in before ads::initialize, so they are in place when the SDK
  // starts.
  ads::set_request_configuration(ads::RequestConfiguration::Builder().set_same_app_key_enabled(true).build());
  if (IsGDPRConsentGiven()) {
    ads::mediation_a::set_has_user_consent(true);
  } else {
    ads::mediation_a::set_has_user_consent(false);
    ads::mediation_b::add_data_use_consent(ads::mediation_b::DataUseConsent::non_behavioral);
  }
  ads::initialize(&AdManager::OnInitializationComplete);
}

void AdManager::OnInitializationComplete(const ads::InitializationStatus& status) {
  if (isAdInit) return;  // a second start that completes late builds nothing
  isAdInit = true;
  if (IS_DEBUG_ALLOWED) {
    for (auto& [name, adapter] : status.adapter_status_map()) {
      const int state = static_cast<int>(adapter.state);
      if (state == 0)
        log::line("Adapter: " + name + " not ready.");
      else if (state == 1)
        log::line("Adapter: " + name + " is initialized.");
    }
  }
  SetupBanners();
  RequestInterstitialAds();
  RequestRewardBasedVideoAds();
  debug("Admob Initialized");
}

void AdManager::SetupBanners() {
  // Units are appended in slot order without waiting for their requests to finish, which keeps the
  // indices paired.
  for (auto& slot : *arrayOfBannerID) {
    auto unit = std::make_shared<BannerObject>();
    unit->SetAdvertisementIDTo(slot->bannerId, slot->bannerAdType);
    unit->RequestBanner();
    arrayOfBanners->push_back(std::move(unit));
  }
}

void AdManager::RequestInterstitialAds() {
  for (auto& id : *arrayOfInterstitialID) {
    auto unit = std::make_shared<InterstitialObject>();
    unit->SetAdvertisementIDTo(id);
    unit->RequestInterstitial();
    arrayOfInititials->push_back(std::move(unit));
  }
}

void AdManager::RequestRewardBasedVideoAds() {
  for (auto& id : *arrayOfRewardedVideoID) {
    auto unit = std::make_shared<RewardedVideoObject>();
    unit->SetAdvertisementIDTo(id);
    unit->RequestRewardBasedVideo();
    arrayOfRewardedVideo->push_back(std::move(unit));
  }
}

// ---------------------------------------------------------------- banners

bool AdManager::IsBannerAvailable(BannerAdType bannerAdType) {
  // Matches the exact type only, whereas ShowBanner also accepts a slot of the same family.
  if (isAdsRemoved() || !IsInitialized()) return false;
  auto& slots = *arrayOfBannerID;
  for (size_t i = 0; i < slots.size() && i < arrayOfBanners->size(); ++i)
    if (slots[i]->bannerAdType == bannerAdType && (*arrayOfBanners)[i]->IsLoaded()) return true;
  return false;
}

// Two passes, so that an exact match anywhere beats an earlier slot of the same family: with slots
// SMARTBANNER and BANNER, asking for BANNER gives 1, not 0.
int AdManager::FindBannerSlot(BannerAdType t, bool& exact) {
  auto& slots = *arrayOfBannerID;
  const size_t n = std::min(slots.size(), arrayOfBanners->size());
  for (size_t i = 0; i < n; ++i)
    if (slots[i]->bannerAdType == t) {
      exact = true;
      return static_cast<int>(i);
    }
  exact = false;
  // Relies on the numeric order of BannerAdType: a requested type numbered at or above
  // MEDIUM_RECTANGLE is matched to the large slots, a lower one to the small slots.
  const bool large = static_cast<int>(t) >= static_cast<int>(BannerAdType::MEDIUM_RECTANGLE);
  for (size_t i = 0; i < n; ++i) {
    const BannerAdType s = slots[i]->bannerAdType;
    const bool family =
        large ? (s == BannerAdType::MEDIUM_RECTANGLE || s == BannerAdType::LEADERBOARD)
              : (s == BannerAdType::BANNER || s == BannerAdType::SMARTBANNER || s == BannerAdType::ADOPTIVEBANNER);
    if (family) return static_cast<int>(i);
  }
  return -1;
}

void AdManager::ShowBanner(BannerAdType bannerAdType, BannerAdPosition bannerAdPosition) {
  if (isAdsRemoved() || !IsInitialized()) return;
  bool exact = false;
  const int i = FindBannerSlot(bannerAdType, exact);
  if (i < 0) return;
  BannerObject& unit = *(*arrayOfBanners)[static_cast<size_t>(i)];
  if (exact && unit.IsLoaded()) {
    unit.Show(bannerAdPosition);
    return;
  }
  // The slot takes the new type along with its unit, so the next search for that type is exact and
  // HideBanner finds the banner under it. An exact slot whose unit is not loaded keeps its type
  // and only reloads.
  if (!exact) (*arrayOfBannerID)[static_cast<size_t>(i)]->bannerAdType = bannerAdType;
  unit.Show(bannerAdType, bannerAdPosition);  // reloads at the type's size; shows nothing now
}

void AdManager::ShowBanner(BannerAdType bannerAdType, Vec2 customPosition) {
  if (isAdsRemoved() || !IsInitialized()) return;
  bool exact = false;
  const int i = FindBannerSlot(bannerAdType, exact);
  if (i < 0) return;
  BannerObject& unit = *(*arrayOfBanners)[static_cast<size_t>(i)];
  if (exact && unit.IsLoaded()) {
    unit.Show(customPosition);
    return;
  }
  if (!exact) (*arrayOfBannerID)[static_cast<size_t>(i)]->bannerAdType = bannerAdType;
  unit.Show(bannerAdType, customPosition);
}

void AdManager::HideBanner(BannerAdType bannerAdType) {
  if (isAdsRemoved() || !IsInitialized()) return;
  auto& slots = *arrayOfBannerID;
  // Only the first slot of the type is considered, the same one FindBannerSlot picks.
  for (size_t i = 0; i < slots.size() && i < arrayOfBanners->size(); ++i)
    if (slots[i]->bannerAdType == bannerAdType) {
      if ((*arrayOfBanners)[i]->IsShowing()) (*arrayOfBanners)[i]->Hide();
      return;
    }
}

void AdManager::HideAllBanners() {
  // Testing isAdInit alone lets banners still be hidden after the connection drops.
  if (isAdsRemoved() || !isAdInit) return;  // no reachability test here
  for (auto& unit : *arrayOfBanners)
    if (unit->IsShowing()) unit->Hide();
}

// ---------------------------------------------------------------- full-screen ads

bool AdManager::isInterstitialAvailable() {
  if (isAdsRemoved() || !IsInitialized()) return false;
  for (auto& unit : *arrayOfInititials)
    if (unit->IsLoaded()) return true;
  return false;
}

void AdManager::ShowInterstitial() {
  if (isAdsRemoved() || !IsInitialized()) return;
  // Units stand in the order of the configured ids, so an earlier id wins when several are loaded.
  for (auto& unit : *arrayOfInititials)
    if (unit->IsLoaded()) {
      unit->Show();
      return;
    }
  debug("Not A single Interstitial Ad Loaded Yet!");
}

bool AdManager::isRewardedVideoAvailable() {
  if (isAdsRemoved() || !IsInitialized()) return false;
  for (auto& unit : *arrayOfRewardedVideo)
    if (unit->IsLoaded()) return true;
  return false;
}

// The callback goes to the first loaded unit. If ads are removed, the SDK is not ready or nothing
// is loaded, it is dropped without being called.
void AdManager::ShowRewardBasedVideo(std::function<void()> rc) {
  if (isAdsRemoved() || !IsInitialized()) return;
  for (auto& unit : *arrayOfRewardedVideo)
    if (unit->IsLoaded()) {
      unit->Show(std::move(rc));
      return;
    }
  debug("Not A single rewarded video Ad Loaded Yet!");
}

}  // namespace bh
