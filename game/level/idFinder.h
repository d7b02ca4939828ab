#pragma once
#include "platform/Component.h"

namespace bh {

// Marks a pickable object with its item id (an index into the held and world copies).
class idFinder : public Component {
 public:
  int id = 0;
};

}  // namespace bh
