// Input range, coupling, trigger level and hysteresis in volts, and the
// equalisation filters, with the relays the boards latch.
#include "acq_handler.h"
#include "acq_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using acqtest::expect_passed;
using acqtest::started;

// Register offsets of channel A, read and written through board.reg(1, ...) and board.set_reg(1,
// ...). Channel B's threshold and hysteresis sit 4 higher, at 0x0C and 0x24, which later tests use
// as own/other offsets or as literals.
constexpr uint32_t kThresholdA = 0x08;
constexpr uint32_t kHysteresisA = 0x20;

// One row holds the range, the volts asked for, the volts the getter must return after limiting,
// and the raw register code. Negative codes are 14-bit two's complement, so -1 V at full scale 1 V
// is 0x2000.
struct LevelCase {
  int range;
  float volts;
  float stored;
  uint32_t count;  // the threshold register, 14-bit code at full scale 1 V
};

// A level beyond the range is limited, not refused: the setter still answers 0 and the getter
// returns the limit. Counts are volts / full scale x 8192 plus the offset of 10. For 19 V of 20 V
// that is 7782.4, cut to 7782, plus 10; for -0.25 V it is -102, or 0x3F9A, plus 10. At positive
// full scale the offset cannot be added, because the code already stops at 0x1FFF.
TEST(AcqFrontEnd, LevelsAreLimitedToTheRangeAndCarryTheCalibrationOffset) {
  auto board = sim::board().model(acqtest::kKa).build();
  const LevelCase cases[] = {
      {0, -1.5f, -1.0f, 0x2000 + 10}, {0, 1.5f, 1.0f, 0x1FFF},    {0, 0.5f, 0.5f, 4096 + 10},
      {1, 25.0f, 20.0f, 0x1FFF},   {1, 19.0f, 19.0f, 7782 + 10}, {1, -0.25f, -0.25f, 0x3F9A + 10},
      {1, -25.0f, -20.0f, 0x2000 + 10},
  };
  expect_passed(started([&] {
    acqtest::set_adc_calibration(1.0, 10);
    for (const auto& c : cases) {
      // A failed ASSERT returns from the lambda, so the remaining rows are skipped, while a failed
      // EXPECT lets them run.
      ASSERT_EQ(acq_SetGain(0, c.range), 0);
      EXPECT_EQ(acq_SetChannelThreshold(0, c.volts), 0) << c.volts;
      float stored = 0;
      EXPECT_EQ(acq_GetChannelThreshold(0, &stored), 0);
      EXPECT_FLOAT_EQ(stored, c.stored) << c.volts;
      EXPECT_EQ(board.reg(1, kThresholdA), c.count) << c.range << " " << c.volts;
    }
  }));
}

// Each channel, range and coupling has its own calibration, so picking the wrong entry shows up in
// the counts. The same 0.3 V on channel 0 in LV gives 823 with DC and 699 with AC, where an
// uncorrected 2048 x 0.3 would give 614. Negative levels wrap at 12 bits: 3762 stands for -334.
TEST(AcqFrontEnd, LevelAndHysteresisCountsTakeTheChannelsCalibrationForItsRangeAndCoupling) {
  auto board = sim::board().model(acqtest::kKd).build();
  struct Case {
    int channel;
    int range;
    bool ac;
    float level;
    float hyst;
    uint32_t level_count;  // 12 bits, full scale 1 V: 2048 V / (gain factor x gain) + offset
    uint32_t hyst_count;   // the same without the offset
  };
  const Case cases[] = {
      {0, 0, false, 0.3f, 0.05f, 823, 137},      {1, 0, false, -0.2f, 0.0625f, 3762, 102},
      {0, 0, true, 0.3f, 0.05f, 699, 117},       {1, 0, true, -0.2f, 0.0625f, 3737, 114},
      {0, 1, false, 7.0f, 1.5f, 1154, 246},      {1, 1, false, -5.0f, 2.25f, 3716, 168},
      {0, 1, true, 7.0f, 1.5f, 1272, 273},       {1, 1, true, -5.0f, 2.25f, 3674, 194},
  };
  expect_passed(started([&] {
    acqtest::set_distinct_adc_calibration();
    for (const auto& c : cases) {
      // A narrow hysteresis first, which the range change can carry over.
      ASSERT_EQ(acq_SetChannelThresholdHyst(c.channel, 0.01f), 0);
      ASSERT_EQ(acq_SetGain(c.channel, c.range), 0);
      ASSERT_EQ(acq_SetAC_DC(c.channel, c.ac ? HL_AC : HL_DC), 0);
      EXPECT_EQ(board.relays().ac[c.channel], c.ac) << c.channel;
      // The two channels' registers are 4 apart, so 4 - own is always the other channel's offset.
      const uint32_t own = c.channel == 0 ? 0 : 4;
      const uint32_t other = 4 - own;
      // The marker goes in after the range and coupling are set, so the checks below judge just
      // the two setters: they must leave the neighbouring channel's registers at 0x777.
      board.set_reg(1, kThresholdA + other, 0x777);
      board.set_reg(1, kHysteresisA + other, 0x777);
      EXPECT_EQ(acq_SetChannelThreshold(c.channel, c.level), 0);
      EXPECT_EQ(acq_SetChannelThresholdHyst(c.channel, c.hyst), 0);
      const std::string what = "channel " + std::to_string(c.channel) + " range " + std::to_string(c.range) +
                               (c.ac ? " AC" : " DC");
      EXPECT_EQ(board.reg(1, kThresholdA + own), c.level_count) << what;
      EXPECT_EQ(board.reg(1, kHysteresisA + own), c.hyst_count) << what;
      EXPECT_EQ(board.reg(1, kThresholdA + other), 0x777u) << what;
      EXPECT_EQ(board.reg(1, kHysteresisA + other), 0x777u) << what;
    }
  }));
}

