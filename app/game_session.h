#pragma once
// The game as the barkhaus executable starts it: the stored settings of the data folder, every
// registered type and asset loader, and a world over the content folder with the simulated ad
// network set up from the command line. The executable and the whole-tour benchmark both start
// the game through it, so the benchmark measures what a player's run does.
#include <filesystem>
#include <memory>
#include <string>

#include "app/autoplay/tour.h"
#include "app/options.h"
#include "app/replay.h"
#include "engine/content/assets.h"
#include "engine/core/network_watch.h"
#include "engine/core/world.h"
#include "engine/store/settings_store.h"
#include "platform/Registry.h"

namespace bh::app {

class GameSession {
 public:
  // Opens the settings store in `data_dir` (it keeps trying in the background when the file cannot
  // be opened now), configures the ad network from <content>/ads.json and the options, and loads
  // the content.
  // Null with `error` (one line naming the file) when the ad settings or the content are refused.
  // `settings`, when given, is used instead of the data folder's store (a replay's, in memory).
  static std::unique_ptr<GameSession> start(const Options& options, const std::filesystem::path& content_dir,
                                            const std::filesystem::path& data_dir, std::string& error,
                                            std::unique_ptr<engine::SettingsBackend> settings = nullptr);
  World& world() { return *world_; }
  const TypeRegistry& types() const { return types_; }
  // The stored settings as the game sees them (a recording notes what it reads).
  TappedSettings& settings() { return *settings_; }

  // The device as this run sees it. In the window, or headless with --watch-network, reachability
  // follows the network interfaces `source` reports (re-read every few seconds), unless --offline
  // pins it to "not reachable"; otherwise it stays as read at start. The window also opens links
  // through the system's opener (headless runs only record them).
  void follow_device(bool window, engine::InterfaceSource source = engine::system_interfaces);

 private:
  GameSession() = default;
  bool offline_ = false, watch_network_ = false;
  std::unique_ptr<TappedSettings> settings_;
  // Before the world: the scenes it builds refer to the registered types and the assets.
  TypeRegistry types_;
  engine::AssetCache assets_;
  std::unique_ptr<World> world_;
};

// The content folder the options name, or the one the executable was built with.
std::filesystem::path content_dir_of(const Options& options, const std::filesystem::path& built_in);

// The autoplay tour the options ask for.
autoplay::TourConfig tour_config_of(const Options& options, const std::filesystem::path& content_dir);

}  // namespace bh::app
