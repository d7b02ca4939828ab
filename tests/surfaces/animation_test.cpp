// Animator state machines: triggers, clips moving transforms over time, dropped triggers.
#include <gtest/gtest.h>

#include <map>
#include <numbers>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/Animation.h"

namespace bh::test {
namespace {

// A door whose leaf slides 1 m along +X in 1 s when opened and back when closed.
std::shared_ptr<AnimatorController> door_controller() {
  // Each key is a time and a value, so the open clip takes the leaf from x = 0 at 0 s to x = 1 at
  // 1 s. The empty lists are the track's other channels, which this clip leaves out.
  auto open = std::make_shared<AnimationClip>();
  open->name = "open";
  open->length = 1;
  open->tracks.push_back({"Leaf", {{0, {0, 0, 0}}, {1, {1, 0, 0}}}, {}, {}});
  // A copy of the open clip, so the length of 1 s and the target "Leaf" carry over; only the name
  // and the position keys are replaced below.
  auto close = std::make_shared<AnimationClip>(*open);
  close->name = "close";
  close->tracks[0].position = {{0, {1, 0, 0}}, {1, {0, 0, 0}}};
  auto c = std::make_shared<AnimatorController>();
  // No default state is set here. The tests count on the animator starting in "closed", the first
  // state added.
  c->add_state("closed");
  c->add_state("open", open);
  // With next set, the end of this clip leads to "closed" without a trigger. "open" has no next,
  // so it stays in its state and holds its last pose until "close" comes.
  c->add_state("closing", close).next = "closed";
  c->add_transition("closed", "dooropen", "open");
  c->add_transition("open", "close", "closing");
  return c;
}

// The animator sits on the parent and the clips name the child, so the child must be called "Leaf"
// for the tracks to find it. The world owns both objects; the pointers are good only as long as it
// lives.
struct Door {
  World world;
  GameObject* leaf;
  Animator* anim;
  Door() {
    auto& door = world.create_object("Door");
    leaf = &world.create_object("Leaf", &door);
    anim = &door.add_component<Animator>();
    anim->set_controller(door_controller());
    world.step();
  }
  float x() const { return leaf->transform().local_position().x; }
};

TEST(Animator, TriggerPlaysTheClipOverTimeAndHoldsItsEnd) {
  Door d;
  EXPECT_EQ(d.anim->state(), "closed");
  // A trigger takes effect inside the call: the state is already "open" before any step, while the
  // leaf moves only as time passes.
  EXPECT_TRUE(d.anim->set_trigger("dooropen"));
  EXPECT_EQ(d.anim->state(), "open");
  d.world.step_for(0.5);
  EXPECT_NEAR(d.x(), 0.5f, 1e-4f);
  // 1.5 s in total is past the clip's 1 s, so the pose is the last key itself and the comparison
  // can be exact.
  d.world.step_for(1);
  EXPECT_EQ(d.x(), 1.0f);
  // Comparing versions instead of x also catches an animator that keeps writing the same pose,
  // which the position would not show.
  const uint64_t version = d.leaf->transform().version();
  d.world.step_for(0.5);
  EXPECT_EQ(d.leaf->transform().version(), version) << "a finished clip leaves the transform alone";

  EXPECT_TRUE(d.anim->set_trigger("close"));
  // The closing clip ends after 1 s; the other 0.25 s leaves room for the move to "closed", which
  // has no clip and keeps the leaf at 0.
  d.world.step_for(1.25);
  EXPECT_EQ(d.anim->state(), "closed") << "a clip's end leads on to the next state";
  EXPECT_EQ(d.x(), 0.0f);

  // Paused game: the door holds; an unscaled animator runs on.
  d.anim->set_trigger("dooropen");
  // The trigger was taken before the pause, so the state is already "open" and only its clip time
  // stands still.
  d.world.set_time_scale(0);
  d.world.step_for(0.5);
  EXPECT_EQ(d.x(), 0.0f);
  d.anim->unscaled_time = true;
  // Half a second gives x = 0.5, which also shows that the paused half second did not count;
  // otherwise x would be 1.
  d.world.step_for(0.5);
  EXPECT_NEAR(d.x(), 0.5f, 1e-4f);
}

TEST(Animator, ATriggerNoTransitionOfTheStateUsesIsDropped) {
  Door d;
  EXPECT_FALSE(d.anim->set_trigger("close")) << "the closed door has no use for it";
  EXPECT_TRUE(d.anim->set_trigger("dooropen"));
  // Twice the clip's length: had "close" been kept for later, the door would by now have left
  // "open".
  d.world.step_for(2);
  EXPECT_EQ(d.anim->state(), "open") << "the dropped trigger does not close the door once open";
  EXPECT_EQ(d.x(), 1.0f);
  EXPECT_FALSE(d.anim->set_trigger("dooropen")) << "an open door does not reopen";
  // No transition in the controller names this trigger, and the answer is the same false as for
  // one that does not fit the state.
  EXPECT_FALSE(d.anim->set_trigger("openbox"));

  d.anim->game_object().set_active(false);
  EXPECT_FALSE(d.anim->set_trigger("close")) << "an inactive animator takes no trigger";
  // Switching the object off and on does not send the animator back to its first state.
  d.anim->game_object().set_active(true);
  EXPECT_EQ(d.anim->state(), "open");
}

TEST(Animator, AnyStateTransitionsAndRotationsOfTheObjectItself) {
  World world;
  auto swing = std::make_shared<AnimationClip>();
  swing->name = "swing";
  swing->length = 0.5f;
  const Quat quarter = Quat::axis_angle({0, 1, 0}, std::numbers::pi_v<float> / 2);
  // An empty target stands for the animator's own object. The position list is empty and the
  // rotation keys go from no turn to a quarter turn about Y in 0.5 s.
  swing->tracks.push_back({"", {}, {{0, Quat{}}, {0.5f, quarter}}, {}});
  auto c = std::make_shared<AnimatorController>();
  c->add_state("idle");
  c->add_state("swing", swing).next = "idle";
  c->add_transition(AnimatorController::kAnyState, "swing", "swing");
  // check() returns an empty string when the state machine is sound, so a mistake in the setup
  // stops the test here.
  ASSERT_EQ(c->check(), "");
  auto& holder = world.create_object("Holder");
  auto& anim = holder.add_component<Animator>();
  anim.set_controller(c);

  EXPECT_TRUE(anim.set_trigger("swing"));
  world.step_for(0.25);
  // 0.25 s is half of the clip, so a quarter turn of 90 degrees is at 45: w = cos 22.5 = 0.924 and
  // y = sin 22.5 = 0.383.
  const Quat half = Quat::axis_angle({0, 1, 0}, std::numbers::pi_v<float> / 4);
  const Quat q = holder.transform().local_rotation();
  EXPECT_NEAR(q.w, half.w, 1e-4f);
  EXPECT_NEAR(q.y, half.y, 1e-4f);
  EXPECT_TRUE(anim.set_trigger("swing")) << "any state, the swinging one too, restarts it";
  EXPECT_EQ(anim.state_time(), 0.0f);
  // Counted from the restart, 0.75 s outlasts the 0.5 s clip, and next leads back to "idle".
  world.step_for(0.75);
  EXPECT_EQ(anim.state(), "idle");
}

// Animation writes poses in the frame's ticks, so every physics step reads the pose the previous
// frame's ticks left, never one half written.
TEST(Animator, PhysicsStepsReadThePoseOfThePreviousFramesTicks) {
  Door d;
  struct Probe : FrameSystem {
    GameObject* leaf;
    std::vector<std::pair<int64_t, float>> at_physics, at_end;
    void run(FramePhase phase, double) override {
      // One probe is registered for two phases and sorts its samples by the phase it is called in;
      // whatever is not physics goes to the end-of-frame list.
      auto& log = phase == FramePhase::physics ? at_physics : at_end;
      log.emplace_back(time::frame(), leaf->transform().position().x);
    }
  } probe;
  probe.leaf = d.leaf;
  d.world.add_system(FramePhase::physics, &probe);
  d.world.add_system(FramePhase::render, &probe);
  d.anim->set_trigger("dooropen");
  d.world.step_for(1.5);
  // The probe is declared after the door and so destroyed first; it has to leave the world while
  // it still exists.
  d.world.remove_system(&probe);

  std::map<int64_t, float> end_of;
  for (auto [frame, x] : probe.at_end) end_of[frame] = x;
  // Without enough samples the loop below could pass having compared nothing.
  ASSERT_GT(probe.at_physics.size(), 50u);
  for (auto [frame, x] : probe.at_physics) {
    // The earliest physics samples may have no recorded frame before them and are skipped. Several
    // physics steps in one frame are all compared with the same earlier pose.
    if (end_of.count(frame - 1)) {
      EXPECT_EQ(x, end_of[frame - 1]) << "frame " << frame;
    }
  }
  // The map is ordered by frame number, so begin() is the first frame recorded after the trigger.
  EXPECT_GT(end_of.begin()->second, 0.0f) << "the door moves from the first frame after the trigger";
  EXPECT_EQ(probe.at_physics.back().second, 1.0f);
}

TEST(AnimatorController, CheckNamesWhatIsWrong) {
  struct Case {
    const char* what;
    std::function<void(AnimatorController&)> spoil;
    const char* error;
  };
  const Case cases[] = {
      {"unknown target", [](AnimatorController& c) { c.add_transition("closed", "x", "ajar"); },
       "trigger \"x\" leads to \"ajar\", which is not a state"},
      {"unknown source", [](AnimatorController& c) { c.add_transition("shut", "x", "open"); },
       "trigger \"x\" leads from \"shut\", which is not a state"},
      {"unknown next", [](AnimatorController& c) { c.add_state("slam").next = "gone"; },
       "state \"slam\" goes on to \"gone\", which is not a state"},
      {"twice", [](AnimatorController& c) { c.add_state("open"); }, "state \"open\" is defined twice"},
      {"default", [](AnimatorController& c) { c.set_default_state("ajar"); },
       "the default state \"ajar\" is not a state"},
      {"key order",
       [](AnimatorController& c) {
         auto clip = std::make_shared<AnimationClip>();
         clip->name = "wobble";
         // The second key, at 0.5 s, comes before the first, at 1 s.
         clip->tracks.push_back({"Leaf", {{1, {}}, {0.5f, {}}}, {}, {}});
         c.add_state("wobble", clip);
       },
       "clip \"wobble\" has keys out of time order for \"Leaf\""},
  };
  // The unspoiled controller passes, so each error below comes from the one change its case makes.
  EXPECT_EQ(door_controller()->check(), "");
  for (const auto& c : cases) {
    // A new controller for each case, so that the damage of one does not reach the next.
    auto ctl = door_controller();
    c.spoil(*ctl);
    EXPECT_EQ(ctl->check(), c.error) << c.what;
  }
}

TEST(Animator, ClipAnimatingAMissingObjectSaysWhichAndMovesTheRest) {
  engine::LogCapture log;
  World world;
  auto& door = world.create_object("Door");
  world.create_object("Leaf", &door);
  // states()[1] is "open", the second state door_controller() adds; reordering the states there
  // would pick another clip here.
  auto c = door_controller();
  auto clip = std::make_shared<AnimationClip>(*c->states()[1].clip);
  // The missing object goes in front of "Leaf", so the leaf moves only if the animator carries on
  // after a track it cannot place. The copied clip keeps its name, which is why the message says
  // "open" though the state is "open2".
  clip->tracks.insert(clip->tracks.begin(), {"Frame/Hinge", {{0, {}}, {1, {0, 1, 0}}}, {}, {}});
  auto broken = std::make_shared<AnimatorController>(*c);
  broken->add_state("open2", clip);
  broken->add_transition("closed", "swing", "open2");
  auto& anim = door.add_component<Animator>();
  anim.set_controller(broken);
  world.step();
  anim.set_trigger("swing");
  world.step_for(1);
  EXPECT_TRUE(log.contains("animator on \"Door\": clip \"open\" animates \"Frame/Hinge\", which is not below it"));
  EXPECT_EQ(world.find("Door/Leaf")->transform().local_position().x, 1.0f);
}

}  // namespace
}  // namespace bh::test
