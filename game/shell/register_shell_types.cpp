/*
 * Enters the menu, loading, sound and ad panel types in the type registry under the names that
 * content uses. An enumeration and a plain record are registered beside the components because
 * component fields use them. The function only fills the registry it is given.
 */
#include "game/shell/register_shell_types.h"

#include "game/ads/AdsDebugOnly.h"
#include "game/ads/DemoCalling.h"
#include "game/shell/AudioSettingsCard.h"
#include "game/shell/ControlsCard.h"
#include "game/shell/FakeLoadingScript.h"
#include "game/shell/LoadingScreen.h"
#include "game/shell/Lock_Levels.h"
#include "game/shell/SoundManager.h"
#include "game/shell/all_Scen.h"
#include "game/shell/loadingManager.h"
#include "game/shell/splashLoad.h"
#include "game/shell/ui_levels.h"

namespace bh {

void register_shell_types(TypeRegistry& types) {
  // loadingManager's NextScen field has this type, and the texts match what scene_name returns for
  // the same values.
  types.enumeration<all_Scen>("all_Scen", {{"Splash", all_Scen::Splash},
                                           {"ui_scene", all_Scen::ui_scene},
                                           {"gamplay", all_Scen::gamplay}});
  // A record rather than a component: ui_levels holds a list of these, one entry per level button.
  types.record<Lock_Levels>("Lock_Levels");
  types.component<splashLoad>("splashLoad");
  types.component<LoadingScreen>("LoadingScreen");
  types.component<ui_levels>("ui_levels");
  types.component<ControlsRow>("ControlsRow");
  types.component<ControlsCard>("ControlsCard");
  types.component<SoundManager>("SoundManager");
  types.component<AudioSettingsCard>("AudioSettingsCard");
  types.component<CaptionLine>("CaptionLine");
  types.component<FakeLoadingScript>("FakeLoadingScript");
  types.component<loadingManager>("loadingManager");
  types.component<DemoCalling>("DemoCalling");
  types.component<AdsDebugOnly>("AdsDebugOnly");
}

}  // namespace bh
