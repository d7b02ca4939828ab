#pragma once
// The splash scene's loader: 3 seconds after its start it shows its loading visual and loads the
// menu. The first live one registers; a duplicate removes its own scene object.
#include <string>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

class splashLoad : public Component {
 public:
  Ref<GameObject> Loading;

  static inline Ref<splashLoad> loadScreen;

  void on_create() override;
  void on_start() override;
  // The argument is not used: the splash always leads to the menu.
  void Load_Screen(std::string sceneIndex);

  static void describe(Fields<splashLoad>& f);

 private:
  Sequence load_menu();
};

}  // namespace bh
