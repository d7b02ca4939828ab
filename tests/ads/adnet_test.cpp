// The simulated ad network on its own: settings, event delivery, held frames, determinism.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "engine/adnet/ad_config.h"
#include "engine/adnet/ad_network.h"
#include "engine/core/world.h"
#include "engine/ui/pointer_driver.h"
#include "engine/ui/ui_service.h"
#include "platform/Ads.h"
#include "platform/UI.h"

namespace bh::test {
namespace {

using engine::adnet::AdNetwork;
using engine::adnet::Config;
using engine::adnet::LoadOutcome;
using engine::adnet::ShowOutcome;

TEST(AdConfig, ReadsEveryField) {
  std::string error;
  // Unit "u1" sets only its loads and shows, and no unit "other" is listed, so the checks below
  // cover both a partly filled unit and a missing one.
  auto c = engine::adnet::parse_config(R"({
    "initialize_after_seconds": "never",
    "adapters": [{"name": "x", "ready": false, "description": "d"}],
    "default_unit": {"fill_rate": 0.25, "load_latency_seconds": 2},
    "units": {"u1": {"loads": ["no_fill", "network_error", "fill"], "shows": ["failed_show"]}},
    "reward_after_seconds": 1, "close_after_seconds": "never",
    "reward": {"amount": 5, "type": "gems"}})",
                                       "ads.json", error);
  ASSERT_TRUE(c) << error;
  // The word "never" becomes an empty optional, the same state the later tests make with reset().
  EXPECT_FALSE(c->initialize_after);
  EXPECT_FALSE(c->close_after);
  ASSERT_EQ(c->adapters.size(), 1u);
  EXPECT_FALSE(c->adapters[0].ready);
  EXPECT_EQ(c->unit("u1").fill_rate, 0.25) << "a unit starts from the default unit";
  EXPECT_EQ(c->unit("u1").loads,
            (std::vector<LoadOutcome>{LoadOutcome::no_fill, LoadOutcome::network_error, LoadOutcome::fill}));
  EXPECT_EQ(c->unit("u1").shows, std::vector<ShowOutcome>{ShowOutcome::failed_show});
  // A unit id without an entry of its own gets the default unit, here with a latency of 2 s.
  EXPECT_EQ(c->unit("other").load_latency, 2);
  EXPECT_EQ(c->reward.type, "gems");
}

TEST(AdConfig, FaultsNameTheFileAndField) {
  // Each text holds one fault. The path runs from the file through dotted fields, with unit names
  // in quotes and list positions from zero: "nofill" is the second entry of unit a, hence
  // loads[1].
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{", "ads.json: not valid JSON"},
      {R"({"fill": 1})", "ads.json: fill: unknown key"},
      {R"({"default_unit": {"fill_rate": 1.5}})", "ads.json: default_unit.fill_rate: expected a number from 0 to 1"},
      {R"({"units": {"a": {"loads": ["fill", "nofill"]}}})", "ads.json: units.\"a\".loads[1]: expected one of"},
      {R"({"initialize_after_seconds": -1})", "ads.json: initialize_after_seconds: expected seconds"},
      {R"({"adapters": [{"ready": true}]})", "ads.json: adapters[0].name: expected a name"},
  };
  for (auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(engine::adnet::parse_config(text, "ads.json", error)) << text;
    // rfind from position 0 can match only at the very start, so this is a prefix test. What
    // follows the prefix, such as the list of allowed values, may change freely.
    EXPECT_EQ(error.rfind(message, 0), 0u) << "got: " << error;
  }
}

TEST(AdConfig, TheShippedFileIsValid) {
  std::string error;
  // The path is joined from adjacent literals, so BARKHAUS_CONTENT_DIR must be defined as a string
  // literal.
  auto c = engine::adnet::load_config(BARKHAUS_CONTENT_DIR "/ads.json", error);
  ASSERT_TRUE(c) << error;
  // An empty value would mean "never", and the SDK would not finish starting.
  EXPECT_TRUE(c->initialize_after);
}

// Tests adjust config first and then hand it over with configure(). Ads are locals of the test
// body, so they are destroyed before the world they belong to.
struct NetTest : ::testing::Test {
  World world;
  AdNetwork& net = world.service<AdNetwork>();
  Config config;
  NetTest() {
    // Half a second lets one step_for(1) cover a whole load. The reward at 3 s falls before the
    // close at 5 s, so an ad left alone earns its reward.
    config.default_unit.load_latency = 0.5;
    config.close_after = 5;
    config.reward_after = 3;
  }
};

