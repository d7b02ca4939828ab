#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

// Holds one root per level; a root's world position is the player's start for that level.
class levelmanger : public Component {
 public:
  std::vector<Ref<GameObject>> levels;
  void on_start() override;  // stores "levels"

  static void describe(Fields<levelmanger>& f);
};

}  // namespace bh
