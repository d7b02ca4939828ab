#pragma once
// A timed panel placed in a scene: when its time is up it swaps two panels or loads a scene, and
// it asks for one interstitial at 5 seconds.
#include "game/shell/all_Scen.h"
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"
#include "platform/UI.h"

namespace bh {

class loadingManager : public Component {
 public:
  float LoadingTime = 0;
  float CurrentTime = 0;
  Ref<Slider> loadingSlider;
  all_Scen NextScen = all_Scen::Splash;
  bool IsNextPanel = false;
  Ref<GameObject> NextPanal;
  Ref<GameObject> PreviousPanal;
  bool ShowInterstitialAd = true;

  void on_enable() override;
  void on_tick() override;

  static void describe(Fields<loadingManager>& f);

 private:
  bool isLoading = false;
};

}  // namespace bh
