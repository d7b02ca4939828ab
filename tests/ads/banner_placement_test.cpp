// Banner placement over a rectangle: the dp arithmetic and the component's show-once rule.
#include "game/ads/CustomBannerScript.h"
#include "game/ads/KeepClearOfBanner.h"
#include "platform/Camera.h"
#include "platform/UI.h"
#include "tests/ads/ads_fixture.h"

namespace bh::test {
namespace {

TEST(BannerPlacement, WorkedExamplesOnA1080By1920ScreenAt420Dpi) {
  EXPECT_EQ(PixelsToBannerSize(1080, 420), 411);
  EXPECT_EQ(PixelsToBannerSize(1920, 420), 731);
  const auto rect = ads::AdSize::medium_rectangle();
  const auto board = ads::AdSize::leaderboard();
  struct Case {
    ads::AdSize size;
    BannerAdPosition pos;
    Vec2 pivot;  // pixels, origin bottom-left
    Vec2 want;   // dp, origin top-left
  };
  const std::vector<Case> cases = {
      {rect, BannerAdPosition::BOTTOM_CENTER, {}, {55, 481}},
      {rect, BannerAdPosition::TOP_RIGHT, {}, {111, 0}},
      {rect, BannerAdPosition::TOP_LEFT, {}, {0, 0}},
      {rect, BannerAdPosition::TOP_CENTER, {}, {55, 0}},
      {rect, BannerAdPosition::BOTTOM_LEFT, {}, {0, 481}},
      {rect, BannerAdPosition::BOTTOM_RIGHT, {}, {111, 481}},
      {board, BannerAdPosition::BOTTOM_CENTER, {}, {205 - 364, 641}},
      {rect, static_cast<BannerAdPosition>(9), {}, {55, 0}},  // unknown values act as TOP_CENTER
      {rect, BannerAdPosition::CUSTOM_POSITION, {540, 960}, {205, 365}},
      {rect, BannerAdPosition::CUSTOM_POSITION, {0, 0}, {0, 731}},
      {rect, BannerAdPosition::CUSTOM_POSITION, {1080, 1920}, {411, 0}},
  };
  for (auto& c : cases) {
    Vec2 got = BannerPlacement(1080, 1920, 420, c.pivot, c.size, c.pos);
    EXPECT_EQ(got, c.want) << "position " << static_cast<int>(c.pos) << " pivot " << c.pivot.x << "," << c.pivot.y;
  }
}

TEST(BannerPlacement, ConversionsRoundHalvesToEven) {
  EXPECT_EQ(PixelsToBannerSize(1, 320), 0);  // 0.5
  EXPECT_EQ(PixelsToBannerSize(3, 320), 2);  // 1.5
  EXPECT_EQ(PixelsToBannerSize(5, 320), 2);  // 2.5
  EXPECT_EQ(BannerSizeToPixels(10, 400), 20) << "factor 2.5 rounds to 2";
  EXPECT_EQ(BannerSizeToPixels(10, 560), 40) << "factor 3.5 rounds to 4";
}

TEST_F(AdsTest, ACustomBannerShowsOnceItsTypeHasLoadedAndHidesOnDeactivation) {
  world.device().width = 1080;
  world.device().height = 1920;
  world.device().dpi = 420;
  config.units["mrec"].load_latency = 2;
  configure();
  world.register_scene("menu", [&](World& w) {
    auto& m = w.create_object("AdManager").add_component<AdManager>();
    m.Android_arrayOfBannerID = {std::make_shared<BannerData>(BannerData{BannerAdType::MEDIUM_RECTANGLE, "mrec"})};
  });
  world.load_scene_now("menu");
  world.create_object("Camera").add_component<Camera>();
  auto& rect = world.create_object("BannerRect");
  rect.set_active(false);
  // Outside a canvas a rectangle lays out in the screen: its pivot lands at (270, 480) pixels.
  auto& r = rect.add_component<UIRect>();
  r.anchor_min = r.anchor_max = {0, 0};
  r.anchored_position = {270, 480};
  auto& image = rect.add_component<Image>();
  image.color = {1, 1, 1, 1};
  auto& script = rect.add_component<CustomBannerScript>();
  script.selectedBannerType = BannerAdType::MEDIUM_RECTANGLE;
  script.selectBannerPosition = BannerAdPosition::CUSTOM_POSITION;
  rect.set_active(true);  // before the SDK has started
  EXPECT_EQ(image.color, (Color{0, 0, 0, 0}));
  EXPECT_EQ(script.rt.get(), &r);
  EXPECT_EQ(script.adSize, ads::AdSize::medium_rectangle());

  ASSERT_TRUE(step_until([&] { return script.isShown; }));
  EXPECT_TRUE(views_of("mrec").at(0).drawn()) << "shown in the frame the banner is first available";
  // Viewport (0.25, 0.25) of a 411 x 731 dp screen, y from the top.
  EXPECT_EQ(views_of("mrec").at(0).x_dp, 102);
  EXPECT_EQ(views_of("mrec").at(0).y_dp, 548);
  world.step_for(1);
  EXPECT_EQ(requests_for("mrec").size(), 1u) << "one show per activation";

  go_offline();
  rect.set_active(false);
  EXPECT_TRUE(views_of("mrec").at(0).visible) << "offline, the manager is not initialised: nothing hides";
  go_online();
  rect.set_active(true);
  world.step();
  rect.set_active(false);
  EXPECT_FALSE(views_of("mrec").at(0).visible);
}

// What a loading bar and its tip get beside a medium rectangle at the bottom-left: the wider
// screens the part right of the ad, the taller ones the part above it; none overlaps the ad.
TEST(KeepClearOfBanner, TheLargestPartBesideTheBannerForContentOfTheAspect) {
  const struct {
    Rect parent, banner;
    Rect clear;
  } cases[] = {
      {{0, 0, 2400, 1080}, {0, 0, 788, 656}, {788, 0, 1612, 1080}},  // a 20:9 phone at 420 dpi
      {{0, 0, 1280, 720}, {0, 0, 300, 250}, {0, 250, 1280, 470}},    // 16:9 at 160 dpi
      {{0, 0, 800, 600}, {0, 0, 300, 250}, {0, 250, 800, 350}},      // 4:3
      {{40, 10, 1200, 700}, {0, 0, 300, 250}, {40, 250, 1200, 460}},  // a safe area inset
      {{0, 300, 1280, 420}, {0, 0, 300, 250}, {0, 300, 1280, 420}},  // the banner misses it
  };
  for (const auto& c : cases) {
    const Rect r = ClearAreaBeside(c.parent, c.banner, 3);
    EXPECT_EQ(r, c.clear) << r.x << ", " << r.y << " " << r.width << " x " << r.height;
  }
}

}  // namespace
}  // namespace bh::test