TEST_F(NetTest, EventsArriveOnTheMainThreadInTheFrameAfterTheirTime) {
  net.configure(config);
  ads::InterstitialAd ad("i");
  std::vector<std::thread::id> threads;
  int loaded_at = -1;
  ad.on_ad_loaded = [&] {
    threads.push_back(std::this_thread::get_id());
    loaded_at = static_cast<int>(world.frame());
  };
  ad.load_ad(ads::AdRequest::Builder().build());
  world.step_for(1);
  // Headless frames run at 60 a second, so 0.5 s is frame 30.
  EXPECT_EQ(loaded_at, 30) << "0.5 s after the load at time 0";
  // One entry means the event came once in the whole second; it also guards the index below.
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0], std::this_thread::get_id());
  EXPECT_NE(net.worker_thread(), std::this_thread::get_id()) << "the network runs a thread of its own";
  EXPECT_TRUE(ad.is_loaded());
}

// Both loads start at the same time with the same latency, so their events fall due together.
// Delivery must check each target just before its event, since the first handler destroys the
// second ad.
TEST_F(NetTest, ADestroyedObjectGetsNoFurtherEvents) {
  net.configure(config);
  auto first = std::make_unique<ads::InterstitialAd>("a");
  auto second = std::make_unique<ads::InterstitialAd>("b");
  int second_loaded = 0;
  first->on_ad_loaded = [&] { second.reset(); };  // the second's event is in the same batch
  second->on_ad_loaded = [&] { ++second_loaded; };
  first->load_ad(ads::AdRequest::Builder().build());
  second->load_ad(ads::AdRequest::Builder().build());
  world.step_for(1);
  EXPECT_FALSE(second);
  EXPECT_EQ(second_loaded, 0);

  ads::BannerView view("v", ads::AdSize::banner(), ads::AdPosition::top);
  int loads = 0;
  view.on_ad_loaded = [&] { ++loads; };
  view.load_ad(ads::AdRequest::Builder().build());
  // The C++ object lives on after destroy(), unlike the ad above, yet the load due at 0.5 s must
  // still be dropped.
  view.destroy();
  world.step_for(1);
  EXPECT_EQ(loads, 0);
  EXPECT_TRUE(net.banners().empty());
}

TEST_F(NetTest, AFullScreenAdHoldsTheGameUntilItsCloseButton) {
  // With no automatic close, the ad stays up until close_fullscreen_ad() is called, however long
  // the test steps.
  config.close_after.reset();
  net.configure(config);
  ads::RewardedAd ad("r");
  std::vector<std::string> seen;
  ad.on_ad_opening = [&] { seen.push_back("opening"); };
  ad.on_user_earned_reward = [&](const ads::Reward& r) { seen.push_back("reward " + r.type); };
  ad.on_ad_closed = [&] { seen.push_back("closed"); };
  ad.load_ad(ads::AdRequest::Builder().build());
  world.step_for(1);
  ASSERT_TRUE(ad.is_loaded());
  ad.show();
  EXPECT_FALSE(ad.is_loaded()) << "not loaded from the moment it is shown";
  // show() clears the loaded state at once, but the ad takes the screen only when a frame runs.
  world.step();
  ASSERT_TRUE(net.fullscreen());
  EXPECT_TRUE(world.frames_held());
  const double game_time = world.now();
  // Ten seconds go well past the reward at 3 s, so the network's time must run on while the game's
  // is held.
  world.step_for(10);
  EXPECT_EQ(world.now(), game_time) << "game time stands still under the ad";
  EXPECT_EQ(seen, (std::vector<std::string>{"opening", "reward coins"})) << "SDK events still arrive";
  const auto& button = net.fullscreen()->close_button;
  // The button's frame is measured from the top-left, so these two bounds place it in the upper
  // right of the screen.
  EXPECT_GT(button.x, world.device().width / 2);
  EXPECT_LT(button.y, world.device().height / 4);
  EXPECT_TRUE(net.close_fullscreen_ad());
  world.step();
  EXPECT_FALSE(net.fullscreen());
  EXPECT_FALSE(world.frames_held());
  // The step before this one ends the hold; game time is checked only after one more frame.
  world.step();
  EXPECT_GT(world.now(), game_time);
  EXPECT_EQ(seen.back(), "closed");
}

