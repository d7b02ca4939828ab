/*
 * Feeds argument lists written in place to parse_options and checks what comes back: an options
 * struct, and an error string that is empty when the line was accepted. Good lines are judged by
 * the fields they set, bad ones by the error alone. Most tests check the error before the fields,
 * since the fields only count once the line has parsed. The tests share no state of their own, so
 * they can run in any order.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace bh::app {
namespace {

TEST(Options, GoodCommandLines) {
  // Mixes the two ways to give a value: as the next argument (--frames 10) and after an equals
  // sign (--seed=42).
  auto p = parse_options({"--headless", "--frames", "10", "--seed=42", "--data-dir", "/tmp/x", "--scene", "ui_scene",
                        "--content", "/tmp/c"});
  ASSERT_EQ(p.error, "");
  EXPECT_TRUE(p.options.headless);
  EXPECT_EQ(p.options.frames, 10);
  EXPECT_EQ(p.options.seed, 42u);
  EXPECT_EQ(p.options.data_dir, "/tmp/x");
  EXPECT_EQ(p.options.scene, "ui_scene");
  EXPECT_EQ(p.options.content_dir, "/tmp/c");
  EXPECT_TRUE(parse_options({"--help"}).options.help);
  // No arguments at all is a good command line, and the scene then falls back to Splash.
  EXPECT_EQ(parse_options({}).options.scene, "Splash");

  // These need a list of their own: --screenshot and --fps are both refused next to --headless, as
  // the bad lines below show.
  auto w = parse_options({"--gles", "--screenshot", "out/shot.png", "--frames", "3", "--window-size", "640x360", "--fps"});
  ASSERT_EQ(w.error, "");
  EXPECT_TRUE(w.options.gles);
  EXPECT_TRUE(w.options.fps);
  EXPECT_EQ(w.options.screenshot, "out/shot.png");
  EXPECT_EQ(w.options.window_width, 640);
  EXPECT_EQ(w.options.window_height, 360);
}

TEST(Options, AdFlags) {
  auto p = parse_options({"--offline", "--ads-fill", "0.25", "--ads-init", "2.5", "--ads-debug"});
  ASSERT_EQ(p.error, "");
  EXPECT_TRUE(p.options.offline);
  // Exact comparison works here because 0.25 and 2.5 have exact binary values; 0.1 would not.
  EXPECT_EQ(p.options.ads_fill, 0.25);
  EXPECT_EQ(p.options.ads_init_seconds, 2.5);
  EXPECT_FALSE(p.options.ads_init_never);
  EXPECT_TRUE(p.options.ads_debug);
  auto device = parse_options({"--watch-network", "--verbose"});
  EXPECT_TRUE(device.options.watch_network);
  EXPECT_TRUE(device.options.verbose);
  // --ads-init takes a number of seconds or the word never, and a later one replaces an earlier
  // one entirely: the 1 given first must not linger beside never.
  auto never = parse_options({"--ads-init", "1", "--ads-init=never"});
  EXPECT_TRUE(never.options.ads_init_never);
  EXPECT_FALSE(never.options.ads_init_seconds) << "the last one counts";
  // The fill is a share from 0 to 1. A nan fails every ordered comparison, so a check written as
  // "below 0 or above 1" would let it through.
  for (const char* bad : {"1.5", "-0.1", "nan", "x"}) EXPECT_FALSE(parse_options({"--ads-fill", bad}).error.empty()) << bad;
  for (const char* bad : {"sometime", "-1", "inf"}) EXPECT_FALSE(parse_options({"--ads-init", bad}).error.empty()) << bad;
}

TEST(Options, AutoplayFlags) {
  auto p = parse_options({"--autoplay", "--level", "13", "--walkthroughs", "w", "--screenshots", "shots"});
  ASSERT_EQ(p.error, "");
  EXPECT_TRUE(p.options.autoplay);
  EXPECT_EQ(p.options.autoplay_level, 12) << "players count levels from 1, the game from 0";
  EXPECT_EQ(parse_options({"--autoplay", "--level", "1"}).options.autoplay_level, 0);
  EXPECT_EQ(p.options.walkthroughs_dir, "w");
  EXPECT_EQ(p.options.screenshots_dir, "shots");
  // With no --level the field must read as unset, which is different from index 0, the value that
  // --level 1 gives.
  EXPECT_FALSE(parse_options({"--autoplay"}).options.autoplay_level);
}

TEST(Options, DeviceSetsTheScreenAndRefusesPortrait) {
  // A device name without a suffix means landscape, so the longer side, 2532, becomes the width.
  auto p = parse_options({"--device", "phone-19.5x9"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.device, "phone-19.5x9");
  EXPECT_EQ(p.options.window_width, 2532);
  EXPECT_EQ(p.options.window_height, 1170);
  EXPECT_EQ(parse_options({"--device=tablet-4x3:landscape"}).options.window_height, 1536);
  // The whole message is compared, so rewording it breaks this line. Portrait is a known word that
  // gets its own refusal; an unknown one such as sideways is among the bad lines.
  EXPECT_EQ(parse_options({"--device", "android-20x9:portrait"}).error, "--device android-20x9:portrait: the game plays in landscape only");
  EXPECT_NE(parse_options({"--device", "nokia"}).error.find("phone-16x9"), std::string::npos) << "the message lists the devices";
}

TEST(Options, PatrolReportFlags) {
  auto p = parse_options({"--patrol-report", "--level", "13", "--seeds", "3..9", "--seconds", "45.5"});
  ASSERT_EQ(p.error, "");
  EXPECT_TRUE(p.options.patrol_report);
  EXPECT_EQ(p.options.patrol_level, 12) << "levels as players see them, 1 to 13";
  // --level serves both modes but lands in the field of the mode that was asked for, so the
  // autoplay level stays unset here.
  EXPECT_FALSE(p.options.autoplay_level);
  EXPECT_EQ(p.options.patrol_first_seed, 3u);
  EXPECT_EQ(p.options.patrol_last_seed, 9u);
  EXPECT_EQ(p.options.patrol_seconds, 45.5);
  // A single seed is a range of one, with both ends 5. Without --seeds the range ends at 8.
  auto d = parse_options({"--patrol-report", "--seeds", "5"});
  ASSERT_EQ(d.error, "");
  EXPECT_FALSE(d.options.patrol_level);
  EXPECT_EQ(d.options.patrol_first_seed, 5u);
  EXPECT_EQ(d.options.patrol_last_seed, 5u);
  EXPECT_FALSE(d.options.patrol_seconds);
  EXPECT_EQ(parse_options({"--patrol-report"}).options.patrol_last_seed, 8u);
}

TEST(Options, RecordAndReplayFlags) {
  auto r = parse_options({"--record", "s.bhrec", "--autoplay"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.options.record, "s.bhrec");
  // --replay-check may be repeated and each use adds a check. The first part is a number, end, or
  // end minus a number; then come an object path and either a state or a comparison on a
  // component's field. Only the count is checked here.
  auto p = parse_options({"--replay", "s.bhrec", "--replay-speed", "4", "--replay-check", "90:Canvas/Panel:inactive",
                          "--replay-check", "120:Levels/Level5/Fire:ParticleSystem.startSizeMultiplier<10.5",
                          "--replay-check", "end-30:Canvas/LevelComplete:active", "--replay-check", "end:Canvas:absent"});
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.options.replay, "s.bhrec");
  EXPECT_EQ(p.options.replay_speed, 4);
  EXPECT_EQ(p.options.replay_checks.size(), 4u);
}

TEST(Options, BadCommandLinesGetOneLineErrors) {
  // Each row must fail on its own. Many sit just past a limit accepted above (level 14 after 13)
  // or lack the mode they depend on (--level without --autoplay or --patrol-report). --device and
  // --window-size exclude each other in either order, so both orders are listed.
  const std::vector<std::vector<std::string>> bad = {
      {"--nope"}, {"--frames"}, {"--frames", "-1"}, {"--frames", "ten"}, {"--seed", "1x"},
      {"--headless=1"}, {"--scene", ""}, {"--content", ""}, {"frames"},
      {"--window-size", "640"}, {"--window-size", "0x360"}, {"--window-size", "640x-1"}, {"--window-size", "x"},
      {"--screenshot", "a.png", "--headless"}, {"--fps", "--headless"}, {"--fps=1"},
      {"--autoplay", "--level", "14"}, {"--autoplay", "--level", "0"}, {"--autoplay", "--level", "-1"}, {"--level", "2"}, {"--walkthroughs", "w"},
      {"--autoplay", "--screenshot", "a.png"},
      {"--replay", "a", "--record", "b"}, {"--replay", "a", "--autoplay"}, {"--replay-speed", "2"}, {"--replay", "a", "--replay-speed", "0"},
      {"--replay", "a", "--replay-check", "x:A:active"}, {"--replay", "a", "--replay-check", "end+2:A:active"}, {"--replay", "a", "--replay-check", "5:A:open"},
      {"--replay", "a", "--replay-check", "5:A:Fire<"}, {"--replay-check", "5:A:active"}, {"--record", ""},
      {"--patrol-report", "--level", "0"}, {"--patrol-report", "--level", "14"}, {"--patrol-report", "--seeds", "4..2"},
      {"--patrol-report", "--seeds", "1.."}, {"--patrol-report", "--seconds", "0"}, {"--seeds", "1..2"},
      {"--seconds", "5"}, {"--patrol-report", "--autoplay"}, {"--screenshots", "d"}, {"--autoplay", "--headless", "--screenshots", "d"},
      {"--device", "phone"}, {"--device", ""}, {"--device", "tablet-4x3:sideways"},
      {"--device", "tablet-4x3", "--window-size", "640x480"}, {"--window-size=640x480", "--device=tablet-4x3"},
  };
  for (auto& args : bad) {
    auto p = parse_options(args);
    EXPECT_FALSE(p.error.empty()) << args[0];
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace bh::app
