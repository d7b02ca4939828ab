#pragma once
// Hierarchy order: the order in which World::for_each_object visits objects (scene roots, then
// roots kept across loads, each tree in pre-order). Draw order and camera ties follow it.
#include <vector>

#include "platform/GameObject.h"

namespace bh::engine {

// Sibling indices from the root down; keys compare lexicographically in hierarchy order.
std::vector<int> hierarchy_key(const GameObject& obj);
bool before_in_hierarchy(const GameObject& a, const GameObject& b);

}  // namespace bh::engine
