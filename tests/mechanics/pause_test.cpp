// Pausing (time scale 0) holds every sequence that ends a level, wherever it was started.
#include <gtest/gtest.h>

#include <functional>

#include "game/mechanics/DoorOpen.h"
#include "game/mechanics/ParticleSystemMultiplier.h"
#include "game/mechanics/activeotherdog.h"
#include "game/mechanics/frieController.h"
#include "platform/Particles.h"
#include "tests/mechanics/level_fixture.h"

namespace bh::test {
namespace {

// Moves the player to `p` and runs frames until a physics step has seen it there.
void walk_to(Level& l, Vec3 p) {
  // The position is set before the step count is read, so the physics step that ends the loop
  // below has already seen the new place. Frames and physics steps run at different rates, so one
  // frame may hold no physics step at all.
  l.player->transform().set_position(p);
  const int64_t steps = l.physics_steps();
  while (l.physics_steps() == steps) l.step();
}

// The box rests on `at` rather than being centred on it: with its centre 1 up and a height of 2 it
// spans 0 to 2 above that point, and 0.75 to each side.
GameObject& trigger_box(Level& l, const std::string& name, Vec3 at, GameObject* parent = nullptr) {
  auto& o = l.world.create_object(name, parent);
  o.set_layer(kIgnoreRaycastLayer);
  o.transform().set_position(at);
  auto& b = o.add_component<BoxCollider>();
  b.size = {1.5f, 2, 1.5f};
  b.center = {0, 1, 0};
  b.is_trigger = true;
  return o;
}

TEST(Pause, HoldsEverySequenceThatEndsALevelUntilPlayResumes) {
  struct Row {
    const char* what;
    int level;
    std::function<double(Level&)> start;  // returns the game time the sequence started at
    bool fails;
    // Seconds of game time from the start to the panel named by `fails`.
    double panel_at;
  };
  const Row rows[] = {
      {"aim at the puppy", 0,
       [](Level& l) {
         // Only one frame sees the target, because each aimed frame would start a sequence of its
         // own. The time returned is that of this frame.
         l.place_in_aim(l.solid("Goal", "puppy"));
         l.step();
         l.aim_at_nothing();
         return l.world.now();
       },
       false, 12},
      {"aim at an enemy", 5,
       [](Level& l) {
         l.place_in_aim(l.solid("Ghoul", "Enemy"));
         l.step();
         l.aim_at_nothing();
         return l.world.now();
       },
       true, 2},
      {"use in level 6", 6, [](Level& l) {
         l.pickup->downBtn();
         return l.world.now();
       }, false, 7},
      {"pick up in level 3", 3,
       [](Level& l) {
         l.place_in_aim(*l.in_world[0]);
         l.step();
         l.aim_at_nothing();
         l.pickup->pickupBtn();
         return l.world.now();
       },
       false, 5},
      {"door button", 8,
       [](Level& l) {
         auto& door = l.hud("Door", true);
         door.add_component<DoorOpen>().doorAnim();
         return l.world.now();
       },
       false, 5},
      {"fire zone", 2,
       [](Level& l) {
         auto& fire = l.hud("Fire", true);
         fire.transform().set_position({0, 0, 20});
         fire.add_component<ParticleSystem>();
         fire.add_component<ParticleSystemMultiplier>().multiplier = 10;
         trigger_box(l, "Zone", {0, 0, 20}, &fire).add_component<frieController>();
         // Contacts reach only started components, so the zone gets a frame to start before the
         // player walks in.
         l.step();
         l.pickup->temp = 2;
         walk_to(l, {0, 0, 20});
         // Read on arrival. The player then leaves the zone, and the panel is still due 9 seconds
         // after this time.
         const double t = l.world.now();
         walk_to(l, {0, 0, -20});
         return t;
       },
       false, 9},
      {"dog swap", 7,
       [](Level& l) {
         auto& kennel = l.hud("Kennel", true);
         kennel.transform().set_position({0, 0.9f, 0.5f});
         kennel.add_component<BoxCollider>().size = {1, 1.8f, 0.4f};
         auto& swap = kennel.add_component<activeotherdog>();
         // One short of the 20 that the loop below waits for, so a single further count marks the
         // start.
         swap.counter = 19;
         swap.dog = &l.hud("Dog", true);
         l.step();
         // The kennel's near face is at z = 0.5 - 0.2 = 0.3, so a move of 0.5 pushes the player
         // against it.
         l.body->move({0, 0, 0.5f});
         while (swap.counter < 20) l.step();
         return l.world.now();
       },
       false, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Level l(row.level);
    l.step();
    const double t0 = row.start(l);
    GameObject* panel = row.fails ? l.fail : l.complete;
    // The pause falls halfway through: for the puppy, 6 seconds into the 12.
    l.run_until(t0, row.panel_at / 2);
    l.world.set_time_scale(0);
    // Longer than any row's wait, so a sequence that ignored the time scale would show its panel
    // here.
    l.step_seconds(60);
    EXPECT_FALSE(panel->active_self());
    l.world.set_time_scale(1);
    // Still measured from `t0`, since the pause adds no game time. Stopping one frame short and
    // then stepping once pins the panel to its exact frame.
    l.run_until(t0, row.panel_at - kFrame);
    EXPECT_FALSE(panel->active_self());
    l.step();
    EXPECT_TRUE(panel->active_self());
  }
}

}  // namespace
}  // namespace bh::test
