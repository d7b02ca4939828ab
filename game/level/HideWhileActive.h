#pragma once
// A panel that ends a level (complete, failed) hides what it would otherwise leave showing through
// beneath it, such as the level's card: while it is active, the listed objects stay inactive, even
// when something shows them again.
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

class HideWhileActive : public Component {
 public:
  std::vector<Ref<GameObject>> objects;

  void on_enable() override;
  void on_tick() override;

  static void describe(Fields<HideWhileActive>& f);

 private:
  void hide();
};

}  // namespace bh
