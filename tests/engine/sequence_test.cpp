// Timed sequences: waits in scaled time, next-frame waits, and ending with their owner.
#include <gtest/gtest.h>

#include <queue>
#include <random>

#include "tests/engine/recorder.h"

namespace bh::test {
namespace {

class Timer : public Component {
 public:
  std::vector<int64_t> resumed_at;  // frames
  // Where resumes are noted, by default the timer's own list. A test that destroys the timer
  // points it at a vector of its own.
  std::vector<int64_t>* sink = &resumed_at;
  int steps = 0;

  Sequence wait_then_note(double seconds) {
    ++steps;
    co_await wait_seconds(seconds);
    ++steps;
    sink->push_back(time::frame());
  }
  Sequence every_frame(int n) {
    for (int i = 0; i < n; ++i) {
      co_await next_frame();
      sink->push_back(time::frame());
    }
  }
};

// The order of the members matters: they are initialised from top to bottom, and each of the
// references is made from the member above it.
struct SequenceTest : ::testing::Test {
  World world;
  GameObject& obj = world.create_object("O");
  Timer& timer = obj.add_component<Timer>();
};

TEST_F(SequenceTest, TwelveSecondWaitEndsOnFrame720) {
  timer.start_sequence(timer.wait_then_note(12));
  EXPECT_EQ(timer.steps, 1) << "starting runs the body up to its first wait";
  world.step_for(13);
  // 12 seconds at 60 frames a second is 720 frames, and the wait must end on that very frame,
  // neither one early nor one late.
  EXPECT_EQ(timer.resumed_at, std::vector<int64_t>{720});
}

TEST_F(SequenceTest, TimeScaleZeroHoldsAWaitButNotNextFrame) {
  timer.start_sequence(timer.wait_then_note(1));
  timer.start_sequence(timer.every_frame(3));
  world.set_time_scale(0);
  // 300 frames pass here with game time standing still. The one-second wait gains nothing, while
  // the next-frame waits finish on frames 1 to 3.
  world.step_for(5);
  EXPECT_EQ(timer.resumed_at, (std::vector<int64_t>{1, 2, 3}));
  world.set_time_scale(0.5f);
  world.step_for(2);
  EXPECT_EQ(timer.resumed_at.back(), 300 + 120) << "1 s of scaled time at half speed is 120 frames";
}

TEST_F(SequenceTest, DeactivatedOwnerNeverResumes) {
  timer.start_sequence(timer.wait_then_note(1));
  world.step_for(0.5);
  // Off and on again with no step between: the sequence ends at the deactivation itself, so
  // becoming active again does not bring it back.
  obj.set_active(false);
  obj.set_active(true);
  world.step_for(3);
  EXPECT_TRUE(timer.resumed_at.empty());
  EXPECT_EQ(timer.running_sequences(), 0);
}

TEST_F(SequenceTest, StartingOnAnInactiveOwnerDoesNothing) {
  obj.set_active(false);
  // Calling the coroutine only creates it; the body first runs when start_sequence accepts it. An
  // inactive owner refuses it, so steps stays at 0.
  timer.start_sequence(timer.wait_then_note(0.1));
  EXPECT_EQ(timer.steps, 0);
  obj.set_active(true);
  world.step_for(1);
  EXPECT_EQ(timer.steps, 0);
}

TEST_F(SequenceTest, DestroyedOwnerNeverResumes) {
  std::vector<int64_t> frames;
  // The timer and its own list are gone by the time of the check, so the frames are collected
  // outside it.
  timer.sink = &frames;
  timer.start_sequence(timer.every_frame(10));
  world.step();
  world.destroy(obj);  // the component is deleted at the end of this frame
  world.step_for(1);
  EXPECT_EQ(frames, std::vector<int64_t>{1});
}

class SelfStopper : public Component {
 public:
  int after_deactivate = 0, resumed = 0;
  Sequence run() {
    co_await next_frame();
    ++resumed;
    // Ends the sequence that is making this call. Its frame must stay alive until the next
    // co_await, or the line after this one would run on freed memory.
    game_object().set_active(false);
    ++after_deactivate;  // the current step finishes
    co_await next_frame();
    ++resumed;
  }
};

TEST(Sequence, EndingFromInsideItsOwnStepTakesEffectWhenItSuspends) {
  World world;
  auto& o = world.create_object("O");
  auto& s = o.add_component<SelfStopper>();
  s.start_sequence(s.run());
  world.step_for(1);
  // Activated again to show that the ended sequence stays ended: resumed must remain 1.
  o.set_active(true);
  world.step_for(1);
  EXPECT_EQ(s.resumed, 1);
  EXPECT_EQ(s.after_deactivate, 1);
  EXPECT_EQ(s.running_sequences(), 0);
}

class Chain : public Component {
 public:
  std::vector<std::pair<std::string, int64_t>> events;
  Sequence parent() {
    co_await next_frame();
    events.emplace_back("parent", time::frame());
    // Runs the child up to its first wait at once, inside the parent's step, so "child-start"
    // carries the same frame number as "parent".
    start_sequence(child());
  }
  Sequence child() {
    events.emplace_back("child-start", time::frame());
    // A wait of zero is due immediately, which is the hard case: it must still hold until the next
    // frame rather than resume in the phase that is running now.
    co_await wait_seconds(0);
    events.emplace_back("child-resume", time::frame());
  }
};

TEST(Sequence, OneStartedDuringTheSequencePhaseFirstResumesNextFrame) {
  World world;
  auto& c = world.create_object("O").add_component<Chain>();
  c.start_sequence(c.parent());
  world.step_for(0.1);
  using E = std::pair<std::string, int64_t>;
  EXPECT_EQ(c.events, (std::vector<E>{{"parent", 1}, {"child-start", 1}, {"child-resume", 2}}));
}

class StartsInStart : public Component {
 public:
  std::vector<int64_t> frames;
  // The loop notes frame 1 before this hook returns and then waits. The sequence phase of that
  // same frame must leave it alone.
  void on_start() override { start_sequence(loop()); }
  void on_tick() override {
    if (frames.empty()) start_sequence(loop());
  }
  Sequence loop() {
    for (int i = 0; i < 2; ++i) {
      frames.push_back(time::frame());
      co_await next_frame();
    }
  }
};

TEST(Sequence, NextFrameBegunInAStartHookOrATickResumesNextFrame) {
  World world;
  auto& c = world.create_object("O").add_component<StartsInStart>();
  world.step();
  EXPECT_EQ(c.frames, (std::vector<int64_t>{1})) << "not resumed again in the frame it began";
  world.step();
  EXPECT_EQ(c.frames, (std::vector<int64_t>{1, 2}));
}

TEST(Sequence, ManyRunSideBySideAndResumeInDueOrder) {
  World world;
  auto& t = world.create_object("O").add_component<Timer>();
  // Started with the longest wait first, so the order of starting is the reverse of the order in
  // which they fall due.
  for (int i = 10; i >= 1; --i) t.start_sequence(t.wait_then_note(i * 0.5));
  world.step_for(6);
  std::vector<int64_t> expected;
  // Each wait is i half seconds, or 30 frames: 30, 60, and so on up to 300.
  for (int i = 1; i <= 10; ++i) expected.push_back(i * 30);
  EXPECT_EQ(t.resumed_at, expected);
  EXPECT_EQ(t.running_sequences(), 0);
}

TEST(Sequence, StepWaitsForItsOwnersStart) {
  World world;
  Journal j;
  auto& o = world.create_object("O");
  auto& t = o.add_component<Timer>();
  // A disabled component on an active object still accepts a sequence, unlike one on an inactive
  // object; its steps are held back until the start hook has run.
  t.set_enabled(false);  // its start hook cannot run yet
  t.start_sequence(t.every_frame(1));
  world.step_for(0.5);
  EXPECT_TRUE(t.resumed_at.empty());
  t.set_enabled(true);
  world.step();
  // Half a second is 30 frames, during which nothing resumes. The component is then enabled, and
  // the step comes on the very next frame, 31.
  EXPECT_EQ(t.resumed_at, std::vector<int64_t>{31});
}


// The due-time order the runtime has always had, as a plain heap: every frame, the waits due by the
// frame's game time (+1e-9) resume by due time, equal due times in the order their waits began. The
// runtime's wheel must give the same frames and the same order for the same random waits, through
// time-scale changes (pauses, slow motion, jumps past the wheel's span), waits longer than the wheel
// and owners that go away.
struct Resume {
  int64_t frame;
  int id;
  bool operator==(const Resume&) const = default;
};

// Takes two numbers from the generator on each call, one for the kind of wait and one for its
// length. Engine and model both call it, so a change here affects the two alike.
double random_wait(std::mt19937_64& rng) {
  switch (rng() % 4) {
    case 0: return static_cast<double>(1 + rng() % 90) / 60.0;      // whole frames: ties
    case 1: return 0.001 + static_cast<double>(rng() % 1000000) * 3e-6;  // anywhere within 3 s
    case 2: return static_cast<double>(1 + rng() % 8) * 0.25;     // quarter seconds: ties
    default: return 4.0 + static_cast<double>(rng() % 100000) * 1e-3;  // past the wheel's 4 s
  }
}

class RandomWaiter : public Component {
 public:
  std::vector<Resume>* log = nullptr;
  Sequence run(int id, uint64_t seed) {
    // The generator lives in the coroutine and has the same seed as the model's stream for this
    // id, so both sides draw the same waits as long as they resume equally often.
    std::mt19937_64 rng(seed);
    for (;;) {
      co_await wait_seconds(random_wait(rng));
      log->push_back({time::frame(), id});
    }
  }
};

TEST(Sequence, WheelResumesInTheOrderOfTheDueTimeHeap) {
  constexpr int kOwners = 40, kPerOwner = 8, kFrames = 4000;
  World world;
  std::vector<Resume> got;
  std::vector<GameObject*> owners;
  std::vector<RandomWaiter*> waiters;
  for (int o = 0; o < kOwners; ++o) {
    owners.push_back(&world.create_object("O" + std::to_string(o)));
    waiters.push_back(&owners.back()->add_component<RandomWaiter>());
    waiters.back()->log = &got;
  }

  struct Model {
    double due;
    uint64_t order;
    int id;
    // Used through std::greater, which turns the queue into one with the earliest due time on top.
    // At equal due times the lower order number wins: of two waits due at 1.0 with orders 3 and 5,
    // 3 comes out first.
    bool operator>(const Model& m) const { return due != m.due ? due > m.due : order > m.order; }
  };
  std::priority_queue<Model, std::vector<Model>, std::greater<>> heap;
  std::vector<std::mt19937_64> streams;
  std::vector<bool> alive;
  uint64_t order = 0;
  double now = 0;
  std::vector<Resume> want;
  for (int o = 0; o < kOwners; ++o)
    for (int k = 0; k < kPerOwner; ++k) {
      const int id = o * kPerOwner + k;
      const uint64_t seed = 1000 + static_cast<uint64_t>(id);
      streams.emplace_back(seed);
      alive.push_back(true);
      // Pushed in the same order as the sequences are started below, because the order number
      // settles ties.
      heap.push({now + random_wait(streams.back()), order++, id});
      waiters[static_cast<size_t>(o)]->start_sequence(waiters[static_cast<size_t>(o)]->run(id, seed));
    }

  // Separate from the generators of the waits, so changes of scale and lost owners do not disturb
  // them. The fixed seed makes every run the same.
  std::mt19937_64 script(7);
  // Normal speed fills half of the slots, so it is picked most often. At 5000 one frame advances
  // game time by about 83 seconds.
  const float scales[] = {1, 1, 1, 1, 0, 0.5f, 3, 5000};
  float scale = 1;
  for (int f = 1; f <= kFrames; ++f) {
    if (script() % 200 == 0) {  // another time scale now and then; 5000 jumps past the wheel
      scale = scales[script() % 8];
      world.set_time_scale(scale);
    }
    if (f % 500 == 0) {  // an owner goes away with its sequences
      // May pick an owner that is already inactive, which changes nothing. At most 8 of the 40
      // owners are lost over the run.
      const int o = static_cast<int>(script() % kOwners);
      owners[static_cast<size_t>(o)]->set_active(false);
      // Their waits stay in the heap, which cannot remove from its middle, and are skipped when
      // they come to the top.
      for (int k = 0; k < kPerOwner; ++k) alive[static_cast<size_t>(o * kPerOwner + k)] = false;
    }
    world.step();
    // Must follow world.step and use the same scale, so that the model's clock matches the game
    // time of the frame just run.
    now += (1.0 / 60.0) * scale;
    while (!heap.empty() && heap.top().due <= now + 1e-9) {
      const Model m = heap.top();
      heap.pop();
      if (!alive[static_cast<size_t>(m.id)]) continue;
      want.push_back({f, m.id});
      // The next wait counts from the frame's time, not from the old due time. The shortest wait
      // is above the 1e-9 margin, so even at scale 5000 no sequence resumes twice in a frame.
      heap.push({now + random_wait(streams[static_cast<size_t>(m.id)]), order++, m.id});
    }
  }
  // Guards against an empty comparison: if hardly anything resumed, equal lists would prove
  // nothing.
  ASSERT_GT(want.size(), 10000u);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(got[i], want[i]) << "resume " << i << ": frame " << got[i].frame << " sequence " << got[i].id
                               << ", the heap has frame " << want[i].frame << " sequence " << want[i].id;
}

}  // namespace
}  // namespace bh::test
