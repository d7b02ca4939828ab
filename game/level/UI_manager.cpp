#include "game/level/UI_manager.h"

#include "game/level/level_index.h"
#include "game/shell/SoundManager.h"

namespace bh {

void UI_manager::closebtn() {
  const int n = level::stored_active_level();
  if (!level::is_level(n) || static_cast<size_t>(n) >= levels.size()) return;
  currentLevel = levels[static_cast<size_t>(n)];
  currentLevel.with([](GameObject& o) { o.set_active(false); });
}

void UI_manager::hintBtn() {
  const int n = level::stored_active_level();
  if (!level::is_level(n) || static_cast<size_t>(n) >= levels.size()) return;
  levels[static_cast<size_t>(n)].with([](GameObject& o) { o.set_active(true); });
  SoundManager::click();
}

void UI_manager::describe(Fields<UI_manager>& f) {
  f("levels", &UI_manager::levels);
  f.op("closebtn", &UI_manager::closebtn);
  f.op("hintBtn", &UI_manager::hintBtn);
}

}  // namespace bh
