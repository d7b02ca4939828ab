// Trigger and collision contacts: which steps report them, to whom, in what order, and what stops
// them.
#include <gtest/gtest.h>

#include "tests/physics/fixtures.h"

namespace bh::test {
namespace {

using Log = std::vector<std::string>;

// Three ways to own a moving shape. They must report the same contacts, so the tests can treat
// them alike.
enum class MoverKind { controller, body_with_child_capsule, capsule_without_body };

// A mover of radius 0.3 whose centre is at x = -3.05 + 0.1 * step on the step it is moved in.
Collider& add_mover(World& w, MoverKind kind) {
  switch (kind) {
    case MoverKind::controller: {
      auto& cc = add_player(w, {-3.05f, -0.9f, 0}, "Mover");
      // Without gravity it does not sink while it crosses the gate.
      cc.gravity = 0;
      return cc;
    }
    case MoverKind::body_with_child_capsule: {
      auto& body = object_at(w, "Body", {-3.05f, 0, 0});
      body.add_component<Rigidbody>();
      // The collider returned belongs to the child, while the object to move is its parent;
      // drive() relies on that.
      auto& cap = object_at(w, "Mover", {-3.05f, 0, 0}, &body).add_component<CapsuleCollider>();
      cap.radius = 0.3f;
      return cap;
    }
    case MoverKind::capsule_without_body: {
      auto& cap = object_at(w, "Mover", {-3.05f, 0, 0}).add_component<CapsuleCollider>();
      cap.radius = 0.3f;
      return cap;
    }
  }
  return *static_cast<Collider*>(nullptr);
}

void drive(Collider& mover, MoverKind kind, int64_t step) {
  // The start is offset by 0.05 so that no step lands on an edge. With contact inside 0.8, step 22
  // is at -0.85 and step 23 at -0.75, each 0.05 clear of the limit, so rounding cannot shift the
  // result.
  const float x = -3.05f + 0.1f * static_cast<float>(step);
  if (kind == MoverKind::controller) {
    auto& cc = static_cast<CharacterController&>(mover);
    // A controller takes a distance and not a place, so the difference from its current position
    // is passed and small errors do not add up.
    cc.move({x - cc.game_object().transform().position().x, 0, 0});
  } else {
    GameObject& moved = kind == MoverKind::body_with_child_capsule ? *mover.game_object().parent() : mover.game_object();
    moved.transform().set_position({x, 0, 0});
  }
}

// The step that enters also stays, and the step that exits does not. For 23 and 39 this gives one
// enter, sixteen stays (23 to 38) and one exit.
Log expected_pass(const std::string& other, int enter, int exit) {
  Log l{std::to_string(enter) + " enter " + other};
  for (int k = enter; k < exit; ++k) l.push_back(std::to_string(k) + " stay " + other);
  l.push_back(std::to_string(exit) + " exit " + other);
  return l;
}

TEST(Contacts, AMoverPassingATriggerGetsEnterOnceStayEveryStepInsideAndExitOnce) {
  for (MoverKind kind : {MoverKind::controller, MoverKind::body_with_child_capsule, MoverKind::capsule_without_body}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // Declared before the world, so the logs outlive the components that write to them.
    Log at_gate, at_mover;
    World world;
    // Half the gate's width plus the mover's radius, 0.5 + 0.3, gives the reach of 0.8 used below.
    add_trigger(world, "Gate", {0, 0, 0}, {1, 1, 1}).game_object().add_component<ContactLog>(&at_gate);
    // It starts at z = 0.5 and the mover reaches only 0.3, so it does not block the way. The
    // gate's log is compared in full, so any contact with the post would show up as an extra line.
    add_box(world, "Post", {0, 0, 0.6f}, {0.2f, 3, 0.2f});  // static solid inside the static trigger
    Collider& mover = add_mover(world, kind);
    mover.game_object().add_component<ContactLog>(&at_mover);
    auto& physics = engine::PhysicsWorld::of(world);
    StepHook hook(world, [&](double) { drive(mover, kind, physics.steps()); });

    while (physics.steps() < 45) world.step();
    // Overlap while the centre is within 0.8 of the gate's: steps 23 (x = -0.75) to 38 (x = 0.75).
    EXPECT_EQ(at_gate, expected_pass("Mover", 23, 39));
    EXPECT_EQ(at_mover, expected_pass("Gate", 23, 39));
  }
}

TEST(Contacts, ExitsComeBeforeEntersThenStaysWithinAStep) {
  Log log;
  World world;
  // Both triggers write to one log, so the order between them can be seen. A ends at x = 0 and B
  // begins at 0.6; with a radius of 0.3 the mover leaves one and reaches the other at the same x =
  // 0.3.
  add_trigger(world, "A", {-0.5f, 0, 0}, {1, 1, 1}).game_object().add_component<ContactLog>(&log);
  add_trigger(world, "B", {1.1f, 0, 0}, {1, 1, 1}).game_object().add_component<ContactLog>(&log);
  Collider& mover = add_mover(world, MoverKind::body_with_child_capsule);
  auto& physics = engine::PhysicsWorld::of(world);
  StepHook hook(world, [&](double) { drive(mover, MoverKind::body_with_child_capsule, physics.steps()); });
  while (physics.steps() < 34) world.step();
  // Step 34 moves the centre from 0.25 to 0.35: out of A (x < 0.3), into B (x > 0.3).
  const Log tail(log.end() - 3, log.end());
  EXPECT_EQ(tail, (Log{"34 exit Mover", "34 enter Mover", "34 stay Mover"}));
}

TEST(Contacts, TimeScaleZeroStopsContactsAndResumingDoesNotEnterAgain) {
  Log log;
  World world;
  add_trigger(world, "Zone", {0, 0, 0}, {2, 2, 2}).game_object().add_component<ContactLog>(&log);
  object_at(world, "Ball", {0.5f, 0, 0}).add_component<SphereCollider>().radius = 0.3f;
  world.find("Ball")->add_component<Rigidbody>();
  // Five physics steps of 0.02 s, which log one enter and five stays.
  world.step_for(0.1);
  ASSERT_EQ(log.front(), "1 enter Ball");
  const size_t before = log.size();
  world.set_time_scale(0);
  // Would be 50 steps at normal speed.
  world.step_for(1);
  EXPECT_EQ(log.size(), before);
  world.set_time_scale(1);
  world.step_for(0.1);
  // Five more steps, and the loop below checks that all of them are stays: the pair was remembered
  // through the pause.
  EXPECT_EQ(log.size(), before + 5);
  for (size_t i = before; i < log.size(); ++i) EXPECT_NE(log[i].find(" stay "), std::string::npos) << log[i];
}

TEST(Contacts, SwitchedOffOrDestroyedCollidersLeaveWithoutExit) {
  Log at_zone, at_ball;
  World world;
  auto& zone = add_trigger(world, "Zone", {0, 0, 0}, {2, 2, 2});
  zone.game_object().add_component<ContactLog>(&at_zone);
  auto& ball = object_at(world, "Ball", {0, 0, 0});
  ball.add_component<Rigidbody>();
  ball.add_component<SphereCollider>().radius = 0.3f;
  ball.add_component<ContactLog>(&at_ball);
  auto count = [](const Log& l, const char* kind) {
    // The callers put spaces around the word, so it matches only as a whole word in the middle of
    // an entry.
    return std::count_if(l.begin(), l.end(), [&](const std::string& e) { return e.find(kind) != std::string::npos; });
  };

  world.step_for(0.1);
  // The zone goes away in two ways, first its whole object and later only its collider. Both end
  // the contact silently, and both give a new enter on return.
  zone.game_object().set_active(false);
  world.step_for(0.1);
  zone.game_object().set_active(true);  // back: a new enter
  world.step_for(0.1);
  zone.set_enabled(false);
  world.step_for(0.1);
  zone.set_enabled(true);
  world.step_for(0.1);
  // The third way to leave, this time from the other side of the pair.
  world.destroy(ball);
  world.step_for(0.1);
  EXPECT_EQ(count(at_zone, " exit "), 0);
  EXPECT_EQ(count(at_ball, " exit "), 0);
  EXPECT_EQ(count(at_zone, " enter "), 3);
  EXPECT_EQ(count(at_zone, " stay "), 15) << "5 steps in each of the three spells";
}

TEST(Contacts, OnlyStartedComponentsHearContacts) {
  Log started, never_started;
  World world;
  auto& zone = add_trigger(world, "Zone", {0, 0, 0}, {2, 2, 2});
  zone.game_object().add_component<ContactLog>(&started);
  // Disabled before the first step, so its start never runs although its object is active and the
  // zone's contacts do occur.
  zone.game_object().add_component<ContactLog>(&never_started).set_enabled(false);  // never starts
  auto& ball = object_at(world, "Ball", {0, 0, 0});
  ball.add_component<Rigidbody>();
  ball.add_component<SphereCollider>().radius = 0.3f;
  world.step_for(0.1);
  // One enter and five stays.
  EXPECT_EQ(started.size(), 6u);
  EXPECT_TRUE(never_started.empty());
}

TEST(Contacts, APlayerStandingAgainstASolidIsTouchingOnEveryStep) {
  Log at_crate;
  World world;
  add_box(world, "Floor", {0, -0.5f, 0}, {20, 1, 20});
  // The near face is at x = 1.5, so a player of radius 0.3 is stopped with its centre near 1.2.
  add_box(world, "Crate", {2, 0.5f, 0}, {1, 1, 1}).game_object().add_component<ContactLog>(&at_crate);
  auto& player = add_player(world, {0, 0, 0});
  auto& physics = engine::PhysicsWorld::of(world);
  // Walks into the crate for half a second, then stands still against it.
  StepHook hook(world, [&](double dt) {
    // Each step covers 3 * 0.02 = 0.06, so the 1.2 to the crate takes about 20 steps. The few left
    // over press against it, and after step 25 the player no longer moves at all.
    if (physics.steps() <= 25) player.move({3 * static_cast<float>(dt), 0, 0});
  });
  world.step_for(2);
  ASSERT_FALSE(at_crate.empty());
  const int first = std::stoi(at_crate.front());
  EXPECT_LT(first, 25);
  // Counts both ends: a first touch on step 20 of 100 would give 81 entries. A gap or a double
  // report would change the size.
  EXPECT_EQ(at_crate.size(), static_cast<size_t>(physics.steps() - first + 1)) << "one touch per step, no gaps";
  EXPECT_EQ(at_crate.back(), std::to_string(physics.steps()) + " touch Player");
  EXPECT_NEAR(player.game_object().transform().position().x, 1.5f - 0.3f, 0.025f) << "stopped at the skin";
}

// Contacts go only to the components on the two colliders' objects: a pair neither side hears
// is never tested, and one that gains a listener is heard from the next step.
TEST(Contacts, OverlappingBodiesNobodyHearsMakeNoPairsUntilOneListens) {
  World world;
  std::vector<GameObject*> pile;
  for (int i = 0; i < 100; ++i) {
    // The bodies are spread over less than 0.1 and each is 1 wide, so every one overlaps every
    // other: 4950 pairs if all were tracked.
    auto& o = object_at(world, "Body", {0.001f * static_cast<float>(i), 0, 0});
    o.add_component<Rigidbody>();
    o.add_component<BoxCollider>().size = {1, 1, 1};
    pile.push_back(&o);
  }
  auto& physics = engine::PhysicsWorld::of(world);
  world.step_for(0.1);
  EXPECT_EQ(physics.touching_pairs(), 0u);

  Log heard;
  // Added to a body already lying in the pile, so the pairs have to appear without anything moving
  // into contact. It overlaps the 99 others, which gives the count below.
  pile[7]->add_component<ContactLog>(&heard);
  world.step_for(0.1);
  EXPECT_EQ(physics.touching_pairs(), 99u) << "the listener's pairs, and only those";
  EXPECT_FALSE(heard.empty());
}

}  // namespace
}  // namespace bh::test
