/*
 * Covers a scene change with a screen that runs for a fixed time. LoadScene stores the target name
 * and activates the screen; enabling it restarts the countdown, and the ticks drive the bar, the
 * ads and finally the load. The target name and the ad count are static, so they are shared by the
 * screens of all scenes.
 */
#include "game/shell/FakeLoadingScript.h"

#include "game/ads/AdManager.h"
#include "platform/GameObject.h"

namespace bh {

void FakeLoadingScript::LoadScene(const std::string& sceneName) {
  FakeLoadingScript* screen = instance.get();
  if (!screen) {
    // Showing a cover with nothing behind it to finish would strand the player.
    log::warn("no loading screen in scene \"" + scenes::current() + "\"; loading \"" + sceneName + "\" directly");
    sceneNameToLoad = std::string();
    scenes::load_async(sceneName);
    return;
  }
  sceneNameToLoad = sceneName;
  screen->game_object().set_active(true);
}

void FakeLoadingScript::on_create() {
  // Registration must happen while the object is active at scene start; LoadScene can then find
  // the hidden screen through instance.
  instance = this;
  game_object().set_active(false);  // authored active so that this runs at scene start
}

void FakeLoadingScript::on_enable() {
  // Both flags and the timer are reset here, so the same screen can be shown again.
  stop = false;
  adStop = false;
  remainingTime = maxLoadingTime;
  if (!arrayOfBg.empty()) {
    const int pick = random::range(0, static_cast<int>(arrayOfBg.size()));
    bgImage.with([&](Image& img) { img.picture = arrayOfBg[static_cast<size_t>(pick)]; });
  }
  if (GameObject* mr = mr_bannerObject.get())
    mr->set_active(true);
  else
    AdManager::ShowBanner(BannerAdType::MEDIUM_RECTANGLE, BannerAdPosition::BOTTOM_LEFT);
}

void FakeLoadingScript::on_tick() {
  if (stop) return;
  remainingTime -= time::delta();
  loadingSlider.with([this](Slider& s) { s.set_value(1 - remainingTime / maxLoadingTime); });
  // With maxLoadingTime 8 and 2 seconds left, this is 100 - 2 / 8 * 100 = 75, the point at which
  // the ad step runs.
  const float percent = 100 - remainingTime / maxLoadingTime * 100;
  if (percent >= 75 && !adStop) {
    // The percentage stays above 75 for the remaining frames, so this flag limits the count to one
    // per showing. The first screen makes it 1 and shows no ad; the second makes it 2 and may show
    // one if it is available.
    adStop = true;
    ++*adCount;
    if (*adCount % 2 == 0 && AdManager::isInterstitialAvailable()) AdManager::ShowInterstitial();
  }
  if (GameObject* mr = mr_bannerObject.get(); percent >= 90 && mr) {
    if (mr->active_self())
      mr->set_active(false);
    else
      AdManager::HideBanner(BannerAdType::MEDIUM_RECTANGLE);
  }
  if (remainingTime <= 0) {
    // Set before leaving, so that later ticks during the load do not request the scene again. With
    // no name stored, the screen just hides itself.
    stop = true;
    if (sceneNameToLoad->empty())
      game_object().set_active(false);
    else
      scenes::load_async(*sceneNameToLoad);
  }
}

void FakeLoadingScript::on_disable() {
  // Clears the target so that a later showing without a name does not load the previous scene.
  sceneNameToLoad = std::string();
  if (GameObject* mr = mr_bannerObject.get())
    mr->set_active(false);
  else
    AdManager::HideBanner(BannerAdType::MEDIUM_RECTANGLE);
}

void FakeLoadingScript::describe(Fields<FakeLoadingScript>& f) {
  f("maxLoadingTime", &FakeLoadingScript::maxLoadingTime).above(0);
  f("bgImage", &FakeLoadingScript::bgImage);
  f.optional("arrayOfBg", &FakeLoadingScript::arrayOfBg);
  f("loadingSlider", &FakeLoadingScript::loadingSlider);
  f.optional("mr_bannerObject", &FakeLoadingScript::mr_bannerObject);
}

}  // namespace bh
