/*
 * Starts with both slot items hidden and brings up the level-complete panel on request, if there
 * is a director.
 */
#include "game/mechanics/Pc.h"

#include "game/mechanics/scene_access.h"

namespace bh {

using namespace mechanics;

void Pc::on_start() {
  hide(usb);
  hide(card);
}

void Pc::imageoff() {
  if (GameManager* gm = director()) show(gm->LevelCom_Panel);
}

void Pc::describe(Fields<Pc>& f) {
  f("screen", &Pc::screen);
  f("usb", &Pc::usb);
  f("card", &Pc::card);
  f.op("imageoff", &Pc::imageoff);
}

}  // namespace bh
