// The ad units over the simulated network: retries, reloads, rewards, closed banners.
#include "tests/ads/ads_fixture.h"

namespace bh::test {
namespace {

// Keeps the order of the records, so differences between neighbours are the gaps between requests.
// An empty list gives an empty result.
std::vector<double> times_of(const std::vector<engine::adnet::RequestRecord>& rs) {
  std::vector<double> out;
  for (auto& r : rs) out.push_back(r.time);
  return out;
}

// With a fill rate of 0 every load fails. Each gap is the 0.5 s load plus the 10 s wait, so
// requests are 10.5 s apart, and the seventh goes out about 6 x 10.5 = 63 s after the first. The
// rest of the 200 s would reveal an eighth.
TEST_F(AdsTest, AFailingBannerRetriesSixTimesTenSecondsApartThenStops) {
  config.units["dud"].fill_rate = 0;
  config.units["dud"].load_latency = 0.5;
  configure();
  make_manager({{{BannerAdType::BANNER, "dud"}}, {}, {}});
  initialize_ads();
  world.step_for(200);
  const auto times = times_of(requests_for("dud"));
  ASSERT_EQ(times.size(), 7u) << "the first request and six retries";
  for (size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], 10.5, 0.02) << "retry " << i;
  // Counts retries, not requests, so it ends one below the seven requests.
  EXPECT_EQ((*AdManager::arrayOfBanners)[0]->bannerAdCounter, 6);

  // The failure lines follow each failure, in order.
  const auto& lines = log.lines();
  // The iterator marks the start of a three-line group; first[1] and first[2] are the lines logged
  // directly after it.
  auto first = std::find_if(lines.begin(), lines.end(), [](auto& l) {
    return l.starts_with("HandleFailedToReceiveAd event received with message: ");
  });
  ASSERT_NE(first, lines.end());
  ASSERT_LT(first + 2, lines.end());
  EXPECT_TRUE(first[1].starts_with("Load error string: "));
  EXPECT_TRUE(first[2].starts_with("Response info: "));
  EXPECT_EQ(log.count_prefix("HandleFailedToReceiveAd event received with message: "), 7);