// The window's taps and the tests' go one way: through the pointer events of the input phase.
TEST_F(NetTest, TheCloseButtonIsATapAndNothingBeneathTheAdSeesThePointer) {
  config.close_after.reset();
  net.configure(config);
  // A game button over the whole screen, the close button's corner included.
  auto& canvas = world.create_object("Canvas");
  canvas.add_component<Canvas>();
  auto& cover = world.create_object("Cover", &canvas);
  auto& rect = cover.add_component<UIRect>();
  // Anchors from 0 to 1 with a zero size delta stretch the button over its whole parent.
  rect.anchor_min = {0, 0};
  rect.anchor_max = {1, 1};
  rect.size_delta = {0, 0};
  int presses = 0;
  cover.add_component<Button>().on_click.add([&] { ++presses; });
  const Vec2 middle{640, 360};
  engine::pointer::tap(world, middle);
  // This proves the button works uncovered, so an unchanged count later is due to the ad.
  ASSERT_EQ(presses, 1);

  ads::InterstitialAd ad("i");
  int closes = 0;
  ad.on_ad_closed = [&] { ++closes; };
  ad.load_ad(ads::AdRequest::Builder().build());
  world.step_for(1);
  ui::pointer_down(1, middle);  // a finger on the game's button as the ad opens
  // The press has to be processed before the ad opens, so that its release arrives while the ad
  // covers the button.
  world.step();
  ad.show();
  world.step();
  ASSERT_TRUE(net.fullscreen());
  const auto& b = net.fullscreen()->close_button;  // top-left origin
  // Pointer positions count y from the bottom, the button's frame from the top. With a height of
  // 720, a button at y 20 and 40 high has its centre at 720 - 20 - 20 = 680.
  const Vec2 close{b.x + b.width * 0.5f, static_cast<float>(world.device().height - b.y) - b.height * 0.5f};
  const double game_time = world.now();

  ui::pointer_up(1, middle);
  engine::pointer::tap(world, middle);
  engine::pointer::drag(world, close, middle, 3);  // down on the button, up away from it
  ui::pointer_down(2, middle);
  ui::pointer_up(2, close);  // up on the button, down away from it
  world.step_for(1);
  EXPECT_EQ(presses, 1) << "a pointer reached the game's UI under the ad";
  // The release must still end the hold on the pointer even though it does not count as a press.
  EXPECT_FALSE(ui::pointer_held(1)) << "the covered finger is still held by the game's button";
  ASSERT_TRUE(net.fullscreen()) << "only a tap on the close button closes the ad";
  EXPECT_TRUE(world.frames_held());
  EXPECT_EQ(world.now(), game_time);

  engine::pointer::tap(world, close);
  world.step();
  EXPECT_FALSE(net.fullscreen());
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(world.frames_held());
  EXPECT_GT(world.now(), game_time) << "the game's frames run again";
  EXPECT_EQ(presses, 1) << "the closing tap pressed the button beneath";
  // The game's button answers again, so the ad's block on input ended with the ad.
  engine::pointer::tap(world, middle);
  EXPECT_EQ(presses, 2);
}

TEST_F(NetTest, ClosingBeforeTheRewardTimeEarnsNothing) {
  net.configure(config);
  ads::RewardedAd ad("r");
  int rewards = 0, closes = 0;
  ad.on_user_earned_reward = [&](const ads::Reward&) { ++rewards; };
  ad.on_ad_closed = [&] { ++closes; };
  ad.load_ad(ads::AdRequest::Builder().build());
  world.step_for(1);
  ad.show();
  world.step_for(1);
  net.close_fullscreen_ad();
  net.close_fullscreen_ad();  // a double tap closes once
  // The ad was up for 1 s of the 3 s needed. Ten more seconds pass both the reward time and the
  // automatic close at 5 s, so a leftover of either would show in the counts.
  world.step_for(10);
  EXPECT_EQ(rewards, 0);
  EXPECT_EQ(closes, 1);
}

TEST_F(NetTest, ScriptedFailuresThenFillRate) {
  // Scripted outcomes are used up in order, one for each load. The third load finds the list empty
  // and falls to the fill rate, which at 1 always fills.
  config.units["u"].loads = {LoadOutcome::no_fill, LoadOutcome::network_error};
  config.units["u"].shows = {ShowOutcome::failed_show};
  config.units["u"].fill_rate = 1;
  config.units["u"].load_latency = 0.5;
  net.configure(config);
  ads::InterstitialAd ad("u");
  std::vector<int> codes;
  int failed_shows = 0;
  ad.on_ad_failed_to_load = [&](const ads::AdFailedToLoadEventArgs& a) { codes.push_back(a.load_ad_error.code()); };
  ad.on_ad_failed_to_show = [&](const ads::AdErrorEventArgs&) { ++failed_shows; };
  for (int i = 0; i < 3; ++i) {
    ad.load_ad(ads::AdRequest::Builder().build());
    // One second outlasts the 0.5 s latency, so each load is answered before the next begins.
    world.step_for(1);
  }
  EXPECT_EQ(codes, (std::vector<int>{ads::AdError::kNoFill, ads::AdError::kNetworkError}));
  ASSERT_TRUE(ad.is_loaded());
  ad.show();
  world.step();
  EXPECT_EQ(failed_shows, 1);
  EXPECT_FALSE(net.fullscreen());

  world.device().reachability = app::Reachability::not_reachable;
  ad.load_ad(ads::AdRequest::Builder().build());
  world.step_for(1);
  EXPECT_EQ(codes.back(), ads::AdError::kNetworkError) << "offline loads fail";
}

