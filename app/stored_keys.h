#pragma once
// The stored settings whose values the game (game/) decides on, with the values it writes there. The
// store logs, once, a stored value outside them (a hand edit, another version) and the game reads
// it as it always has: this table only says so.
#include <vector>

#include "engine/store/settings_store.h"

namespace bh::app {

inline std::vector<engine::KnownSetting> stored_keys() {
  return {
      {"Level", true, "Status", 0, 1, "any value but 0 unlocks the level"},
      {"Sound", false, "", 0, 1, "only 1 turns the sound off"},
      {"RemoveAds", false, "", 0, 1, "only 1 turns the ads off"},
      {"GDPR", false, "", 0, 1, "only 1 counts as consent"},
  };
}

}  // namespace bh::app