  // A show on the slot requests once more; its failure schedules nothing.
  AdManager::ShowBanner(BannerAdType::BANNER, BannerAdPosition::TOP_CENTER);
  // Much longer than one retry gap. The total of eight is the earlier seven plus this one request;
  // a scheduled retry would make it nine.
  world.step_for(60);
  EXPECT_EQ(requests_for("dud").size(), 8u);
}

// The retry delay counts scaled game time. Half a second of it has passed when the game is paused,
// the 60 s at time scale 0 add nothing, and 9.4 s more bring it to 9.9 s. The last 0.2 s take it
// past 10.
TEST_F(AdsTest, APauseHoldsARetry) {
  config.units["dud"].fill_rate = 0;
  config.units["dud"].load_latency = 0.5;
  configure();
  make_manager({{{BannerAdType::BANNER, "dud"}}, {}, {}});
  initialize_ads();
  world.step_for(1);  // the first load has failed; its retry waits
  world.set_time_scale(0);
  world.step_for(60);
  EXPECT_EQ(requests_for("dud").size(), 1u);
  world.set_time_scale(1);
  world.step_for(9.4);
  EXPECT_EQ(requests_for("dud").size(), 1u);
  world.step_for(0.2);
  EXPECT_EQ(requests_for("dud").size(), 2u) << "10 s of play after the failure";
}

// A show does not cancel a pending retry. The retry is due no later than 11.1 s, and the steps add
// up to 1.1 + 1.1 + 9 = 11.2 s, so the test ends just after the third request went out, with its
// load still running.
TEST_F(AdsTest, ARetryThatFiresAfterALoadStartsAnotherRequest) {
  config.units["b"].loads = {LoadOutcome::no_fill};
  configure();
  make_manager({{{BannerAdType::BANNER, "b"}}, {}, {}});
  initialize_ads();
  world.step_for(1.1);                                                        // failed; the retry is due 10 s later
  AdManager::ShowBanner(BannerAdType::BANNER, BannerAdPosition::TOP_CENTER);  // reloads now
  world.step_for(1.1);
  ASSERT_TRUE(AdManager::IsBannerAvailable(BannerAdType::BANNER));
  world.step_for(9);
  EXPECT_EQ(requests_for("b").size(), 3u);
  EXPECT_FALSE(AdManager::IsBannerAvailable(BannerAdType::BANNER)) << "the retry dropped the loaded ad";
}

// The first load would finish at 2 s, but the slot is re-typed at 1 s, which moves its load to 3
// s. At 2.5 s nothing may have been reported; at 3.1 s exactly one load has been.
TEST_F(AdsTest, ARetypedSlotIgnoresItsOldLoad) {
  config.units["b"].load_latency = 2;
  configure();
  make_manager({{{BannerAdType::BANNER, "b"}}, {}, {}});
  initialize_ads();
  world.step_for(1);
  AdManager::ShowBanner(BannerAdType::SMARTBANNER, BannerAdPosition::TOP_CENTER);
  world.step_for(1.5);  // the first view's load was due meanwhile
  // The same unit object stays in the list across a re-typing; only its view is replaced.
  BannerObject& unit = *(*AdManager::arrayOfBanners)[0];
  EXPECT_FALSE(unit.IsLoaded());
  EXPECT_FALSE(AdManager::IsBannerAvailable(BannerAdType::SMARTBANNER));
  EXPECT_EQ(log.count("HandleAdLoaded event received"), 0);
  world.step_for(0.6);
  EXPECT_TRUE(AdManager::IsBannerAvailable(BannerAdType::SMARTBANNER));
  EXPECT_EQ(log.count("HandleAdLoaded event received"), 1);
  EXPECT_EQ(views_of("b").size(), 1u) << "the old view was destroyed";
}

TEST_F(AdsTest, BannerShowsAtAnchorsAndPoints) {
  configure();
  make_manager({{{BannerAdType::BANNER, "b"}}, {}, {}});
  initialize_ads();
  BannerObject& unit = *(*AdManager::arrayOfBanners)[0];
  // A show during loading is dropped, not queued: the stored position keeps its initial value and
  // the banner does not appear by itself once loaded.
  unit.Show(BannerAdPosition::BOTTOM_CENTER);
  EXPECT_FALSE(unit.IsShowing()) << "still loading: nothing is shown or stored";
  EXPECT_EQ(unit.selectedBannerAdPosition, ads::AdPosition::top);
  world.step_for(1.1);

  unit.Show(BannerAdPosition::BOTTOM_CENTER);
  EXPECT_EQ(views_of("b").at(0).anchor, ads::AdPosition::bottom);
  unit.Show(BannerAdPosition::CUSTOM_POSITION);
  EXPECT_EQ(views_of("b").at(0).anchor, ads::AdPosition::top) << "CUSTOM_POSITION anchors top, centred";
  EXPECT_TRUE(views_of("b").at(0).drawn());

  // Coordinates are cut toward zero, neither rounded nor floored: 3.7 gives 3 and not 4, and -0.5
  // gives 0 where flooring would give -1.
  const std::vector<std::pair<Vec2, std::pair<int, int>>> points = {{{12.9f, 40.2f}, {12, 40}},
                                                                    {{-0.5f, 3.7f}, {0, 3}}};
  for (auto& [p, want] : points) {
    unit.Show(p);
    EXPECT_FALSE(views_of("b").at(0).anchored);
    EXPECT_EQ(views_of("b").at(0).x_dp, want.first);
    EXPECT_EQ(views_of("b").at(0).y_dp, want.second);
  }
  unit.Hide();
  EXPECT_FALSE(unit.IsShowing());
  unit.Show(BannerAdPosition::TOP_LEFT);
  EXPECT_TRUE(unit.IsShowing()) << "shown again without a reload";
  EXPECT_EQ(requests_for("b").size(), 1u);

  // Same unit, different size: the loaded ad cannot be used, so a second request goes out and
  // nothing is visible until it is loaded and shown again.
  unit.Show(ads::AdSize::medium_rectangle(), Vec2{1, 1});
  EXPECT_FALSE(unit.IsShowing()) << "a new size reloads first";
  EXPECT_EQ(requests_for("b").size(), 2u);
}

// Clicking the banner opens a full-screen page, and closing that page is what counts as closing
// the banner. The unit then hides itself and requests a new ad, which loads but waits for another
// Show.
TEST_F(AdsTest, AClosedBannerLeavesTheScreenAndReloadsHidden) {
  configure();
  make_manager({{{BannerAdType::BANNER, "b"}}, {}, {}});
  initialize_ads();
  world.step_for(1.1);
  AdManager::ShowBanner(BannerAdType::BANNER, BannerAdPosition::TOP_CENTER);
  ASSERT_TRUE(net.click_banner(views_of("b").at(0).id));
  world.step();
  ASSERT_TRUE(net.fullscreen());
  EXPECT_EQ(net.fullscreen()->kind, AdKind::banner);
  net.close_fullscreen_ad();
  // The close event reaches the unit in this frame, so the log line, the hiding and the new
  // request are checked after it.
  world.step();
  EXPECT_EQ(log.count("HandleAdClosed event received"), 1);
  EXPECT_FALSE((*AdManager::arrayOfBanners)[0]->IsShowing());
  EXPECT_EQ(requests_for("b").size(), 2u);
  world.step_for(1.1);
  EXPECT_TRUE(AdManager::IsBannerAvailable(BannerAdType::BANNER));
  EXPECT_FALSE(views_of("b").at(0).visible) << "it needs a new Show";
}

// A component that counts its frames, to see that the game stands still under a full-screen ad.
struct FrameCounter : Component {
  int ticks = 0;
  void on_tick() override { ++ticks; }
};

TEST_F(AdsTest, AnInterstitialHoldsTheGameAndReloadsWhenClosed) {
  // Without a closing time the ad stays up until the test closes it, so the 30 s below pass
  // entirely underneath it.
  config.close_after.reset();
  configure();
  make_manager({{}, {"i"}, {}});
  auto& counter = world.create_object("Counter").add_component<FrameCounter>();
  initialize_ads();
  world.step_for(1.1);
  ASSERT_TRUE(AdManager::isInterstitialAvailable());
  AdManager::ShowInterstitial();
  // Checked before any frame runs: showing uses up the loaded ad at once, so a second show in the
  // same frame would find none.
  EXPECT_FALSE(AdManager::isInterstitialAvailable()) << "not loaded from the moment it is shown";
  world.step();
  ASSERT_TRUE(net.fullscreen());
  // Read only after the ad is up, so the frames that led to it do not disturb the comparison.
  const int ticks = counter.ticks;
  world.step_for(30);
  EXPECT_EQ(counter.ticks, ticks) << "no game frames while the ad covers the game";
  EXPECT_EQ(requests_for("i").size(), 1u);

  net.close_fullscreen_ad();
  world.step();
  EXPECT_EQ(requests_for("i").size(), 2u) << "the next ad is requested at once";
  EXPECT_FALSE(AdManager::isInterstitialAvailable());
  world.step_for(1.1);
  EXPECT_TRUE(AdManager::isInterstitialAvailable());
  // The counter moves again after closing, which shows the hold is lifted and not just that the
  // counter had stopped working.
  EXPECT_GT(counter.ticks, ticks);
}

TEST_F(AdsTest, NoInterstitialOrRewardedLoadedLogsAndDoesNothing) {
  // Applies to units without an entry of their own, here both "i" and "r". After 1.1 s their first
  // loads have failed and the retries are still about 10 s away.
  config.default_unit.fill_rate = 0;
  configure();
  make_manager({{}, {"i"}, {"r"}});
  initialize_ads();
  world.step_for(1.1);
  AdManager::ShowInterstitial();
  AdManager::ShowRewardBasedVideo([] {});
  EXPECT_EQ(log.count("Not A single Interstitial Ad Loaded Yet!"), 1);
  EXPECT_EQ(log.count("Not A single rewarded video Ad Loaded Yet!"), 1);
}

TEST_F(AdsTest, ARewardRunsItsCallbackOnceAndLoadsTheNextAd) {
  configure();
  make_manager({{}, {}, {"r"}});
  initialize_ads();
  world.step_for(1.1);
  ASSERT_TRUE(AdManager::isRewardedVideoAvailable());
  // Separate counters tell which callback ran. The second show must neither run its own callback
  // nor replace the first one.
  int a = 0, b = 0;
  AdManager::ShowRewardBasedVideo([&] { ++a; });
  AdManager::ShowRewardBasedVideo([&] { ++b; });  // already shown: not loaded, not stored
  // Long enough for the reward and the next request, but not for the next load: there are two
  // requests and still one loaded line.
  world.step_for(3.1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(log.contains("HandleRewardedAdRewarded event received for 10 coins"));
  EXPECT_EQ(log.count("HandleRewardedAdLoaded event received"), 1);
  EXPECT_EQ(requests_for("r").size(), 2u);
  // The stored callback is cleared after it has run, so the remaining 10 s, in which the ad goes
  // away and the next one loads, cannot run it again.
  EXPECT_FALSE((*AdManager::arrayOfRewardedVideo)[0]->receivedAction);
  world.step_for(10);
  EXPECT_EQ(a, 1);
  EXPECT_FALSE(net.fullscreen());
  EXPECT_TRUE(AdManager::isRewardedVideoAvailable());
  EXPECT_EQ(log.count("HandleRewardedAdLoaded event received"), 2);
}

// The ad loads but fails when shown. That has its own log line and none of the load error lines,
// yet it leads to the same delayed retry: a second request after 10 s and no reward.
TEST_F(AdsTest, AFailedRewardedShowRetries) {
  config.units["r"].shows = {engine::adnet::ShowOutcome::failed_show};
  configure();
  make_manager({{}, {}, {"r"}});
  initialize_ads();
  world.step_for(1.1);
  bool rewarded = false;
  AdManager::ShowRewardBasedVideo([&] { rewarded = true; });
  world.step();
  EXPECT_EQ(log.count_prefix("HandleRewardedAdFailedToShow event received with message: "), 1);
  EXPECT_EQ(log.count_prefix("Load error string: "), 0);
  world.step_for(10);
  EXPECT_EQ(requests_for("r").size(), 2u);
  EXPECT_FALSE(rewarded);
}

TEST_F(AdsTest, ARetryWithoutAManagerDoesNothing) {
  config.default_unit.fill_rate = 0;
  configure();
  AdManager& m = make_manager({{{BannerAdType::BANNER, "b"}}, {"i"}, {"r"}});
  initialize_ads();
  // Destroyed while the first loads are still under way. The units live in class-level lists and
  // outlast the manager, so they still receive the failures.
  world.destroy(m.game_object());
  world.step_for(30);  // failures arrive with no manager to run their retries
  EXPECT_FALSE(AdManager::instance);
  EXPECT_EQ(net.requests().size(), 3u);
  // The failure was counted as a first retry, but without a manager the wait never runs, so the
  // request count stays at the initial three.
  EXPECT_EQ((*AdManager::arrayOfBanners)[0]->bannerAdCounter, 1);
}

}  // namespace
}  // namespace bh::test
