// Fires: the scaler's arithmetic and removal step, and the fire zone over real trigger contacts
// with the hose's spray.
#include <gtest/gtest.h>

#include <optional>

#include "game/mechanics/Hose.h"
#include "game/mechanics/ParticleSystemMultiplier.h"
#include "game/mechanics/frieController.h"
#include "platform/Particles.h"
#include "tests/mechanics/level_fixture.h"

namespace bh::test {
namespace {

// Checks how fires grow at start, shrink under the hose and are removed, and how a fire zone turns
// the player's contact into spray and level completion. The scaler tests call the shrink step
// directly on a fire without a zone; the zone tests walk the player in and count log lines, one
// set for each physics step in contact. A fire's scaler sits on the fire object and its zone on a
// child, so removing the fire takes the zone and its pending sequences along.
struct Settings3 {
  float size, speed, lifetime;
};

struct Fires : Level {
  ParticleSystem* spray = nullptr;

  Fires() : Level(2) {
    auto& hose_obj = world.create_object("Hose", player);
    auto& hose = hose_obj.add_component<Hose>();
    spray = &hose_obj.add_component<ParticleSystem>();
    // Kept silent at load, so that a playing spray proves the zone started it.
    spray->play_on_load = false;
    gm->hose = &hose;
    player->transform().set_position({0, 0, -5});
  }

  // A fire at `at` with one particle system per entry of `systems` (the first on the fire object,
  // the others on children), optionally a scaler, and a zone child around it.
  GameObject& fire(Vec3 at, const std::vector<Settings3>& systems, std::optional<float> multiplier, bool zone = true) {
    auto& f = world.create_object("Fire");
    f.transform().set_position(at);
    for (size_t i = 0; i < systems.size(); ++i) {
      GameObject& host = i == 0 ? f : world.create_object("Flame" + std::to_string(i), &f);
      auto& ps = host.add_component<ParticleSystem>();
      ps.play_on_load = false;  // so that what plays them shows
      ps.start_size_multiplier = systems[i].size;
      ps.start_speed_multiplier = systems[i].speed;
      ps.start_lifetime_multiplier = systems[i].lifetime;
    }
    // The scaler must be on the fire itself, the zone's parent, for the zone to shrink anything.
    if (multiplier) f.add_component<ParticleSystemMultiplier>().multiplier = *multiplier;
    if (zone) {
      auto& z = world.create_object("Zone", &f);
      z.set_layer(kIgnoreRaycastLayer);
      auto& box = z.add_component<BoxCollider>();
      box.size = {2, 2, 2};
      // Raised by 1 m so the box covers heights 0 to 2, where the player's 1.8 m capsule stands.
      box.center = {0, 1, 0};
      box.is_trigger = true;
      z.add_component<frieController>();
    }
    return f;
  }
  // Inactive children are included, and the fire's own system comes first, which the indexed
  // checks below rely on.
  static std::vector<ParticleSystem*> systems_of(GameObject& f) { return f.get_components_in_children<ParticleSystem>(true); }

