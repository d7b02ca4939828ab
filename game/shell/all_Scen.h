#pragma once
// The game's three scenes; the text of each enumerator is the scene's name.
#include <string>

namespace bh {

enum class all_Scen : int { Splash = 0, ui_scene = 1, gamplay = 2 };

inline const char* scene_name(all_Scen s) {
  switch (s) {
    case all_Scen::Splash: return "Splash";
    case all_Scen::ui_scene: return "ui_scene";
    case all_Scen::gamplay: return "gamplay";
  }
  return "Splash";
}

}  // namespace bh
