/*
 * Forwards the game's calls about controls to the current world's ControlsService: queries read
 * what is published there, while rebind and reset leave requests in it.
 */
#include "engine/ui/controls_service.h"

namespace bh::controls {

namespace {
engine::ControlsService& state() { return World::current()->service<engine::ControlsService>(); }
}  // namespace

std::string key_for(std::string_view button) {
  for (const auto& [b, key] : state().keys)
    if (b == button) return key;
  return "";
}

void rebind(std::string_view button) {
  auto& s = state();
  // Asking again for the button already waiting cancels the wait.
  s.waiting = s.waiting == button ? std::string() : std::string(button);
}

std::string rebinding() { return state().waiting; }

void reset() {
  auto& s = state();
  s.waiting.clear();
  s.reset_requested = true;
}

std::string mouse_and_controller() { return state().mouse_and_controller; }

}  // namespace bh::controls