TEST_F(NetTest, BannerFramesInPixels) {
  world.device().width = 1080;
  world.device().height = 1920;
  world.device().dpi = 480;  // 3 pixels per dp
  net.configure(config);
  ads::BannerView a("a", ads::AdSize::medium_rectangle(), ads::AdPosition::bottom);
  ads::BannerView b("b", ads::AdSize::smart_banner(), 10, 20);
  for (auto* v : {&a, &b}) v->load_ad(ads::AdRequest::Builder().build());
  EXPECT_FALSE(net.banner(a.id())->drawn()) << "nothing is drawn before an ad has loaded";
  world.step_for(1);
  auto fa = net.banner(a.id())->frame, fb = net.banner(b.id())->frame;
  // At 3 pixels per dp, 300 x 250 dp is 900 x 750 pixels. Centred at the bottom, its top-left
  // corner is at (90, 1170).
  EXPECT_EQ(fa, (engine::adnet::PixelRect{(1080 - 900) / 2, 1920 - 750, 900, 750}));
  // The offset (10, 20) is in dp. The frame is not clamped: 30 + 1080 reaches 30 pixels past the
  // right edge.
  EXPECT_EQ(fb, (engine::adnet::PixelRect{30, 60, 1080, 150})) << "smart banner: full width, 50 dp on a 640 dp screen";
  EXPECT_EQ(a.height_in_pixels(), 750);
  a.hide();
  EXPECT_FALSE(net.banner(a.id())->drawn());
  // Moving a hidden banner takes effect without another load, and show() brings it back at the new
  // place.
  a.set_position(ads::AdPosition::top_right);
  a.show();
  EXPECT_EQ(net.banner(a.id())->frame.x, 1080 - 900);
}

TEST_F(NetTest, InitialisationReportsAdaptersOrNeverCompletes) {
  config.initialize_after = 2;
  net.configure(config);
  std::vector<std::string> names;
  int calls = 0;
  ads::initialize([&](const ads::InitializationStatus& s) {
    ++calls;
    for (auto& [name, status] : s.adapter_status_map()) names.push_back(name);
  });
  // The two steps straddle the 2 s mark, at 1.9 s and 2.1 s.
  world.step_for(1.9);
  EXPECT_EQ(calls, 0);
  world.step_for(0.2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(names.size(), config.adapters.size());

  config.initialize_after.reset();
  // Configuring again starts initialisation afresh: the earlier completion does not answer the
  // second call.
  net.configure(config);
  ads::initialize([&](const ads::InitializationStatus&) { ++calls; });
  world.step_for(120);
  EXPECT_EQ(calls, 1);
}

// The same settings, seed and calls give the same answers, whatever the threads do.
TEST(AdNetworkRuns, AreDeterministicForASeed) {
  // Each run builds its own World, so no random state carries over from one to the next.
  auto run = [](uint64_t seed) {
    World world;
    Config c;
    c.default_unit.fill_rate = 0.5;
    c.default_unit.load_latency = 0.1;
    c.seed = seed;
    world.service<AdNetwork>().configure(c);
    std::string outcomes;
    ads::InterstitialAd ad("x");
    ad.on_ad_loaded = [&] { outcomes += 'L'; };
    ad.on_ad_failed_to_load = [&](const ads::AdFailedToLoadEventArgs&) { outcomes += 'F'; };
    for (int i = 0; i < 24; ++i) {
      ad.load_ad(ads::AdRequest::Builder().build());
      // The step is twice the 0.1 s latency, so 24 loads give exactly 24 letters, in order.
      world.step_for(0.2);
    }
    return outcomes;
  };
  const std::string first = run(7);
  EXPECT_EQ(first.size(), 24u);
  // Both outcomes must occur, or equal strings would say little about the random draws.
  EXPECT_NE(first.find('L'), std::string::npos);
  EXPECT_NE(first.find('F'), std::string::npos);
  EXPECT_EQ(run(7), first);
  EXPECT_NE(run(8), first);
}

TEST(AdNetworkRuns, ObjectsOutlivingTheirRuntimeDoNothing) {
  // Declared outside the block so that the view outlives the World. The calls after it, and the
  // destructor run by reset(), must then work without a network.
  std::unique_ptr<ads::BannerView> view;
  {
    World world;
    view = std::make_unique<ads::BannerView>("v", ads::AdSize::banner(), ads::AdPosition::top);
  }
  view->load_ad(ads::AdRequest::Builder().build());
  view->show();
  EXPECT_EQ(view->width_in_pixels(), 0);
  view.reset();
}

}  // namespace
}  // namespace bh::test
