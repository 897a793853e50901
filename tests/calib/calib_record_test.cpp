// The calibration record's arithmetic: gain units, gains from gain words and
// back, base-scale recognition, fixed point, and the default records.
#include "calib_common.h"
#include "calib_test_util.h"
#include "calib_universal.h"
#include "hltest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using calibtest::describe;

// A unit is the volts divided by 100 and multiplied by the 32-bit word range, with the fraction
// dropped; the universal unit is a sixteenth of that. At 1 V this gives 42949672 and 2684354. The
// gain calculations in the tests below divide and multiply by these units.
TEST(GainUnits, AreTheFullScaleInHundredthsOfTheWordRange) {
  struct Case {
    float volts;
    bool universal;
    std::uint32_t unit;
  };
  // The cases include both ends. Negative volts give 0 and 100 V reaches the top of the word. The
  // universal 1000 V result, 2684354560, shows that the fraction is cut after multiplying by the
  // volts: 1000 times the already truncated 2684354 would be 2684354000.
  for (const auto& c : {Case{0.5f, false, 21474836}, Case{1.0f, false, 42949672}, Case{2.0f, false, 85899345},
                        Case{20.0f, false, 858993459}, Case{100.0f, false, 4294967295u}, Case{0.5f, true, 1342177},
                        Case{1.0f, true, 2684354}, Case{2.0f, true, 5368709}, Case{20.0f, true, 53687091},
                        Case{-1.0f, false, 0}, Case{1000.0f, true, 2684354560u}}) {
    EXPECT_EQ(calibBaseScaleFromVoltage(c.volts, c.universal), c.unit) << c.volts << " universal " << c.universal;
  }
  EXPECT_TRUE(isUniversalCalib(5));
  EXPECT_TRUE(isUniversalCalib(6));
  EXPECT_FALSE(isUniversalCalib(4));
  // The low byte of 0x105 is 5, a universal id, so comparing a single byte would wrongly accept
  // it.
  EXPECT_FALSE(isUniversalCalib(0x105)) << "the whole id is compared";
}

// Gains are derived as word divided by unit, where the unit depends on the entry's base scale and
// on whether the record's id is universal.
TEST(RecalculatingGains, DividesEachWordByTheUnitOfItsBaseScale) {
  hl_calib_params_t r = getDefault(BRISCA_KD_v1_2, false);
  // Truncating to a whole word loses up to one count, which is why the checks below use
  // tolerances. The allowance is wider for the 2 V entry because its unit is ten times smaller.
  r.fast_adc_1_1[1].calibValue = static_cast<std::uint32_t>(1.25 * 858993459);
  r.fast_dac_x5_50Ohm[1].calibValue = static_cast<std::uint32_t>(0.75 * 85899345);
  // Clears the gains that the defaults already hold, so the values checked below must come from
  // the recalculation.
  for (const CalibTable t : kTables) {
    for (auto& e : table(r, t).used()) e.gainCalc = 0;
  }
  ASSERT_TRUE(recalculateGain(&r));
  EXPECT_DOUBLE_EQ(r.fast_adc_1_1[0].gainCalc, 1.0);
  EXPECT_NEAR(r.fast_adc_1_1[1].gainCalc, 1.25, 1e-8);
  EXPECT_NEAR(r.fast_dac_x5_50Ohm[1].gainCalc, 0.75, 1e-7);
  EXPECT_DOUBLE_EQ(r.fast_dac_x1_HiZ[0].gainCalc, 1.0);

  hl_calib_params_t u = getDefaultUniversal(BRISCA_KD_v1_2, false);
  // 4026531 / 2684354 is 1.5. With the legacy unit at 1 V the same word would give about 0.094.
  u.fast_adc_1_20_ac[0] = {1.0f, 4026531, 0, 0};
  ASSERT_TRUE(recalculateGain(&u)) << "universal records use the universal unit";
  EXPECT_NEAR(u.fast_adc_1_20_ac[0].gainCalc, 1.5, 1e-6);
}

