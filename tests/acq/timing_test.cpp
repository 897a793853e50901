// Decimation, trigger delays in samples and nanoseconds, and the external
// trigger debouncer, on boards of different converter rates.
#include "acq_handler.h"
#include "acq_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using acqtest::expect_passed;
using acqtest::started;

// Offsets in register block 1 that serve channel 0. The normal delay is held with half the ring,
// 8192 samples, added, so a delay of 0 stands as 8192; the DMA delay is held without that offset.
constexpr uint32_t kDecimationA = 0x14;
constexpr uint32_t kDelayA = 0x10;
constexpr uint32_t kDmaDelayA = 0x58;

// Both setters must agree on every factor. A factor need not be a power of two once it is large
// enough: 17 and 1000 pass, while 3 and 12 are refused with 6, as are 0 and anything above 65536.
TEST(AcqTiming, DecimationFactorsAreCheckedAsTheirSettersSay) {
  auto board = sim::board().model(acqtest::kKa).build();
  struct Case {
    uint32_t factor;
    int status;
  };
  const Case cases[] = {{3, 6}, {0, 6}, {65537, 6}, {17, 0}, {1000, 0}, {65536, 0}, {8, 0}, {12, 6}};
  expect_passed(started([&] {
    for (const auto& c : cases) {
      // Seeded again before each setter, so a refusal shows as an untouched 0x5 and the second
      // check cannot pass on what the first setter wrote.
      board.set_reg(1, kDecimationA, 0x5);
      EXPECT_EQ(acq_SetDecimationFactor(0, c.factor), c.status) << c.factor;
      EXPECT_EQ(board.reg(1, kDecimationA), c.status == 0 ? c.factor : 0x5u) << c.factor;
      board.set_reg(1, kDecimationA, 0x5);
      EXPECT_EQ(acq_axi_SetDecimationFactor(0, c.factor), c.status) << c.factor;
      EXPECT_EQ(board.reg(1, kDecimationA), c.status == 0 ? c.factor : 0x5u) << c.factor;
    }
    hl_acq_decimation_t decimation = 0;
    // The factor setters take 17, but the enumeration has no entry for it, so the conversion
    // refuses it.
    EXPECT_EQ(acq_ConvertFactorToDecimation(17, &decimation), 6);
    EXPECT_EQ(decimation, 0);
    EXPECT_EQ(acq_ConvertFactorToDecimation(16384, &decimation), 0);
    EXPECT_EQ(decimation, HL_DEC_16384);
    EXPECT_EQ(acq_ConvertFactorToDecimation(65536, &decimation), 0);
    EXPECT_EQ(decimation, HL_DEC_65536);
    EXPECT_EQ(acq_ConvertFactorToDecimation(131072, &decimation), 6);
    // The enumeration is written unchecked; only the field's width refuses.
    EXPECT_EQ(acq_SetDecimation(0, 0x20000), 6);
    // The field is 17 bits wide: 65536 fits and 0x20000 does not. Within that width a value
    // outside the enumeration is stored, read back and used as the divisor of the rate.
    EXPECT_EQ(acq_SetDecimation(0, 17), 0);
    EXPECT_EQ(acq_GetDecimation(0, &decimation), 0);
    EXPECT_EQ(decimation, 17);
    float rate = 0;
    EXPECT_EQ(acq_GetSamplingRateHz(0, &rate), 0);
    EXPECT_FLOAT_EQ(rate, 125e6f / 17);
  }));
}

// Channel 5 has no registers to read here, yet the getters still return 0. Each output starts at
// -1, so the expected zeros prove that the call wrote a defined value and did not leave the
// caller's variable as it was.
TEST(AcqTiming, ValuesOfARefusedReadAreNeverLeftUndefined) {
  auto board = sim::board().model(acqtest::kKa).build();
  const auto child = started([&] {
    board.set_reg(1, 0x00, 0x04040404);  // every lane triggered
    hl_acq_trig_state_t state = -1;
    EXPECT_EQ(acq_GetTriggerState(5, &state), 0) << "the read's refusal is not looked at";
    EXPECT_EQ(state, HL_TRIG_STATE_WAITING);
    int64_t ns = -1;
    EXPECT_EQ(acq_GetTriggerDelayNs(5, &ns), 0);
    EXPECT_EQ(ns, 0);
    hl_acq_decimation_t decimation = -1;
    EXPECT_EQ(acq_GetDecimation(5, &decimation), 0);
    EXPECT_EQ(decimation, 0);
    // With no decimation to be read for the channel, both conversions give 0, as they do for
    // decimation 0.
    EXPECT_EQ(cnvTimeToSmpls(5, 1000), 0);
    EXPECT_EQ(cnvSmplsToTime(5, 1000), 0);
  });
  expect_passed(child);
}

