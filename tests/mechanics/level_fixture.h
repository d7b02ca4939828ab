#pragma once
// A small gameplay scene built in code for the mechanics tests: a level director (kept inactive, so
// only its fields matter and its own level start does not run), the player with its capsule, camera
// and pickup component, the HUD objects the mechanics switch, held and world copies of a few items,
// and helpers to aim the camera's ray, walk the player and run game time.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics_world.h"
#include "game/level/GameManager.h"
#include "game/level/idFinder.h"
#include "game/mechanics/object_pickup.h"
#include "platform/Animation.h"
#include "platform/Camera.h"
#include "platform/Character.h"
#include "platform/Physics.h"

namespace bh::test {

inline constexpr double kFrame = 1.0 / 60.0;
inline constexpr Vec3 kEye{0, 1.6f, 0};  // the camera, looking along +Z
inline constexpr int kItems = 8;

// A door's state machine: "dooropen" opens it (its "Leaf" child swings 90 degrees about the hinge
// in 1 s), "close" closes it, "openbox" opens a box; every trigger is taken from any state, so
// each one that fires shows in state().
inline std::shared_ptr<const AnimatorController> door_controller() {
  auto open = std::make_shared<AnimationClip>();
  open->name = "open";
  open->length = 1;
  open->tracks.push_back({"Leaf", {}, {{0, Quat{}}, {1, Quat::axis_angle(kUp, -1.5707964f)}}, {}});
  auto close = std::make_shared<AnimationClip>(*open);
  close->name = "close";
  close->tracks[0].rotation = {{0, Quat::axis_angle(kUp, -1.5707964f)}, {1, Quat{}}};
  auto c = std::make_shared<AnimatorController>();
  c->add_state("closed");
  c->add_state("open", open);
  c->add_state("closing", close).next = "closed";
  c->add_state("boxopen");
  c->add_transition(AnimatorController::kAnyState, "dooropen", "open");
  c->add_transition(AnimatorController::kAnyState, "close", "closing");
  c->add_transition(AnimatorController::kAnyState, "openbox", "boxopen");
  return c;
}

// Keeps the many diagnostic lines of a test off the terminal; captures still see them.
struct QuietLog {
  engine::LogLevel before = engine::stderr_level();
  QuietLog() { engine::set_stderr_level(engine::LogLevel::warn); }
  ~QuietLog() { engine::set_stderr_level(before); }
};

struct Level {
  QuietLog quiet;
  engine::LogCapture log;
  World world;
  GameManager* gm = nullptr;
  GameObject* player = nullptr;
  CharacterController* body = nullptr;
  Camera* cam = nullptr;
  object_pickup* pickup = nullptr;
  GameObject *gameplay = nullptr, *complete = nullptr, *fail = nullptr, *next_btn = nullptr, *catch_obj = nullptr;
  GameObject *pickupbtn = nullptr, *downbtn = nullptr, *dooropenBt = nullptr;
  std::vector<GameObject*> held, in_world;  // by item id
  std::vector<GameObject*> dance, starting, ending, pick_img;
  GameObject* aimed = nullptr;  // what place_in_aim last put in front of the camera

  explicit Level(int level = 5) {
    auto& director = world.create_object("Director");
    director.set_active(false);
    gm = &director.add_component<GameManager>();
    GameManager::instance = gm;
    gm->currentSelectedLevel = level;
    gm->LevelTimes.assign(13, 1000);
    gameplay = &hud("Gameplay", true);
    complete = &hud("LevelComplete", false);
    fail = &hud("LevelFail", false);
    next_btn = &hud("NextButton", false);
    catch_obj = &hud("Caught", false);
    gm->gameplay = gameplay;
    gm->LevelCom_Panel = complete;
    gm->LevelFail_Panel = fail;
    gm->Next_Btn = next_btn;
    gm->enemy = catch_obj;
    for (int i = 0; i < 8; ++i) gm->dance.push_back(dance.emplace_back(&hud("Dance" + std::to_string(i), false)));
    for (int i = 0; i < 13; ++i) {
      gm->startingFoot.push_back(starting.emplace_back(&hud("Start" + std::to_string(i), i == level)));
      gm->EndingFoot.push_back(ending.emplace_back(&hud("End" + std::to_string(i), false)));
    }

    player = &world.create_object("Player");
    body = &player->add_component<CharacterController>();
    body->radius = 0.3f;
    body->height = 1.8f;
    body->center = {0, 0.9f, 0};
    body->gravity = 0;  // no floor needed
    auto& eye = world.create_object("Camera", player);
    eye.transform().set_local_position(kEye);
    cam = &eye.add_component<Camera>();
    pickup = &player->add_component<object_pickup>();
    gm->player = player;
    gm->object_Pickup = pickup;
    pickup->cam = cam;
    pickup->range = 10;
    pickupbtn = &hud("PickupButton", false);
    downbtn = &hud("UseButton", false);
    dooropenBt = &hud("DoorButton", false);
    pickup->pickupbtn = pickupbtn;
    pickup->downbtn = downbtn;
    pickup->dooropenBt = dooropenBt;
    for (int id = 0; id < kItems; ++id) {
      auto& h = world.create_object("Held" + std::to_string(id), &eye);
      h.set_active(false);
      pickup->pickup.push_back(held.emplace_back(&h));
      GameObject& w = item("Item" + std::to_string(id), id);
      gm->pickupINScene.push_back(in_world.emplace_back(&w));
    }
    for (int i = 0; i < 13; ++i) pickup->Pick_img.push_back(pick_img.emplace_back(&hud("Picked" + std::to_string(i), true)));
    pickup->drop_img.push_back(&hud("Dropped", true));
  }

  // A HUD or scene object without a collider.
  GameObject& hud(const std::string& name, bool active) {
    auto& o = world.create_object(name);
    o.set_active(active);
    return o;
  }

  // A solid box of 0.5 m, far off to the side until place_in_aim moves it.
  GameObject& solid(const std::string& name, const std::string& tag = "Untagged") {
    auto& o = world.create_object(name);
    o.set_tag(tag);
    o.transform().set_position({50.0f + static_cast<float>(world.scene_roots().size()), 0, 50});
    o.add_component<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
    return o;
  }
  // A pickable world copy carrying its item id.
  GameObject& item(const std::string& name, int id, const std::string& tag = "Untagged") {
    GameObject& o = solid(name, tag);
    o.add_component<idFinder>().id = id;
    return o;
  }

  // Puts `o` 3 m in front of the camera, and what was there before out of the way.
  void place_in_aim(GameObject& o) {
    if (aimed && aimed != &o) aimed->transform().set_position({-50, 0, -50 - static_cast<float>(aimed->handle_slot())});
    o.transform().set_position(kEye + Vec3{0, 0, 3});
    aimed = &o;
  }
  void aim_at_nothing() {
    if (aimed) aimed->transform().set_position({-50, 0, -50 - static_cast<float>(aimed->handle_slot())});
    aimed = nullptr;
  }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.step();
  }
  void step_seconds(double s) { world.step_for(s); }
  // Runs frames until `seconds` of game time have passed since `since`.
  void run_until(double since, double seconds) {
    while (world.now() < since + seconds - 1e-9) world.step();
  }
  int64_t physics_steps() { return engine::PhysicsWorld::of(world).steps(); }
};

}  // namespace bh::test
