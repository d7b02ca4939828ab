#pragma once
// The menu's gameplay loader: it sits on the inactive loading panel, so activating the panel
// registers it and starts the load of the gameplay scene, with a bar advanced every frame.
#include <string>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"
#include "platform/UI.h"

namespace bh {

class LoadingScreen : public Component {
 public:
  Ref<GameObject> Loader;
  Ref<Slider> slider;

  static inline Ref<LoadingScreen> loadScreen;

  void on_create() override;
  void on_start() override;
  // The argument is not used: this loader always loads the gameplay scene.
  void Load_Screen(std::string sceneIndex);

  static void describe(Fields<LoadingScreen>& f);

 private:
  Sequence load_gameplay();
};

}  // namespace bh
