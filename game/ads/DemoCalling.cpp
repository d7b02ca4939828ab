/*
 * Forwards each demo button to one ad manager call, so the ad operations can be tried by hand. The
 * buttons reach these methods by the names registered in describe, and the only state that comes
 * back is the reward callback.
 */
#include "game/ads/DemoCalling.h"

#include "game/ads/AdManager.h"
#include "game/shell/FakeLoadingScript.h"
#include "platform/Engine.h"

namespace bh {

void DemoCalling::ShowBanner() { AdManager::ShowBanner(BannerAdType::BANNER, BannerAdPosition::TOP_CENTER); }
void DemoCalling::ShowSmartBanner() { AdManager::ShowBanner(BannerAdType::SMARTBANNER, BannerAdPosition::TOP_CENTER); }
void DemoCalling::ShowAdoptiveBanner() {
  AdManager::ShowBanner(BannerAdType::ADOPTIVEBANNER, BannerAdPosition::TOP_CENTER);
}
// Hides every kind at once, as the three show buttons each use a different banner type.
void DemoCalling::HideBanner() { AdManager::HideAllBanners(); }
void DemoCalling::ShowInterstitial() { AdManager::ShowInterstitial(); }

void DemoCalling::ShowRewardBasedVideo() {
  // The reward may come after this panel is gone: call back only while it lives.
  AdManager::ShowRewardBasedVideo([self = Ref<DemoCalling>(this)] { self.with([](DemoCalling& d) { d.CompletedMethod(); }); });
}

// Flips the object's own active flag, whatever its parents' state; a null object is ignored.
void DemoCalling::ChangeObjectActiveStatus(GameObject* _obj) {
  if (_obj) _obj->set_active(!_obj->active_self());
}

void DemoCalling::LoadScene(std::string name) { FakeLoadingScript::LoadScene(name); }

// Logs without checking the manager's debug switch, unlike the ad units' own messages.
void DemoCalling::CompletedMethod() { log::line("Rewarded Complete."); }

void DemoCalling::describe(Fields<DemoCalling>& f) {
  f.op("ShowBanner", &DemoCalling::ShowBanner);
  f.op("ShowSmartBanner", &DemoCalling::ShowSmartBanner);
  f.op("ShowAdoptiveBanner", &DemoCalling::ShowAdoptiveBanner);
  f.op("HideBanner", &DemoCalling::HideBanner);
  f.op("ShowInterstitial", &DemoCalling::ShowInterstitial);
  f.op("ShowRewardBasedVideo", &DemoCalling::ShowRewardBasedVideo);
  f.op("ChangeObjectActiveStatus", &DemoCalling::ChangeObjectActiveStatus);
  f.op("LoadScene", &DemoCalling::LoadScene);
}

}  // namespace bh