// The period is 1e9 divided by the converter rate: 125 MHz gives 8 ns, 122.88 MHz about 8.138 ns,
// 250 MHz 4 ns. The middle one is not whole, which is what makes the delay conversions on that
// board inexact.
TEST(AcqTiming, SamplePeriodsFollowTheBoardsRate) {
  struct Case {
    const char* model;
    double period;
  };
  const Case cases[] = {{acqtest::kKa, 8.0}, {acqtest::kKc, 1e9 / 122.88e6}, {acqtest::kKd, 4.0}};
  for (const auto& c : cases) {
    auto board = sim::board().model(c.model).build();
    expect_passed(started([&] {
      double period = 0;
      EXPECT_EQ(acq_GetADCSamplePeriod(&period), 0);
      EXPECT_DOUBLE_EQ(period, c.period) << c.model;
    }));
  }
}

// One delay written and read back. Writing divides by the step, period times decimation cut to
// whole nanoseconds, and rounds; reading multiplies by the uncut period and truncates. Where the
// period is not whole, the two differ: 1000 ns becomes 125 samples of 8 ns, which read back as 125
// x 8.138 = 1017.
struct DelayCase {
  const char* model;
  hl_acq_decimation_t decimation;
  int64_t ns;
  // The samples plus 8192, held at 0 when the sum is negative: -2'000'000 ns is -250000 samples,
  // so 0 is written and -8192 samples, or -65536 ns, read back.
  uint32_t reg;      // register value written
  int64_t read_ns;   // what the delay reads back as
};

TEST(AcqTiming, DelaysInNanosecondsBecomeWholeDecimatedSamples) {
  const DelayCase cases[] = {
      {acqtest::kKa, HL_DEC_8, 1000, 8192 + 16, 1024},   // 64 ns steps, 15.625 rounded
      {acqtest::kKc, HL_DEC_1, 1000, 8192 + 125, 1017},  // the step is 8 ns, the period 8.138 ns
      {acqtest::kKa, HL_DEC_1, -1000, 8192 - 125, -1000},
      {acqtest::kKa, HL_DEC_1, -2'000'000, 0, -65536},   // below half the ring
      // The step truncated to 32 ns (32.55), 31.25 samples; 31 periods of 8.138 ns x 4 read back.
      {acqtest::kKc, HL_DEC_4, 1000, 8192 + 31, 1009},
      {acqtest::kKa, HL_DEC_1, 20, 8192 + 3, 24},    // 2.5 samples, half away from zero
      {acqtest::kKa, HL_DEC_1, -20, 8192 - 3, -24},
      {acqtest::kKc, HL_DEC_1, -496, 8192 - 62, -504},  // -504.56 ns, truncated toward zero
      {acqtest::kKa, HL_DEC_65536, 1'000'000'000, 8192 + 1907, 999'817'216},  // 524288 ns steps
  };
  for (const auto& c : cases) {
    auto board = sim::board().model(c.model).build();
    expect_passed(started([&] {
      // Decimation comes first because the delay is converted with the step in force at the time
      // of the call.
      ASSERT_EQ(acq_SetDecimation(0, c.decimation), 0);
      EXPECT_EQ(acq_SetTriggerDelayNs(0, c.ns), 0);
      EXPECT_EQ(board.reg(1, kDelayA), c.reg) << c.model << " " << c.ns;
      int64_t ns = 0;
      EXPECT_EQ(acq_GetTriggerDelayNs(0, &ns), 0);
      EXPECT_EQ(ns, c.read_ns) << c.model << " " << c.ns;
    }));
  }
}

// A decimation change converts a delay again only if it was last given in nanoseconds. The other
// setters end that, so the order of calls decides what the next change does to the register.
TEST(AcqTiming, ADelayGivenInNanosecondsKeepsItsTimeAcrossDecimationChanges) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    acq_SetDecimation(0, HL_DEC_1);
    acq_SetTriggerDelayNs(0, 1000);
    EXPECT_EQ(board.reg(1, kDelayA), 8192u + 125);
    // The time is worked out from the register, not from the value first given: 125 samples of 8
    // ns are 1000 ns, 15.625 steps of 64 ns, rounded to 16. The rounding therefore stays when the
    // decimation goes back.
    EXPECT_EQ(acq_SetDecimation(0, HL_DEC_8), 0);
    EXPECT_EQ(board.reg(1, kDelayA), 8192u + 16);
    EXPECT_EQ(acq_SetDecimationFactor(0, 1), 0);
    EXPECT_EQ(board.reg(1, kDelayA), 8192u + 128) << "1024 ns, the time the 16 samples stood for";

    // A delay in samples is left alone, and so is one given raw or for the DMA.
    acq_SetTriggerDelay(0, 125);
    acq_SetDecimation(0, HL_DEC_8);
    EXPECT_EQ(board.reg(1, kDelayA), 8192u + 125);
    acq_SetTriggerDelayNs(0, 1000);
    acq_SetTriggerDelayDirect(0, 8192 + 40);
    acq_SetDecimation(0, HL_DEC_1);
    EXPECT_EQ(board.reg(1, kDelayA), 8192u + 40);
    acq_SetTriggerDelayNs(0, 1000);
    // A DMA delay given in samples also stops the normal delay from following the decimation;
    // otherwise the 125 samples would become 16 here.
    acq_axi_SetTriggerDelay(0, 30);
    acq_SetDecimation(0, HL_DEC_8);
    EXPECT_EQ(board.reg(1, kDelayA), 8192u + 125) << "the samples of 1000 ns at decimation 1";
    EXPECT_EQ(board.reg(1, kDmaDelayA), 30u);

    // The DMA delay keeps its time the same way, without the half-ring offset,
    // whatever the normal delay holds.
    acq_SetDecimation(0, HL_DEC_1);
    // Seven samples are 56 ns; converted at decimation 4 they would become 2, so the unchanged 7
    // below shows that only the DMA delay follows. That one goes from 100 samples of 8 ns to 25 of
    // 32 ns.
    acq_SetTriggerDelay(0, 7);
    acq_axi_SetTriggerDelayNs(0, 800);
    EXPECT_EQ(board.reg(1, kDmaDelayA), 100u);
    EXPECT_EQ(acq_axi_SetDecimationFactor(0, 4), 0);
    EXPECT_EQ(board.reg(1, kDmaDelayA), 25u);
    EXPECT_EQ(board.reg(1, kDelayA), 8192u + 7);
    // Negative DMA delays are not held at 0 as the normal ones are; -1 is written in two's
    // complement.
    acq_axi_SetTriggerDelay(0, -1);
    EXPECT_EQ(board.reg(1, kDmaDelayA), 0xFFFFFFFFu);
  }));
}

