/*
 * Shows the key bindings and lets the player change them through the shared controls service. Rows
 * keep no copy of a key: each tick they ask the service for the current one, so a new binding or a
 * reset appears without any notification.
 */
#include "game/shell/ControlsCard.h"

#include "game/shell/SoundManager.h"
#include "platform/Controls.h"

namespace bh {

void ControlsRow::on_tick() {
  const std::string text = controls::rebinding() == button ? "Press a key…" : controls::key_for(button);
  key.with([&](Text& t) { t.text = text.empty() ? "-" : text; });
}

// Leaving the card while a row waits: the next key press is the game's again.
void ControlsRow::on_disable() {
  // The test keeps a row from touching a wait that belongs to another row's button.
  if (controls::rebinding() == button) controls::rebind(button);
}

void ControlsRow::rebind() {
  controls::rebind(button);
  SoundManager::click();
}

void ControlsRow::describe(Fields<ControlsRow>& f) {
  f("button", &ControlsRow::button);
  f("key", &ControlsRow::key);
  f.op("rebind", &ControlsRow::rebind);
}

void ControlsCard::on_enable() {
  // An empty description leaves the text as it was.
  const std::string text = controls::mouse_and_controller();
  if (!text.empty()) mouseAndController.with([&](Text& t) { t.text = text; });  // else the authored text
}

void ControlsCard::reset() {
  controls::reset();
  SoundManager::click();
}

void ControlsCard::describe(Fields<ControlsCard>& f) {
  f("mouseAndController", &ControlsCard::mouseAndController);
  f.op("reset", &ControlsCard::reset);
}

}  // namespace bh
