/*
 * Requires a root for each level index and stores the size of the list under "levels" at start.
 */
#include "game/level/levelmanger.h"

#include "game/level/level_index.h"
#include "platform/Engine.h"

namespace bh {

void levelmanger::on_start() { settings::set_int("levels", static_cast<int>(levels.size())); }

void levelmanger::describe(Fields<levelmanger>& f) { f("levels", &levelmanger::levels).min_size(level::kLevelCount); }

}  // namespace bh