TEST(AcqTiming, DelaysInSamplesCarryHalfTheRing) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    int32_t samples = 0;
    // -9000 + 8192 is below zero, so 0 is written. The setter's limit shows only on reading back,
    // as -8192.
    acq_SetTriggerDelay(0, -9000);
    EXPECT_EQ(board.reg(1, kDelayA), 0u);
    EXPECT_EQ(acq_GetTriggerDelay(0, &samples), 0);
    EXPECT_EQ(samples, -8192);
    acq_SetTriggerDelay(0, 0);
    EXPECT_EQ(board.reg(1, kDelayA), 8192u);
    // 0x7FFFFFFF + 0x2000 exceeds a signed 32-bit value, so the sum has to be formed in a wider or
    // unsigned type.
    acq_SetTriggerDelay(0, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(board.reg(1, kDelayA), 0x80001FFFu) << "the offset is added without wrapping";
    // The direct pair passes the register value through, with no offset added or taken off.
    acq_SetTriggerDelayDirect(0, 7);
    uint32_t raw = 0;
    EXPECT_EQ(acq_GetTriggerDelayDirect(0, &raw), 0);
    EXPECT_EQ(raw, 7u);
  }));
}

TEST(AcqTiming, ADelayInNanosecondsGivenDirectIsWrittenWithoutHalfTheRing) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    ASSERT_EQ(acq_SetDecimation(0, HL_DEC_1), 0);
    EXPECT_EQ(acq_SetTriggerDelayNsDirect(0, 1000), 0);
    EXPECT_EQ(board.reg(1, kDelayA), 125u);
    uint64_t ns = 0;
    EXPECT_EQ(acq_GetTriggerDelayNsDirect(0, &ns), 0);
    EXPECT_EQ(ns, 1000u);
    // Given in nanoseconds, so a decimation change converts it again; it is read
    // back, as every delay, less half the ring: -8067 samples, -64536 ns, -1008.4.
    EXPECT_EQ(acq_SetDecimation(0, HL_DEC_8), 0);
    EXPECT_EQ(board.reg(1, kDelayA), 8192u - 1008);
    // Written behind the setters' back, to show that the direct getter uses the register itself
    // and does not subtract 8192 first.
    board.set_reg(1, kDelayA, 8192 + 10);
    EXPECT_EQ(acq_GetTriggerDelayNsDirect(0, &ns), 0);
    EXPECT_EQ(ns, 8202u * 64) << "the register as it stands, in 64 ns steps";
  }));
}

