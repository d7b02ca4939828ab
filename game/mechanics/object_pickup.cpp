/*
 * Casts a ray from the camera each frame to choose which buttons show, and for some tags to start
 * a timed ending directly. The aimed item's id goes into `temp`, by which the pick-up button swaps
 * held and world copies; the put-down button then plays the current level's ending. Successful
 * endings reach the level-complete panel through danceWait and objActive, or through Comp_Wait,
 * while Fail shows the failure panel. The sequences look the director up again after a wait
 * instead of keeping a pointer across it.
 */
#include "game/mechanics/object_pickup.h"

#include <optional>
#include <string>

#include "game/level/idFinder.h"
#include "game/mechanics/DoorOpen.h"
#include "game/mechanics/Pc.h"
#include "game/mechanics/scene_access.h"
#include "platform/Engine.h"

namespace bh {

using namespace mechanics;

namespace {

// Also sizes the table below: if this is raised without a new table entry, the added level gets 0,
// the first celebration.
constexpr int kLastLevel = 12;

// The celebration object each level's danceWait shows, by level index.
constexpr int kDanceOfLevel[kLastLevel + 1] = {0, 0, 1, 1, 1, 2, 3, 4, 5, 6, 7, 7, 7};

// Lets callers name a part of the terminal without checking it; with no terminal they get an empty
// reference.
Ref<GameObject> pc_part(const Ref<Pc>& pc, Ref<GameObject> Pc::*part) {
  Pc* p = pc.get();
  return p ? p->*part : Ref<GameObject>();
}

}  // namespace

void object_pickup::on_start() {
  // No item yet: pickupBtn refuses a negative id.
  temp = -1;
  hide(exitDoor);
  hide(pc_part(pc, &Pc::screen));
  hide(glassBreak);
  hide(arrow);
  for (auto& o : Pick_img) hide(o);
  for (auto& o : drop_img) hide(o);
  if (current_level() == 4) show(entry(pickup, 1));  // level 4 starts with item 1 in hand
}

void object_pickup::on_tick() {
  Camera* camera = cam.get();
  if (!camera) return;
  // A miss returns before the buttons are touched, so they keep the state of the last hit.
  if (!physics::raycast(camera->position(), camera->forward(), hit, range)) return;
  GameManager* gm = director();
  const int level = gm ? gm->currentSelectedLevel : -1;

  if (gm) set_shown(gm->Next_Btn, level != kLastLevel);

  GameObject* body = hit.body_object.get();
  if (auto* item = body ? body->get_component<idFinder>() : nullptr) {
    // Follows the aim, not the button, and keeps the last item's id when the aim moves off it.
    // doorClose, electricbox and frieController read this value as the current item.
    temp = item->id;
    show(pickupbtn);
    // The tag branches below run later and can show this button again for the same hit.
    hide(downbtn);
  } else {
    hide(pickupbtn);
  }
  set_shown(dooropenBt, body && body->get_component<DoorOpen>());

  // The item and door lookups use the hit body, but the tag is read from the hit object, so the
  // two can differ.
  GameObject* shape = hit.object.get();
  if (!shape) return;
  const std::string& tag = shape->tag();
  if (tag == "PC") {
    log::line("PC detect....");
    show(downbtn);
  } else if (tag == "E-box") {
    log::line("box detect....");
    show(downbtn);
  } else if (tag == "puppy" || tag == "target") {
    log::line("dog detect....");
    if (gm) hide(gm->gameplay);
    start_sequence(danceWait());
  } else if (tag == "key") {
    log::line("Key detect....");
    if (gm) hide(gm->gameplay);
    start_sequence(danceWait());
  } else if (tag == "puppy2") {
    log::line("Puppy 2 for food detect....");
    show(downbtn);
  } else if (tag == "mirror") {
    log::line("mirror detect....");
    show(downbtn);
  } else if (tag == "Enemy") {
    log::line("Enemy detect....");
    if (gm) show(gm->enemy);
    start_sequence(Fail());
  }
}

void object_pickup::pickupBtn() {
  GameManager* gm = director();
  const size_t world_copies = gm ? gm->pickupINScene.size() : 0;
  // An id is only usable when both the held and the world copy exist; content is checked for it at
  // load, so this guards scenes built otherwise.
  if (temp < 0 || static_cast<size_t>(temp) >= pickup.size() || static_cast<size_t>(temp) >= world_copies) {
    log::warn("object_pickup on \"" + game_object().path() + "\": item id " + std::to_string(temp) +
              " has no held copy in pickup (" + std::to_string(pickup.size()) +
              " entries) or no world copy in GameManager.pickupINScene (" + std::to_string(world_copies) +
              " entries); the pick-up is ignored");
    return;
  }
  // gm cannot be null here: without a director world_copies is 0, and the guard above refuses any
  // id.
  const int level = gm->currentSelectedLevel;

  // doorClose opens the basement door while temp is 6, so taking that item also turns on the
  // door's indicator.
  if (temp == 6)
    if (GameObject* door = gm->basmentdoor.get())
      if (auto* indicator = door->get_component<TargetIndicator>()) indicator->set_enabled(true);
  log::line("working" + std::to_string(temp));

  for (auto& o : pickup) hide(o);
  // Puts back a world copy taken earlier. With temp 2 and four copies, 0, 1 and 3 are shown and 2
  // is hidden.
  for (size_t i = 0; i < gm->pickupINScene.size(); ++i) set_shown(gm->pickupINScene[i], i != static_cast<size_t>(temp));
  show(entry(pickup, temp));
  hide(pickupbtn);
  if (level == kLastLevel) show(exitDoor);
  show(entry(gm->EndingFoot, level));
  hide(entry(gm->startingFoot, level));
  show(entry(Pick_img, level));

  if (level == 10) show(arrow);
  // Level 3 has no branch in downBtn; the pick-up itself starts its ending.
  if (level == 3) start_sequence(Comp_Wait());
  if (level == 1) hide(doorhundels);
  if (level == 2) {
    hide(CardPick);
    hide(level2Windowblock);
  }
  if (level == 6) hide(cutterBoxCollider);
  if (level == 11) {
    hide(LevelElevenBox);
    hide(knifeLevel11);
  }
  if (level == 12) hide(windowBlock12);
  if (level == 3) hide(USBPickup);
}

void object_pickup::downBtn() {
  // Comes before the director check, so the hands are emptied even when no level can be read.
  for (auto& o : pickup) hide(o);
  GameManager* gm = director();
  if (!gm) return;
  const int level = gm->currentSelectedLevel;
  if (level == 1) {
    show(glassBreak);
    hide(glass);
    start_sequence(danceWait());
    hide(gm->gameplay);
  }
  if (level == 2) {
    show(pc_part(pc, &Pc::screen));
    show(pc_part(pc, &Pc::card));
    hide(gm->gameplay);
    start_sequence(danceWait());
  }
  if (level == 4) {
    show(pc_part(pc, &Pc::screen));
    show(pc_part(pc, &Pc::usb));
    hide(gm->gameplay);
    start_sequence(danceWait());
  }
  if (level == 4) {
    show(gm->cutter);
    hide(gm->gameplay);
    start_sequence(danceWait());
  }
  if (level == 9) {
    show(gm->cutter);
    hide(gm->gameplay);
    start_sequence(danceWait());
  }
  if (level == 6) {
    show(gm->meat);
    hide(gm->gameplay);
    start_sequence(danceWait());
  }
  // Also covers levels without a branch above, such as 5, where this is the only effect after the
  // hands are emptied.
  hide(gm->gameplay);
}

Sequence object_pickup::danceWait() {
  // Read before the wait, so the celebration belongs to the level in which the ending began. Level
  // 5 waits 2 seconds and shows entry 2, and objActive brings the panel 5 seconds later; level 0
  // waits 7 first.
  const int level = current_level();
  // Keeps the table index within 0 to 12; outside it the sequence ends with no celebration and no
  // panel.
  if (level < 0 || level > kLastLevel) co_return;
  co_await wait_seconds(level == 0 ? 7 : 2);
  if (GameManager* gm = director()) show(entry(gm->dance, kDanceOfLevel[level]));
  if (level <= 3) hide(downbtn);
  start_sequence(objActive());
}

Sequence object_pickup::objActive() {
  co_await wait_seconds(5);
  hide(downbtn);
  if (GameManager* gm = director()) show(gm->LevelCom_Panel);
  time::set_scale(1);
}

// Bypasses the table: level 3 shows celebration 0 here, where danceWait would show 1.
Sequence object_pickup::Comp_Wait() {
  co_await wait_seconds(2);
  if (GameManager* gm = director()) show(entry(gm->dance, 0));
  co_await wait_seconds(3);
  if (GameManager* gm = director()) show(gm->LevelCom_Panel);
  time::set_scale(1);
}

Sequence object_pickup::Fail() {
  // The gameplay object stays up during this wait, unlike in the endings that hide it before they
  // start.
  co_await wait_seconds(2);
  if (GameManager* gm = director()) {
    hide(gm->gameplay);
    show(gm->LevelFail_Panel);
  }
  time::set_scale(1);
}

void object_pickup::describe(Fields<object_pickup>& f) {
  f("pc", &object_pickup::pc);
  f("range", &object_pickup::range);
  f("cam", &object_pickup::cam);
  f("pickupbtn", &object_pickup::pickupbtn);
  f("downbtn", &object_pickup::downbtn);
  f("dooropenBt", &object_pickup::dooropenBt);
  // on_start shows entry 1 in level 4, which needs two entries.
  f("pickup", &object_pickup::pickup).min_size(2);
  f("exitDoor", &object_pickup::exitDoor);
  f("glass", &object_pickup::glass);
  f("glassBreak", &object_pickup::glassBreak);
  f("arrow", &object_pickup::arrow);
  // Indexed by level in pickupBtn, so levels 0 to 12 need 13 entries.
  f("Pick_img", &object_pickup::Pick_img).min_size(13);
  f("drop_img", &object_pickup::drop_img);
  f("doorhundels", &object_pickup::doorhundels);
  f("level2Windowblock", &object_pickup::level2Windowblock);
  f("CardPick", &object_pickup::CardPick);
  f("cutterBoxCollider", &object_pickup::cutterBoxCollider);
  f("LevelElevenBox", &object_pickup::LevelElevenBox);
  f("knifeLevel11", &object_pickup::knifeLevel11);
  f("windowBlock12", &object_pickup::windowBlock12);
  f("USBPickup", &object_pickup::USBPickup);
  // Every item id in the scene must index a held copy here and a world copy at the director.
  f.check([](const object_pickup& p) -> std::optional<FieldProblem> {
    const auto directors = scenes::find_all<GameManager>(true);
    // Of several directors the last found is used; with none, only the held copies are checked.
    const GameManager* gm = directors.empty() ? nullptr : directors.back();
    for (const idFinder* item : scenes::find_all<idFinder>(true)) {
      const std::string what = "the item id " + std::to_string(item->id) + " of \"" + item->game_object().path() + "\"";
      // With three held copies the valid ids are 0 to 2; a negative id is reported here too.
      if (item->id < 0 || static_cast<size_t>(item->id) >= p.pickup.size())
        return FieldProblem{"pickup", what + " has no held copy: pickup has " + std::to_string(p.pickup.size()) +
                                          " entries"};
      if (gm && static_cast<size_t>(item->id) >= gm->pickupINScene.size())
        return FieldProblem{"pickup", what + " has no world copy: pickupINScene of the GameManager on \"" +
                                          gm->game_object().path() + "\" has " +
                                          std::to_string(gm->pickupINScene.size()) + " entries"};
    }
    return std::nullopt;
  });
  f.op("pickupBtn", &object_pickup::pickupBtn);
  f.op("downBtn", &object_pickup::downBtn);
}

}  // namespace bh