  void walk_to(Vec3 p) {
    player->transform().set_position(p);
    const int64_t steps = physics_steps();
    while (physics_steps() == steps) world.step();
  }
};

TEST(FireScaler, TheStartHookAddsToTheSizeAndMultipliesSpeedAndLifetime) {
  struct Row {
    float multiplier;
    Settings3 before, after;
  };
  // The size gains the multiplier, the speed is multiplied by it, and the lifetime is multiplied
  // by 0.55 plus half of it. In the last row that gives 0.5 + 2 = 2.5, 2 * 2 = 4 and 3 * 1.55 =
  // 4.65.
  const Row rows[] = {
      {1, {1, 1, 1}, {2, 1, 1.05f}},
      {2, {1, 1, 1}, {3, 2, 1.55f}},
      {2, {0.5f, 2, 3}, {2.5f, 4, 4.65f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.multiplier);
    Fires l;
    GameObject& f = l.fire({10, 0, 0}, {row.before, row.before, row.before}, row.multiplier, false);
    // Child 1 holds the third system. It is switched off before the start hook runs, so it must be
    // neither scaled nor played.
    GameObject* unlit = f.child(1);
    unlit->set_active(false);
    l.step();
    for (ParticleSystem* ps : Fires::systems_of(f)) {
      const bool scaled = &ps->game_object() != unlit;
      const Settings3 want = scaled ? row.after : row.before;
      EXPECT_NEAR(ps->start_size_multiplier, want.size, 1e-6f) << ps->game_object().name();
      EXPECT_NEAR(ps->start_speed_multiplier, want.speed, 1e-6f);
      EXPECT_NEAR(ps->start_lifetime_multiplier, want.lifetime, 1e-5f);
      EXPECT_EQ(ps->is_playing(), scaled);
    }
  }
}

TEST(FireScaler, EachShrinkStepLowersTheSizeByTwiceItsArgumentAndTheSmallestSizeDecidesTheRemoval) {
  Fires l;
  // After the start hook the sizes are 2.0 and 1.5: the smaller one reaches 1.5 - 0.1 k - 0.05 <= 0.6
  // at step k = 9.
  GameObject& f = l.fire({10, 0, 0}, {{1, 1, 1}, {0.5f, 1, 2}}, 1.0f, false);
  // A Ref turns false once its object is destroyed, so removal can be tested without touching a
  // dead fire.
  Ref<GameObject> alive = &f;
  auto* scaler = f.get_component<ParticleSystemMultiplier>();
  l.step();
  l.log.clear();
  scaler->multipluefire(0.05f);
  // The logged values lie between the two subtractions of a step: 2.0 is logged as 1.95 and ends
  // as 1.9.
  EXPECT_EQ(l.log.lines(), (std::vector<std::string>{"1.95", "1.45"}));
  auto systems = Fires::systems_of(f);
  EXPECT_NEAR(systems[0]->start_size_multiplier, 1.9f, 1e-6f);
  EXPECT_NEAR(systems[1]->start_size_multiplier, 1.4f, 1e-6f);
  EXPECT_NEAR(systems[1]->start_speed_multiplier, 0.05f, 1e-7f);
  // Speed and lifetime follow the start hook's rules with the argument as multiplier: 0.55 + 0.05
  // / 2 = 0.575, on top of the 1.05 from the start.
  EXPECT_NEAR(systems[1]->start_lifetime_multiplier, 2 * 1.05f * 0.575f, 1e-6f);
  for (int k = 2; k <= 8; ++k) scaler->multipluefire(0.05f);
  // One second is well past the 0.2 s removal delay, so a removal scheduled too early would show
  // here.
  l.step_seconds(1);
  ASSERT_TRUE(alive) << "eight steps leave it burning";

  scaler->multipluefire(0.05f);
  const double t0 = l.world.now();
  l.run_until(t0, 0.2 - kFrame);
  EXPECT_TRUE(alive);
  l.step();
  EXPECT_FALSE(alive) << "removed 0.2 s after the ninth step";
}

TEST(FireZone, StandingInItWithItemTwoSpraysShrinksAndCompletesOncePerContactStep) {
  Fires l;
  // A multiplier of 10 makes the size 11, so a few steps of 0.1 each stay far from the removal
  // size.
  GameObject& f = l.fire({0, 0, 0}, {{1, 1, 1}}, 10.0f);
  ParticleSystem* flame = Fires::systems_of(f)[0];
  l.step();
  l.pickup->temp = 2;
  l.walk_to({0, 0, 0});
  const double t0 = l.world.now();
  EXPECT_EQ(l.log.count("Fire"), 1);
  EXPECT_TRUE(l.spray->is_playing());
  while (l.log.count("Fire") < 3) l.step();
  // Leaving stops the spray and the shrinking, but the sequences already started run on to
  // completion.
  l.walk_to({0, 0, -5});
  EXPECT_EQ(l.log.count("water Off"), 1);
  EXPECT_FALSE(l.spray->is_playing());
  EXPECT_EQ(l.log.count("water particle play"), 3);
  EXPECT_NEAR(flame->start_size_multiplier, 11 - 3 * 0.1f, 1e-5f);

  // Times count from the first contact step: the dance object appears at 6 s and the level
  // completes at 9 s.
  l.run_until(t0, 6 - kFrame);
  EXPECT_FALSE(l.dance[2]->active_self());
  l.step();
  EXPECT_TRUE(l.dance[2]->active_self());
  l.run_until(t0, 9 - kFrame);
  EXPECT_FALSE(l.complete->active_self());
  l.step();
  EXPECT_TRUE(l.complete->active_self());
  EXPECT_FALSE(l.gameplay->active_self());
  EXPECT_EQ(l.log.count("Fire comp"), 1);
  // The other two sequences began a few frames after the first, so they end within this second.
  l.step_seconds(1);
  EXPECT_EQ(l.log.count("Fire comp"), 3) << "every contact step's sequence completes the level";
}

TEST(FireZone, WithoutItemTwoNothingHappensButLeavingStillStopsTheSpray) {
  Fires l;
  GameObject& f = l.fire({0, 0, 0}, {{1, 1, 1}}, 10.0f);
  l.step();
  l.pickup->temp = 3;
  l.walk_to({0, 0, 0});
  l.step_seconds(0.5);
  l.walk_to({0, 0, -5});
  EXPECT_EQ(l.log.count("Fire"), 0);
  EXPECT_EQ(l.log.count("water particle play"), 0);
  // The size is still 1 + 10 from the start hook, though the player stood in the zone for half a
  // second.
  EXPECT_NEAR(Fires::systems_of(f)[0]->start_size_multiplier, 11, 1e-6f);
  EXPECT_EQ(l.log.count("water Off"), 1);
  EXPECT_EQ(l.log.count("water particle Stop...."), 1);
  l.step_seconds(10);
  EXPECT_FALSE(l.complete->active_self());
}

TEST(FireZone, AFireRemovedBeforeItsZonesSequencesFinishCompletesNothing) {
  Fires l;
  GameObject& f = l.fire({0, 0, 0}, {{0.6f, 1, 1}}, 0.1f);  // size 0.7: the first step removes it
  Ref<GameObject> alive = &f;
  l.step();
  l.pickup->temp = 2;
  l.walk_to({0, 0, 0});
  // The first contact step shrinks 0.7 to 0.6, and half a second covers the 0.2 s until the
  // removal.
  l.step_seconds(0.5);
  EXPECT_FALSE(alive);
  EXPECT_GE(l.log.count("Fire"), 1);
  // Ten seconds pass both the 6 s and the 9 s marks, so a sequence that outlived its zone would
  // show.
  l.step_seconds(10);
  EXPECT_FALSE(l.dance[2]->active_self());
  EXPECT_FALSE(l.complete->active_self());
  EXPECT_EQ(l.log.count("Fire comp"), 0);
}

TEST(FireZone, AZoneWhoseParentHasNoScalerOnlySprays) {
  Fires l;
  l.fire({0, 0, 0}, {{1, 1, 1}}, std::nullopt);
  l.step();
  l.pickup->temp = 2;
  l.walk_to({0, 0, 0});
  EXPECT_TRUE(l.spray->is_playing());
  // Without a scaler the contact goes no further than the spray: no shrink step and no completion
  // sequence.
  EXPECT_EQ(l.log.count("Fire"), 0);
  l.step_seconds(10);
  EXPECT_FALSE(l.complete->active_self());
}

}  // namespace
}  // namespace bh::test