TEST(AcqTiming, DecimationZeroGivesZeroSamplesForAnyTime) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    // The enumeration setter writes 0 unchecked; the conversion must not divide by it.
    ASSERT_EQ(acq_SetDecimation(0, 0), 0);
    EXPECT_EQ(cnvTimeToSmpls(0, 1000), 0);
    EXPECT_EQ(cnvSmplsToTime(0, 1000), 0);
    // Zero samples still get the half-ring offset, so the register holds 8192 and not 0.
    acq_SetTriggerDelayNs(0, 5000);
    EXPECT_EQ(board.reg(1, kDelayA), 8192u);
  }));
}

TEST(AcqTiming, ConversionsSaturateInsteadOfWrapping) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    acq_SetDecimation(0, HL_DEC_1);
    // At 8 ns a sample the quotient of either extreme lies far outside 32 bits and is held at the
    // nearest limit. A plain cast would give an unrelated delay.
    EXPECT_EQ(cnvTimeToSmpls(0, std::numeric_limits<int64_t>::max()), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(cnvTimeToSmpls(0, std::numeric_limits<int64_t>::min()), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(cnvTimeToSmpls(0, -12), -2) << "half away from zero";
  }));
}

TEST(AcqTiming, WithoutTheBoardsRateDelaysInNanosecondsBecomeZero) {
  auto board = sim::board().fault("eeprom open errno=13").build();
  expect_passed(acqtest::down([&] {
    // The body starts and releases the library itself, and starting must succeed even though the
    // EEPROM cannot be opened. Only conversions that need the rate are affected: they give 0
    // samples and 0 ns while still returning 0.
    ASSERT_EQ(hl_InitReset(false), 0);
    acq_SetTriggerDelayNs(0, 1000);
    EXPECT_EQ(board.reg(1, kDelayA), 8192u);
    int64_t ns = -1;
    EXPECT_EQ(acq_GetTriggerDelayNs(0, &ns), 0);
    EXPECT_EQ(ns, 0);
    hl_Release();
  }));
}

// Microseconds are multiplied by 125 periods and truncated, unlike delays, which are rounded. The
// 20-bit field sets the limit: 8388.6 gives 1048575, or 0xFFFFF, while 8388.616 gives 1048577, or
// 0x100001, and is refused with 15.
TEST(AcqTiming, TheDebouncerCountsUndecimatedPeriodsAndRefusesWhatDoesNotFit) {
  auto board = sim::board().model(acqtest::kKa).build();
  struct Case {
    double us;
    int status;
    uint32_t reg;  // after the call; the register starts at 0x55
  };
  const Case cases[] = {
      {1.0, 0, 125},        {-0.5, 15, 0x55}, {std::nan(""), 15, 0x55}, {1e12, 15, 0x55},
      {8388.616, 15, 0x55}, {8388.6, 0, 0xFFFFF}, {0.0123, 0, 1},  // 1.54 periods, truncated
  };
  const auto child = started([&] {
    for (const auto& c : cases) {
      // A refused value must leave this seed in place.
      board.set_reg(1, 0x90, 0x55);
      EXPECT_EQ(acq_SetExtTriggerDebouncerUs(c.us), c.status) << c.us;
      EXPECT_EQ(board.reg(1, 0x90), c.reg) << c.us;
    }
    board.set_reg(1, 0x90, 125);
    double us = 0;
    EXPECT_EQ(acq_GetExtTriggerDebouncerUs(&us), 0);
    EXPECT_DOUBLE_EQ(us, 1.0);
    board.set_reg(1, 0x90, 0xFFFFF);
    EXPECT_EQ(acq_GetExtTriggerDebouncerUs(&us), 0);
    EXPECT_DOUBLE_EQ(us, 8388.6) << "the whole field";
  });
  expect_passed(child);
  // Two lines for four refusals: the negative time and the NaN are turned down without reaching
  // the register function that logs. 1e12 us exceeds 32 bits and arrives there held at 0xFFFFFFFF,
  // so it is refused and not wrapped into a count that might fit.
  EXPECT_EQ(acqtest::body_log(child),
            "[E] {*:int osc_SetExtTriggerDebouncer(uint32_t)}(*) Error value 0xFFFFFFFF very big\n"
            "[E] {*:int osc_SetExtTriggerDebouncer(uint32_t)}(*) Error value 0x100001 very big\n");
}

}  // namespace
