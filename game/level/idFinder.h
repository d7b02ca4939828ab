#pragma once
#include "platform/Component.h"
#include "platform/Registry.h"

namespace bh {

// Marks a pickable object with its item id (an index into the held and world copies).
class idFinder : public Component {
 public:
  int id = 0;

  static void describe(Fields<idFinder>& f) { f("id", &idFinder::id); }
};

}  // namespace bh
