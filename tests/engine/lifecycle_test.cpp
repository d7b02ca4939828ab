// The lifecycle rules of engine/core/world.cpp, pinned by recorded hook order.
#include <gtest/gtest.h>

#include "tests/engine/recorder.h"

namespace bh::test {
namespace {

TEST(Lifecycle, SceneLoadRunsCreateAndEnableInPreorderThenStarts) {
  Journal j;  // outlives the world, whose teardown still records hooks
  World world;
  world.register_scene("s", [&](World& w) {
    auto& a = w.create_object("A");
    a.add_component<Recorder>(&j, "a1");
    a.add_component<Recorder>(&j, "a2");
    auto& b = w.create_object("B", &a);
    b.add_component<Recorder>(&j, "b1");
    auto& c = w.create_object("C", &a);
    c.add_component<Recorder>(&j, "c1");
    c.set_active(false);
    w.create_object("D").add_component<Recorder>(&j, "d1");
    EXPECT_TRUE(j.empty()) << "no hook runs while the scene is being built";
  });
  world.load_scene_now("s");
  EXPECT_EQ(j, (Journal{"a1.create", "a1.enable", "a2.create", "a2.enable", "b1.create", "b1.enable", "d1.create",
                        "d1.enable", "a1.start", "a2.start", "b1.start", "d1.start"}));

  j.clear();
  world.step();
  EXPECT_EQ(j, (Journal{"a1.tick", "a2.tick", "b1.tick", "d1.tick"}));

  // An object loaded inactive creates its components when first activated, synchronously; it
  // starts in the next start phase, before its first tick.
  j.clear();
  world.find("A/C")->set_active(true);
  EXPECT_EQ(j, (Journal{"c1.create", "c1.enable"}));
  world.step();
  EXPECT_EQ(only(j, "start"), Journal{"c1.start"});
  EXPECT_EQ(j.back(), "c1.tick");
}

TEST(Lifecycle, EnableAndDisableComeInPairs) {
  Journal j;  // outlives the world, whose teardown still records hooks
  World world;
  auto& parent = world.create_object("P");
  auto& child = world.create_object("C", &parent);
  auto& r = child.add_component<Recorder>(&j, "r");
  EXPECT_EQ(j, (Journal{"r.create", "r.enable"}));
  j.clear();

  parent.set_active(true);  // already active: nothing
  EXPECT_TRUE(j.empty());
  parent.set_active(false);
  EXPECT_EQ(j, Journal{"r.disable"});
  j.clear();
  r.set_enabled(false);  // object inactive: nothing to pair
  parent.set_active(true);
  EXPECT_TRUE(j.empty());
  child.set_active(false);
  child.set_active(true);
  EXPECT_TRUE(j.empty()) << "a disabled component gets no hooks from activation";
  r.set_enabled(true);
  EXPECT_EQ(j, Journal{"r.enable"});
}

TEST(Lifecycle, CreationHookThatDeactivatesItsObjectGetsNoEnableOrDisable) {
  Journal j;  // outlives the world, whose teardown still records hooks
  World world;
  world.register_scene("s", [&](World& w) {
    auto& o = w.create_object("O");
    o.add_component<Recorder>(&j, "r").on_create_do = [](Recorder& r) { r.game_object().set_active(false); };
    o.add_component<Recorder>(&j, "later");
  });
  world.load_scene_now("s");
  world.step();
  EXPECT_EQ(j, Journal{"r.create"}) << "the later component waits for the next activation";

  j.clear();
  world.find("O")->set_active(true);
  world.step();
  EXPECT_EQ(j, (Journal{"r.enable", "later.create", "later.enable", "r.start", "later.start", "r.tick", "later.tick"}));
}

TEST(Lifecycle, PendingStartWaitsWhileDisabledOrInactive) {
  Journal j;  // outlives the world, whose teardown still records hooks
  World world;
  auto& o = world.create_object("O");
  auto& r = o.add_component<Recorder>(&j, "r");
  r.set_enabled(false);
  world.step();
  world.step();
  EXPECT_EQ(only(j, "start"), Journal{});
  r.set_enabled(true);
  o.set_active(false);
  world.step();
  EXPECT_EQ(only(j, "start"), Journal{});
  o.set_active(true);
  world.step();
  EXPECT_EQ(only(j, "start"), Journal{"r.start"});
  EXPECT_EQ(r.ticks, 1);
}

TEST(Lifecycle, ActivationDuringTicksStartsNextFrameBeforeItsFirstTick) {
  Journal j;  // outlives the world, whose teardown still records hooks
  World world;
  auto& sleeper = world.create_object("S");
  sleeper.set_active(false);
  sleeper.add_component<Recorder>(&j, "s");
  auto& waker = world.create_object("W");
  waker.add_component<Recorder>(&j, "w").on_tick_do = [&](Recorder&) { sleeper.set_active(true); };
  world.step();
  EXPECT_EQ(j, (Journal{"w.create", "w.enable", "w.start", "w.tick", "s.create", "s.enable"}));
  j.clear();
  world.step();
  EXPECT_EQ(j, (Journal{"s.start", "w.tick", "s.tick"}));
}

TEST(Lifecycle, DestroyIsDeferredAndStopsEveryHookButDisableAndDestroy) {
  Journal j;  // outlives the world, whose teardown still records hooks
  World world;
  auto& o = world.create_object("O");
  auto& child = world.create_object("Child", &o);
  auto& r = o.add_component<Recorder>(&j, "r");
  child.add_component<Recorder>(&j, "c");
  Ref<GameObject> handle(&o);
  Ref<Recorder> comp(&r);
  world.step();
  j.clear();

  r.on_tick_do = [&](Recorder& self) { world.destroy(self.game_object()); };
  world.step();
  EXPECT_EQ(j, (Journal{"r.tick", "r.disable", "c.disable", "r.destroy", "c.destroy"}))
      << "the child's tick later in the same frame does not run";
  EXPECT_FALSE(handle);
  EXPECT_FALSE(comp);
  int calls = 0;
  comp.with([&](Recorder&) { ++calls; });
  EXPECT_EQ(calls, 0) << "a call through an empty handle does nothing";
}

TEST(Lifecycle, DuplicateThatDestroysItselfInCreationRunsNoStart) {
  Journal j;  // outlives the world, whose teardown still records hooks
  World world;
  Ref<Recorder> first;
  auto make = [&](const std::string& name) {
    auto& o = world.create_object(name);
    o.set_active(false);  // so the hook below is in place before creation runs
    o.add_component<Recorder>(&j, name).on_create_do = [&](Recorder& self) {
      if (first)
        world.destroy(self.game_object());
      else
        first = &self;
    };
    o.set_active(true);
  };
  make("one");
  make("two");
  world.step();
  world.step();
  EXPECT_EQ(j, (Journal{"one.create", "one.enable", "two.create", "one.start", "one.tick", "two.destroy", "one.tick"}));
  EXPECT_EQ(world.find("two"), nullptr);
  EXPECT_TRUE(first);
}

TEST(Lifecycle, DelayedDestroyCountsWhenDueAndTheEarliestRequestDecides) {
  Journal j;  // outlives the world, whose teardown still records hooks
  World world;
  auto& o = world.create_object("O");
  auto& r = o.add_component<Recorder>(&j, "r");
  world.destroy_after(o, 1.0);
  world.destroy_after(o, 0.5);
  world.destroy_after(o, 2.0);  // never postpones
  world.step_for(0.5 - 1.0 / 60);
  EXPECT_NE(world.find("O"), nullptr);
  EXPECT_EQ(r.ticks, 29) << "the object runs normally until due";
  world.step();
  EXPECT_EQ(world.find("O"), nullptr);
  EXPECT_EQ(only(j, "destroy").size(), 1u);
}

TEST(Lifecycle, TimeScaleDoesNotStopTicksButHoldsDelayedDestroys) {
  Journal j;  // outlives the world, whose teardown still records hooks
  World world;
  auto& o = world.create_object("O");
  auto& r = o.add_component<Recorder>(&j, "r");
  world.destroy_after(o, 0.1);
  world.set_time_scale(0);
  world.step_for(1.0);
  EXPECT_EQ(r.ticks, 60);
  EXPECT_NE(world.find("O"), nullptr);
  world.set_time_scale(1);
  world.step_for(0.2);
  EXPECT_EQ(world.find("O"), nullptr);
}

}  // namespace
}  // namespace bh::test
