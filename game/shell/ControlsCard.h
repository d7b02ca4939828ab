#pragma once
// The settings' Controls card: one row per rebindable button (its key on a button that, pressed,
// waits for the next key), a text with the mouse's and the controller's buttons, and a reset.
#include <string>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"
#include "platform/UI.h"

namespace bh {

class ControlsRow : public Component {
 public:
  std::string button;  // the button object's name whose key the row shows and rebinds
  Ref<Text> key;       // shows the key, or a prompt while waiting for one

  void on_tick() override;
  void on_disable() override;
  void rebind();

  static void describe(Fields<ControlsRow>& f);
};

class ControlsCard : public Component {
 public:
  Ref<Text> mouseAndController;

  void on_enable() override;
  void reset();

  static void describe(Fields<ControlsCard>& f);
};

}  // namespace bh
