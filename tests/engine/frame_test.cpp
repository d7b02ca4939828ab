// The order of a frame's phases and the fixed physics steps.
#include <gtest/gtest.h>

#include "tests/engine/recorder.h"

namespace bh::test {
namespace {

struct PhaseRecorder : FrameSystem {
  Journal* journal;
  int physics_steps = 0;
  explicit PhaseRecorder(Journal* j) : journal(j) {}
  void run(FramePhase phase, double dt) override {
    // Indexed by the phase's value, so the names must stay in the order of FramePhase.
    static const char* names[] = {"physics", "input", "sdk_events", "render"};
    journal->push_back(names[static_cast<int>(phase)]);
    if (phase == FramePhase::physics) {
      EXPECT_DOUBLE_EQ(dt, 0.02);
      ++physics_steps;
    }
  }
};

struct Sequenced : Component {
  Journal* journal = nullptr;
  Sequence each_frame() {
    for (;;) {
      co_await next_frame();
      journal->push_back("sequence");
    }
  }
};

TEST(Frame, PhasesRunInTheirFixedOrder) {
  Journal j;
  World world;
  PhaseRecorder phases(&j);
  // Added in reverse, so the order in the journal comes from the phases and not from registration.
  for (auto p : {FramePhase::render, FramePhase::sdk_events, FramePhase::input, FramePhase::physics})
    world.add_system(p, &phases);
  auto& o = world.create_object("O");
  o.add_component<Recorder>(&j, "r");
  auto& s = o.add_component<Sequenced>();
  s.journal = &j;
  s.start_sequence(s.each_frame());
  auto& doomed = world.create_object("D");
  // The destroy is asked for during the tick, yet d.disable and d.destroy are expected only after
  // the sequences and before render.
  doomed.add_component<Recorder>(&j, "d").on_tick_do = [&](Recorder& r) { world.destroy(r.game_object()); };
  // Drops the create and enable entries made while setting up.
  j.clear();
  world.step_real(0.045);  // two physics steps
  EXPECT_EQ(j, (Journal{"r.start", "d.start", "physics", "physics", "input", "sdk_events", "r.tick", "d.tick",
                        "sequence", "d.disable", "d.destroy", "render"}));
}

TEST(Frame, FixedStepsCoverScaledTimeAndAHitchIsClamped) {
  Journal j;
  World world;
  PhaseRecorder phases(&j);
  world.add_system(FramePhase::physics, &phases);
  world.step_for(1.0);
  // 1.0 s in steps of 0.02 s.
  EXPECT_EQ(phases.physics_steps, 50);
  world.set_time_scale(0);
  world.step_for(1.0);
  EXPECT_EQ(phases.physics_steps, 50) << "no steps at time scale 0";
  world.set_time_scale(1);
  phases.physics_steps = 0;
  const double before = world.now();
  world.step_real(5.0);  // a hitch
  EXPECT_NEAR(world.now() - before, 1.0 / 3.0, 1e-9);
  // The hitch counts as 1/3 s, which holds 16 steps (0.32 s) and leaves about 0.0133 s.
  EXPECT_EQ(phases.physics_steps, 16);
  // Adding 0.01 s to that remainder gives about 0.0233 s, enough for one more step; 0.01 s alone
  // would give none.
  world.step_real(0.01);
  EXPECT_EQ(phases.physics_steps, 17) << "the remainder is carried, so physics time keeps up with game time";
}

}  // namespace
}  // namespace bh::test
