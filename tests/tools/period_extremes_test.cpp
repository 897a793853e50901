// The one-pass per-period extremes agree with the periods found by scanning the
// whole signal for its rising zero crossings.
#include "period_extremes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// The whole signal at hand: find a crossing, the next one, take the period between.
float mean_by_scanning(const std::vector<float>& x, bool maxima) {
  // Zero, negative zero and NaN all count as -1, because `NaN > 0` is false. A step from 0 to 0.5
  // is therefore a rising crossing.
  const auto sign = [](float v) { return v > 0.0f ? 1 : -1; };
  // Gives the index of the last non-positive sample before a positive one, or `x.size()` when
  // there is none. Writing `i + 1 < x.size()` keeps an empty signal from wrapping below zero.
  const auto crossing_from = [&](std::size_t from) {
    for (std::size_t i = from; i + 1 < x.size(); ++i) {
      if (sign(x[i]) == -1 && sign(x[i + 1]) == 1) return i;
    }
    return x.size();
  };
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t c = crossing_from(0); c < x.size();) {
    // A period runs from the positive sample after one crossing up to and including the next
    // crossing's sample. For -1, 2, -3, 4, -1, 5 the periods are {2, -3} and {4, -1}: the maxima
    // average 3 and the minima -2.
    const std::size_t start = c + 1;
    const std::size_t end = crossing_from(start);
    // The stretch after the last crossing is no complete period and does not count.
    if (end == x.size()) break;
    float extreme = x[start];
    for (std::size_t k = start; k <= end; ++k) {
      // A NaN loses both comparisons, so it never becomes the extreme.
      if (maxima ? x[k] > extreme : x[k] < extreme) extreme = x[k];
    }
    sum += extreme;
    ++count;
    c = end;
  }
  // The sum is narrowed to float before the division; another order could round differently and
  // break the bit comparison.
  return count == 0 ? 0.0f : static_cast<float>(sum) / static_cast<float>(count);
}

std::vector<float> signal(unsigned seed, std::size_t length) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(-1.5f, 1.5f);
  std::uniform_int_distribution<int> kind(0, 19);
  std::vector<float> x;
  float phase = 0.0f;
  const float step = std::uniform_real_distribution<float>(0.01f, 1.5f)(random);
  while (x.size() < length) {
    phase += step;
    switch (kind(random)) {
      case 0: x.push_back(0.0f); break;
      case 1: x.push_back(std::numeric_limits<float>::quiet_NaN()); break;
      case 2: x.push_back(-0.0f); break;
      case 3: x.push_back(noise(random)); break;
      default: x.push_back(3.0f * std::sin(phase) + 0.2f * noise(random)); break;
    }
  }
  return x;
}

TEST(PeriodExtremes, AgreeWithScanningTheWholeSignal) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const auto x = signal(seed, 50 + seed * 97);
    PeriodExtremes extremes;
    for (float v : x) extremes.add(v);
    SCOPED_TRACE("seed " + std::to_string(seed));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(extremes.mean_of_maxima()), std::bit_cast<std::uint32_t>(mean_by_scanning(x, true)));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(extremes.mean_of_minima()), std::bit_cast<std::uint32_t>(mean_by_scanning(x, false)));
  }
}

}  // namespace
