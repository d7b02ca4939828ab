#pragma once
// The autoplay tour: plays the game from the splash as a player would, through pointer events
// only. It taps the real buttons where the UI lays them out, holds the HUD's move stick towards the
// next corner of a navigation path, drags the look area to face things, and closes each
// full-screen ad with its close button. It never sets the game's fields, controllers or settings.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "platform/UI.h"

namespace bh::app::autoplay {

struct TourConfig {
  std::filesystem::path walkthroughs;  // folder of level<N>.json
  std::optional<int> only_level;       // play this level alone, reached through the menu; the last
                                       // level, which has no button there, after the level before it
  int last_level = 12;                 // the tour ends after this level
  double level_seconds = 900;          // game seconds a level may take before it counts as a timeout
  std::optional<int64_t> max_frames;   // stop the whole tour after this many frames
  // Runs one frame of the world; false when the game can run no more (the window closed). Unset:
  // World::step with the fixed frame time.
  std::function<bool()> step;
  // Called at each level's moments, after the frame that shows them: "opening" (its first second),
  // "play" (the HUD is up and the walkthrough begins) and "complete" or "failed" (the end panel),
  // and at each screenshot step of a walkthrough, with the step's name.
  // The tour then runs one more frame before it acts, so that frame shows the moment too.
  std::function<void(int level, int attempt, const std::string& moment)> on_moment;
  // Where the tour's pointer events go (the window's touch tour: SDL finger events); unset: the
  // UI service's queue. With it set, pointer_held answers whether a finger of the tour is down.
  std::function<void(const ui::PointerEvent&)> pointer;
  std::function<bool(int pointer_id)> pointer_held;
};

struct LevelRow {
  int level = 0;
  int attempt = 1;
  std::string result;  // "completed", "failed", "timeout", "no walkthrough", "error"
  double game_seconds = 0;
  int64_t frames = 0;
};

struct TourResult {
  std::vector<LevelRow> rows;
  std::string error;  // why the tour stopped early; empty when it ran to its end
  bool back_in_menu = false;  // the last thing it did was return to the menu
  int ads_closed = 0;         // full-screen ads closed by a tap on their close button
  bool all_completed() const;
};

// Runs the tour from the world's current state (normally the splash scene just loaded), stepping
// the world frame by frame. Lines go to `out` as they happen (the level rows and the errors).
TourResult run_tour(World& world, const TourConfig& config, const std::function<void(const std::string&)>& out);

// One row per level attempt, for the console.
std::string format_row(const LevelRow& row);

}  // namespace bh::app::autoplay
