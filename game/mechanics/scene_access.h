#pragma once
// Small helpers the mechanics share: switching wired objects that may be missing, reading authored
// arrays by an index that may lie outside them, and firing a door's animation trigger. Missing
// content makes each of them do nothing, as the game expects of unwired scene objects.
#include <cstddef>
#include <string_view>
#include <vector>

#include "game/level/GameManager.h"
#include "platform/Animation.h"
#include "platform/GameObject.h"
#include "platform/Navigation.h"
#include "platform/Object.h"

namespace bh::mechanics {

inline void set_shown(const Ref<GameObject>& obj, bool on) {
  if (GameObject* o = obj.get()) o->set_active(on);
}
inline void show(const Ref<GameObject>& obj) { set_shown(obj, true); }
inline void hide(const Ref<GameObject>& obj) { set_shown(obj, false); }

// Entry `i` of an authored array, or an empty handle when `i` lies outside it.
template <class T>
Ref<T> entry(const std::vector<Ref<T>>& list, int i) {
  return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : Ref<T>();
}

// Fires a named trigger on the animation state machine of `obj`.
inline void fire_trigger(const Ref<GameObject>& obj, std::string_view trigger) {
  if (GameObject* o = obj.get())
    if (auto* anim = o->get_component<Animator>()) anim->set_trigger(trigger);
}

// Sets the target of `enemy`'s navigation agent and counts the send for the route of that enemy
// (the director's enemy1 or enemybasement), so that a route trigger can tell a new send.
inline void send_enemy(GameManager& gm, const Ref<GameObject>& enemy, const Ref<GameObject>& waypoint) {
  GameObject* e = enemy.get();
  if (!e) return;
  if (auto* agent = e->get_component<NavAgent>()) agent->set_target(waypoint.get());
  if (e == gm.enemy1.get()) ++gm.house_sends;
  if (e == gm.enemybasement.get()) ++gm.basement_sends;
}

// The level director of the loaded gameplay scene, or nullptr.
inline GameManager* director() { return GameManager::instance.get(); }

// The level being played, or -1 without a director.
inline int current_level() {
  GameManager* gm = director();
  return gm ? gm->currentSelectedLevel : -1;
}

}  // namespace bh::mechanics
