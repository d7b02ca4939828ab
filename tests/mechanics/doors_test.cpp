// The door volumes, the aimed-at door and the electric box, over real trigger contacts and the
// animation system.
#include <gtest/gtest.h>

#include "game/level/UI_manager.h"
#include "game/mechanics/DoorOpen.h"
#include "game/mechanics/doorClose.h"
#include "game/mechanics/electricbox.h"
#include "tests/mechanics/level_fixture.h"

namespace bh::test {
namespace {

// Drives the door scripts by teleporting the player or a crate into trigger volumes, then reads
// which animators, panels and level objects reacted. A test builds a Doors scene, runs a frame so
// the start hooks are done, sets the held item where it matters, and then calls enter, leave or
// move. A door's reaction is read as the name of its animator state, so a door that has already
// reacted needs reset before a second reaction can show. Timed sequences are checked one frame
// before they are due and again when due, in game time.
struct EnterCount : Component {
  int n = 0;
  void on_trigger_enter(Collider&) override { ++n; }
};

// The door volume reaches 0.75 m from its centre and the player's capsule adds 0.3 m, so z = -3 is
// well clear of it and each return makes a new entry.
constexpr Vec3 kOutside{0, 0, -3};
constexpr Vec3 kInside{0, 0, 0};  // the door volume is around here

struct Doors : Level {
  GameObject *fridge, *basement, *basement1, *door2, *exit_door, *puppy;
  doorClose* volume;
  DoorOpen* exit;
  UI_manager* hints;

  explicit Doors(int level = 5, int activelevel = 0) : Level(level) {
    // The hinge is at x = -0.6 and the panel is centred 0.6 m beside it, so the closed door stands
    // at x = 0, z = 2, across the camera's ray and in front of the puppy at z = 4.
    fridge = &door("Fridge", {-0.6f, 1.6f, 2});
    basement = &door("BasementDoor", {20, 0, 0});
    basement1 = &door("BasementDoor1", {22, 0, 0});
    door2 = &door("Door2", {24, 0, 0});
    exit_door = &door("ExitDoor", {26, 0, 0});
    gm->fridgedoor = fridge;
    gm->basmentdoor = basement;
    gm->basmentdoor1 = basement1;
    gm->door2 = door2;
    puppy = &solid("Puppy", "puppy");
    puppy->transform().set_position(kEye + Vec3{0, 0, 4});
    puppy->set_active(false);
    gm->puppy = puppy;

    auto& hint_root = world.create_object("Hints");
    hints = &hint_root.add_component<UI_manager>();
    for (int i = 0; i < 13; ++i) {
      auto& panel = world.create_object("Hint" + std::to_string(i), &hint_root);
      panel.set_active(false);
      // Tips 0 and 1 start shown and tip 2 hidden, so the later swap to shown, hidden, shown has
      // to change tips 1 and 2.
      for (int c = 0; c < 3; ++c) world.create_object("Tip" + std::to_string(c), &panel).set_active(c != 2);
      hints->levels.push_back(&panel);
    }

    auto& v = add_trigger_box("DoorVolume", {0, 1, 0}, {1.5f, 2, 1.5f});
    volume = &v.add_component<doorClose>();
    volume->activelevel = activelevel;
    volume->uI_Manager = hints;
    auto& e = add_trigger_box("ExitVolume", {0, 1, 10}, {1.5f, 2, 1.5f});
    exit = &e.add_component<DoorOpen>();
    exit->door1 = exit_door;
    // Leaving the door volume also closes the exit door, which it can reach through this link: the
    // game manager is not given that door.
    volume->DoorOpen = exit;
    player->transform().set_position(kOutside);
  }

  // A door: an animator on the hinge, and a 1 m leaf with its collider beside it.
  GameObject& door(const std::string& name, Vec3 hinge) {
    auto& d = world.create_object(name);
    d.transform().set_position(hinge);
    d.add_component<Animator>().set_controller(door_controller());
    auto& leaf = world.create_object("Leaf", &d);
    auto& panel = world.create_object("Panel", &leaf);
    // The panel spans 0.1 m to 1.1 m from the hinge; as a child of the leaf, its collider turns
    // with the animation.
    panel.transform().set_local_position({0.6f, 0, 0});
    panel.add_component<BoxCollider>().size = {1, 2, 0.1f};
    return d;
  }
  // On the layer rays leave out, as the volumes are authored, so the aim sees through them.
  GameObject& add_trigger_box(const std::string& name, Vec3 center, Vec3 size) {
    auto& o = world.create_object(name);
    o.set_layer(kIgnoreRaycastLayer);
    o.transform().set_position(center);
    auto& b = o.add_component<BoxCollider>();
    b.size = size;
    b.is_trigger = true;
    return o;
  }
  static const std::string& state(GameObject* door) { return door->get_component<Animator>()->state(); }
  // Plays the state directly instead of firing a trigger, so no closing clip runs in between.
  static void reset(GameObject* door) { door->get_component<Animator>()->play("closed"); }

