/*
 * Enters the interaction components and one enumeration in the type registry under text names,
 * which content uses to refer to them. The function only fills the registry it is given: it
 * creates no component and keeps no state. A component missing from this list has no name here for
 * content to use.
 */
#include "game/mechanics/register_mechanics_types.h"

#include "game/mechanics/CatchThePlayer.h"
#include "game/mechanics/CurrentState.h"
#include "game/mechanics/DoorOpen.h"
#include "game/mechanics/IsCharacterEnter.h"
#include "game/mechanics/ParticleSystemMultiplier.h"
#include "game/mechanics/Pc.h"
#include "game/mechanics/Shooting.h"
#include "game/mechanics/activeotherdog.h"
#include "game/mechanics/doorClose.h"
#include "game/mechanics/dogmove.h"
#include "game/mechanics/electricbox.h"
#include "game/mechanics/fire.h"
#include "game/mechanics/frieController.h"
#include "game/mechanics/object_pickup.h"
#include "game/mechanics/weaponSwitching.h"

namespace bh {

void register_mechanics_types(TypeRegistry& types) {
  // Each pair ties the text used in content to its enumerator. The texts repeat the enumerators'
  // own spelling, "walkNormaly" included, so changing one here also means changing the content
  // that uses it.
  types.enumeration<CurrentState>("CurrentState", {{"walkNormaly", CurrentState::walkNormaly},
                                                   {"ChasePlayer", CurrentState::ChasePlayer}});
  types.component<object_pickup>("object_pickup");
  types.component<Pc>("Pc");
  types.component<doorClose>("doorClose");
  types.component<DoorOpen>("DoorOpen");
  types.component<electricbox>("electricbox");
  types.component<ParticleSystemMultiplier>("ParticleSystemMultiplier");
  types.component<frieController>("frieController");
  types.component<fire>("fire");
  types.component<IsCharacterEnter>("IsCharacterEnter");
  types.component<CatchThePlayer>("CatchThePlayer");
  types.component<dogmove>("dogmove");
  types.component<activeotherdog>("activeotherdog");
  types.component<weaponSwitching>("weaponSwitching");
  types.component<Shooting>("Shooting");
}

}  // namespace bh
