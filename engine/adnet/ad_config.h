#pragma once
// Settings of the simulated ad network: when initialisation completes, which adapters it reports,
// and per ad unit how often a load fills, how long it takes and which outcomes are scripted.
// content/ads.json holds them; the command line can override the fill rate and the start-up delay.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ads.h"

namespace bh::engine::adnet {

enum class LoadOutcome { fill, no_fill, network_error, internal_error };
enum class ShowOutcome { show, failed_show };

struct UnitConfig {
  double fill_rate = 1.0;          // chance, 0..1, that an unscripted load fills
  double load_latency = 1.0;       // unscaled seconds from a load to its answer
  std::vector<LoadOutcome> loads;  // the first loads of the unit, in order; then fill_rate decides
  std::vector<ShowOutcome> shows;  // the first shows of a full-screen unit; then they show
};

struct AdapterConfig {
  std::string name;
  bool ready = true;
  std::string description;
};

struct Config {
  std::optional<double> initialize_after = 1.0;  // unscaled seconds; none: never completes
  std::vector<AdapterConfig> adapters = {
      {"adnet.direct", true, "Ready"},
      {"adnet.mediation_a", true, "Ready"},
      {"adnet.mediation_b", false, "Timeout"},
  };
  UnitConfig default_unit;
  std::map<std::string, UnitConfig, std::less<>> units;  // by ad unit id
  double reward_after = 3.0;                             // seconds a rewarded ad shows before it rewards
  std::optional<double> close_after = 5.0;               // a full-screen ad closes itself; none: only a tap
  ads::Reward reward{10, "coins"};
  uint64_t seed = 1;  // of the network's chance draws

  const UnitConfig& unit(std::string_view ad_unit_id) const;
  void set_fill_rate_everywhere(double fill);
};

// Reads the settings; on a fault returns none and sets `error` to one line naming the source, the
// field and what is wrong. Keys not listed here are faults, so a misspelt one is not ignored.
std::optional<Config> parse_config(std::string_view json_text, std::string_view source, std::string& error);
// The file, or the built-in defaults when it does not exist.
std::optional<Config> load_config(const std::filesystem::path& file, std::string& error);

}  // namespace bh::engine::adnet
