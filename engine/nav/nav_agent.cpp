// The platform's NavAgent, served by the running World's navigation.
#include "engine/nav/nav_internal.h"

namespace bh {

NavAgent::NavAgent() = default;

// The world is consulted only when state_ is set, and navigation is looked up with find_service
// because it may be absent.
NavAgent::~NavAgent() {
  if (state_)
    if (auto* nav = game_object().world().find_service<engine::Navigation>()) nav->remove(*this);
}

// Arrival ends has_path here although the state's own flag may still be set; remaining_distance
// looks at that flag alone.
bool NavAgent::has_path() const { return state_ && state_->has_path && !state_->arrived; }
float NavAgent::remaining_distance() const { return state_ && state_->has_path ? state_->remaining : 0.0f; }
bool NavAgent::target_unreachable() const { return state_ && state_->unreachable; }

// An object already being destroyed is not registered again.
void NavAgent::on_enable() {
  if (!destroying()) engine::Navigation::of(game_object().world()).add(*this);
}

void NavAgent::on_disable() {
  if (auto* nav = game_object().world().find_service<engine::Navigation>()) nav->remove(*this);
}

}  // namespace bh

namespace bh {

NavObstacle::NavObstacle() = default;

// As for agents, an obstacle without state has nothing to withdraw.
NavObstacle::~NavObstacle() {
  if (state_)
    if (auto* nav = game_object().world().find_service<engine::Navigation>()) nav->remove(*this);
}

void NavObstacle::on_enable() {
  if (!destroying()) engine::Navigation::of(game_object().world()).add(*this);
}

void NavObstacle::on_disable() {
  if (auto* nav = game_object().world().find_service<engine::Navigation>()) nav->remove(*this);
}

}  // namespace bh
