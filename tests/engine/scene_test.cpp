// Scene loads and switches, surviving roots, handles across scenes and runtimes, class-level state.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "tests/engine/recorder.h"

namespace bh::test {
namespace {

// Samples the load's progress once a frame until it is done. The test puts it on an object of the
// old scene, which goes away in the switch, so the samples go to a vector owned by the test.
struct Loader : Component {
  std::shared_ptr<const SceneLoad> load;
  std::vector<float>* progress = nullptr;
  Sequence watch(std::string name) {
    load = scenes::load_async(name);
    while (!load->done()) {
      progress->push_back(load->progress());
      co_await next_frame();
    }
  }
};

TEST(Scenes, SwitchRunsOldDisableThenDestroyKeepsSurvivingRootAndTimeScale) {
  // Declared before the world and therefore destroyed after it: recorders still alive at the end
  // write their last entries as the world goes down.
  Journal j;
  World world;
  world.register_scene("one", [&](World& w) {
    auto& a = w.create_object("A");
    a.add_component<Recorder>(&j, "a");
    w.create_object("B", &a).add_component<Recorder>(&j, "b");
    auto& keep = w.create_object("Keep");
    // The callback is set after add_component has returned, which is soon enough because create
    // hooks of a scene's objects run after the builder, not during it. The object then marks
    // itself as surviving.
    keep.add_component<Recorder>(&j, "keep").on_create_do = [](Recorder& r) {
      scenes::keep_across_loads(r.game_object());
    };
    auto& off = w.create_object("Off");
    off.add_component<Recorder>(&j, "off");
    off.set_active(false);
  });
  world.register_scene("two", [&](World& w) { w.create_object("C").add_component<Recorder>(&j, "c"); });
  world.load_scene_now("one");
  Ref<GameObject> old_a(world.find("A"));
  world.set_time_scale(0.5f);
  world.step();

  std::vector<float> progress;
  auto& loader = world.find("A")->add_component<Loader>();
  loader.progress = &progress;
  loader.start_sequence(loader.watch("two"));
  // Drops the entries from loading and running scene "one", so what is left belongs to the switch.
  j.clear();
  int frames = 0;
  while (world.scene_name() != "two") {
    world.step();
    ++frames;
    // Bounds the loop, so a load that never finishes fails the test instead of hanging it.
    ASSERT_LT(frames, 100);
  }
  EXPECT_GE(frames, 3) << "a load takes several frames";
  ASSERT_FALSE(progress.empty());
  EXPECT_GT(progress.back(), 0.9f) << "the progress shows above 0.9 before the load is done";
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

  Journal lifecycle;
  // Ticks are left out because their number depends on how many frames the load takes. "keep" must
  // not appear in the rest at all, since it is neither disabled nor created again.
  for (auto& e : j)
    if (!e.ends_with(".tick")) lifecycle.push_back(e);
  // "off" was never active: it was never created, so it gets no destroy either.
  EXPECT_EQ(lifecycle, (Journal{"a.disable", "b.disable", "a.destroy", "b.destroy", "c.create", "c.enable", "c.start"}));
  EXPECT_FALSE(old_a) << "handles to the old scene read empty";
  EXPECT_NE(world.find("Keep"), nullptr);
  EXPECT_NE(world.find("C"), nullptr);
  EXPECT_EQ(world.time_scale(), 0.5f);
}

TEST(Scenes, TheLatestLoadRequestWins) {
  World world;
  world.register_scene("a", [](World& w) { w.create_object("inA"); });
  world.register_scene("b", [](World& w) { w.create_object("inB"); });
  world.register_scene("start", [](World&) {});
  world.load_scene_now("start");
  auto first = world.load_scene_async("a");
  world.step();
  auto second = world.load_scene_async("b");
  for (int i = 0; i < 10; ++i) world.step();
  EXPECT_EQ(world.scene_name(), "b");
  // The replaced request is not reported as done, even after the other scene is in. Code that
  // waits on such a handle needs another way out.
  EXPECT_FALSE(first->done());
  EXPECT_TRUE(second->done());
}

TEST(Scenes, UnknownSceneIsLoggedAndChangesNothing) {
  World world;
  engine::LogCapture log;
  world.register_scene("start", [](World& w) { w.create_object("x"); });
  world.load_scene_now("start");
  auto load = world.load_scene_async("nowhere");
  for (int i = 0; i < 5; ++i) world.step();
  EXPECT_EQ(world.scene_name(), "start");
  EXPECT_NE(world.find("x"), nullptr);
  // One line for the request, not one for each of the five steps.
  EXPECT_EQ(log.count_prefix("scene \"nowhere\""), 1);
}

TEST(Scenes, FindAllSeesActiveObjectsOfAllLoadedScenesEnabledOrNot) {
  Journal j;
  World world;
  auto& keep = world.create_object("Keep");
  keep.add_component<Recorder>(&j, "keep");
  world.keep_across_loads(keep);
  world.create_object("A").add_component<Recorder>(&j, "a").set_enabled(false);
  auto& off = world.create_object("Off");
  off.add_component<Recorder>(&j, "off");
  off.set_active(false);
  // Of three recorders two are found: the surviving one and the disabled one. The third sits on an
  // inactive object.
  EXPECT_EQ(scenes::find_all<Recorder>().size(), 2u);
}

// Keeps two kinds of class-level state: a handle that reads empty once its object is gone, and a
// counter that starts at 0 for each runtime. The first instance created keeps the handle.
struct Singleton : Component {
  static inline Ref<Singleton> instance;
  static inline RuntimeStatic<int> created{0};
  void on_create() override {
    ++*created;
    if (!instance) instance = this;
  }
};

TEST(Scenes, ClassLevelStateLivesAsLongAsOneRuntime) {
  {
    World world;
    world.create_object("S").add_component<Singleton>();
    // No step is needed: outside a scene builder, the create hook of an active object has run by
    // the time add_component returns.
    EXPECT_TRUE(Singleton::instance);
    EXPECT_EQ(*Singleton::created, 1);
  }
  World world;
  EXPECT_FALSE(Singleton::instance) << "an instance from an earlier runtime counts as absent";
  EXPECT_EQ(*Singleton::created, 0) << "counters start clean in every runtime";
  world.create_object("S").add_component<Singleton>();
  EXPECT_TRUE(Singleton::instance);
}

TEST(Random, SeededSourceRepeatsAndStaysInItsHalfOpenRange) {
  auto draw = [](uint64_t seed) {
    // A world for each draw, since the seed belongs to the runtime and random::range takes its
    // numbers from the current one.
    World world(World::Config{.seed = seed});
    std::vector<int> v;
    for (int i = 0; i < 200; ++i) v.push_back(random::range(6, 12));
    return v;
  };
  auto a = draw(7);
  EXPECT_EQ(a, draw(7));
  EXPECT_NE(a, draw(8));
  // The possible values are 6 to 11. With 200 draws both ends turn up, which shows that 6 is
  // included and 12 is not.
  EXPECT_EQ(*std::min_element(a.begin(), a.end()), 6);
  EXPECT_EQ(*std::max_element(a.begin(), a.end()), 11);
  World world;
  EXPECT_EQ(random::range(5, 5), 5);
  // An empty or reversed range gives its first argument back.
  EXPECT_EQ(random::range(5, 2), 5);
}

TEST(Transforms, ChildFollowsParentAndWorldPositionRoundTrips) {
  World world;
  auto& p = world.create_object("P");
  auto& c = world.create_object("C", &p);
  p.transform().set_position({10, 0, 0});
  p.transform().set_rotation(Quat::axis_angle(kUp, 3.14159265f / 2));
  c.transform().set_local_position({0, 0, 1});
  // A quarter turn about the up axis carries the child's offset (0, 0, 1) to (1, 0, 0); added to
  // the parent at (10, 0, 0) that gives x = 11 and z = 0.
  Vec3 w = c.transform().position();
  EXPECT_NEAR(w.x, 11, 1e-5);
  EXPECT_NEAR(w.z, 0, 1e-5);
  c.transform().set_position({3, 4, 5});
  Vec3 back = c.transform().position();
  EXPECT_NEAR(back.x, 3, 1e-4);
  EXPECT_NEAR(back.y, 4, 1e-4);
  EXPECT_NEAR(back.z, 5, 1e-4);
  // Read after the child's own last move, so only the parent's move can raise it.
  const uint64_t v = c.transform().version();
  p.transform().set_position({0, 0, 0});
  EXPECT_GT(c.transform().version(), v) << "moving a parent changes the child's version";
}

}  // namespace
}  // namespace bh::test
