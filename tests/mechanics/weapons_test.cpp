// The weapon cycle and the attack: animation triggers for the first two weapons, the attack ray
// and the muzzle flash for the third.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/mechanics/Shooting.h"
#include "game/mechanics/weaponSwitching.h"
#include "platform/Animation.h"
#include "platform/Physics.h"
#include "tests/mechanics/level_fixture.h"

namespace bh::test {
namespace {

// A small world with a weapon holder, a separate attack object and one target. Members are
// destroyed in reverse order, so the log declared above the world outlives it.
struct Armoury {
  QuietLog quiet;
  engine::LogCapture log;
  World world;
  weaponSwitching* holder;
  Animator* anim;
  Shooting* attack;
  GameObject* muzzle;
  GameObject* target;
  std::vector<GameObject*> weapons;

  explicit Armoury(int models = 4) {
    auto& h = world.create_object("Holder");
    auto c = std::make_shared<AnimatorController>();
    c->add_state("idle");
    c->add_state("punch");
    c->add_state("swing");
    // Both moves start from any state, so an attack animates whatever is playing at the time.
    c->add_transition(AnimatorController::kAnyState, "punch", "punch");
    c->add_transition(AnimatorController::kAnyState, "swing", "swing");
    anim = &h.add_component<Animator>();
    anim->set_controller(c);
    holder = &h.add_component<weaponSwitching>();
    holder->anim = anim;
    for (int i = 0; i < models; ++i) {
      auto& w = world.create_object("Weapon" + std::to_string(i), &h);
      // Keeps one pointer in both lists, in the same order, so the index that shown() returns is
      // the index in the holder.
      holder->weapons.push_back(weapons.emplace_back(&w));
    }
    auto& aim = world.create_object("Aim");
    attack = &aim.add_component<Shooting>();
    attack->objecthandler = &h;
    // Enough for the target, which is about 10.1 away.
    attack->range = 12;
    muzzle = &world.create_object("Muzzle");
    muzzle->set_active(false);
    attack->muzzle = muzzle;
    // The ray leans 0.15 to +x for each metre ahead: at 10 m it passes x = 1.5.
    target = &world.create_object("Target");
    target->add_component<Rigidbody>();
    target->transform().set_position({1.5f, 0, 10});
    // The near side of this box is at z = 9.8, where the ray passes x = 1.47, inside its span of
    // 1.3 to 1.7. The shape sits on a child so that a hit can tell the shape's object from the
    // body's.
    world.create_object("Face", target).add_component<BoxCollider>().size = {0.4f, 0.4f, 0.4f};
    // Runs the start hooks, which show the first model and set the weapon count to 1.
    world.step();
  }
  void step_frames(int n) {
    for (int i = 0; i < n; ++i) world.step();
  }
  // Index of the one model shown, or -1 when there is none.
  int shown() const {
    int s = -1;
    for (size_t i = 0; i < weapons.size(); ++i)
      if (weapons[i]->active_self()) s = s == -1 ? static_cast<int>(i) : -2;
    return s;  // -2: more than one
  }
};

TEST(Weapons, TheSwitchCyclesThroughTheFirstThreeModels) {
  Armoury a;
  // The first entry is the state before any switch. The count runs one ahead of the index: model 0
  // goes with 1, and after model 2 with 3 both wrap round.
  std::vector<std::pair<int, int>> seen{{a.shown(), a.holder->currentWeapon}};
  for (int i = 0; i < 4; ++i) {
    a.weapons[3]->set_active(true);  // hidden again by every switch
    a.holder->weaponsSwitch();
    seen.emplace_back(a.shown(), a.holder->currentWeapon);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {0, 1}, {1, 2}}));
  EXPECT_EQ(a.holder->Maxweapon, 4);
}

TEST(Weapons, OnlyTheThirdWeaponCastsTheAttackRayAndFlashesOnAHit) {
  Armoury a;
  struct Row {
    int weapon;
    const char* state;
    bool flash;
  };
  for (const Row row : {Row{1, "punch", false}, Row{2, "swing", false}, Row{3, "idle", true}}) {
    SCOPED_TRACE(row.weapon);
    // Clears what the previous row left behind, since a state still at "punch" would hide a
    // missing "swing".
    a.anim->play("idle");
    a.log.clear();
    a.holder->currentWeapon = row.weapon;
    a.attack->shoot();
    EXPECT_EQ(a.anim->state(), row.state);
    EXPECT_EQ(a.muzzle->active_self(), row.flash);
    EXPECT_EQ(a.log.count("Target"), row.flash ? 1 : 0) << "the hit's body object, not the face it hit";
    // A frame lasts 1/60 s, about 0.017, so the 0.02 s flash outlives the first frame and is over
    // by the second, at about 0.033.
    a.step_frames(1);
    EXPECT_EQ(a.muzzle->active_self(), row.flash) << "0.02 s is more than a frame";
    a.step_frames(1);
    EXPECT_FALSE(a.muzzle->active_self());
  }

  a.holder->currentWeapon = 0;
  a.attack->shoot();
  EXPECT_EQ(a.anim->state(), "idle") << "before the start hook's count, nothing";
}

TEST(Weapons, AMissFlashesNothingAndAPauseHoldsTheFlash) {
  Armoury a;
  a.holder->currentWeapon = 3;
  // The box now spans x from -0.2 to 0.2, more than a metre from where the ray passes.
  a.target->transform().set_position({0, 0, 10});  // straight ahead is not where the ray goes
  a.attack->shoot();
  EXPECT_FALSE(a.muzzle->active_self());
  EXPECT_TRUE(a.log.lines().empty());

  a.target->transform().set_position({1.5f, 0, 10});
  a.attack->shoot();
  a.world.set_time_scale(0);
  // Half a second of frames, many times the length of the flash, so only held game time can keep
  // it lit.
  a.step_frames(30);
  EXPECT_TRUE(a.muzzle->active_self());
  a.world.set_time_scale(1);
  a.step_frames(2);
  EXPECT_FALSE(a.muzzle->active_self());
}

}  // namespace
}  // namespace bh::test
