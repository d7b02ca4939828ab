#pragma once
// The electric box: the player walking into its volume with item 2 as the current item opens it.
#include "platform/Component.h"

namespace bh {

class electricbox : public Component {
 public:
  void on_trigger_enter(Collider& other) override;
};

}  // namespace bh
