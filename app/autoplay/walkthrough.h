#pragma once
// A level's walkthrough: the steps the autoplay tour plays in it, read from
// content/walkthroughs/level<N>.json (the format is in content/walkthroughs/README.md).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bh::app::autoplay {

struct Step {
  enum class Kind { tap, go_to, look_at, wait_until_active, wait_until_inactive, wait_until_logged, wait, screenshot };
  Kind kind = Kind::wait;
  std::string path;       // object path (tap, go_to, look_at, wait_until); the line (logged); the name (screenshot)
  double seconds = 0;     // wait: game seconds; wait_until: the limit
  double plus = 0;        // wait_until logged: game seconds after the line's first appearance
  float within = 0.6f;    // go_to: metres from the goal that count as there
};

struct Walkthrough {
  std::vector<Step> steps;
  std::vector<Step> replay;  // played after a failed first attempt, from the fail panel's replay button
};

// The walkthrough file of a level in `dir`.
std::filesystem::path walkthrough_file(const std::filesystem::path& dir, int level);
// Reads one; on a fault, nullopt and `error` says which file and step.
std::optional<Walkthrough> load_walkthrough(const std::filesystem::path& file, std::string& error);

}  // namespace bh::app::autoplay