TEST(AcqFrontEnd, HysteresisIsAWidthWithinFullScaleWithoutTheOffset) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    acqtest::set_adc_calibration(1.0, 10);
    EXPECT_EQ(acq_SetChannelThresholdHyst(0, 0.5f), 0);
    EXPECT_EQ(board.reg(1, kHysteresisA), 4096u);
    EXPECT_EQ(acq_SetChannelThresholdHyst(0, 1.5f), 6);
    EXPECT_EQ(board.reg(1, kHysteresisA), 4096u) << "refused, nothing written";
    float hyst = 0;
    acq_GetChannelThresholdHyst(0, &hyst);
    EXPECT_FLOAT_EQ(hyst, 0.5f);
    EXPECT_EQ(acq_SetChannelThresholdHyst(0, 1.000005f), 0);
    EXPECT_EQ(acq_SetChannelThresholdHyst(0, 1.00002f), 6) << "beyond full scale by more than 0.00001";
    ASSERT_EQ(acq_SetGain(0, 1), 0);
    EXPECT_EQ(acq_SetChannelThresholdHyst(0, 10.0f), 0);
    EXPECT_EQ(board.reg(1, kHysteresisA), 4096u) << "10 V of 20 V";
    // The trigger hysteresis call sets both channels, each scaled by its own range. Channel A is
    // at 20 V here and B still at 1 V, so B's register reads 0.25 x 8192 = 2048. The getter
    // reports channel A, which is why changing B alone afterwards does not alter its answer.
    EXPECT_EQ(acq_SetTriggerHyst(0.25f), 0);
    EXPECT_EQ(acq_GetTriggerHyst(&hyst), 0);
    EXPECT_FLOAT_EQ(hyst, 0.25f);
    EXPECT_EQ(board.reg(1, 0x24), 2048u) << "channel B in LV";
    ASSERT_EQ(acq_SetChannelThresholdHyst(1, 0.5f), 0);
    EXPECT_EQ(acq_GetTriggerHyst(&hyst), 0);
    EXPECT_FLOAT_EQ(hyst, 0.25f) << "channel A's";
  }));
}

// Comparisons with NaN are false, so limiting or a plain range test can let it through; it needs
// its own refusal. Valid values are stored first, so that both the volts and the registers can be
// shown to be unchanged.
TEST(AcqFrontEnd, ANanLevelOrHysteresisIsRefusedAndNothingStored) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    ASSERT_EQ(acq_SetChannelThreshold(0, 0.25f), 0);
    ASSERT_EQ(acq_SetChannelThresholdHyst(0, 0.125f), 0);
    const uint32_t threshold = board.reg(1, kThresholdA);
    const uint32_t hysteresis = board.reg(1, kHysteresisA);
    EXPECT_EQ(acq_SetChannelThreshold(0, std::nanf("")), 6);
    EXPECT_EQ(acq_SetChannelThresholdHyst(0, std::nanf("")), 6);
    EXPECT_EQ(acq_SetTriggerLevel(0, -std::nanf("")), 6);
    float v = 0;
    acq_GetChannelThreshold(0, &v);
    EXPECT_FLOAT_EQ(v, 0.25f);
    acq_GetChannelThresholdHyst(0, &v);
    EXPECT_FLOAT_EQ(v, 0.125f);
    EXPECT_EQ(board.reg(1, kThresholdA), threshold);
    EXPECT_EQ(board.reg(1, kHysteresisA), hysteresis);
  }));
}

