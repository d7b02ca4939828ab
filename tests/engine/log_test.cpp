/*
 * Checks the text the log produces: floats become plain decimals that parse back to the same
 * value, and a capture holds lines unchanged, spaces included.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace bh::test {
namespace {

TEST(Log, NumbersArePlainShortestDecimals) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},         {-3.0f, "-3"},      {1e6f, "1000000"},   {1e-5f, "0.00001"},
      {0.65f, "0.65"},       {2.5f / 3, "0.8333333"}, {0.0f, "0"}, {123456.7f, "123456.7"},
      {1.0f / 0.0f, "Infinity"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(log::number(c.value), c.text);
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::stof(log::number(c.value)), c.value) << "reads back the same float";
    }
  }
  EXPECT_EQ(log::vec({1, -0.5f, 2}), "(1, -0.5, 2)");
}

TEST(Log, CaptureSeesLinesExactlyAsWritten) {
  engine::LogCapture capture;
  // Limits stderr, not the capture: the plain lines and the warning must still be captured. The
  // level outlasts the capture, so it is put back to info afterwards.
  engine::set_stderr_level(engine::LogLevel::error);
  log::line("Slider1");
  log::line("  spaced  ");
  log::warn("careful");
  engine::set_stderr_level(engine::LogLevel::info);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"Slider1", "  spaced  ", "careful"}));
}

}  // namespace
}  // namespace bh::test
