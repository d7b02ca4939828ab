#pragma once
// barkhaus --patrol-report: plays levels headless with the player standing idle at the level's
// start and watches the two enemies, for the authors of routes and doors.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bh::app {

struct PatrolConfig {
  std::filesystem::path content;
  std::vector<int> levels;  // level indices (0 to 12); empty: all
  uint64_t first_seed = 1, last_seed = 8;
  std::optional<double> seconds;  // game seconds per level; unset: the level's countdown + 60 s
  int jobs = 0;                   // parallel processes; 0: one per processor
};

// What one enemy did in one level on one seed.
struct PatrolRow {
  int level = 0;  // index
  uint64_t seed = 0;
  std::string enemy;                // the enemy object's name
  double seconds = 0;               // game seconds played
  int entered = 0;                  // route triggers it entered with a collider that moves its own route
  double longest_still = 0;         // seconds, outside a chase
  int shut_door_crossings = 0;      // movements through the leaf of a shut door
  std::string floors;               // the floors it stood on, in the order first visited
  std::string fault;                // empty: OK
};

// A stand-still longer than this outside a chase is a fault.
inline constexpr double kLongestStandStill = 10;

// Plays one level on one seed in this process. `error` is set when the content cannot be played.
std::vector<PatrolRow> patrol_level(const std::filesystem::path& content, int level, uint64_t seed,
                                    std::optional<double> seconds, std::string& error);

// Plays every level and seed of `config` (level x seed jobs in parallel processes), then prints a
// header and one row per level, seed and enemy in that order, and a summary line. Returns the exit
// code: 0 when every row is OK, 1 when a row has a fault or a level could not be played.
int run_patrol_report(const PatrolConfig& config, const std::function<void(const std::string&)>& out);

std::string format_patrol_row(const PatrolRow& row);

}  // namespace bh::app
