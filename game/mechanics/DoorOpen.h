#pragma once
// A door the aim ray can rest on: the door-open button calls doorAnim, which opens `door1` and
// ends the level with a celebration and the level-complete panel. In the last level walking into
// its trigger volume does the same.
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

class DoorOpen : public Component {
 public:
  Ref<GameObject> door1;

  void doorAnim();
  void on_trigger_enter(Collider& other) override;

  static void describe(Fields<DoorOpen>& f);

 private:
  Sequence Comp_Wait();
};

}  // namespace bh
