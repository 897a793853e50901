// The board's virtual clock and its exact sample arithmetic.
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"
#include "state/sim_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(SimClock, SleepsAdvanceItAndItOutlivesTheProcess) {
  auto board = sim::board().build();
  EXPECT_EQ(sim::now_ns(), 0u) << "a new board starts at 0";
  platform::usleep(50000);
  EXPECT_EQ(sim::now_ns(), 50000000u);
  // The child's sleep and its 7 ns step must add to the 50 ms already slept here: 50,000,000 +
  // 19,000,000,000 + 7 = 19,050,000,007 ns.
  const auto child = hltest::in_child([] {
    platform::usleep(19000000);
    sim::advance_ns(7);
    return 0;
  });
  ASSERT_EQ(child.status, 0);
  EXPECT_EQ(sim::now_ns(), 19050000007u) << "the child's time is the board's";
  // Setting replaces the time outright, even backwards; advancing then returns the new time, 5 +
  // 10 = 15.
  sim::set_now_ns(5);
  EXPECT_EQ(sim::advance_ns(10), 15u);
  EXPECT_EQ(board.clock_ns(), 15u);
}

TEST(SimClock, ABoardCanStartAtAnyTime) {
  auto board = sim::board().clock_ns(123456789).build();
  EXPECT_EQ(sim::now_ns(), 123456789u);
  board.set_clock_ns(1);
  EXPECT_EQ(sim::now_ns(), 1u);
}

TEST(SimClock, SampleArithmeticIsExactAtEveryRate) {
  struct Case {
    std::uint64_t t_ns, rate, index;
  };
  // The index is t·R / 10^9 rounded down: 7 ns at 125 MHz is 0.875, still sample 0, and 3124 ns at
  // 122.88 MHz is 383.88, so 383.
  for (const Case c : {
           Case{0, 125000000, 0},
           Case{7, 125000000, 0},                       // a sample every 8 ns
           Case{8, 125000000, 1},
           Case{3125, 122880000, 384},                  // 384 samples in exactly 3125 ns
           Case{3124, 122880000, 383},
           Case{1000000000ull * 3600 * 24 * 365, 250000000, 250000000ull * 3600 * 24 * 365},  // a year
           Case{~0ull, 1000000000, ~0ull},              // t·R beyond 64 bits
       }) {
    EXPECT_EQ(sim::sample_index(c.t_ns, c.rate), c.index) << c.t_ns << " ns at " << c.rate;
  }
  EXPECT_EQ(sim::sample_instant_ns(384, 122880000), 3125u) << "a sample on a whole nanosecond";
  // Rounding up keeps the instant inside its own sample: 9 ns maps back to index 1, while 8 ns
  // would give 0.
  EXPECT_EQ(sim::sample_instant_ns(1, 122880000), 9u) << "3125/384 ns rounds up";
  EXPECT_EQ(sim::rescale(125000000, 125000000, 62500000), 62500000u);
  EXPECT_EQ(sim::mul_div(~0ull, ~0ull, ~0ull), ~0ull);
  // The product passes 64 bits before the division; the exact quotient, 2^32 - 1/256, is rounded
  // down.
  EXPECT_EQ(sim::mul_div(0xFFFFFFFFFFull, 0x100000000ull, 0x10000000000ull), 0xFFFFFFFFull);
}

}  // namespace
