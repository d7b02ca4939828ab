// The ad manager over the simulated network: start-up, consent, banner slots, switches, offline.
#include <thread>

#include "tests/ads/ads_fixture.h"

namespace bh::test {
namespace {

// One slot per ad format, in the order banner, interstitial, rewarded. Tests that use it count on
// a completed start making exactly three requests and building lists of size 1.
const AdSlots kOneOfEach{{{BannerAdType::BANNER, "banner-1"}}, {"inter-1"}, {"rewarded-1"}};

// Missing consent and a stored 1 must behave alike; only a stored 0 sends the refusal to both
// mediation adapters and adds the two extras. Each case pairs the calls made to the adapters with
// the extras every request has to carry.
TEST_F(AdsTest, ConsentDecidesTheSignalsAndEveryRequestsExtras) {
  struct Case {
    std::optional<int> gdpr;
    std::vector<std::string> consent_calls;
    ads::AdRequest::Extras extras;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {"mediation_a.set_has_user_consent(true)"}, {}},
      {1, {"mediation_a.set_has_user_consent(true)"}, {}},
      {0,
       {"mediation_a.set_has_user_consent(false)", "mediation_b.add_data_use_consent(non_behavioral)"},
       {{"npa", "1"}, {"rdp", "1"}}},
  };
  for (const Case& c : cases) {
    World w;  // a fresh runtime per case: stored settings and class-level state start clean
    AdNetwork& n = w.service<AdNetwork>();
    // Tests that the optional is present, not its value, so the 0 of the third case is stored too.
    // For the first case the key stays absent, which is different from storing the 1 of the
    // second.
    if (c.gdpr) settings::set_int("GDPR", *c.gdpr);
    w.register_scene("s", [&](World& sw) {
      auto& m = sw.create_object("AdManager").add_component<AdManager>();
      // Banner slots are held through shared pointers because showing a banner can change the type
      // inside the record itself; the other two formats are plain id lists.
      m.Android_arrayOfBannerID = {std::make_shared<BannerData>(BannerData{BannerAdType::BANNER, "b"})};
      m.Android_arrayOfInterstitialID = {"i"};
      m.Android_arrayOfRewardedVideoID = {"r"};
    });
    w.load_scene_now("s");
    w.step_for(1.5);
    SCOPED_TRACE(c.gdpr ? std::to_string(*c.gdpr) : "missing");
    // A failed ASSERT leaves the whole test, so the remaining cases are skipped, while the EXPECT
    // lines let the loop go on. The trace above names the stored value in either kind of failure.
    ASSERT_TRUE(*AdManager::isAdInit);
    EXPECT_EQ(n.consent_calls(), c.consent_calls);
    // Guards the dereference in the next line.
    ASSERT_TRUE(n.request_configuration());
    EXPECT_TRUE(n.request_configuration()->same_app_key_enabled());
    ASSERT_EQ(n.requests().size(), 3u) << "one request per unit";
    for (auto& r : n.requests()) EXPECT_EQ(r.extras, c.extras) << r.ad_unit_id;
  }
}

// Consent is withdrawn between two requests of the same unit. The first must go out without extras
// and the second with them, which fails if the extras are worked out once at start-up and kept.
TEST_F(AdsTest, ConsentIsReadForEveryRequest) {
  configure();
  make_manager({{{BannerAdType::BANNER, "b"}}, {}, {}});
  initialize_ads();
  AdManager::SetGDPRConsent(false);
  // The fallback passed here is 1, so a setting that was never written would read as 1 and fail
  // the check.
  EXPECT_EQ(settings::get_int("GDPR", 1), 0);
  AdManager::ShowBanner(BannerAdType::SMARTBANNER, BannerAdPosition::TOP_CENTER);  // re-types: a new request
  // One request from the start and one from the re-typing. The list is in request order, and the
  // lines below index both entries.
  ASSERT_EQ(requests_for("b").size(), 2u);
  EXPECT_TRUE(requests_for("b")[0].extras.empty());
  EXPECT_EQ(requests_for("b")[1].extras, (ads::AdRequest::Extras{{"npa", "1"}, {"rdp", "1"}}));
}

// Separates calling the SDK from its answer: after one frame InitializationCalled is set but
// isAdInit is not. The units exist only once the answer has arrived.
TEST_F(AdsTest, InitialisationBuildsOneUnitPerSlotAndLogsTheAdapters) {
  configure();
  AdManager& m =
      make_manager({{{BannerAdType::BANNER, "b1"}, {BannerAdType::MEDIUM_RECTANGLE, "b2"}}, {"i1", "i2"}, {"r1"}});
  EXPECT_EQ(world.device().sleep_timeout, screen::kNeverSleep);
  EXPECT_EQ(world.device().target_frame_rate, world.device().refresh_rate);
  EXPECT_EQ(*AdManager::appID, "app-1");
  world.step();
  EXPECT_TRUE(m.InitializationCalled);
  EXPECT_FALSE(*AdManager::isAdInit) << "the SDK answers later";
  initialize_ads();
  EXPECT_EQ(AdManager::arrayOfBanners->size(), 2u);
  EXPECT_EQ(AdManager::arrayOfInititials->size(), 2u);
  EXPECT_EQ(AdManager::arrayOfRewardedVideo->size(), 1u);
  EXPECT_EQ(requests_for("i2").size(), 1u);
  const std::vector<std::string> expected = {"Adapter: adnet.direct is initialized.",
                                             "Adapter: adnet.mediation_a is initialized.",
                                             "Adapter: adnet.mediation_b not ready.", "Admob Initialized"};
  std::vector<std::string> got;
  // Keeps only the start-up lines, in the order they were logged, so the comparison also checks
  // that the completion line follows every adapter line. An adapter that is not ready is reported
  // but does not hold up completion.
  for (auto& l : log.lines())
    if (l.starts_with("Adapter: ") || l == "Admob Initialized") got.push_back(l);
  EXPECT_EQ(got, expected);
}

// Goes through start-up, loading and a rewarded show, all of which log when debugging is allowed,
// and expects an empty log at the end.
TEST_F(AdsTest, DebugLinesOnlyWhenAllowed) {
  AdManager::IS_DEBUG_ALLOWED = false;
  configure();
  make_manager(kOneOfEach);
  initialize_ads();
  world.step_for(2);
  AdManager::ShowRewardBasedVideo([] {});
  world.step_for(10);
  // The streamed part is evaluated only when the expectation fails, so front() is never called on
  // an empty log.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

// Calls Initialize at three awkward moments: while the first start is pending, offline after
// completion, and online again. The unit lists belong to the class, so a second build would show
// up in their sizes, in the request count of three, or as a second completion line.
TEST_F(AdsTest, ASecondStartAfterCompletionBuildsNothing) {
  configure();
  make_manager(kOneOfEach);
  world.step();
  AdManager::Initialize();  // while the first start is still pending
  initialize_ads();
  world.step_for(2);
  go_offline();
  // IsInitialized answers false without a connection even though the start has completed, so the
  // next call comes at a time when the manager does not report itself as ready.
  EXPECT_FALSE(AdManager::IsInitialized());
  AdManager::Initialize();
  world.step_for(3);
  go_online();
  AdManager::Initialize();
  world.step_for(3);
  EXPECT_EQ(AdManager::arrayOfBanners->size(), 1u);
  EXPECT_EQ(AdManager::arrayOfInititials->size(), 1u);
  EXPECT_EQ(AdManager::arrayOfRewardedVideo->size(), 1u);
  EXPECT_EQ(net.requests().size(), 3u);
  EXPECT_EQ(log.count("Admob Initialized"), 1);
}

TEST_F(AdsTest, AnInitialisationThatNeverCompletesBlocksNothing) {
  // An empty optional means the network never answers the initialisation. It is cleared before
  // configure(), as every test here does with its config changes.
  config.initialize_after.reset();
  configure();
  AdManager& m = make_manager(kOneOfEach);
  // Thirty seconds without an answer gives a repeated attempt ample time to appear in the call
  // count below.
  world.step_for(30);
  EXPECT_TRUE(m.InitializationCalled);
  EXPECT_EQ(net.initialize_calls(), 1) << "no second attempt";
  EXPECT_FALSE(AdManager::IsInitialized());
  EXPECT_FALSE(AdManager::IsBannerAvailable(BannerAdType::BANNER));
  EXPECT_FALSE(AdManager::isInterstitialAvailable());
  EXPECT_FALSE(AdManager::isRewardedVideoAvailable());
  // The callback captures this by reference. It stays false only if the request to show a rewarded
  // ad is dropped, not kept for later.
  bool rewarded = false;
  AdManager::ShowBanner(BannerAdType::BANNER, BannerAdPosition::TOP_CENTER);
  AdManager::ShowBanner(BannerAdType::BANNER, Vec2{10, 10});
  AdManager::HideBanner(BannerAdType::BANNER);
  AdManager::HideAllBanners();
  AdManager::ShowInterstitial();
  AdManager::ShowRewardBasedVideo([&] { rewarded = true; });
  // The clock already stands past 30 s, so the check uses the difference. A full-screen ad would
  // hold the frames; none may do so here.
  const double before = world.now();
  world.step_for(5);
  EXPECT_NEAR(world.now() - before, 5, 1e-6) << "the game runs on";
  EXPECT_FALSE(world.frames_held());
  EXPECT_TRUE(net.requests().empty());
  EXPECT_FALSE(rewarded);
}

// Closes both gates before the manager exists, then opens them one at a time. Each wait in between
// shows that the gate still closed is enough to stop the start.
TEST_F(AdsTest, StartWaitsForConnectivityAndAllowedAds) {
  configure();
  go_offline();
  // Works without a manager: the switch is class-level and is already in force when the manager is
  // created.
  AdManager::RemoveAds();
  AdManager& m = make_manager(kOneOfEach);
  world.step_for(2);
  EXPECT_FALSE(m.InitializationCalled);
  go_online();
  world.step_for(2);
  EXPECT_FALSE(m.InitializationCalled) << "ads are switched off";
  AdManager::AllowAds();
  // A single frame is enough and nothing calls Initialize, so the waiting manager keeps checking
  // the conditions by itself.
  world.step();
  EXPECT_TRUE(m.InitializationCalled);
  // The count also covers the earlier waits: neither of them reached the network.
  EXPECT_EQ(net.initialize_calls(), 1);
}

TEST_F(AdsTest, WithoutAutoInitialiseOnlyACallStarts) {
  configure();
  AdSlots slots = kOneOfEach;
  slots.auto_initialize = false;
  make_manager(slots);
  // An automatic start takes one frame in the tests above, so three seconds with no call to the
  // network shows that the flag holds it back.
  world.step_for(3);
  EXPECT_EQ(net.initialize_calls(), 0);
  AdManager::Initialize();
  initialize_ads();
}

TEST_F(AdsTest, ALaterManagerDestroysItselfAndTheFirstKeepsItsState) {
  configure();
  AdManager& first = make_manager(kOneOfEach, "one");
  initialize_ads();
  // A Ref reads as false once its component is destroyed, so the newcomer can be checked after it
  // is gone. A plain pointer would be left dangling.
  Ref<AdManager> second;
  world.register_scene("two", [&](World& w) {
    auto& m = w.create_object("AdManager").add_component<AdManager>();
    // These values differ from the first manager's on purpose. If the newcomer overwrote the
    // shared state, the app id would read "other" and the interstitial list would have two entries
    // instead of one.
    m.android_AppID = "other";
    m.Android_arrayOfInterstitialID = {"x", "y"};
    second = &m;
  });
  world.load_scene_now("two");
  world.step();
  EXPECT_FALSE(second) << "the newcomer's object is gone";
  EXPECT_EQ(AdManager::instance.get(), &first);
  EXPECT_EQ(*AdManager::appID, "app-1");
  EXPECT_EQ(AdManager::arrayOfInterstitialID->size(), 1u);
  EXPECT_TRUE(AdManager::IsInitialized());
}

// BANNER and SMARTBANNER form one family, MEDIUM_RECTANGLE and LEADERBOARD another. Asking for a
// type no slot currently has changes a slot of the same family and reloads it; the other family's
// slot keeps its type.
TEST_F(AdsTest, RetypingStaysWithinAFamily) {
  configure();
  AdManager& m = make_manager({{{BannerAdType::BANNER, "small"}, {BannerAdType::MEDIUM_RECTANGLE, "large"}}, {}, {}});
  initialize_ads();
  world.step_for(1.1);
  ASSERT_TRUE(AdManager::IsBannerAvailable(BannerAdType::BANNER));
  // References to the authored records, not copies, so the checks below see a type that the
  // manager changes in place.
  const BannerData& small = *m.Android_arrayOfBannerID[0];
  const BannerData& large = *m.Android_arrayOfBannerID[1];

  AdManager::ShowBanner(BannerAdType::SMARTBANNER, BannerAdPosition::TOP_CENTER);
  EXPECT_EQ(small.bannerAdType, BannerAdType::SMARTBANNER) << "the authored record is re-typed";
  EXPECT_EQ(requests_for("small").size(), 2u);
  EXPECT_FALSE(views_of("small").at(0).visible) << "a re-typing reloads and shows nothing";
  EXPECT_EQ(views_of("small").at(0).requested, ads::AdSize::smart_banner());
  // Lets the reload finish. Only then does the second, identical call find a loaded slot of that
  // type and show it.
  world.step_for(1.1);
  AdManager::ShowBanner(BannerAdType::SMARTBANNER, BannerAdPosition::TOP_CENTER);
  EXPECT_TRUE(views_of("small").at(0).drawn());
  EXPECT_EQ(requests_for("small").size(), 2u) << "a loaded slot of the type shows without a reload";

  AdManager::ShowBanner(BannerAdType::BANNER, BannerAdPosition::TOP_CENTER);
  EXPECT_EQ(small.bannerAdType, BannerAdType::BANNER);
  EXPECT_EQ(views_of("small").at(0).requested, ads::AdSize::banner());

  // "small" comes first in the list, yet "large" is taken, so the family decides and not the
  // position.
  AdManager::ShowBanner(BannerAdType::LEADERBOARD, BannerAdPosition::BOTTOM_CENTER);
  EXPECT_EQ(large.bannerAdType, BannerAdType::LEADERBOARD);
  EXPECT_EQ(small.bannerAdType, BannerAdType::BANNER);
  EXPECT_EQ(views_of("large").at(0).requested, ads::AdSize::leaderboard());
}

// Both slots belong to the small family, ADOPTIVEBANNER included, so a request for either large
// type finds nothing to re-type. Both forms of ShowBanner are tried, by anchor and by point.
TEST_F(AdsTest, NoSlotOfTheFamilyMeansNothingHappens) {
  configure();
  make_manager({{{BannerAdType::BANNER, "small"}, {BannerAdType::ADOPTIVEBANNER, "small2"}}, {}, {}});
  initialize_ads();
  world.step_for(1.1);
  // Taken after the first loads are done, so any growth would come from the two shows.
  const size_t requests = net.requests().size();
  AdManager::ShowBanner(BannerAdType::LEADERBOARD, BannerAdPosition::TOP_CENTER);
  AdManager::ShowBanner(BannerAdType::MEDIUM_RECTANGLE, Vec2{0, 0});
  EXPECT_EQ(net.requests().size(), requests);
  EXPECT_EQ((*AdManager::arrayOfBannerID)[0]->bannerAdType, BannerAdType::BANNER);
  EXPECT_EQ((*AdManager::arrayOfBannerID)[1]->bannerAdType, BannerAdType::ADOPTIVEBANNER);
}

TEST_F(AdsTest, TheFirstSlotOfATypeDecidesShowAndHide) {
  // Still loading throughout the test, while "fast" is ready after about a second.
  config.units["slow"].load_latency = 30;
  configure();
  make_manager({{{BannerAdType::BANNER, "slow"}, {BannerAdType::BANNER, "fast"}}, {}, {}});
  initialize_ads();
  world.step_for(1.1);
  // Availability accepts any loaded slot of the type, but ShowBanner goes to the first one. Here
  // that slot is still loading, so it is requested again (1 + 1 = 2) and the ready second slot
  // stays hidden.
  EXPECT_TRUE(AdManager::IsBannerAvailable(BannerAdType::BANNER)) << "the second slot has loaded";
  AdManager::ShowBanner(BannerAdType::BANNER, BannerAdPosition::TOP_CENTER);
  EXPECT_EQ(requests_for("slow").size(), 2u) << "the first slot reloads";
  EXPECT_FALSE(views_of("fast").at(0).visible);

  (*AdManager::arrayOfBanners)[1]->Show(BannerAdPosition::TOP_CENTER);
  // The second unit was shown directly, past the manager. Hiding by type reaches only "slow", so
  // "fast" stays until HideAllBanners goes through every unit.
  AdManager::HideBanner(BannerAdType::BANNER);
  EXPECT_TRUE(views_of("fast").at(0).visible) << "HideBanner looks only at the first slot";
  AdManager::HideAllBanners();
  EXPECT_FALSE(views_of("fast").at(0).visible);
}

TEST_F(AdsTest, OfflineOnlyHideAllBannersStillWorks) {
  configure();
  make_manager({{{BannerAdType::BANNER, "a"}, {BannerAdType::MEDIUM_RECTANGLE, "b"}}, {"i"}, {}});
  initialize_ads();
  world.step_for(1.1);
  AdManager::ShowBanner(BannerAdType::BANNER, BannerAdPosition::TOP_CENTER);
  AdManager::ShowBanner(BannerAdType::MEDIUM_RECTANGLE, BannerAdPosition::BOTTOM_LEFT);
  go_offline();
  EXPECT_FALSE(AdManager::IsBannerAvailable(BannerAdType::BANNER));
  EXPECT_FALSE(AdManager::isInterstitialAvailable());
  AdManager::HideBanner(BannerAdType::BANNER);
  // Online this would re-type slot "a" and request again. The count staying at one, with the
  // banner still drawn, shows that both this call and the HideBanner above were ignored.
  AdManager::ShowBanner(BannerAdType::SMARTBANNER, BannerAdPosition::TOP_CENTER);
  EXPECT_TRUE(views_of("a").at(0).drawn());
  EXPECT_EQ(requests_for("a").size(), 1u);
  AdManager::HideAllBanners();
  EXPECT_FALSE(views_of("a").at(0).visible);
  EXPECT_FALSE(views_of("b").at(0).visible);
  go_online();
  // No frame runs after reconnecting: the loaded ad was kept, and only the answer depended on the
  // connection.
  EXPECT_TRUE(AdManager::isInterstitialAvailable()) << "back online, the same units answer again";
}

TEST_F(AdsTest, RemoveAdsSwitchesEverythingOffAtOnce) {
  configure();
  make_manager(kOneOfEach);
  initialize_ads();
  world.step_for(1.1);
  AdManager::ShowBanner(BannerAdType::BANNER, BannerAdPosition::TOP_CENTER);
  ASSERT_TRUE(views_of("banner-1").at(0).drawn());
  ASSERT_TRUE(AdManager::isInterstitialAvailable());

  AdManager::RemoveAds();
  EXPECT_TRUE(AdManager::isAdsRemoved());
  EXPECT_FALSE(AdManager::IsBannerAvailable(BannerAdType::BANNER));
  EXPECT_FALSE(AdManager::isInterstitialAvailable());
  EXPECT_FALSE(AdManager::isRewardedVideoAvailable());
  AdManager::HideBanner(BannerAdType::BANNER);
  // Unlike when offline, this call does nothing either while ads are removed; the banner goes only
  // after AllowAds.
  AdManager::HideAllBanners();
  AdManager::ShowInterstitial();
  AdManager::ShowRewardBasedVideo([] {});
  // Gives a full-screen ad a frame in which to appear, so that its absence below means something.
  world.step();
  EXPECT_TRUE(views_of("banner-1").at(0).drawn()) << "a banner on screen stays";
  EXPECT_FALSE(net.fullscreen());
  EXPECT_EQ(AdManager::arrayOfBanners->size(), 1u) << "units are kept";

  AdManager::AllowAds();
  EXPECT_TRUE(AdManager::isInterstitialAvailable());
  AdManager::HideAllBanners();
  EXPECT_FALSE(views_of("banner-1").at(0).visible);
}

// Every event the network produces reaches the game on the main thread, through a whole session:
// start-up, loads, failures and retries, banner clicks, interstitial and rewarded shows.
TEST_F(AdsTest, SdkEventsReachGameCodeOnlyOnTheMainThread) {
  // Outcomes are used up in order, one per load. With retries 10 s after each failure and 0.3 s
  // per load, the third attempt ends at about 0.3 + 10.3 + 10.3 = 20.9 s, inside the 25 s run
  // below.
  config.units["flaky"].loads = {LoadOutcome::no_fill, LoadOutcome::network_error};
  config.units["flaky"].load_latency = 0.3;
  configure();
  const auto main_thread = std::this_thread::get_id();
  int events = 0, off_main = 0;
  net.set_delivery_observer([&](const engine::adnet::Event&) {
    ++events;
    if (std::this_thread::get_id() != main_thread) ++off_main;
  });
  make_manager({{{BannerAdType::BANNER, "b"}, {BannerAdType::MEDIUM_RECTANGLE, "flaky"}}, {"i"}, {"r"}});
  initialize_ads();
  world.step_for(25);
  AdManager::ShowBanner(BannerAdType::BANNER, BannerAdPosition::TOP_CENTER);
  ASSERT_TRUE(net.click_banner(views_of("b").at(0).id));
  world.step_for(6);
  AdManager::ShowInterstitial();
  world.step_for(6);
  // Collecting thread ids checks two things in one comparison: the reward ran exactly once, and it
  // ran on the main thread.
  std::vector<std::thread::id> reward_threads;
  AdManager::ShowRewardBasedVideo([&] { reward_threads.push_back(std::this_thread::get_id()); });
  world.step_for(6);
  EXPECT_EQ(off_main, 0);
  // Keeps the zero above from passing merely because hardly any events were delivered.
  EXPECT_GE(events, 10);
  EXPECT_EQ(reward_threads, std::vector<std::thread::id>{main_thread});
}

}  // namespace
}  // namespace bh::test
