#pragma once
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

// One menu level button and the lock drawn over it while the level is locked.
struct Lock_Levels {
  Ref<GameObject> buttons;       // carries the Button whose interactable flag shows the lock state
  Ref<GameObject> buttons_lock;

  static void describe(Fields<Lock_Levels>& f) {
    f("buttons", &Lock_Levels::buttons);
    f("buttons_lock", &Lock_Levels::buttons_lock);
  }
};

}  // namespace bh
