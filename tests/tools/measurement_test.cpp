// calib_check's figures over a run of captures, without a board.
#include "measurement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Samples 1 V and 3 V above 0 (mean 2, deviation |2-1| + |2-3| = 2) and one below.
const std::vector<float> kSpread{1.0f, 3.0f, -2.0f, 0.0f};
// Every sample the same: deviation 0.
const std::vector<float> kFlat{2.0f, 2.0f, 2.0f};
const std::vector<float> kNegative{-1.0f, -0.5f};

// The status lines given over these captures, each tagged with its capture number.
std::vector<std::pair<int, std::string>> run(Measurement& m, const std::vector<std::vector<float>>& captures) {
  std::vector<std::pair<int, std::string>> lines;
  int number = 0;
  for (const auto& samples : captures) {
    ++number;
    if (auto line = m.pass(0, samples)) lines.emplace_back(number, *line);
  }
  return lines;
}

std::vector<std::vector<float>> repeat(const std::vector<float>& samples, int times) {
  return std::vector<std::vector<float>>(static_cast<std::size_t>(times), samples);
}

TEST(Measurement, StatusLinesFollowThe12thCaptureAndEvery11thAfterIt) {
  for (const int captures : {1, 11, 12, 13, 22, 23, 34, 100, 111, 150}) {
    Measurement m;
    const auto lines = run(m, repeat(kFlat, captures));
    const int expected = captures >= 12 ? 1 + (captures - 12) / 11 : 0;
    ASSERT_EQ(static_cast<int>(lines.size()), expected) << captures;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].first, 12 + 11 * static_cast<int>(i));
  }
}

TEST(Measurement, MeanIsOfTheSamplesAbove0AndDeviationASumNotAnAverage) {
  Measurement m;
  const auto lines = run(m, repeat(kSpread, 12));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].second, "avg of maximum value  2.000 deviation  2.000\r");
  EXPECT_FLOAT_EQ(m.last_deviation(), 2.0f);
}

TEST(Measurement, TheLongFormComesOnlyOnceADeviationFromThe101stCaptureOnIsAbove0) {
  {
    Measurement m;
    const auto lines = run(m, repeat(kSpread, 122));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[8].first, 100);
    EXPECT_EQ(lines[8].second, "avg of maximum value  2.000 deviation  2.000\r");
    EXPECT_EQ(lines[9].first, 111);
    EXPECT_EQ(lines[9].second,
              "avg of maximum value  2.000 deviation  2.000 (MIN  2.000) - (MAX  2.000) maximum V  3.000 minimum V "
              "-2.000\r");
  }
  {
    // Every averaged deviation 0: MAX never moves from 0.
    Measurement m;
    const auto lines = run(m, repeat(kFlat, 300));
    ASSERT_EQ(lines.size(), 27u);
    for (const auto& [number, line] : lines) EXPECT_EQ(line, "avg of maximum value  2.000 deviation  0.000\r") << number;
  }
}

TEST(Measurement, MinAndMaxFollowTheAveragedDeviationFromThe101stCaptureOn) {
  // 100 captures of one deviation, then 11 of the other: the window's average
  // moves away from the first from the 101st capture on, up in one run and down in
  // the other. MIN and MAX are the averages at capture 101 and 111, whichever is
  // which; the averages before capture 101 never count.
  const struct {
    const char* what;
    const std::vector<float>& first;
    const std::vector<float>& then;
    const char* line;
  } cases[] = {
      // Deviations 0, then 2: 2/101 = 0.020 at capture 101, 22/101 = 0.218 at 111.
      {"rising", kFlat, kSpread,
       "avg of maximum value  2.000 deviation  0.218 (MIN  0.020) - (MAX  0.218) maximum V  3.000 minimum V -2.000\r"},
      // Deviations 2, then 0: 200/101 = 1.980 at capture 101, 180/101 = 1.782 at 111.
      {"falling", kSpread, kFlat,
       "avg of maximum value  2.000 deviation  1.782 (MIN  1.782) - (MAX  1.980) maximum V  3.000 minimum V -2.000\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Measurement m;
    auto captures = repeat(c.first, 100);
    const auto then = repeat(c.then, 11);
    captures.insert(captures.end(), then.begin(), then.end());
    const auto lines = run(m, captures);
    ASSERT_EQ(lines.back().first, 111);
    EXPECT_EQ(lines.back().second, c.line);
  }
}

TEST(Measurement, WindowsAverageOverTheLast101CapturesAsTheyStandAfterTheAppend) {
  // 100 captures of mean 1, then 11 of mean 2: after the 111th the window holds
  // captures 11 to 111, (90 + 22) / 101 = 1.109.
  Measurement m;
  auto captures = repeat({1.0f}, 100);
  const auto twos = repeat({2.0f}, 11);
  captures.insert(captures.end(), twos.begin(), twos.end());
  const auto lines = run(m, captures);
  ASSERT_EQ(lines.back().first, 111);
  EXPECT_EQ(lines.back().second, "avg of maximum value  1.109 deviation  0.000\r");
}

TEST(Measurement, ACaptureWithNoSampleAbove0StillEntersBothWindows) {
  Measurement m;
  auto captures = repeat(kSpread, 6);
  const auto none = repeat(kNegative, 6);
  captures.insert(captures.end(), none.begin(), none.end());
  const auto lines = run(m, captures);
  ASSERT_EQ(lines.size(), 1u);
  // Six means of 2 and six of 0; six deviations of 2 and six of 0.
  EXPECT_EQ(lines[0].second, "avg of maximum value  1.000 deviation  1.000\r");
}

TEST(Measurement, AFailedReadIsNoCapture) {
  Measurement m;
  run(m, repeat(kSpread, 11));
  EXPECT_EQ(m.pass(-1, kNegative), std::nullopt);
  EXPECT_EQ(m.pass(6, {}), std::nullopt);
  const auto line = m.pass(0, kSpread);
  ASSERT_TRUE(line) << "the 12th capture, whatever failed between";
  EXPECT_EQ(*line, "avg of maximum value  2.000 deviation  2.000\r") << "the failed reads entered no window";
}

TEST(Measurement, TheLastDeviationIs0BeforeAnyCapture) {
  Measurement m;
  EXPECT_EQ(m.last_deviation(), 0.0f);
  m.pass(0, kSpread);
  m.pass(0, kFlat);
  EXPECT_FLOAT_EQ(m.last_deviation(), 1.0f);
}

TEST(Measurement, TheExtremesStartAt0) {
  // Only positive samples, then only negative ones: the lowest stays 0 until a
  // negative sample comes, the highest is never below 0.
  Measurement m;
  auto captures = repeat({1.0f, 3.0f}, 111);
  const auto lines = run(m, captures);
  EXPECT_NE(lines.back().second.find("maximum V  3.000 minimum V  0.000"), std::string::npos) << lines.back().second;
}

}  // namespace
