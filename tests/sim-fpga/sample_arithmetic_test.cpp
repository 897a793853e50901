// Products of an instant and a rate run past 64 bits after a minute or so of board
// time; the 32-bit board has no 128-bit type, so these cases check the long
// multiplication and division done by hand there.
#include "state/sim_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(SampleArithmetic, ProductsBeyondSixtyFourBitsDivideExactly) {
  struct Case {
    std::uint64_t a, b, c, quotient;
  };
  for (const Case k : {
           Case{0x8000000000003039ull, 0x10000000003ull, 0x20000000007ull, 0x3FFFFFFFFFE0181Cull},
           Case{0xFFFFFFFF00000001ull, 0xFFFFFFFFull, 0x100000001ull, 0xFFFFFFFD00000004ull},
           Case{~0ull, ~0ull - 1, ~0ull, ~0ull - 1},
           Case{123456789012345678ull, 987654321ull, 1000000000ull, 0x1B13114FCB96173ull},
           Case{~0ull, 3, 5, 0x9999999999999999ull},
       }) {
    EXPECT_EQ(sim::mul_div(k.a, k.b, k.c), k.quotient) << std::hex << k.a << " * " << k.b << " / " << k.c;
  }
}

TEST(SampleArithmetic, HundredDaysOfBoardTimeKeepEverySampleInPlace) {
  const std::uint64_t t = 100ull * 24 * 3600 * 1000000000;  // ns
  EXPECT_EQ(sim::sample_index(t, 122880000), 1061683200000000ull);
  EXPECT_EQ(sim::sample_instant_ns(1061683200000000ull, 122880000), t);
  EXPECT_EQ(sim::sample_instant_ns(1061683200000001ull, 122880000), t + 9) << "8.14 ns later, rounded up";
  EXPECT_EQ(sim::rescale(2160000000000000ull + 3, 250000000, 62500000), 540000000000000ull);
}

}  // namespace
