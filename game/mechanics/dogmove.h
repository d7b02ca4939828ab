#pragma once
// A dog that follows the player: every frame it walks straight towards the player until it is
// close.
#include "platform/Component.h"

namespace bh {

class dogmove : public Component {
 public:
  static constexpr float kNear = 3.0f;   // closer than this it stands still
  static constexpr float kSpeed = 3.0f;  // metres per second

  void on_tick() override;
};

}  // namespace bh
