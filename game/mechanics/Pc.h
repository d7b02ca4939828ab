#pragma once
// The computer terminal: a screen with slots for a USB stick and a card, the destination of the
// held item in two levels.
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

class Pc : public Component {
 public:
  Ref<GameObject> screen;
  Ref<GameObject> usb;
  Ref<GameObject> card;

  void on_start() override;
  // Shows the level-complete panel; authored content (the screen's animation) calls it.
  void imageoff();

  static void describe(Fields<Pc>& f);
};

}  // namespace bh
