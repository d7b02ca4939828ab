#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

// One hint panel per level and the in-level close and hint buttons.
class UI_manager : public Component {
 public:
  std::vector<Ref<GameObject>> levels;
  Ref<GameObject> currentLevel;  // the hint panel the close button last closed

  void closebtn();
  void hintBtn();

  static void describe(Fields<UI_manager>& f);
};

}  // namespace bh
