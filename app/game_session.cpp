/*
 * Builds a playable world step by step and hands it over whole, or gives back null with the reason
 * as text. The order in start() matters: the settings exist first because the world's
 * configuration points at them, then the registered types and asset loaders that loading the
 * content needs, then the world with its ad network, and the content last. Following the device is
 * a separate step for after a successful start, since it depends on whether a window opened. The
 * free functions at the end turn options into a content folder and a tour.
 */
#include "app/game_session.h"

#include "app/register_types.h"
#include "app/stored_keys.h"
#include "engine/adnet/ad_config.h"
#include "engine/adnet/ad_network.h"
#include "engine/content/content.h"
#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/core/network_watch.h"
#include "engine/render/mesh_library.h"
#include "game/ads/AdManager.h"

namespace bh::app {

std::unique_ptr<GameSession> GameSession::start(const Options& opt, const std::filesystem::path& content_dir,
                                                const std::filesystem::path& data_dir, std::string& error,
                                                std::unique_ptr<engine::SettingsBackend> settings) {
  std::unique_ptr<GameSession> s(new GameSession);
  s->offline_ = opt.offline;
  s->watch_network_ = opt.watch_network;
  if (!settings) {
    engine::SettingsStore::Options stored;
    stored.known = stored_keys();
    settings = engine::SettingsStore::open(data_dir / "settings.db", std::move(stored));
  }
  s->settings_ = std::make_unique<TappedSettings>(std::move(settings));
  register_types(s->types_);
  register_asset_loaders(s->assets_);

  World::Config config;
  config.seed = opt.seed;
  // The world gets a plain pointer here, so settings_ has to outlive it; it is declared before
  // world_ in the class and is therefore destroyed after it.
  config.settings = s->settings_.get();
  s->world_ = std::make_unique<World>(config);
  World& world = *s->world_;
  world.device().reachability = opt.offline ? Reachability::not_reachable : engine::system_reachability();

  auto ads = engine::adnet::load_config(content_dir / "ads.json", error);
  if (!ads) return nullptr;
  if (opt.ads_fill) ads->set_fill_rate_everywhere(*opt.ads_fill);
  if (opt.ads_init_never) ads->initialize_after.reset();
  // Assigned after the reset above, so a number of seconds wins when both options are set.
  if (opt.ads_init_seconds) ads->initialize_after = *opt.ads_init_seconds;
  ads->seed = opt.seed;
  world.service<engine::adnet::AdNetwork>().configure(*ads);
  AdManager::IS_DEBUG_ALLOWED = opt.ads_debug;  // after the World: a new runtime resets class-level state

  engine::set_content_root(content_dir);
  // The content compiled once, into the data folder: a start reads it back while nothing changed.
  error = engine::load_content(world, content_dir, s->types_, s->assets_, data_dir / "content.cache");
  // An empty text means the content loaded. Otherwise the half-built session is destroyed on
  // return and the caller finds the reason in error.
  if (!error.empty()) return nullptr;
  return s;
}

void GameSession::follow_device(bool window, engine::InterfaceSource source) {
  // With --offline the watcher is not started, so nothing from it replaces the not_reachable set
  // in start().
  if (!offline_ && (window || watch_network_)) world_->service<engine::NetworkWatch>().start(std::move(source));
  if (window) world_->device().link_opener = std::make_shared<engine::LinkOpener>();
}

std::filesystem::path content_dir_of(const Options& opt, const std::filesystem::path& built_in) {
  return opt.content_dir.empty() ? built_in : std::filesystem::path(opt.content_dir);
}

autoplay::TourConfig tour_config_of(const Options& opt, const std::filesystem::path& content_dir) {
  autoplay::TourConfig tour;
  tour.walkthroughs = opt.walkthroughs_dir.empty() ? content_dir / "walkthroughs" : std::filesystem::path(opt.walkthroughs_dir);
  tour.only_level = opt.autoplay_level;
  tour.max_frames = opt.frames;
  return tour;
}

}  // namespace bh::app
