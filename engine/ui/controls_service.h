#pragma once
// The state behind platform/Controls.h. The window's input owns the real bindings: it publishes
// them here and carries out the requests (a rebind, a reset) that the game leaves here.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/world.h"
#include "platform/Controls.h"

namespace bh::engine {

class ControlsService {
 public:
  explicit ControlsService(World&) {}

  // Button object name and the name of the key that presses it, as the input has them now.
  std::vector<std::pair<std::string, std::string>> keys;
  std::string mouse_and_controller;
  std::string waiting;         // the button a rebind waits for; "" none
  bool reset_requested = false;
};

}  // namespace bh::engine
