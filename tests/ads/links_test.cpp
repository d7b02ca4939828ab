// App information and the three store links.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/links/InformationProvider.h"

namespace bh::test {
namespace {

struct LinksTest : ::testing::Test {
  World world;
  engine::LogCapture log;

  // The scene's builder must run inside this call: it writes to the local made, which is gone once
  // the call returns. Load each scene only here, and use the returned reference only while that
  // scene is loaded.
  InformationProvider& make_provider(const std::string& scene, const std::string& tag) {
    InformationProvider* made = nullptr;
    world.register_scene(scene, [&, tag](World& w) {
      auto& p = w.create_object("Info").add_component<InformationProvider>();
      // This authored link is there to be replaced; by the time the scene has loaded, the store
      // link has taken its place.
      p.androidAppInfo->rateUsLink = "https://authored.example/rate";
      p.androidAppInfo->moreFunLink = "https://example.org/more?from=" + tag + "&x=a b";
      p.androidAppInfo->privacyPolicyLink = "https://example.org/privacy/" + tag;
      made = &p;
    });
    world.load_scene_now(scene);
    return *made;
  }
  const std::vector<std::string>& opened() { return world.device().opened_links; }
};

TEST_F(LinksTest, TheRateLinkIsTheStorePageOfTheRunningApp) {
  // Set before the scene loads, because the store link is built from it during loading.
  world.device().bundle_identifier = "com.barkhaus.game";
  InformationProvider& p = make_provider("menu", "one");
  EXPECT_EQ(p.androidAppInfo->rateUsLink, "market://details?id=com.barkhaus.game");
  InformationProvider::OpenRateUs();
  InformationProvider::OpenMoreFun();
  InformationProvider::OpenPrivacyPolicy();
  EXPECT_EQ(opened(),
            (std::vector<std::string>{"market://details?id=com.barkhaus.game",
                                      "https://example.org/more?from=one&x=a b", "https://example.org/privacy/one"}))
      << "links go out unchanged";
}

TEST_F(LinksTest, TheLatestProviderWinsAndItsRecordOutlivesItsScene) {
  make_provider("menu", "one");
  make_provider("menu2", "two");  // replaces the first scene
  world.register_scene("empty", [](World&) {});
  // The empty scene removes the last provider object, so the static call can rely only on the
  // record it left.
  world.load_scene_now("empty");
  InformationProvider::OpenPrivacyPolicy();
  EXPECT_EQ(opened(), std::vector<std::string>{"https://example.org/privacy/two"});
}

// The tests above make providers, so in a shared process this holds only if the record ends with
// its World.
TEST_F(LinksTest, WithoutAProviderNothingOpens) {
  InformationProvider::OpenRateUs();
  InformationProvider::OpenMoreFun();
  EXPECT_TRUE(opened().empty());
  EXPECT_EQ(log.count("InformationProvider: no app information yet, link not opened"), 2);
}

}  // namespace
}  // namespace bh::test
