#include "game/level/HideWhileActive.h"

#include "platform/GameObject.h"

namespace bh {

void HideWhileActive::on_enable() { hide(); }

// Every frame too: a door trigger may show the level's card again after the level ended.
void HideWhileActive::on_tick() { hide(); }

void HideWhileActive::hide() {
  for (const Ref<GameObject>& r : objects)
    if (GameObject* o = r.get(); o && o->active_self()) o->set_active(false);
}

void HideWhileActive::describe(Fields<HideWhileActive>& f) { f("objects", &HideWhileActive::objects); }

}  // namespace bh
