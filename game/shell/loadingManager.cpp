/*
 * Runs a timer that fills a bar and then either swaps panels or loads a scene. Enabling the panel
 * restarts the timer, and a flag stops the ticks once the end has been handled.
 */
#include "game/shell/loadingManager.h"

#include "game/ads/AdManager.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace bh {

void loadingManager::on_enable() {
  isLoading = false;
  CurrentTime = 0;
}

void loadingManager::on_tick() {
  if (isLoading) return;
  loadingSlider.with([this](Slider& s) { s.set_value(CurrentTime / LoadingTime); });
  CurrentTime += time::delta();
  // Clearing the flag limits this to one request, and on_enable does not set it again. With a
  // LoadingTime of 8 the ad comes 3 seconds before the end.
  if (CurrentTime >= 5 && ShowInterstitialAd) {
    AdManager::ShowInterstitial();
    ShowInterstitialAd = false;
  }
  if (CurrentTime >= LoadingTime) {
    if (IsNextPanel) {
      PreviousPanal.with([](GameObject& o) { o.set_active(false); });
      game_object().set_active(false);
      NextPanal.with([](GameObject& o) { o.set_active(true); });
    } else {
      scenes::load_async(scene_name(NextScen));
    }
    isLoading = true;
  }
}

void loadingManager::describe(Fields<loadingManager>& f) {
  // Must be above 0 because the bar's value is divided by it.
  f("LoadingTime", &loadingManager::LoadingTime).above(0);
  f("loadingSlider", &loadingManager::loadingSlider);
  f("NextScen", &loadingManager::NextScen);
  f("IsNextPanel", &loadingManager::IsNextPanel);
  f("NextPanal", &loadingManager::NextPanal);
  f("PreviousPanal", &loadingManager::PreviousPanal);
  f.optional("ShowInterstitialAd", &loadingManager::ShowInterstitialAd);
}

}  // namespace bh
