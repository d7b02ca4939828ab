// The desktop's link opener, run for real against stand-in xdg-open and xdg-mime programs.
#include "engine/core/link_opener.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/log.h"
#include "tests/support/stand_in_opener.h"

namespace bh::engine {
namespace {

using Calls = std::vector<std::vector<std::string>>;

// The test tells a fallback from a plain open by comparing url with opened, so the two must differ
// exactly in the cases where a market link is sent to the web.
struct OpenCase {
  const char* name;
  bool market_handled;
  std::string url;
  std::string opened;   // what the opener gets as its one argument
  int queries;          // questions asked of xdg-mime
};
// Found by gtest through argument-dependent lookup, so a failure prints the case name rather than
// the raw fields.
void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class LinkOpenerCases : public ::testing::TestWithParam<OpenCase> {};

TEST_P(LinkOpenerCases, TheOpenerGetsTheLinkAsItsOneArgument) {
  const OpenCase& c = GetParam();
  test::StandInOpener stand_in(c.market_handled);
  LogCapture log;
  LinkOpener opener;
  ASSERT_TRUE(opener.open(c.url));
  opener.wait_for_openers();
  ASSERT_TRUE(opener.open(c.url));  // asked of xdg-mime once, however many links follow
  opener.wait_for_openers();
  // Two launches with one argument apiece: a link containing a space or shell characters must
  // arrive whole, not split into words.
  EXPECT_EQ(stand_in.calls(), (Calls{{c.opened}, {c.opened}}));
  EXPECT_EQ(static_cast<int>(stand_in.queries().size()), c.queries);
  if (c.queries) {
    EXPECT_EQ(stand_in.queries()[0], "query default x-scheme-handler/market");
  }
  // Had a shell seen the "no_shell_sees_it" link, its touch command would have left this file in
  // the working directory.
  EXPECT_FALSE(std::filesystem::exists("pwned")) << "a shell ran the link";
  const bool fell_back = c.opened != c.url;
  EXPECT_EQ(log.count_prefix("no application for market: links"), fell_back ? 2 : 0) << "one line per link";
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkOpenerCases,
    ::testing::Values(
        OpenCase{"web_link_untouched", false, "https://example.org/privacy?a=1&b=two words", "https://example.org/privacy?a=1&b=two words", 0},
        OpenCase{"no_shell_sees_it", false, "https://example.org/$(touch pwned);x`id` *", "https://example.org/$(touch pwned);x`id` *", 0},
        OpenCase{"market_with_a_handler", true, "market://details?id=com.barkhaus.game", "market://details?id=com.barkhaus.game", 1},
        OpenCase{"market_without_a_handler_goes_to_the_web", false, "market://details?id=com.barkhaus.game",
                 "https://play.google.com/store/apps/details?id=com.barkhaus.game", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkOpener, WebStoreLinks) {
  EXPECT_EQ(web_store_link("market://details?id=a.b&hl=en"), "https://play.google.com/store/apps/details?id=a.b&hl=en");
  EXPECT_EQ(web_store_link("market://search?q=dogs"), "https://play.google.com/store/search?q=dogs");
  // An empty result means the link is not a market link. The second case shows that sharing the
  // first letters of the scheme is not enough.
  EXPECT_EQ(web_store_link("https://play.google.com/store/apps/details?id=a"), "");
  EXPECT_EQ(web_store_link("marketplace://x"), "");
}

TEST(LinkOpener, WithoutAnOpenerOnPathItSaysSoAndCarriesOn) {
  test::StandInOpener stand_in(false);
  std::filesystem::remove(stand_in.dir() / "xdg-open");
  const char* path = std::getenv("PATH");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string old = path ? path : "";
  setenv("PATH", stand_in.dir().c_str(), 1);  // nothing else to find
  LogCapture log;
  LinkOpener opener;
  EXPECT_FALSE(opener.open("https://example.org/"));
  setenv("PATH", old.c_str(), 1);
  EXPECT_EQ(log.count("could not start the link opener (xdg-open) for https://example.org/"), 1);
}

}  // namespace
}  // namespace bh::engine
