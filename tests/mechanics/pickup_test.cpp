// The player's aim ray and buttons, pick-up and use per level, and the sequences that end a level.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "game/mechanics/DoorOpen.h"
#include "game/mechanics/Pc.h"
#include "tests/mechanics/level_fixture.h"

namespace bh::test {
namespace {

TEST(AimRay, APickableObjectSetsTheItemAndAWallHidesThePickUpButtonButKeepsIt) {
  Level l;
  // Shown by hand, so that the item hit has something to hide.
  l.downbtn->set_active(true);
  l.step();
  EXPECT_EQ(l.pickup->temp, -1) << "nothing aimed at yet";

  l.place_in_aim(*l.in_world[3]);
  l.step();
  EXPECT_EQ(l.pickup->temp, 3);
  EXPECT_TRUE(l.pickupbtn->active_self());
  EXPECT_FALSE(l.downbtn->active_self());
  EXPECT_TRUE(l.next_btn->active_self());

  GameObject& wall = l.solid("Wall");
  // The item hit has just hidden this button. It is shown again so that a wall hiding it would be
  // noticed.
  l.downbtn->set_active(true);
  l.place_in_aim(wall);
  l.step();
  EXPECT_EQ(l.pickup->temp, 3) << "the last item aimed at stays the current one";
  EXPECT_FALSE(l.pickupbtn->active_self());
  EXPECT_TRUE(l.downbtn->active_self()) << "a plain wall leaves the use button as it was";
}

TEST(AimRay, AMissChangesNothing) {
  Level l(12);
  l.place_in_aim(*l.in_world[2]);
  l.step();
  ASSERT_TRUE(l.pickupbtn->active_self());
  // In level 12 a hit hides this button, so finding it still shown after three frames proves that
  // a miss skips that step too.
  l.next_btn->set_active(true);
  l.dooropenBt->set_active(true);
  l.downbtn->set_active(true);

  l.aim_at_nothing();
  l.step(3);
  EXPECT_EQ(l.pickup->temp, 2);
  EXPECT_TRUE(l.pickupbtn->active_self());
  EXPECT_TRUE(l.downbtn->active_self());
  EXPECT_TRUE(l.dooropenBt->active_self());
  EXPECT_TRUE(l.next_btn->active_self()) << "level 12 hides the next button only in frames with a hit";
  // Unlike the buttons and the item, the stored hit does not survive a miss: its collider is empty
  // again.
  EXPECT_FALSE(l.pickup->hit.collider);
}

TEST(AimRay, TheLastLevelHidesTheNextButtonAndEveryOtherShowsIt) {
  for (int level : {0, 11, 12}) {
    SCOPED_TRACE(level);
    Level l(level);
    // Each level starts from the opposite of what is expected: shown in level 12, hidden in 0 and
    // 11. A frame that did nothing would therefore fail in all three.
    l.next_btn->set_active(level == 12);
    l.place_in_aim(l.solid("Wall"));
    l.step();
    EXPECT_EQ(l.next_btn->active_self(), level != 12);
  }
}

TEST(AimRay, AComputerThatIsAlsoPickableShowsBothButtons) {
  Level l;
  // An item hit alone hides the use button, while the PC tag shows it. With both on one object the
  // button ends up shown, so the tag has the last word over the item.
  l.place_in_aim(l.item("Terminal", 5, "PC"));
  l.step();
  EXPECT_EQ(l.pickup->temp, 5);
  EXPECT_TRUE(l.pickupbtn->active_self());
  EXPECT_TRUE(l.downbtn->active_self());
  EXPECT_EQ(l.log.count("PC detect...."), 1);
}

TEST(AimRay, TagsOfTheHitShapeShowTheUseButtonWithTheirLogLine) {
  const std::pair<const char*, const char*> rows[] = {
      {"PC", "PC detect...."}, {"E-box", "box detect...."}, {"puppy2", "Puppy 2 for food detect...."},
      {"mirror", "mirror detect...."}};
  for (auto [tag, line] : rows) {
    SCOPED_TRACE(tag);
    Level l;
    l.place_in_aim(l.solid("Thing", tag));
    // Two frames on the same target, because the log line is repeated per frame. These tags only
    // offer the use button: the HUD stays and no sequence starts, unlike the goal tags further
    // down.
    l.step(2);
    EXPECT_TRUE(l.downbtn->active_self());
    EXPECT_EQ(l.log.count(line), 2) << "once per frame";
    EXPECT_TRUE(l.gameplay->active_self());
    EXPECT_EQ(l.pickup->running_sequences(), 0);
  }
}

TEST(AimRay, ItemAndDoorAreFoundOnTheBodyObjectAndTheTagOnTheShapesOwnObject) {
  Level l;
  // A door body whose leaf child carries the collider and the tag.
  auto& door = l.world.create_object("Door");
  // The rigid body makes Door the body object of the leaf's collider. The item id and the door
  // component sit here, while the leaf has only the collider and the tag, so each result below
  // shows which of the two objects was asked.
  door.add_component<Rigidbody>();
  door.add_component<DoorOpen>();
  door.add_component<idFinder>().id = 4;
  auto& leaf = l.world.create_object("Leaf", &door);
  leaf.set_tag("mirror");
  leaf.add_component<BoxCollider>().size = {1, 2, 0.1f};
  door.transform().set_position(kEye + Vec3{0, 0, 3});
  l.step();
  EXPECT_EQ(l.pickup->temp, 4);
  EXPECT_TRUE(l.dooropenBt->active_self());
  EXPECT_TRUE(l.downbtn->active_self()) << "the leaf's tag";

  l.place_in_aim(l.solid("Wall"));
  // Moved out of the way so that the ray meets the wall. It takes a hit on something that is no
  // door to hide the door button; a miss would leave it as it was.
  door.transform().set_position({-30, 0, 0});
  l.step();
  EXPECT_FALSE(l.dooropenBt->active_self());
}

TEST(AimRay, TheRayStopsAtTheNearestColliderAndReachesNoFurtherThanRange) {
  Level l;
  // The item is placed 2.8 ahead, beyond this reach, so the current item keeps its starting value
  // of -1.
  l.pickup->range = 2.5f;
  GameObject& far_item = *l.in_world[1];
  far_item.transform().set_position(kEye + Vec3{0, 0, 2.8f});
  l.step();
  EXPECT_EQ(l.pickup->temp, -1);
  // The item is now within reach, but the wall goes in at 1.5 before the next frame, so the longer
  // ray never gets a frame with a clear view of it.
  l.pickup->range = 10;
  GameObject& wall = l.solid("Wall");
  wall.transform().set_position(kEye + Vec3{0, 0, 1.5f});
  l.step();
  EXPECT_EQ(l.pickup->temp, -1) << "behind a wall";
  // With the wall gone and nothing else changed the item is found, which shows that the wall alone
  // was blocking it.
  wall.transform().set_position({-40, 0, 0});
  l.step();
  EXPECT_EQ(l.pickup->temp, 1);
}

// ---------------------------------------------------------------- pick-up

void pick(Level& l, int id) {
  // Goes through a real aimed frame instead of setting the current item directly. The world copy
  // of `id` must be shown, since a hidden one cannot be hit. A failed ASSERT leaves only this
  // helper, and the calling test carries on.
  l.place_in_aim(*l.in_world[static_cast<size_t>(id)]);
  l.step();
  ASSERT_EQ(l.pickup->temp, id);
  l.pickup->pickupBtn();
}

TEST(PickUp, SwapsTheHeldAndTheWorldCopies) {
  Level l;
  // Lets the start hook run before the first pick, as it hides the pick images that are checked at
  // the end.
  l.step();
  pick(l, 2);
  EXPECT_EQ(l.log.count("working2"), 1);
  for (int id = 0; id < kItems; ++id) {
    EXPECT_EQ(l.held[id]->active_self(), id == 2) << id;
    EXPECT_EQ(l.in_world[id]->active_self(), id != 2) << id;
  }
  EXPECT_FALSE(l.pickupbtn->active_self());

  // The second pick has to undo the first: item 2 leaves the hand and returns to the world in the
  // same call that takes item 5.
  pick(l, 5);
  for (int id = 0; id < kItems; ++id) {
    EXPECT_EQ(l.held[id]->active_self(), id == 5) << id;
    EXPECT_EQ(l.in_world[id]->active_self(), id != 5) << "item 2 lies at its place again: " << id;
  }
  EXPECT_EQ(l.pickup->temp, 5) << "kept after the pick-up";
  EXPECT_TRUE(l.ending[5]->active_self());
  EXPECT_FALSE(l.starting[5]->active_self());
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(l.pick_img[i]->active_self(), i == 5) << "hidden by the start hook: " << i;
  }
}

TEST(PickUp, ItemSixPointsThePlayerAtTheBasementDoorForGood) {
  Level l;
  auto& door = l.hud("BasementDoor", true);
  auto& indicator = door.add_component<TargetIndicator>();
  // Wired before the first frame, so the start hook already finds the door.
  l.gm->basmentdoor = &door;
  l.step();
  // Item 3 serves as the contrast, showing that a pick-up as such does not switch the indicator
  // on. Item 1 later shows that another pick does not switch it off.
  pick(l, 3);
  EXPECT_FALSE(indicator.enabled());
  pick(l, 6);
  EXPECT_EQ(l.log.count("working6"), 1);
  EXPECT_TRUE(indicator.enabled());
  pick(l, 1);
  EXPECT_TRUE(indicator.enabled());
}

TEST(PickUp, AnItemIdWithoutAHeldOrAWorldCopyIsIgnoredWithALogLine) {
  // Three ways to have no held copy: just past the end, further past it, and the -1 that stands
  // for nothing aimed at yet.
  for (int missing : {kItems, kItems + 1, -1}) {
    SCOPED_TRACE(missing);
    Level l;
    // Id kItems has a world copy but no held copy; kItems + 1 has neither.
    GameObject& extra = l.item("Extra", missing);
    if (missing == kItems) l.gm->pickupINScene.push_back(&extra);
    l.step();
    // A valid pick first, so that there is a held item which the bad id could disturb.
    pick(l, 2);
    // That pick logged "working2", which would spoil the check below that no "working" line
    // appears.
    l.log.clear();
    if (missing >= 0) {
      l.place_in_aim(extra);
      l.step();
      ASSERT_EQ(l.pickup->temp, missing);
    } else {
      // The pick above left 2 here. No aim brings back the starting value, so it is set by hand.
      l.pickup->temp = -1;
    }
    l.pickup->pickupBtn();
    EXPECT_EQ(l.log.count_prefix("object_pickup on \"Player\": item id " + std::to_string(missing) + " has no held copy"), 1);
    EXPECT_EQ(l.log.count_prefix("working"), 0);
    EXPECT_TRUE(l.held[2]->active_self()) << "nothing changed";
    EXPECT_FALSE(l.in_world[2]->active_self());
    EXPECT_TRUE(extra.active_self());
  }
}

// Objects the pick-up and use rows switch, wired into the pickup component, the terminal and the
// director.
struct Props {
  std::map<std::string, GameObject*> o;
  Pc* pc = nullptr;
  // Build it before the level's first frame: the start hook must find these objects wired to hide
  // its share of them. All but the cutter and the meat are created shown, so that the hiding can
  // be seen.
  explicit Props(Level& l) {
    // Creates the object, records it under its name for shown() and returns the pointer, so that
    // one line both wires and registers it.
    auto add = [&](const std::string& name, bool active) { return o[name] = &l.hud(name, active); };
    auto& p = *l.pickup;
    p.exitDoor = add("exitDoor", true);
    p.glass = add("glass", true);
    p.glassBreak = add("glassBreak", true);
    p.arrow = add("arrow", true);
    p.doorhundels = add("doorhundels", true);
    p.level2Windowblock = add("level2Windowblock", true);
    p.CardPick = add("CardPick", true);
    p.cutterBoxCollider = add("cutterBoxCollider", true);
    p.LevelElevenBox = add("LevelElevenBox", true);
    p.knifeLevel11 = add("knifeLevel11", true);
    p.windowBlock12 = add("windowBlock12", true);
    p.USBPickup = add("USBPickup", true);
    auto& terminal = l.hud("Terminal", true);
    pc = &terminal.add_component<Pc>();
    pc->screen = add("screen", true);
    pc->usb = add("usb", true);
    pc->card = add("card", true);
    p.pc = pc;
    // These two start hidden, and a use row that needs one shows it.
    l.gm->cutter = add("cutter", false);
    l.gm->meat = add("meat", false);
  }
  // Which of the objects are shown, as a set of names.
  std::set<std::string> shown() const {
    std::set<std::string> s;
    for (auto& [name, obj] : o)
      if (obj->active_self()) s.insert(name);
    return s;
  }
};

// Nine of the 17 objects. Missing are the six that are hidden at the start (exit door, broken
// glass, arrow, screen, usb and card) and the two created hidden.
const std::set<std::string> kAfterStart = {"glass", "doorhundels", "level2Windowblock", "CardPick",
                                           "cutterBoxCollider", "LevelElevenBox", "knifeLevel11", "windowBlock12",
                                           "USBPickup"};

// Takes the set by value, so the shared constant stays untouched. Removal runs last, so a name in
// both lists ends up absent.
std::set<std::string> with(std::set<std::string> s, std::initializer_list<const char*> add,
                           std::initializer_list<const char*> remove = {}) {
  for (auto* a : add) s.insert(a);
  for (auto* r : remove) s.erase(r);
  return s;
}

TEST(PickUp, EachLevelsRowChangesItsOwnObjects) {
  struct Row {
    int level;
    std::set<std::string> shown;
  };
  // Each row names the whole set of shown objects, so touching another level's objects fails as
  // well. In level 2 the card and the window block go, which leaves seven of the nine.
  const Row rows[] = {
      {0, kAfterStart},
      {1, with(kAfterStart, {}, {"doorhundels"})},
      {2, with(kAfterStart, {}, {"CardPick", "level2Windowblock"})},
      {3, with(kAfterStart, {}, {"USBPickup"})},
      {4, kAfterStart},
      {6, with(kAfterStart, {}, {"cutterBoxCollider"})},
      {9, kAfterStart},
      {10, with(kAfterStart, {"arrow"})},
      {11, with(kAfterStart, {}, {"LevelElevenBox", "knifeLevel11"})},
      {12, with(kAfterStart, {"exitDoor"}, {"windowBlock12"})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    Level l(row.level);
    Props props(l);
    l.step();
    ASSERT_EQ(props.shown(), kAfterStart) << "the start hook hides the exit door, the screen, the broken glass and the arrow";
    // Item 0 in every row, so the differences between rows come from the level and not from the
    // item.
    pick(l, 0);
    EXPECT_EQ(props.shown(), row.shown);
    EXPECT_EQ(l.pickup->running_sequences(), row.level == 3 ? 1 : 0) << "only level 3 completes on the pick-up";
  }
}

TEST(PickUp, LevelFourStartsWithItemOneInHand) {
  // Level 3 is the contrast: item 1 is in hand at the start of level 4 without any pick-up.
  for (int level : {3, 4}) {
    Level l(level);
    l.step();
    EXPECT_EQ(l.held[1]->active_self(), level == 4) << level;
  }
}

// ---------------------------------------------------------------- use

TEST(Use, EachLevelsRowActsOnTheLevelIndexAloneAndEveryLevelHidesTheHud) {
  struct Row {
    int level;
    std::set<std::string> shown;
    int sequences;
  };
  // The same item is current in every row, so only the level can make the outcomes differ. Level 4
  // is the one row that starts two sequences with a single use.
  const Row rows[] = {
      {0, kAfterStart, 0},
      {1, with(kAfterStart, {"glassBreak"}, {"glass"}), 1},
      {2, with(kAfterStart, {"screen", "card"}), 1},
      {3, kAfterStart, 0},
      {4, with(kAfterStart, {"screen", "usb", "cutter"}), 2},
      {6, with(kAfterStart, {"meat"}), 1},
      {9, with(kAfterStart, {"cutter"}), 1},
      {10, kAfterStart, 0},
      {11, kAfterStart, 0},
      {12, kAfterStart, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    Level l(row.level);
    Props props(l);
    // Makes item 1 current without picking it up, so no pick-up row has altered the props. The
    // frame with nothing in aim keeps that item.
    l.place_in_aim(*l.in_world[1]);
    l.step();
    l.aim_at_nothing();
    l.step();
    // Two held copies are shown by hand, so the check covers hiding all of them and not just the
    // current item's.
    l.held[1]->set_active(true);
    l.held[3]->set_active(true);
    // The aimed item hid this button. It is shown again to prove that using it does not hide it.
    l.downbtn->set_active(true);
    l.pickup->downBtn();
    for (int id = 0; id < kItems; ++id) EXPECT_FALSE(l.held[id]->active_self()) << id;
    EXPECT_FALSE(l.gameplay->active_self());
    EXPECT_TRUE(l.downbtn->active_self());
    EXPECT_EQ(l.pickup->temp, 1);
    EXPECT_EQ(props.shown(), row.shown);
    EXPECT_EQ(l.pickup->running_sequences(), row.sequences);
    if (row.sequences == 0) {
      // Longer than the latest panel time in these tests, 12 seconds, so a late ending would be
      // caught.
      l.step_seconds(20);
      EXPECT_FALSE(l.complete->active_self()) << "ends no level";
    }
  }
}

// ---------------------------------------------------------------- level end

TEST(LevelEnd, CelebrationAndCompletePanelFollowTheGoalAtTheLevelsTimes) {
  struct Row {
    const char* what;
    int level;
    std::function<void(Level&)> act;
    // True when `act` only places the goal and the next frame starts the sequence. The button rows
    // start it inside the call, so they need no further frame before the start time is read.
    bool by_aim;  // the frame tick starts it
    double dance_at, panel_at;
    int dance;
    // Whether the HUD goes at the start, and whether the use button is hidden by the dance and,
    // separately, by the panel.
    bool hides_hud, dance_hides_use_button, panel_hides_use_button;
  };
  // The inner lambda copies the tag pointer, because it runs after this call has returned.
  auto aim_tag = [](const char* tag) { return [tag](Level& l) { l.place_in_aim(l.solid("Goal", tag)); }; };
  auto use = [](Level& l) { l.pickup->downBtn(); };
  const Row rows[] = {
      {"puppy in level 0", 0, aim_tag("puppy"), true, 7, 12, 0, true, true, true},
      {"target in level 5", 5, aim_tag("target"), true, 2, 7, 2, true, false, true},
      {"key in level 2", 2, aim_tag("key"), true, 2, 7, 1, true, true, true},
      {"use in level 1", 1, use, false, 2, 7, 0, true, true, true},
      {"use in level 9", 9, use, false, 2, 7, 6, true, false, true},
      {"use in level 4", 4, use, false, 2, 7, 1, true, false, true},
      {"pick-up in level 3", 3, [](Level& l) { pick(l, 0); }, false, 2, 5, 0, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Level l(row.level);
    l.step();
    row.act(l);
    if (row.by_aim) l.step();
    const double t0 = l.world.now();
    // Must come before the next frame, or a goal still in aim would start a second sequence.
    l.aim_at_nothing();
    l.downbtn->set_active(true);
    EXPECT_EQ(l.gameplay->active_self(), !row.hides_hud);

    // Stops one frame early, so the following step is the frame in which the dance must appear.
    // For the key in level 2 that is the frame at 2 seconds.
    l.run_until(t0, row.dance_at - kFrame);
    EXPECT_FALSE(l.dance[row.dance]->active_self());
    l.step();
    EXPECT_TRUE(l.dance[row.dance]->active_self());
    EXPECT_EQ(l.downbtn->active_self(), !row.dance_hides_use_button);
    // The dance may have hidden the button. Showing it again lets the panel's own hiding be tested
    // apart from it.
    l.downbtn->set_active(true);
    l.run_until(t0, row.panel_at - kFrame);
    EXPECT_FALSE(l.complete->active_self());
    l.step();
    EXPECT_TRUE(l.complete->active_self());
    EXPECT_EQ(l.downbtn->active_self(), !row.panel_hides_use_button);
    EXPECT_EQ(l.gameplay->active_self(), !row.hides_hud);
  }
}

TEST(LevelEnd, AGoalAimedAtForSeveralFramesStartsASequencePerFrameAndEachShowsThePanel) {
  Level l(6);
  l.step();
  l.place_in_aim(l.solid("Goal", "key"));
  l.step(3);
  // Three frames have run and the clock stands at the third, so two frames back is when the first
  // sequence started.
  const double t0 = l.world.now() - 2 * kFrame;
  l.aim_at_nothing();
  EXPECT_EQ(l.log.count("Key detect...."), 3);
  EXPECT_EQ(l.pickup->running_sequences(), 3);
  l.run_until(t0, 7);
  ASSERT_TRUE(l.complete->active_self());
  // Hidden by hand to tell the sequences apart: the second started one frame later, so the very
  // next step has to show the panel again.
  l.complete->set_active(false);
  l.step();
  EXPECT_TRUE(l.complete->active_self()) << "the second sequence shows it again";
  // Enough frames for the third sequence, which ends one frame after the second.
  l.step(5);
  EXPECT_EQ(l.pickup->running_sequences(), 0);
}

TEST(LevelEnd, LookingAtAnEnemyShowsTheCatchAtOnceAndTheFailPanelTwoSecondsLater) {
  Level l;
  l.step();
  // Starting away from 1 makes the reset visible. At this speed the 2 seconds of game time take
  // 240 frames instead of 120.
  l.world.set_time_scale(0.5f);  // the fail sequence puts it back to 1
  l.place_in_aim(l.solid("Ghoul", "Enemy"));
  l.step();
  const double t0 = l.world.now();
  l.aim_at_nothing();
  EXPECT_EQ(l.log.count("Enemy detect...."), 1);
  EXPECT_TRUE(l.catch_obj->active_self());
  EXPECT_TRUE(l.gameplay->active_self());
  l.run_until(t0, 2 - kFrame / 2);  // a frame is 1/120 s of game time at half speed
  EXPECT_FALSE(l.fail->active_self());
  l.step();
  EXPECT_TRUE(l.fail->active_self());
  EXPECT_FALSE(l.gameplay->active_self());
  EXPECT_EQ(l.world.time_scale(), 1.0f);
}

TEST(LevelEnd, TheTerminalsImageoffShowsTheCompletePanelAtOnce) {
  Level l;
  // Wired before the first frame, so the start hook hides the usb and the card.
  Props props(l);
  l.step();
  EXPECT_FALSE(props.o["usb"]->active_self());
  EXPECT_FALSE(props.o["card"]->active_self());
  // No frame runs between this call and the check, so the panel must appear within the call
  // itself.
  props.pc->imageoff();
  EXPECT_TRUE(l.complete->active_self());
}

TEST(LevelEnd, ADeactivatedPlayerEndsItsSequencesWithoutEffect) {
  Level l(0);
  l.step();
  l.place_in_aim(l.solid("Goal", "puppy"));
  l.step();
  // Switching the player off drops the running sequence, and switching it on again must not revive
  // it. No frame runs until the aim is cleared, so the goal cannot start a new one.
  l.player->set_active(false);
  l.player->set_active(true);
  l.aim_at_nothing();
  // Past both the dance at 7 seconds and the panel at 12.
  l.step_seconds(15);
  EXPECT_FALSE(l.dance[0]->active_self());
  EXPECT_FALSE(l.complete->active_self());
}

}  // namespace
}  // namespace bh::test