// Tables are processed in order and the first bad entry ends the call. The result is a partly
// updated record, so a caller that gets false can't rely on the gains.
TEST(RecalculatingGains, StopsAtTheFirstInvalidEntryWithItsTableAndIndex) {
  const auto child = hltest::in_child([] {
    hl_calib_params_t r = getDefault(BRISCA_KA_v1_1, false);
    // A base scale of 0 V has a unit of 0, so no finite gain exists for the word 5. The entry ends
    // at the upper limit of 50, replacing its old 0.25, and the log shows the limited value.
    r.fast_adc_1_20[1] = {0.0f, 5, 0, 0.25};
    // A marker in a later table: it would become 1 if processing went on after the failure.
    r.fast_dac_x1_HiZ[0].gainCalc = 0.125;
    const bool ok = recalculateGain(&r);
    std::printf("%d %g %g %g\n", ok, r.fast_adc_1_1[1].gainCalc, r.fast_adc_1_20[1].gainCalc,
                r.fast_dac_x1_HiZ[0].gainCalc);
    return 0;
  });
  EXPECT_EQ(child.out, "0 1 50 0.125\n") << "earlier tables updated, later entries keep their gain";
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:bool recalculateGain(hl_calib_params_t*)}(*) Invalid gain fast_adc_1_20[1] = 50.000000\n");
  EXPECT_EQ(calibtest::log_units(child.err), std::vector<std::string>{"calib_common.cpp"});
}

// ADC tables hold four entries and DAC tables two. A larger count makes both recalculations return
// false with nothing logged, unlike an invalid gain, so the return value is the sole sign of it.
// The check is made table by table: the first table has already been updated when the second one
// fails.
TEST(RecalculatingGains, RefusesACountAboveTheTablesCapacityWithoutAMessage) {
  const auto child = hltest::in_child([] {
    hl_calib_params_t r = getDefault(BRISCA_KA_v1_1, false);
    r.fast_adc_1_1[0].gainCalc = 0;
    r.fast_adc_count_1_20 = 5;
    r.fast_dac_x1_HiZ[0].gainCalc = 0;
    const bool ok = recalculateGain(&r);
    std::printf("%d %g %g\n", ok, r.fast_adc_1_1[0].gainCalc, r.fast_dac_x1_HiZ[0].gainCalc);
    // Puts the ADC count and the DAC gain back to valid values, so that the DAC count of 3 is the
    // one remaining reason for the second call to fail.
    r.fast_adc_count_1_20 = 2;
    r.fast_dac_x1_HiZ[0].gainCalc = 1;
    r.fast_dac_count_x5_HiZ = 3;
    std::printf("%d\n", recalculateCalibValue(&r));
    return 0;
  });
  EXPECT_EQ(child.out, "0 1 0\n0\n");
  EXPECT_EQ(child.err, "");
}

