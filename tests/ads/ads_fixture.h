#pragma once
// A headless runtime with the simulated ad network and a real AdManager built from a scene.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/adnet/ad_network.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/ads/AdManager.h"

namespace bh::test {

using engine::adnet::AdKind;
using engine::adnet::AdNetwork;
using engine::adnet::Config;
using engine::adnet::LoadOutcome;

struct AdSlots {
  std::vector<std::pair<BannerAdType, std::string>> banners;
  std::vector<std::string> interstitials;
  std::vector<std::string> rewarded;
  bool auto_initialize = true;
};

class AdsTest : public ::testing::Test {
 protected:
  World world;
  AdNetwork& net = world.service<AdNetwork>();
  engine::LogCapture log;
  Config config;  // the network's settings; apply with configure()

  AdsTest() {
    config.initialize_after = 1.0;
    config.default_unit.load_latency = 1.0;
    config.default_unit.fill_rate = 1.0;
    AdManager::IS_DEBUG_ALLOWED = true;
  }

  void configure() { net.configure(config); }

  // Loads a scene holding one AdManager with these slots and runs its start.
  AdManager& make_manager(const AdSlots& slots, const std::string& scene = "ads") {
    AdManager* made = nullptr;
    world.register_scene(scene, [&](World& w) {
      auto& m = w.create_object("AdManager").add_component<AdManager>();
      m.isAutoInitialize = slots.auto_initialize;
      m.android_AppID = "app-1";
      for (auto& [type, id] : slots.banners)
        m.Android_arrayOfBannerID.push_back(std::make_shared<BannerData>(BannerData{type, id}));
      m.Android_arrayOfInterstitialID = slots.interstitials;
      m.Android_arrayOfRewardedVideoID = slots.rewarded;
      made = &m;
    });
    world.load_scene_now(scene);
    return *made;
  }

  // Steps headless frames until `done` holds; false after `max_seconds` of frames.
  bool step_until(const std::function<bool()>& done, double max_seconds = 60) {
    for (int i = 0; i < static_cast<int>(max_seconds * 60); ++i) {
      if (done()) return true;
      world.step();
    }
    return done();
  }
  void initialize_ads() {
    ASSERT_TRUE(step_until([] { return AdManager::IsInitialized(); }));
  }

  std::vector<engine::adnet::RequestRecord> requests_for(const std::string& id) const {
    std::vector<engine::adnet::RequestRecord> out;
    for (auto& r : net.requests())
      if (r.ad_unit_id == id) out.push_back(r);
    return out;
  }
  // The live banner views of an ad unit id.
  std::vector<engine::adnet::BannerState> views_of(const std::string& id) const {
    std::vector<engine::adnet::BannerState> out;
    for (auto& b : net.banners())
      if (b.ad_unit_id == id) out.push_back(b);
    return out;
  }
  void go_offline() { world.device().reachability = app::Reachability::not_reachable; }
  void go_online() { world.device().reachability = app::Reachability::local_area_network; }
};

}  // namespace bh::test
