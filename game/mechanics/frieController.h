#pragma once
// The fire zone: a trigger volume that is a direct child of a fire object. While the player stands
// in it with item 2 as the current item it plays the hose's spray, shrinks the parent fire and
// starts the sequence that completes the level; leaving it stops the spray.
#include "platform/Component.h"
#include "platform/Registry.h"

namespace bh {

class frieController : public Component {
 public:
  void on_trigger_stay(Collider& other) override;
  void on_trigger_exit(Collider& other) override;
  // Ends the level as completed.
  void Complete();

  static void describe(Fields<frieController>& f);

 private:
  Sequence wait();
};

}  // namespace bh
