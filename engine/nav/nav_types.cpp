// Content fields of the navigation components.
#include "engine/register_types.h"
#include "platform/Navigation.h"

namespace bh::engine {

namespace {

void describe_agent(Fields<NavAgent>& f) {
  f.optional("target", &NavAgent::target);
  f.optional("speed", &NavAgent::speed).above(0);
  // Degrees per second; step_agent drops the sign, so 0 stops turning.
  f.optional("angularSpeed", &NavAgent::angular_speed);
  f.optional("stoppingDistance", &NavAgent::stopping_distance);
  f.optional("baseOffset", &NavAgent::base_offset);
  f.optional("repathInterval", &NavAgent::repath_interval).above(0);
  f.optional("updateRotation", &NavAgent::update_rotation);
}

// No fields: the component's presence alone marks its object and those below it for baking, except
// NavObstacle subtrees.
void describe_static(Fields<NavStatic>&) {}

// The state in which the nearest Animator, on the object or above it, counts as shut; carving
// ignores it and follows the colliders.
void describe_obstacle(Fields<NavObstacle>& f) { f.optional("shutState", &NavObstacle::shut_state); }

}  // namespace

void register_navigation_types(TypeRegistry& types) {
  types.component<NavAgent>("NavAgent", describe_agent);
  types.component<NavStatic>("NavStatic", describe_static);
  types.component<NavObstacle>("NavObstacle", describe_obstacle);
}

}  // namespace bh::engine
