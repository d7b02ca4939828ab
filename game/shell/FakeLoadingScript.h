#pragma once
// The timed loading screen through which a scene is left: a random background, a medium-rectangle
// banner, an interstitial on every second screen at 75 %, and the load of the named scene when the
// authored time is up.
#include <string>
#include <vector>

#include "platform/Assets.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Registry.h"
#include "platform/UI.h"

namespace bh {

class FakeLoadingScript : public Component {
 public:
  static inline Ref<FakeLoadingScript> instance;
  static inline RuntimeStatic<std::string> sceneNameToLoad{std::string()};
  static inline RuntimeStatic<int> adCount{0};

  float maxLoadingTime = 0;
  Ref<Image> bgImage;
  std::vector<std::string> arrayOfBg;  // picture paths
  Ref<Slider> loadingSlider;
  Ref<GameObject> mr_bannerObject;  // optional

  // Stores the name and shows the screen of the current scene. Without a screen in the current
  // scene the named scene is loaded at once (and the reason logged).
  static void LoadScene(const std::string& sceneName);

  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_tick() override;

  static void describe(Fields<FakeLoadingScript>& f);

 private:
  float remainingTime = 0;
  bool stop = false;
  bool adStop = false;
};

}  // namespace bh