// The opposite direction: word = gain x unit, cut to a whole number, so 1.02 x 858993459 =
// 876173328.18 gives 876173328. An out-of-range gain still stores a limited word while the call
// returns false. The message quotes the gain as given, 60 and not 50.
TEST(RecalculatingGainWords, ClampsTheGainAndReportsItWhenOutOfRange) {
  struct Case {
    double gain;
    std::uint32_t word;
    bool ok;
    const char* message;
    float scale = 20.0f;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Entry 1 of the 1:1 table, whose unit is 858993459 per unit of gain at 20 V;
  // at 1 V (42949672 per unit) a gain above 50 stays within the word, so only
  // the clamp holds it at 50.
  for (const auto& c : {Case{1.02, 876173328, true, ""}, Case{0.5, 429496729, true, ""},
                        Case{60.0, 4294967295u, false, "= 60.000000"}, Case{-1.0, 0, false, "= -1.000000"},
                        Case{nan, 0, false, "= nan"}, Case{1.02, 43808665, true, "", 1.0f},
                        Case{60.0, 2147483600u, false, "= 60.000000", 1.0f}}) {
    const auto child = hltest::in_child([&] {
      hl_calib_params_t r = getDefault(BRISCA_KA_v1_1, false);
      r.fast_adc_1_1[1].baseScale = c.scale;
      r.fast_adc_1_1[1].gainCalc = c.gain;
      const bool ok = recalculateCalibValue(&r);
      // Entry 0 is printed too, to show that the bad neighbour leaves its word at the default
      // 858993459.
      std::printf("%d %u %u\n", ok, r.fast_adc_1_1[1].calibValue, r.fast_adc_1_1[0].calibValue);
      return 0;
    });
    EXPECT_EQ(child.out, (c.ok ? "1 " : "0 ") + std::to_string(c.word) + " 858993459\n") << c.gain << " at " << c.scale;
    if (c.ok) {
      EXPECT_EQ(child.err, "") << c.gain;
    } else {
      EXPECT_EQ(hltest::mask_log(child.err),
                std::string("[E] {*:bool recalculateCalibValue(hl_calib_params_t*)}(*) Invalid gain fast_adc_1_1[1] ") +
                    c.message + "\n")
          << c.gain;
    }
  }
}

// A word fits a full scale when dividing it by that scale's unit gives a gain from 0.5 to 1.5. If
// it doesn't fit its own scale, the candidates are tried and the word is multiplied by own scale /
// found scale. If none fits, the status is 7 and the word stays.
TEST(BaseScaleRecognition, RescalesAWordMadeForAnotherFullScale) {
  struct Case {
    float scale;
    std::uint32_t word;
    bool enable;
    int status;
    std::uint32_t result;
    const char* log;
  };
  // The first result is 438086656 and not 43808666 x 10 = 438086660 because single precision can
  // hold only multiples of 32 at that size. The 0.5 V case likewise gives 687194752 where the
  // exact product is 687194760.
  const Case cases[] = {
      // 1.02 made for 1.0 V fits both 1 V and 2 V; the last candidate wins.
      {20.0f, 43808666, true, 0, 438086656,
       "[W] {*:hl_calib_error adjustingBaseScaleEx(float*, int32_t*, bool, uint32_t*)}(*) Calibration corrected "
       "from 20.000000 to 2.000000. New calib gain value 438086656 and offset -7\n"},
      {20.0f, 5000, true, 7, 5000,
       "[E] {*:hl_calib_error adjustingBaseScaleEx(float*, int32_t*, bool, uint32_t*)}(*) Base scale recognition "
       "error for value 5000\n"},
      {20.0f, 858993459, true, 0, 858993459, ""},
      {20.0f, 5000, false, 0, 5000, ""},
      {1.0f, 600000000, true, 0, 600000000 / 20,
       "[W] {*:hl_calib_error adjustingBaseScaleEx(float*, int32_t*, bool, uint32_t*)}(*) Calibration corrected "
       "from 1.000000 to 20.000000. New calib gain value 30000000 and offset -7\n"},
      // 0.8 made for 0.5 V: the smallest candidate is the only one it fits.
      {20.0f, 17179869, true, 0, 687194752,
       "[W] {*:hl_calib_error adjustingBaseScaleEx(float*, int32_t*, bool, uint32_t*)}(*) Calibration corrected "
       "from 20.000000 to 0.500000. New calib gain value 687194752 and offset -7\n"},
      // At the ends of the range a word fits its own base scale and stays.
      {20.0f, 429496730, true, 0, 429496730, ""},
      {20.0f, 1288490188, true, 0, 1288490188, ""},
  };
  for (const auto& c : cases) {
    const auto child = hltest::in_child([&] {
      channel_calib_t entry{c.scale, c.word, -7, 0};
      const int status = adjustingBaseScale(&entry, c.enable);
      std::printf("%d %u %g\n", status, entry.calibValue, static_cast<double>(entry.baseScale));
      return 0;
    });
    // The printed scale is expected to be the one the entry started with, even where the log names
    // another. The word is converted to suit the entry's scale, not the other way round.
    EXPECT_EQ(child.out, std::to_string(c.status) + " " + std::to_string(c.result) + " " +
                             std::to_string(static_cast<int>(c.scale)) + "\n")
        << c.word;
    EXPECT_EQ(hltest::mask_log(child.err), c.log) << c.word;
  }
}

// The fixed form is gain x 2^precision with the fraction dropped: 1.2345 x 32768 = 40452.096 gives
// 40452. Negative and NaN gains become 0. A precision of 40 overflows 32 bits, so both the gain
// and the base stop at 4294967295 and no longer express the ratio's scale.
TEST(FixedPointGains, TruncateTheScaledGainAndSaturate) {
  struct Case {
    double gain;
    std::uint8_t precision;
    std::uint32_t fixed;
    std::uint32_t base;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 0.99999999 is below 1 only in double precision: its fixed form is 32767, not 32768.
  for (const auto& c : {Case{1.0, 15, 32768, 32768}, Case{1.2345, 15, 40452, 32768}, Case{0.99999999, 15, 32767, 32768},
                        Case{1.00002, 15, 32768, 32768}, Case{-0.5, 15, 0, 32768},
                        Case{nan, 15, 0, 32768}, Case{3.0, 31, 4294967295u, 2147483648u},
                        Case{1.0, 40, 4294967295u, 4294967295u}}) {
    // The word is 0 in each case, so the result can come from gainCalc alone.
    channel_calib_t entry{1.0f, 0, -12, c.gain};
    const uint_gain_calib_t fixed = convertFloatToInt(&entry, c.precision);
    EXPECT_EQ(fixed.gain, c.fixed) << c.gain;
    EXPECT_EQ(fixed.base, c.base) << c.gain;
    EXPECT_EQ(fixed.precision, c.precision);
    EXPECT_EQ(fixed.offset, -12);
  }
}

// Builds the legacy and the universal default for models of all five families and checks each
// table entry by entry. Both forms must have the same counts per family; they differ in the id,
// the base scales and the units.
TEST(DefaultRecords, HoldTheFamilysTablesWithUnitGains) {
  struct Case {
    hl_HPeModels_t model;
    int legacy_id;
    int family;
  };
  for (const auto& c : {Case{BRISCA_KB_v1_0, 1, 1}, Case{BRISCA_KA_LX_CX2_v1_1, 1, 1}, Case{BRISCA_KE_Z7020_LY_v1_1, 1, 2},
                        Case{BRISCA_KC_v1_1, 4, 3}, Case{BRISCA_KA_Z7020_4CH_v1_3, 3, 4}, Case{BRISCA_KD_v1_0, 2, 5},
                        Case{BRISCA_KD_v1_2b, 2, 5}}) {
    const auto counts = calibtest::family_counts(c.family);
    for (const bool universal : {false, true}) {
      hl_calib_params_t r = universal ? getDefaultUniversal(c.model, false) : getDefault(c.model, false);
      EXPECT_EQ(r.dataStructureId, universal ? 6 : c.legacy_id) << c.model;
      EXPECT_EQ(r.wpCheck, 0);
      for (std::size_t t = 0; t < kTableCount; ++t) {
        const auto view = table(r, kTables[t]);
        EXPECT_EQ(view.count, counts[t]) << c.model << " " << table_name(kTables[t]);
        for (const auto& e : view.entries.first(view.count)) {
          // The legacy scale goes by table index: 20 V for 0 and 2, 1 V for 1 and 3, and from 4 on
          // 2 V for family 5 and 1 V for the rest. Universal records use 1 V throughout.
          const float scale = universal                      ? 1.0f
                              : t == 0 || t == 2             ? 20.0f
                              : t == 1 || t == 3             ? 1.0f
                              : c.family == 5                ? 2.0f
                                                             : 1.0f;
          EXPECT_EQ(e.baseScale, scale) << c.model << " " << table_name(kTables[t]);
          EXPECT_EQ(e.calibValue, calibBaseScaleFromVoltage(scale, universal));
          EXPECT_EQ(e.offset, 0);
          EXPECT_EQ(e.gainCalc, 1.0);
        }
        // Entries past the count must hold a zero word, so no leftover values lie beyond the used
        // part.
        for (const auto& e : view.entries.subspan(view.count)) EXPECT_EQ(e.calibValue, 0u);
      }
      EXPECT_TRUE(recalculateGain(&r)) << "defaults pass their own recalculation";
    }
  }
}

// Filters follow the tables: a channel or range that the family lacks keeps zeros. The three
// models cover a missing range, four channels, and one set of values shared by both ranges.
TEST(DefaultRecords, SetTheFiltersOfTheFamilysChannelsAndRanges) {
  const hl_calib_params_t kc = getDefault(BRISCA_KC_v1_0, false);
  EXPECT_EQ(kc.dataStructureId, 4);
  EXPECT_EQ(kc.fast_adc_count_1_20, 0);
  for (int ch = 0; ch < 4; ++ch) {
    const auto& f = kc.fast_adc_filter_1_1[ch];
    if (ch < 2) {
      EXPECT_EQ(std::vector<std::uint32_t>({f.AA, f.BB, f.PP, f.KK}),
                std::vector<std::uint32_t>({32147, 276423, 9830, 14260634}));
    } else {
      EXPECT_EQ(f.KK, 0u);
    }
    EXPECT_EQ(kc.fast_adc_filter_1_20[ch].KK, 0u) << "no 1:20 filters without a 1:20 table";
  }
  // This model has four channels, so indexes 2 and 3 are filled here, while the two-channel models
  // leave them at zero.
  const hl_calib_params_t four = getDefault(BRISCA_KA_Z7020_4CH_v1_0, false);
  for (int ch = 0; ch < 4; ++ch) {
    const auto& f = four.fast_adc_filter_1_20[ch];
    EXPECT_EQ(std::vector<std::uint32_t>({f.AA, f.BB, f.PP, f.KK}),
              std::vector<std::uint32_t>({16901, 193419, 9830, 14260634}));
  }
  const hl_calib_params_t kd = getDefault(BRISCA_KD_v1_1, true);
  for (int ch = 0; ch < 2; ++ch) {
    for (const auto& f : {kd.fast_adc_filter_1_1[ch], kd.fast_adc_filter_1_20[ch]}) {
      EXPECT_EQ(std::vector<std::uint32_t>({f.AA, f.BB, f.PP, f.KK}), std::vector<std::uint32_t>({0, 0, 0, 16777215}));
    }
  }
  EXPECT_EQ(kd.fast_adc_filter_1_1[2].KK, 0u);
}

// An unknown model gives an all-zero record and one log line. Such a record also has id 0, which
// is the sign a caller can test, since the functions return no status.
TEST(DefaultRecords, AreEmptyForAnUnknownModel) {
  const auto child = hltest::in_child([] {
    const hl_calib_params_t zero{};
    const auto legacy = getDefault(static_cast<hl_HPeModels_t>(30), false);
    const auto universal = getDefaultUniversal(static_cast<hl_HPeModels_t>(27), true);
    return describe(legacy) == describe(zero) && describe(universal) == describe(zero) ? 0 : 1;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:hl_calib_params_t getDefault(hl_HPeModels_t, bool)}(*) Unknown model: 30.\n"
            "[E] {*:hl_calib_params_t getDefaultUniversal(hl_HPeModels_t, bool)}(*) Unknown model: 27.\n");
  EXPECT_EQ(calibtest::log_units(child.err), (std::vector<std::string>{"calib_common.cpp", "calib_universal.cpp"}));
}

// Each used entry is rewritten from its gain at the universal 1 V unit: a gain of 1.02 becomes
// 1.02 x 2684354 = 2738041.08, cut to 2738041.
TEST(ConversionToTheUniversalUnit, RewritesEveryUsedEntryAtOneVolt) {
  hl_calib_params_t r = getDefault(BRISCA_KD_v1_2, false);
  // Only the gain is changed and the word still stands for 1.0, so the results below show that the
  // conversion reads gainCalc and ignores the old word.
  r.fast_adc_1_20_ac[1].gainCalc = 1.02;
  r.fast_dac_x5_HiZ[0].gainCalc = 0.9;
  r.fast_adc_1_1[2] = {20.0f, 77, 0, 1.0};  // beyond the count: untouched
  EXPECT_EQ(recalculateToUniversal(&r), 0);
  EXPECT_EQ(r.dataStructureId, 2) << "the caller sets the universal id";
  EXPECT_EQ(r.fast_adc_1_1[0].baseScale, 1.0f);
  EXPECT_EQ(r.fast_adc_1_1[0].calibValue, 2684354u);
  EXPECT_EQ(r.fast_adc_1_20_ac[1].calibValue, static_cast<std::uint32_t>(1.02 * 2684354));
  EXPECT_EQ(r.fast_dac_x5_HiZ[0].calibValue, static_cast<std::uint32_t>(0.9 * 2684354));
  EXPECT_EQ(r.fast_adc_1_1[2].calibValue, 77u);
  EXPECT_EQ(r.fast_adc_1_1[2].baseScale, 20.0f);
}

}  // namespace