// Selectors 4 and 2 both answer 24 but are stopped at different depths. 4 fails the selector
// check, which logs the value; 2 passes it and is refused by the channel function underneath. Only
// the log tells the two apart.
TEST(AcqFrontEnd, TriggerLevelSelectorsAreCheckedBeforeTheChannel) {
  auto board = sim::board().model(acqtest::kKa).build();
  const auto child = started([&] {
    EXPECT_EQ(acq_SetTriggerLevel(4, 0.1f), 24);
    EXPECT_EQ(acq_SetTriggerLevel(2, 0.1f), 24);
    EXPECT_EQ(acq_SetTriggerLevel(1, 0.25f), 0);
    EXPECT_EQ(board.reg(1, 0x0C), 2048u);
    float v = 0;
    EXPECT_EQ(acq_GetTriggerLevel(1, &v), 0);
    EXPECT_FLOAT_EQ(v, 0.25f);
    // The getter refuses as the setter does.
    EXPECT_EQ(acq_GetTriggerLevel(4, &v), 24);
    EXPECT_EQ(acq_GetTriggerLevel(2, &v), 24);
    // The refused getters leave the caller's variable as it was.
    EXPECT_FLOAT_EQ(v, 0.25f);
  });
  expect_passed(child);
  EXPECT_EQ(acqtest::body_log(child),
            "[E] {*:int acq_SetTriggerLevel(hl_channel_trigger_t, float)}(*) Channel is larger than allowed: 4\n"
            "[E] {*:int acq_SetChannelThreshold(hl_channel_t, float)}(*) Channel is larger than allowed\n"
            "[E] {*:int acq_GetTriggerLevel(hl_channel_trigger_t, float*)}(*) Channel is larger than allowed: 4\n"
            "[E] {*:int acq_GetChannelThreshold(hl_channel_t, float*)}(*) Channel is larger than allowed\n");
}

// Volts are what is kept; counts are worked out again for the new range. On 12 bits, 0.5 V is 1024
// at full scale 1 V and 51.2, cut to 51, at 20 V. A true lv relay state means 1:1.
TEST(AcqFrontEnd, ARangeChangeKeepsVoltsAndMovesCountsWithTheRelay) {
  auto board = sim::board().model(acqtest::kKd).build();
  expect_passed(started([&] {
    ASSERT_EQ(acq_SetChannelThreshold(0, 0.5f), 0);
    EXPECT_EQ(board.reg(1, kThresholdA), 1024u) << "12 bits";
    EXPECT_EQ(acq_SetGain(0, 1), 0);
    EXPECT_FALSE(board.relays().lv[0]) << "the attenuator latched 1:20";
    EXPECT_EQ(board.reg(1, kThresholdA), 51u) << "0.5 V of 20 V";
    float v = 0;
    acq_GetChannelThreshold(0, &v);
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(acq_SetGain(1, 1), 0);
    EXPECT_FALSE(board.relays().lv[1]);
    EXPECT_EQ(acq_SetGain(0, 0), 0);
    EXPECT_TRUE(board.relays().lv[0]);
  }));
}

// Range, relay and hysteresis have to agree, so a range that cannot hold the stored hysteresis is
// refused as a whole. Had the relay stayed at 1:1, later counts would be scaled for 20 V while the
// input was not attenuated.
TEST(AcqFrontEnd, AFailedRangeChangeSwitchesTheRelayBackWithTheRange) {
  auto board = sim::board().model(acqtest::kKd).build();
  expect_passed(started([&] {
    ASSERT_EQ(acq_SetGain(0, 1), 0);
    ASSERT_EQ(acq_SetChannelThresholdHyst(0, 10.0f), 0);
    // 10 V is beyond the 1:1 range: the hysteresis cannot follow, so the range stays.
    EXPECT_EQ(acq_SetGain(0, 0), 6);
    int range = -1;
    acq_GetGain(0, &range);
    EXPECT_EQ(range, 1);
    EXPECT_FALSE(board.relays().lv[0]) << "the relay matches the stored range";
    float gain = 0;
    acq_GetGainV(0, &gain);
    EXPECT_FLOAT_EQ(gain, 20.0f);
  }));
}

