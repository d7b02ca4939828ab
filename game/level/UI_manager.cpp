/*
 * Opens and closes the current level's hint panel. Both buttons read the stored level index anew
 * on each press, so they follow the setting and not a copy kept here.
 */
#include "game/level/UI_manager.h"

#include <optional>
#include <string>

#include "game/level/level_index.h"
#include "platform/GameObject.h"
#include "game/shell/SoundManager.h"

namespace bh {

void UI_manager::closebtn() {
  const int n = level::stored_active_level();
  // Two checks: the index has to be a level, and the list has to reach that far. With index 13 or
  // a short list the press does nothing, and currentLevel keeps its old value.
  if (!level::is_level(n) || static_cast<size_t>(n) >= levels.size()) return;
  currentLevel = levels[static_cast<size_t>(n)];
  currentLevel.with([](GameObject& o) { o.set_active(false); });
}

void UI_manager::hintBtn() {
  const int n = level::stored_active_level();
  // Returning here also skips the click sound.
  if (!level::is_level(n) || static_cast<size_t>(n) >= levels.size()) return;
  levels[static_cast<size_t>(n)].with([](GameObject& o) { o.set_active(true); });
  SoundManager::click();
}

void UI_manager::describe(Fields<UI_manager>& f) {
  f("levels", &UI_manager::levels).min_size(level::kLevelCount);
  // The door trigger switches children 1 and 2 of a level's hint panel.
  f.check([](const UI_manager& m) -> std::optional<FieldProblem> {
    // Reports the first panel with fewer than 3 children, the least for which child 2 exists;
    // unset entries are passed over.
    for (size_t i = 0; i < m.levels.size(); ++i)
      if (const GameObject* panel = m.levels[i].get(); panel && panel->child_count() < 3)
        return FieldProblem{"levels", "hint panel " + std::to_string(i) + " (\"" + panel->name() + "\") has " +
                                          std::to_string(panel->child_count()) + " children; it needs children 1 and 2"};
    return std::nullopt;
  });
  f.op("closebtn", &UI_manager::closebtn);
  f.op("hintBtn", &UI_manager::hintBtn);
}

}  // namespace bh
