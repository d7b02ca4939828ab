// The device as the game runs on it: reachability that follows the network mid-run (the ad
// manager's offline and back-online rules with it), --offline over everything, and the menu's links
// going out through the real opener.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/game_session.h"
#include "engine/adnet/ad_network.h"
#include "engine/core/log.h"
#include "engine/ui/pointer_driver.h"
#include "game/ads/AdManager.h"
#include "tests/support/stand_in_opener.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;
using engine::NetworkInterface;

// Starts a real session on a data folder of its own and feeds it a made-up interface list, so a
// test changes the network by editing a vector between steps.
class Device : public ::testing::Test {
 protected:
  fs::path data = fs::temp_directory_path() / ("barkhaus_device_" + std::to_string(getpid()));
  std::unique_ptr<app::GameSession> session;
  // With lo alone the tests expect not_reachable; adding eth0 makes the device reachable.
  std::vector<NetworkInterface> interfaces{{"lo", true, true, true}};  // what the device reports now
  int reads = 0;
  engine::LogCapture log;

  // The session goes first: its reader callback points into this fixture, whose interfaces and
  // reads would otherwise be destroyed before it, and its data folder is deleted next.
  ~Device() override {
    session.reset();
    fs::remove_all(data);
  }
  World& start(app::Options opt, bool window) {
    std::string error;
    session = app::GameSession::start(opt, BARKHAUS_CONTENT_DIR, data, error);
    EXPECT_EQ(error, "");
    // The callback returns the vector as it stands at each call, so an edit shows only at the next
    // read; reads counts how often the session asks.
    session->follow_device(window, [this] {
      ++reads;
      return interfaces;
    });
    World& world = session->world();
    world.load_scene_now("Splash");
    world.step_for(4);  // the menu
    EXPECT_EQ(world.scene_name(), "ui_scene");
    return world;
  }
  // A failed ASSERT_TRUE leaves only this helper, so the test goes on with its next line.
  void tap(World& world, const std::string& path) {
    GameObject* o = world.find(path);
    ASSERT_TRUE(o && o->active_in_hierarchy()) << path;
    engine::pointer::tap(world, *o);
  }
};

TEST_F(Device, ReachabilityFollowsTheNetworkMidRunAndTheAdRulesFollowIt) {
  app::Options opt;
  opt.watch_network = true;
  World& world = start(opt, false);
  auto& net = world.service<engine::adnet::AdNetwork>();
  world.step_for(10);
  EXPECT_EQ(world.device().reachability, app::Reachability::not_reachable);
  EXPECT_EQ(net.initialize_calls(), 0) << "offline: the ad network is not started";

  interfaces.push_back({"eth0", true, true, false});  // the cable goes in
  // Stepping just past one interval guarantees that a read falls after the edit.
  world.step_for(engine::NetworkWatch::kInterval + 0.1);
  EXPECT_EQ(world.device().reachability, app::Reachability::local_area_network);
  EXPECT_EQ(net.initialize_calls(), 1) << "online: the first frame starts the ad network";
  world.step_for(3);  // start-up and the first loads
  EXPECT_TRUE(AdManager::IsInitialized());
  EXPECT_TRUE(AdManager::isInterstitialAvailable());

  // The entry stays in the list with running false, which must count as offline just as a missing
  // one does.
  interfaces.back().running = false;  // ... and out again
  world.step_for(engine::NetworkWatch::kInterval + 0.1);
  EXPECT_FALSE(AdManager::IsInitialized());
  EXPECT_FALSE(AdManager::isInterstitialAvailable()) << "offline, the loaded units do not answer";

  interfaces.back().running = true;
  world.step_for(engine::NetworkWatch::kInterval + 0.1);
  EXPECT_TRUE(AdManager::isInterstitialAvailable()) << "back online, the same units answer again";
  EXPECT_EQ(net.initialize_calls(), 1) << "started once per run";
  // Two each, against at least eight reads: a line is logged when the state changes, not at each
  // read. The order is not reachable, local area network, not reachable, local area network.
  EXPECT_EQ(log.count("internet reachability: local area network"), 2);
  EXPECT_EQ(log.count("internet reachability: not reachable"), 2) << "at start and when the link went";
  EXPECT_GE(reads, 8);
  EXPECT_LE(reads, 12) << "read every few seconds, not every frame";
}

TEST_F(Device, HeadlessKeepsTheStateReadAtStartAndOfflineWinsEverywhere) {
  app::Options headless;
  World& world = start(headless, false);
  world.step_for(5);
  EXPECT_EQ(reads, 0) << "headless without --watch-network: fixed";
  // Ends the first session before start makes another on the same data folder; assigning over it
  // would have both alive at once.
  session.reset();

  app::Options offline;
  offline.offline = true;
  offline.watch_network = true;
  // A running eth0 would give local area network, so not_reachable below can come only from the
  // offline option, although a window and watch_network are both set.
  interfaces.push_back({"eth0", true, true, false});
  World& again = start(offline, true);
  again.step_for(5);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(again.device().reachability, app::Reachability::not_reachable);
  EXPECT_EQ(again.service<engine::adnet::AdNetwork>().initialize_calls(), 0);
}

TEST_F(Device, TheMenuLinksGoOutThroughTheSystemOpener) {
  StandInOpener stand_in(false);  // a desktop without an application for market: links
  World& world = start(app::Options{}, true);
  tap(world, "Canvas/MainMenu/RateUs");
  tap(world, "Canvas/MainMenu/Privacy");
  // The calls are compared in order, so openers already started finish before the next tap.
  world.device().link_opener->wait_for_openers();
  tap(world, "Canvas/Privacy/Accept");
  world.device().link_opener->wait_for_openers();
  EXPECT_EQ(world.device().opened_links,
            (std::vector<std::string>{"market://details?id=com.barkhaus.game", "https://barkhaus.example/privacy"}))
      << "the game hands out its links unchanged";
  // The opener gets the web store page in place of the market link, while opened_links above keeps
  // the link as the game gave it; the privacy link is the same in both.
  EXPECT_EQ(stand_in.calls(), (std::vector<std::vector<std::string>>{
                                  {"https://play.google.com/store/apps/details?id=com.barkhaus.game"},
                                  {"https://barkhaus.example/privacy"}}));
  EXPECT_EQ(log.count("no application for market: links; opening the store page on the web: "
                      "https://play.google.com/store/apps/details?id=com.barkhaus.game"),
            1);
}

}  // namespace
}  // namespace bh::test