  // Teleports `who` and runs frames until a physics step has seen it there.
  void move(GameObject& who, Vec3 to) {
    who.transform().set_position(to);
    // Contacts come from physics steps and a frame need not contain one, so the step count decides
    // when to stop.
    const int64_t steps = physics_steps();
    while (physics_steps() == steps) world.step();
  }
  void enter() { move(*player, kInside); }
  void leave() { move(*player, kOutside); }
};

TEST(DoorVolume, TheFirstEntryOpensTheFridgeAndShowsThePuppyAndLaterOnesDoNot) {
  Doors d;
  d.step();
  d.enter();
  EXPECT_EQ(Doors::state(d.fridge), "open");
  EXPECT_TRUE(d.puppy->active_self());
  // The flag is true until the player's first entry; the crate test below checks that other
  // contacts leave it so.
  EXPECT_FALSE(d.volume->open);

  Doors::reset(d.fridge);
  d.puppy->set_active(false);
  d.leave();
  d.enter();
  EXPECT_EQ(Doors::state(d.fridge), "closed");
  EXPECT_FALSE(d.puppy->active_self());
  EXPECT_EQ(Doors::state(d.basement), "closed") << "no item 6";
}

TEST(DoorVolume, ItemSixOpensTheBasementDoorOnEveryEntryAndTheMarkedVolumeTheSecondOnTheFirstOnly) {
  // An activelevel of 10 marks the volume that also opens the second basement door; 3 is the
  // contrast without that mark.
  for (int activelevel : {10, 3}) {
    SCOPED_TRACE(activelevel);
    Doors d(5, activelevel);
    d.step();
    d.pickup->temp = 6;
    for (int entry = 0; entry < 3; ++entry) {
      d.enter();
      EXPECT_EQ(Doors::state(d.basement), "open") << entry;
      EXPECT_EQ(Doors::state(d.basement1), activelevel == 10 && entry == 0 ? "open" : "closed") << entry;
      // Both doors go back to closed by hand, so an open state after the next entry must come from
      // that entry.
      Doors::reset(d.basement);
      Doors::reset(d.basement1);
      d.leave();
    }
  }
}

TEST(DoorVolume, EveryExitClosesBothDoorsAndShowsTheHintPanelWithItsSecondTip) {
  Doors d;
  // This stored setting picks the panel, index 4. The volume's own activelevel is 0 and the level
  // is 5, so using either of those would show a different panel.
  settings::set_int("activelevel", 4);
  d.step();
  GameObject* panel = d.hints->levels[4].get();
  d.enter();
  d.leave();
  // The closing state passes on to closed when its 1 s clip ends, so it has to be read soon after
  // the exit.
  EXPECT_EQ(Doors::state(d.door2), "closing");
  EXPECT_EQ(Doors::state(d.exit_door), "closing");
  EXPECT_TRUE(panel->active_self());
  EXPECT_TRUE(panel->child(1)->active_self()) << "before any close, there is no panel to swap tips in";

  d.hints->currentLevel = panel;  // what the close button records
  panel->set_active(false);
  Doors::reset(d.door2);
  d.enter();
  EXPECT_EQ(Doors::state(d.door2), "closed") << "entering closes nothing";
  d.leave();
  EXPECT_EQ(Doors::state(d.door2), "closing");
  EXPECT_TRUE(panel->active_self());
  EXPECT_TRUE(panel->child(0)->active_self());
  EXPECT_FALSE(panel->child(1)->active_self());
  EXPECT_TRUE(panel->child(2)->active_self());
  for (int i = 0; i < 13; ++i) EXPECT_EQ(d.hints->levels[static_cast<size_t>(i)].get()->active_self(), i == 4) << i;
}

TEST(DoorVolume, ContactsOfObjectsOtherThanThePlayerChangeNothing) {
  // Level 12, and item 2 set below, meet the other conditions of the exit volume and the electric
  // box, so what holds them back here is who made the contact.
  Doors d(12);
  auto& box = d.world.create_object("ElectricBox");
  box.transform().set_position({0, 1, 20});
  box.add_component<Animator>().set_controller(door_controller());
  auto& bc = box.add_component<BoxCollider>();
  bc.size = {1.5f, 2, 1.5f};
  bc.is_trigger = true;
  box.add_component<electricbox>();
  d.step();
  d.pickup->temp = 2;  // after the start hook, which clears it

  auto& crate = d.world.create_object("Crate");
  crate.add_component<Rigidbody>();
  crate.add_component<CapsuleCollider>().radius = 0.3f;
  auto& entries = crate.add_component<EnterCount>();
  for (Vec3 at : {Vec3{0, 1, 0}, Vec3{0, 1, 10}, Vec3{0, 1, 20}}) {
    d.move(crate, at);
    // This spot is outside all three volumes, so each visit begins without contact and counts as
    // one entry.
    d.move(crate, {0, 1, -10});
  }
  ASSERT_EQ(entries.n, 3) << "the crate did pass through all three volumes";
  for (GameObject* door : {d.fridge, d.basement, d.basement1, d.door2, d.exit_door, &box})
    EXPECT_EQ(Doors::state(door), "closed") << door->name();
  EXPECT_FALSE(d.puppy->active_self());
  EXPECT_TRUE(d.volume->open);
  EXPECT_TRUE(d.gameplay->active_self());
  // Completion comes from a delayed sequence, so a wrongly started one would not show in the
  // panels yet.
  EXPECT_EQ(d.exit->running_sequences(), 0);
}

TEST(DoorOpenVolume, WalkingInCompletesTheLastLevelOnly) {
  for (int level : {12, 11}) {
    SCOPED_TRACE(level);
    Doors d(level);
    d.step();
    d.move(*d.player, {0, 0, 10});
    const double t0 = d.world.now();
    if (level != 12) {
      // Six seconds outlast the 5 s after which level 12 completes, so a late completion would be
      // caught.
      d.step_seconds(6);
      EXPECT_EQ(Doors::state(d.exit_door), "closed");
      EXPECT_TRUE(d.gameplay->active_self());
      EXPECT_FALSE(d.dance[0]->active_self());
      EXPECT_FALSE(d.complete->active_self());
      continue;
    }
    EXPECT_EQ(Doors::state(d.exit_door), "open");
    EXPECT_FALSE(d.gameplay->active_self());
    EXPECT_TRUE(d.dance[0]->active_self());
    d.run_until(t0, 5 - kFrame);
    EXPECT_FALSE(d.complete->active_self());
    d.step();
    EXPECT_TRUE(d.complete->active_self());
  }
}

TEST(DoorOpenVolume, TheDoorButtonOpensTheDoorAndCompletesAnyLevelFiveSecondsLater) {
  Doors d(2);
  d.step();
  d.world.set_time_scale(2);  // the sequence sets it back to 1
  d.exit->doorAnim();
  const double t0 = d.world.now();
  EXPECT_EQ(Doors::state(d.exit_door), "open");
  // Walking in at level 12 switches gameplay off at once; the button leaves it on for 2 s, until
  // the dance object appears.
  EXPECT_TRUE(d.gameplay->active_self());
  d.run_until(t0, 2 - 2 * kFrame);  // at double speed a frame covers 1/30 s
  EXPECT_FALSE(d.dance[0]->active_self());
  d.step();
  EXPECT_TRUE(d.dance[0]->active_self());
  EXPECT_FALSE(d.gameplay->active_self());
  // The time scale is still 2 here: the one remaining frame must cover 1/30 s to reach 5 s, so the
  // reset to 1 comes with the completion and not with the dance.
  d.run_until(t0, 5 - 2 * kFrame);
  EXPECT_FALSE(d.complete->active_self());
  d.step();
  EXPECT_TRUE(d.complete->active_self());
  EXPECT_EQ(d.world.time_scale(), 1.0f);
}

TEST(ElectricBox, OpensForThePlayerWithItemTwoOnly) {
  for (int item : {2, 3, -1}) {
    SCOPED_TRACE(item);
    Doors d;
    auto& box = d.add_trigger_box("ElectricBox", {0, 1, 20}, {1.5f, 2, 1.5f});
    box.add_component<Animator>().set_controller(door_controller());
    box.add_component<electricbox>();
    d.step();
    d.pickup->temp = item;
    d.move(*d.player, {0, 0, 20});
    EXPECT_EQ(Doors::state(&box), item == 2 ? "boxopen" : "closed");
  }
}

TEST(DoorVolume, TheFridgeDoorSwingsItsColliderOutOfTheAimAndThePuppyIsSeen) {
  Doors d(0);
  d.step();
  d.step_seconds(0.5);
  EXPECT_EQ(d.log.count("dog detect...."), 0) << "the closed fridge door is in the way";
  EXPECT_EQ(d.pickup->hit.object.get(), d.fridge->child(0)->child(0));
  d.enter();
  // Halfway through the 1 s swing the leaf is at 45 degrees and crosses the ray 0.6 / cos 45 =
  // 0.85 m from the hinge, still within the panel's 1.1 m reach.
  d.step_seconds(0.5);
  EXPECT_EQ(d.log.count("dog detect...."), 0) << "half open";
  // At 1.1 s the swing is over and the panel lies along z at x = -0.6, clear of the ray at x = 0.
  d.step_seconds(0.6);
  EXPECT_GT(d.log.count("dog detect...."), 0);
  EXPECT_FALSE(d.gameplay->active_self());
}

}  // namespace
}  // namespace bh::test