TEST(AcqFrontEnd, ARangeOutsideLvAndHvIsRefusedBeforeAnyRelay) {
  auto board = sim::board().model(acqtest::kKd).build();
  const auto child = started([&] {
    // Clearing the log first means that an empty one proves these two calls sent nothing to the
    // relays.
    board.clear_log("i2c");
    EXPECT_EQ(acq_SetGain(0, 2), 6);
    EXPECT_EQ(acq_SetAC_DC(0, 2), 6);
    EXPECT_TRUE(board.log("i2c").empty());
    int range = -1;
    acq_GetGain(0, &range);
    EXPECT_EQ(range, 0);
  });
  expect_passed(child);
  // The log is compared whole, so it also shows that the refused coupling adds no message of its
  // own.
  EXPECT_EQ(acqtest::body_log(child), "[E] {*:int acq_SetGain(hl_channel_t, hl_pinState_t)}(*) Unknown mode: 2\n");
}

// The stored range and coupling change only if the relay write succeeds. With the fault cleared,
// the same coupling call goes through, so the failure leaves nothing behind that blocks a retry.
TEST(AcqFrontEnd, ARelayThatFailsLeavesTheRangeAndAnswersMinusOne) {
  auto board = sim::board().model(acqtest::kKd).build();
  expect_passed(started([&] {
    board.add_fault("i2c nack addr=0x20");
    EXPECT_EQ(acq_SetGain(0, 1), -1);
    int value = -1;
    acq_GetGain(0, &value);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(acq_SetAC_DC(1, HL_AC), -1);
    acq_GetAC_DC(1, &value);
    EXPECT_EQ(value, HL_DC);
    board.clear_faults();
    EXPECT_EQ(acq_SetAC_DC(1, HL_AC), 0);
    EXPECT_TRUE(board.relays().ac[1]);
    acq_GetAC_DC(1, &value);
    EXPECT_EQ(value, HL_AC);
  }));
}

TEST(AcqFrontEnd, BoardsWithoutTheSwitchesStayDcAndLv) {
  auto board = sim::board().model(acqtest::kKc).build();
  expect_passed(started([&] {
    int value = -1;
    EXPECT_EQ(acq_SetAC_DC(0, HL_AC), 24);
    acq_GetAC_DC(0, &value);
    EXPECT_EQ(value, HL_DC);
    EXPECT_EQ(acq_SetGain(0, 1), 6) << "no 1:20 range: gain factor 0";
    acq_GetGain(0, &value);
    EXPECT_EQ(value, 0);
    // The same missing range gets a different code from each function: 6 from acq_SetGain, 24 from
    // hl_AcqSetGain.
    EXPECT_EQ(hl_AcqSetGain(0, 1), 24);
    EXPECT_EQ(setEqFilters(0), 6) << "no filter";
  }));
}

TEST(AcqFrontEnd, FiltersFollowTheRangeFromTheCalibration) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    // Working on a copy of the current record and changing entry 1 alone keeps the rest of the
    // calibration when it is written back.
    hl_calib_params_t record = hl_GetCalibrationSettings();
    record.fast_adc_filter_1_1[1] = {0x100, 0x200, 0x300, 0x400};   // AA, BB, PP, KK
    record.fast_adc_filter_1_20[1] = {0x111, 0x222, 0x333, 0x444};
    hl_CalibrationSetParams(record);
    uint32_t aa = 0, bb = 0, kk = 0, pp = 0;
    ASSERT_EQ(acq_UpdateAcqFilter(1), 0);
    // The getter takes kk before pp, while the record lists PP before KK, so 0x300 must arrive in
    // pp and 0x400 in kk.
    ASSERT_EQ(acq_GetFilterCalibValue(1, &aa, &bb, &kk, &pp), 0);
    EXPECT_EQ(aa, 0x100u);
    EXPECT_EQ(bb, 0x200u);
    EXPECT_EQ(kk, 0x400u);
    EXPECT_EQ(pp, 0x300u);
    // No filter update is called after this: the range change itself must load the 1:20 set.
    ASSERT_EQ(acq_SetGain(1, 1), 0);
    ASSERT_EQ(acq_GetFilterCalibValue(1, &aa, &bb, &kk, &pp), 0);
    EXPECT_EQ(board.reg(1, 0x40), 0x111u);
    EXPECT_EQ(kk, 0x444u);
    bool bypass = false;
    EXPECT_EQ(acq_SetEqFilterBypass(1, true), 0);
    // Bypass is one bit per channel, so channel 1 reads as 1 << 1 = 0x2.
    EXPECT_EQ(board.reg(1, 0x98), 0x2u);
    EXPECT_EQ(acq_GetEqFilterBypass(1, &bypass), 0);
    EXPECT_TRUE(bypass);
  }));
}

}  // namespace
