/*
 * Gives each object a key of sibling indices by climbing to its root, and orders two objects by
 * comparing keys. Keys are rebuilt from the live tree at each call, so nothing has to be kept up
 * to date when objects move.
 */
#include "engine/view/hierarchy.h"

#include <algorithm>

#include "engine/core/world.h"

namespace bh::engine {

namespace {
// Kept roots are numbered after the scene's: with 3 scene roots, the second kept root is 4.
int root_index(const GameObject& root) {
  const World& w = root.world();
  const auto& scene = w.scene_roots();
  for (size_t i = 0; i < scene.size(); ++i)
    if (scene[i].get() == &root) return static_cast<int>(i);
  const auto& kept = w.persistent_roots();
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i].get() == &root) return static_cast<int>(scene.size() + i);
  return static_cast<int>(scene.size() + kept.size());  // not in the tree (being destroyed)
}
}  // namespace

std::vector<int> hierarchy_key(const GameObject& obj) {
  std::vector<int> key;
  const GameObject* o = &obj;
  for (const GameObject* p = o->parent(); p; o = p, p = p->parent()) {
    // The fallback sorts an object its parent no longer lists after its siblings.
    int index = p->child_count();
    for (int i = 0; i < p->child_count(); ++i)
      if (p->child(i) == o) {
        index = i;
        break;
      }
    key.push_back(index);
  }
  key.push_back(root_index(*o));
  std::reverse(key.begin(), key.end());
  return key;
}

bool before_in_hierarchy(const GameObject& a, const GameObject& b) {
  if (&a == &b) return false;
  // A parent's key is a prefix of its child's, so {0, 2} comes before {0, 2, 1}.
  return hierarchy_key(a) < hierarchy_key(b);
}

}  // namespace bh::engine
