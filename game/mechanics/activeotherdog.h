#pragma once
// The dog swap on an object the player touches: after 20 physics steps of contact one dog goes,
// then a celebration shows and the level-complete panel, with the game frozen.
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

class activeotherdog : public Component {
 public:
  static constexpr int kSwapStep = 20;

  Ref<GameObject> dog;  // must not be this object or one of its ancestors
  int counter = 0;      // contact steps so far

  void on_collision_stay(Collider& other) override;

  static void describe(Fields<activeotherdog>& f);

 private:
  Sequence changeDog();
  Sequence stayDog();
};

}  // namespace bh
