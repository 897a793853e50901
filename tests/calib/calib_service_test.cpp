// The calibration service: getters with their lazy load, writes into the zones,
// reset and factory reset.
#include "calib.h"
#include "calib_common.h"
#include "calib_test_util.h"
#include "calib_universal.h"
#include "hltest.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using calibtest::calib_log;
using calibtest::describe;
using calibtest::Image;
using calibtest::kFactoryZone;
using calibtest::kUserZone;

// Gains and offsets that tell every entry apart: gain 1 + (10 x table + channel) / 1000.
hl_calib_params_t distinct_record(hl_HPeModels_t model) {
  hl_calib_params_t r = getDefaultUniversal(model, false);
  // The order here defines the table numbers used by Getter::table and by the expected values
  // below, so the two have to change together.
  channel_calib_t* tables[] = {r.fast_adc_1_1,   r.fast_adc_1_20,     r.fast_adc_1_1_ac, r.fast_adc_1_20_ac,
                               r.fast_dac_x1_HiZ, r.fast_dac_x1_50Ohm, r.fast_dac_x5_HiZ, r.fast_dac_x5_50Ohm};
  for (int t = 0; t < 8; ++t) {
    // ADC tables have room for four entries and DAC tables for two. All of them are filled, even
    // past the model's count, so a getter that ignored the count would return a recognisable value
    // instead of zero.
    for (int ch = 0; ch < (t < 4 ? 4 : 2); ++ch) {
      // Table 6, channel 1 gets gain 1.061 and offset -61. The gain words keep their defaults, so
      // a getter that worked from the word would answer 1.0 and be caught.
      tables[t][ch].gainCalc = 1 + (10 * t + ch) / 1000.0;
      tables[t][ch].offset = -(10 * t + ch);
    }
  }
  for (int ch = 0; ch < 4; ++ch) {
    // Coefficients differ by 10 within a filter and by 1 between channels, and the 1:20 set starts
    // at 50: channel 2 there is 52, 62, 72, 82.
    r.fast_adc_filter_1_1[ch] = {10u + ch, 20u + ch, 30u + ch, 40u + ch};
    r.fast_adc_filter_1_20[ch] = {50u + ch, 60u + ch, 70u + ch, 80u + ch};
  }
  return r;
}

// One row describes a getter under test. The differing signatures are hidden behind a single call
// in which a non-null fixed-point pointer selects the integer variant, so one loop can drive them
// all. The refusal text holds a %d that the test replaces with the channel.
struct Getter {
  const char* name;
  int table;  // 0-7 as in the record, -1 / -2 the 1:1 / 1:20 filters
  std::function<int(int ch, double*, int*, uint_gain_calib_t*, channel_filter_t*)> call;
  const char* refusal;
};

// Small factories bind range, mode, gain or load and return the adapter for that combination.
// Selectors arrive as plain integers and channels are cast without a check, which lets a test pass
// values outside the enumerations.
std::vector<Getter> getters() {
  using C = hl_channel_calib_t;
  const auto adc = [](bool high, int mode) {
    return [=](int ch, double* g, int* o, uint_gain_calib_t* fixed, channel_filter_t*) {
      const auto m = static_cast<hl_acq_ac_dc_mode_calib_t>(mode);
      if (fixed) return high ? hl_CalibGetFastADCCalibValue_1_20I(C(ch), m, fixed) : hl_CalibGetFastADCCalibValueI(C(ch), m, fixed);
      return high ? hl_CalibGetFastADCCalibValue_1_20(C(ch), m, g, o) : hl_CalibGetFastADCCalibValue(C(ch), m, g, o);
    };
  };
  const auto dac = [](int gain, int load) {
    return [=](int ch, double* g, int* o, uint_gain_calib_t* fixed, channel_filter_t*) {
      const auto x = static_cast<hl_gen_gain_calib_t>(gain);
      const auto l = static_cast<hl_gen_load_calib_t>(load);
      return fixed ? hl_CalibGetFastDACCalibValueI(C(ch), x, l, fixed) : hl_CalibGetFastDACCalibValue(C(ch), x, l, g, o);
    };
  };
  const auto filter = [](bool high) {
    return [=](int ch, double*, int*, uint_gain_calib_t*, channel_filter_t* f) {
      return high ? hl_CalibGetFastADCFilter_1_20(C(ch), f) : hl_CalibGetFastADCFilter(C(ch), f);
    };
  };
  const char* kAdc = "hl_calib_error calib_GetFastADCCalibValue(hl_channel_calib_t, hl_acq_ac_dc_mode_calib_t, double*, int32_t*, uint_gain_calib_t*)";
  const char* kAdcHigh = "hl_calib_error calib_GetFastADCCalibValue_1_20(hl_channel_calib_t, hl_acq_ac_dc_mode_calib_t, double*, int32_t*, uint_gain_calib_t*)";
  const char* kDac = "hl_calib_error calib_GetFastDACCalibValue(hl_channel_calib_t, hl_gen_gain_calib_t, hl_gen_load_calib_t, double*, int32_t*, uint_gain_calib_t*)";
  // These strings must be static: the returned rows keep only c_str() pointers, which would dangle
  // after the return if the array were local. The order follows the rows below, and the %d is
  // replaced as text, not by printf.
  static const std::string refusals[] = {
      std::string(kAdc) + "}(*) Wrong channel: %d in DC mode",     std::string(kAdc) + "}(*) Wrong channel: %d in AC mode",
      std::string(kAdcHigh) + "}(*) Wrong channel: %d in DC mode", std::string(kAdcHigh) + "}(*) Wrong channel: %d in AC mode",
      std::string(kDac) + "}(*) Wrong channel: %d in x1 mode Hi-Z",  std::string(kDac) + "}(*) Wrong channel: %d in x1 mode 50Ohm",
      std::string(kDac) + "}(*) Wrong channel: %d in x5 mode Hi-Z",  std::string(kDac) + "}(*) Wrong channel: %d in x5 mode 50Ohm",
      "hl_calib_error calib_GetFastADCFilter(hl_channel_calib_t, channel_filter_t*)}(*) Wrong channel: %d",
      "hl_calib_error calib_GetFastADCFilter_1_20(hl_channel_calib_t, channel_filter_t*)}(*) Wrong channel: %d",
  };
  // Rows go by range and then mode, while the table number follows the record, so 1:1 AC is the
  // second row but table 2.
  return {
      {"1:1 DC", 0, adc(false, 0), refusals[0].c_str()},   {"1:1 AC", 2, adc(false, 1), refusals[1].c_str()},
      {"1:20 DC", 1, adc(true, 0), refusals[2].c_str()},   {"1:20 AC", 3, adc(true, 1), refusals[3].c_str()},
      {"x1 Hi-Z", 4, dac(0, 0), refusals[4].c_str()},      {"x1 50 Ohm", 5, dac(0, 1), refusals[5].c_str()},
      {"x5 Hi-Z", 6, dac(1, 0), refusals[6].c_str()},      {"x5 50 Ohm", 7, dac(1, 1), refusals[7].c_str()},
      {"1:1 filter", -1, filter(false), refusals[8].c_str()}, {"1:20 filter", -2, filter(true), refusals[9].c_str()},
  };
}

// Each getter is called on three families with channels inside and outside its table. The result,
// the untouched outputs and the log are all compared, because a getter that reads a neighbouring
// table would otherwise still return a plausible gain.
TEST(Getters, AnswerEveryTableChannelAndModeFromTheActiveRecord) {
  for (const int family : {5, 4, 3}) {
    const auto& b = calibtest::board_of_family(family);
    // The stored image lets the initialisation succeed; its values don't matter, since the record
    // set in the child replaces them before the getter runs.
    auto board = sim::board().model(b.hw_rev).eeprom_bytes(kUserZone, calibtest::legacy_image(family, 1).bytes()).build();
    const auto counts = calibtest::family_counts(family);
    for (const auto& g : getters()) {
      for (const int ch : {0, 1, 2, 3, 4, -1}) {
        const auto child = hltest::in_child([&] {
          hl_CalibInit();
          hl_calib_params_t r = distinct_record(b.model);
          hl_CalibrationSetParams(r);
          // The -9 and 7 values are markers. Any output that a call should not write must still
          // hold them afterwards.
          double gain = -9;
          int offset = -9;
          uint_gain_calib_t fixed{7, 7, 7, 7};
          channel_filter_t filter{7, 7, 7, 7};
          const int status = g.call(ch, &gain, &offset, nullptr, &filter);
          // Filters have no fixed-point variant, so their first status is printed twice to keep
          // one output format for every row.
          const int fixed_status = g.table >= 0 ? g.call(ch, nullptr, nullptr, &fixed, nullptr) : status;
          std::printf("%d %d %.6f %d %u %u %u %d %u %u\n", status, fixed_status, gain, offset, fixed.gain, fixed.base,
                      fixed.precision, fixed.offset, filter.AA, filter.KK);
          return 0;
        });
        // A filter is available for as many channels as the DC table of its range, so -1 takes the
        // count of table 0 and -2 that of table 1. For family 3, which has no 1:20 table, every
        // 1:20 filter request is refused.
        const int table = g.table >= 0 ? g.table : g.table == -1 ? 0 : 1;
        const bool present = ch >= 0 && ch < counts[table];
        char expected[160];
        if (!present) {
          std::snprintf(expected, sizeof expected, "5 5 -9.000000 -9 7 7 7 7 7 7\n");
        } else if (g.table >= 0) {
          const double gain = 1 + (10 * g.table + ch) / 1000.0;
          // The fixed-point form is 32768 x gain, truncated, at precision 15. Table 4, channel 1:
          // 32768 x 1.041 = 34111.49, so 34111 with offset -41.
          std::snprintf(expected, sizeof expected, "0 0 %.6f %d %u 32768 15 %d 7 7\n", gain, -(10 * g.table + ch),
                        static_cast<unsigned>(32768 * gain), -(10 * g.table + ch));
        } else {
          const unsigned base = g.table == -1 ? 10 : 50;
          std::snprintf(expected, sizeof expected, "0 0 -9.000000 -9 7 7 7 7 %u %u\n", base + ch, base + 30 + ch);
        }
        EXPECT_EQ(child.out, expected) << "family " << family << " " << g.name << " channel " << ch;
        std::string refusal = std::string("[E] {*:") + g.refusal + "\n";
        refusal.replace(refusal.find("%d"), 2, std::to_string(ch));
        const std::string log = calib_log(child.err);
        // Calibration getters are called twice, once per variant, and log the refusal each time;
        // filter getters are called once.
        EXPECT_EQ(log, present ? "" : (g.table >= 0 ? refusal + refusal : refusal))
            << "family " << family << " " << g.name << " channel " << ch;
      }
    }
  }
}

// An unknown mode, gain or load is status 6, as opposed to 5 for a channel, and the outputs stay
// untouched. The channel is valid throughout, so the selector alone causes the refusal. 256 is
// included because its low byte is 0, a valid mode, and a comparison narrowed to 8 bits would
// accept it.
TEST(Getters, RefuseSelectorsOutsideTheirValuesWithoutAMessage) {
  auto board = sim::board().model("BRISCA_KD_v1.2").build();
  const auto child = hltest::in_child([] {
    hl_CalibInit();
    double gain = -9;
    int offset = -9;
    uint_gain_calib_t fixed{7, 7, 7, 7};
    const auto ch = HL_CALIB_CH1;
    const int results[] = {
        hl_CalibGetFastADCCalibValue(ch, static_cast<hl_acq_ac_dc_mode_calib_t>(2), &gain, &offset),
        hl_CalibGetFastADCCalibValue_1_20(ch, static_cast<hl_acq_ac_dc_mode_calib_t>(-1), &gain, &offset),
        hl_CalibGetFastADCCalibValueI(ch, static_cast<hl_acq_ac_dc_mode_calib_t>(256), &fixed),
        hl_CalibGetFastDACCalibValue(ch, static_cast<hl_gen_gain_calib_t>(2), HL_CALIB_LOAD_HI_Z, &gain, &offset),
        hl_CalibGetFastDACCalibValueI(ch, HL_CALIB_GAIN_X1, static_cast<hl_gen_load_calib_t>(-1), &fixed),
    };
    for (const int r : results) std::printf("%d ", r);
    std::printf("%g %d %u\n", gain, offset, fixed.gain);
    return 0;
  });
  EXPECT_EQ(child.out, "6 6 6 6 6 -9 -9 7\n");
  const std::string log = calib_log(child.err);
  EXPECT_EQ(log.find("Wrong"), std::string::npos) << log;
}

// The limit is the smaller of the record's count and the array's capacity. With counts of 200 and
// 9, DAC index 1 and ADC index 3 still answer, while DAC index 2 and filter index 4, the first
// past their arrays, get status 5.
TEST(Getters, ACountAboveTheTablesCapacityNeverIndexesPastIt) {
  auto board = sim::board().model("BRISCA_KD_v1.2").build();
  const auto child = hltest::in_child([] {
    hl_CalibInit();
    hl_calib_params_t r = distinct_record(BRISCA_KD_v1_2);
    r.fast_dac_count_x1_HiZ = 200;
    r.fast_adc_count_1_1 = 9;
    hl_CalibrationSetParams(r);
    double gain = 0;
    int offset = 0;
    channel_filter_t filter{};
    std::printf("%d %d %d %d\n", hl_CalibGetFastDACCalibValue(HL_CALIB_CH2, HL_CALIB_GAIN_X1, HL_CALIB_LOAD_HI_Z, &gain, &offset),
                hl_CalibGetFastDACCalibValue(static_cast<hl_channel_calib_t>(2), HL_CALIB_GAIN_X1, HL_CALIB_LOAD_HI_Z, &gain, &offset),
                hl_CalibGetFastADCFilter(static_cast<hl_channel_calib_t>(4), &filter),
                hl_CalibGetFastADCCalibValue(static_cast<hl_channel_calib_t>(3), HL_CALIB_DC, &gain, &offset));
    return 0;
  });
  EXPECT_EQ(child.out, "0 5 5 0\n");
}

// No initialisation is called here: the first getter has to load the record itself, and the second
// must be served from memory.
TEST(Getters, LoadOnFirstUseAndNotAgainOnceTheModelIsKnown) {
  // Offsets are minus their item id, so the expected -72 and -26 tell which item each one was read
  // from. The gain word 3355442 over the 1 V unit 2684354 gives 1.25.
  auto board = sim::board()
                   .model("BRISCA_KD_v1.2")
                   .eeprom_bytes(kUserZone, calibtest::universal_image(5, 6, 0, [](int id) -> std::int32_t {
                                              return id % 2 == 1 && (id <= 32 || id >= 65) ? 3355442 : -id;
                                            }).bytes())
                   .build();
  const auto child = hltest::in_child([&] {
    double gain = 0;
    int offset = 0;
    const int first = hl_CalibGetFastDACCalibValue(HL_CALIB_CH2, HL_CALIB_GAIN_X5, HL_CALIB_LOAD_50_OHM, &gain, &offset);
    std::printf("%d %.4f %d\n", first, gain, offset);
    // From here on the EEPROM can't be opened, so a second load would fail and show up in the
    // status or the log.
    board.add_fault("eeprom open errno=5");
    const int second = hl_CalibGetFastADCCalibValue(HL_CALIB_CH1, HL_CALIB_AC, &gain, &offset);
    std::printf("%d %.4f %d\n", second, gain, offset);
    return 0;
  });
  EXPECT_EQ(child.out, "0 1.2500 -72\n0 1.2500 -26\n");
  EXPECT_EQ(calib_log(child.err), "");
}

// While the model is unknown a load does not count as done, so every getter call repeats it. A
// readable record is still used and the call returns 0, but the query error is logged again each
// time; with no readable record the call fails with 1.
TEST(Getters, LoadAgainOnEveryCallWhileTheModelQueryFails) {
  const Image v1 = calibtest::legacy_image(1, 1);
  for (const bool readable : {true, false}) {
    // The environment has an entry but none for the model, which is what makes the model query
    // fail with error 4.
    auto builder = sim::board().env_entries({"ethaddr=00:26:32:f0:12:34"});
    if (readable) builder.eeprom_bytes(kUserZone, v1.bytes());
    auto board = builder.build();
    const auto child = hltest::in_child([] {
      double gain = -9;
      int offset = -9;
      const int a = hl_CalibGetFastADCCalibValue(HL_CALIB_CH1, HL_CALIB_DC, &gain, &offset);
      const int b = hl_CalibGetFastADCCalibValue(HL_CALIB_CH1, HL_CALIB_DC, &gain, &offset);
      std::printf("%d %d %.4f %d\n", a, b, gain, offset);
      return 0;
    });
    const std::string query = "[E] {*:hl_calib_error calib_Init(bool)}(*) Can't load HL model version. Err: 4\n";
    if (readable) {
      EXPECT_EQ(child.out, "0 0 1.0100 -1\n");
      EXPECT_EQ(calib_log(child.err), query + query);
    } else {
      EXPECT_EQ(child.out, "1 1 -9.0000 -9\n") << "outputs untouched";
      const std::string err =
          "[E] {*:hl_calib_error calib_GetFastADCCalibValue(hl_channel_calib_t, hl_acq_ac_dc_mode_calib_t, double*, "
          "int32_t*, uint_gain_calib_t*)}(*) Err: 1\n";
      const std::string log = calib_log(child.err);
      // Eight lines over two calls show that the second call went through the whole load again.
      // The first and last lines are pinned below: the model query comes first and the getter's
      // own error last.
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8) << log;
      EXPECT_TRUE(log.starts_with(query)) << log;
      EXPECT_TRUE(log.ends_with(err)) << log;
    }
  }
}

// Everything but the bytes [from, from + size) of the EEPROM.
std::vector<std::uint8_t> outside(std::vector<std::uint8_t> eeprom, std::size_t from, std::size_t size) {
  // The vector is taken by value, so the caller's copy stays whole for other checks. The range
  // must lie within it, since erase is undefined past the end.
  eeprom.erase(eeprom.begin() + static_cast<std::ptrdiff_t>(from), eeprom.begin() + static_cast<std::ptrdiff_t>(from + size));
  return eeprom;
}

// The size in each case is the length of the stored layout, which depends on family and format.
// Bytes from there to the end of the zone must survive, as must the other zone and everything
// between.
TEST(Writes, ChangeOnlyTheirZoneAndAdvanceTheCounterInTheImage) {
  struct Case {
    int family;
    bool universal;
    bool factory;
    std::size_t size;
  };
  for (const auto& c : {Case{1, false, false, 124}, Case{1, true, true, 176}, Case{3, false, true, 124},
                        Case{4, false, false, 200}, Case{5, false, true, 104}, Case{5, true, false, 296},
                        Case{2, true, false, 200}}) {
    const auto& b = calibtest::board_of_family(c.family);
    // The two zones are filled with different patterns, so a stray write or a copy from one zone
    // to the other alters bytes that are compared later.
    auto board = sim::board().model(b.hw_rev).eeprom_bytes(kUserZone, Image(1024, 0x5A).bytes())
                     .eeprom_bytes(kFactoryZone, Image(1024, 0xA5).bytes()).build();
    const auto before = board.eeprom();
    const auto child = hltest::in_child([&] {
      hl_calib_params_t r = c.universal ? getDefaultUniversal(b.model, false) : getDefault(b.model, false);
      // 255 is the highest value a one-byte counter holds, so this write also covers the wrap to
      // 0.
      r.wpCheck = 255;
      r.fast_adc_1_1[1].gainCalc = 1.25;
      const std::string mine = describe(r);
      const int status = hl_CalibrationWriteParams(r, c.factory);
      // The caller's record must come back unchanged, its counter of 255 included: the increment
      // goes into the image and not into the argument.
      return status == 0 && describe(r) == mine ? 0 : 1;
    });
    ASSERT_EQ(child.status, 0) << child.err;
    const auto after = board.eeprom();
    const std::size_t zone = c.factory ? kFactoryZone : kUserZone;
    EXPECT_EQ(outside(after, zone, c.size), outside(before, zone, c.size)) << "family " << c.family;
    // A zone begins with the structure id, followed by the write counter.
    EXPECT_EQ(after[zone], c.universal ? 6 : getDefault(b.model, false).dataStructureId);
    EXPECT_EQ(after[zone + 1], 0) << "255 + 1 wraps";

    // The image reads back as the record written, gains recalculated from gainCalc.
    const auto reread = hltest::in_child([&] {
      hl_calib_params_t out{};
      const int status = calib_InitModelEx(b.model, c.factory, &out, false);
      std::printf("%d %d %.6f %.6f\n", status, out.wpCheck, out.fast_adc_1_1[1].gainCalc, out.fast_adc_1_1[0].gainCalc);
      return 0;
    });
    EXPECT_EQ(reread.out, "0 0 1.250000 1.000000\n") << "family " << c.family;
  }
}

// The Ex variant stores words as they are, while the plain one derives them from gainCalc. The
// record holds a word and a gain that disagree, and each variant writes to its own zone, so both
// results can be read from one board.
TEST(Writes, KeepTheGainWordsAsGivenWithoutRecalculation) {
  auto board = sim::board().model("BRISCA_KA_v1.1").build();
  const auto child = hltest::in_child([] {
    hl_calib_params_t r = getDefault(BRISCA_KA_v1_1, false);
    r.fast_adc_1_1[0].calibValue = 123456789;
    r.fast_adc_1_1[0].gainCalc = 1.5;
    std::printf("%d ", hl_CalibrationWriteParamsEx(r, false));
    std::printf("%d\n", hl_CalibrationWriteParams(r, true));
    return 0;
  });
  EXPECT_EQ(child.out, "0 0\n");
  const auto eeprom = board.eeprom();
  Image expect_user(4), expect_factory(4);
  expect_user.u32(0, 123456789);
  // 1.5 x 858993459 = 1288490188.5, truncated. The word of 123456789 must have been replaced in
  // this zone.
  expect_factory.u32(0, static_cast<std::uint32_t>(1.5 * 858993459));
  // The first gain word sits 16 bytes into a zone. The user zone starts at 0, which is why no zone
  // offset is added here.
  EXPECT_EQ(std::vector<std::uint8_t>(eeprom.begin() + 16, eeprom.begin() + 20), expect_user.bytes());
  EXPECT_EQ(std::vector<std::uint8_t>(eeprom.begin() + kFactoryZone + 16, eeprom.begin() + kFactoryZone + 20),
            expect_factory.bytes());
}

// Failures at open, seek, write and close all end in status 2 with the same message; a failed open
// logs a line of its own before it. Close matters too, as an error reported that late still means
// the data may not be stored.
TEST(Writes, ReportEveryFailureOfTheEepromAsAWriteError) {
  const std::string write_error = "[E] {*:hl_calib_error calib_WriteParams(hl_HPeModels_t, hl_calib_params_t*, bool, bool)}(*) Eeprom write error.\n";
  struct Case {
    const char* fault;
    std::string log;
  };
  for (const auto& c : {Case{"eeprom write errno=5", write_error}, Case{"eeprom close errno=5", write_error},
                        Case{"eeprom seek errno=22", write_error},
                        Case{"eeprom open write=1 errno=13",
                             "[E] {*:int writeParams(uint8_t*, uint16_t, bool)}(*) Error opening eeprom file.\n" + write_error}}) {
    auto board = sim::board().model("BRISCA_KA_v1.1").fault(c.fault).build();
    const auto child = hltest::in_child([] {
      hl_calib_params_t r = getDefault(BRISCA_KA_v1_1, false);
      // Passing the model directly avoids the model lookup, so the injected fault is met by the
      // write itself.
      return static_cast<int>(calib_WriteParams(BRISCA_KA_v1_1, &r, false, false));
    });
    EXPECT_EQ(child.status, 2) << c.fault;
    EXPECT_EQ(calib_log(child.err), c.log) << c.fault;
  }
}

// Each record fails at a different stage: recalculating the words, converting to the legacy
// layout, converting to the universal one, and looking up the model. All of them return 2, so the
// log is what tells them apart.
TEST(Writes, RefuseRecordsTheBoardCannotStore) {
  struct Case {
    const char* what;
    std::function<int()> write;
    std::string log;
  };
  const std::string prefix = "[E] {*:hl_calib_error calib_WriteParams(hl_HPeModels_t, hl_calib_params_t*, bool, bool)}(*) ";
  const std::vector<Case> cases = {
      {"a gain out of range", [] {
         hl_calib_params_t r = getDefault(BRISCA_KA_v1_1, false);
         // 1.6 is outside the accepted range, so the recalculation fails and its message comes
         // before that of the write.
         r.fast_dac_x1_HiZ[0].gainCalc = 1.6;
         return hl_CalibrationWriteParams(r, false);
       },
       "[E] {*:bool recalculateCalibValue(hl_calib_params_t*)}(*) Invalid gain fast_dac_x1_HiZ[0] = 1.600000\n" + prefix +
           "Cannot correctly recalculate calib values on calibration.\n"},
      {"a family 2 record in the legacy layout", [] { return hl_CalibrationWriteParams(getDefault(BRISCA_KA_v2_0, false), false); },
       prefix + "Error converting calibration V1 parameters.\n"},
      {"a universal record of another family", [] { return hl_CalibrationWriteParams(getDefaultUniversal(BRISCA_KD_v1_2, false), false); },
       prefix + "Error converting universal calibration parameters.\n"},
      {"a legacy record for a model above the last", [] {
         hl_calib_params_t r = getDefault(BRISCA_KA_v1_1, false);
         return static_cast<int>(calib_WriteParams(static_cast<hl_HPeModels_t>(27), &r, false, false));
       },
       prefix + "Unknown model: 27.\n"},
  };
  for (const auto& c : cases) {
    auto board = sim::board().model("BRISCA_KA_v1.1").build();
    const auto before = board.eeprom();
    const auto child = hltest::in_child(c.write);
    EXPECT_EQ(child.status, 2) << c.what;
    EXPECT_EQ(calib_log(child.err), c.log) << c.what;
    // Refusal has to come before the first byte is written, otherwise a rejected record would
    // leave a half-changed zone behind.
    EXPECT_EQ(board.eeprom(), before) << c.what;
  }
}

// A reset works on the model found by an earlier load; without one it returns 3 and leaves the
// EEPROM alone. If the write fails, the active record must be the one from before the reset and
// not the defaults.
TEST(Reset, NeedsAKnownModelAndRestoresTheRecordWhenTheWriteFails) {
  {
    auto board = sim::board().model("BRISCA_KA_v2.0").build();
    const auto before = board.eeprom();
    const auto child = hltest::in_child([] { return hl_CalibrationReset(false, false, false); });
    EXPECT_EQ(child.status, 3);
    EXPECT_EQ(board.eeprom(), before);
  }
  // No fault needs to be injected: a family 2 record can't be stored in the legacy layout, so
  // asking for a legacy reset on this board makes the write fail with status 2.
  auto board = sim::board().model("BRISCA_KA_v2.0").eeprom_bytes(kUserZone, calibtest::legacy_image(2, 1).bytes()).build();
  const auto child = hltest::in_child([] {
    hl_CalibInit();
    const std::string loaded = describe(hl_GetCalibrationSettings());
    const int status = hl_CalibrationReset(false, false, false);
    return status == 2 && describe(hl_GetCalibrationSettings()) == loaded ? 0 : 1;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_NE(calib_log(child.err).find("Error converting calibration V1 parameters."), std::string::npos);
}

// The active record is compared with the defaults as they look after being stored and read again,
// not as they were generated. That shows in the counter and, for the legacy layout, in the
// filters.
TEST(Reset, WritesTheDefaultsAndReloadsThem) {
  struct Case {
    bool factory;
    bool universal;
    bool bypass;
  };
  for (const auto& c : {Case{false, true, false}, Case{true, false, true}, Case{false, false, false}}) {
    auto board = sim::board().model("BRISCA_KD_v1.2").eeprom_bytes(kUserZone, calibtest::legacy_image(5, 2).bytes()).build();
    const auto child = hltest::in_child([&] {
      hl_CalibInit();
      const int status = hl_CalibrationReset(c.factory, c.universal, c.bypass);
      std::fputs(describe(hl_GetCalibrationSettings()).c_str(), stdout);
      return status;
    });
    EXPECT_EQ(child.status, 0) << child.err;
    hl_calib_params_t expected =
        c.universal ? getDefaultUniversal(BRISCA_KD_v1_2, c.bypass) : getDefault(BRISCA_KD_v1_2, c.bypass);
    // Defaults start with a counter of 0 and the write advances it to 1. Finding 1 in the active
    // record shows that it came back from the stored image.
    expected.wpCheck = 1;
    // This holds for the case with bypass set as well: the bypass filters are lost in the legacy
    // layout. The universal layout stores filters, so there the generated ones are expected as
    // they are.
    if (!c.universal) {
      // V3 carries no filters: they read back as the nominal ones.
      for (int ch = 0; ch < 2; ++ch) {
        expected.fast_adc_filter_1_1[ch] = {32147, 276423, 9830, 14260634};
        expected.fast_adc_filter_1_20[ch] = {16901, 193419, 9830, 14260634};
      }
    }
    EXPECT_EQ(child.out, describe(expected));
    EXPECT_EQ(board.eeprom()[c.factory ? kFactoryZone : kUserZone], c.universal ? 6 : 2);
  }
}

// The path is to read the factory zone, correct words made for another full scale, convert to
// universal if asked, and write to the user zone. No initialisation comes first, so the call has
// to find the model by itself.
TEST(FactoryReset, CopiesTheFactoryZoneWithRecognitionIntoTheUserZone) {
  Image factory = calibtest::legacy_image(1, 1, 3);
  // 1:1 channel 1 holds 1.02 made for 1 V; 2 V fits too and, found last, wins: 0.51 at 20 V.
  factory.u32(16, 43808666);
  for (const bool universal : {true, false}) {
    auto board = sim::board().model("BRISCA_KA_v1.1").eeprom_bytes(kFactoryZone, factory.bytes()).build();
    const auto before = board.eeprom();
    const auto child = hltest::in_child([&] {
      const int status = hl_CalibrationFactoryReset(universal);
      hl_calib_params_t user{};
      // The user zone is read back into a separate record, because the active one is not updated
      // by this call and can't show what was stored.
      calib_InitModelEx(BRISCA_KA_v1_1, false, &user, false);
      // The counter goes from 3 in the factory image to 4 in the user zone. Gains and offsets are
      // the same in both formats; what differs is the id and the base scale, 1 V for universal and
      // 20 V for legacy.
      std::printf("%d %d %d %g %.4f %.4f %d\n", status, user.dataStructureId, user.wpCheck,
                  static_cast<double>(user.fast_adc_1_1[0].baseScale), user.fast_adc_1_1[0].gainCalc,
                  user.fast_adc_1_20[1].gainCalc, user.fast_adc_1_20[1].offset);
      std::fputs(describe(hl_GetCalibrationSettings()).c_str(), stdout);
      return 0;
    });
    // Nothing was loaded into the active record in this child, so it must still be all zero after
    // the reset.
    const hl_calib_params_t untouched{};
    EXPECT_EQ(child.out, std::string(universal ? "0 6 4 1 0.5100 1.0210 -12\n" : "0 1 4 20 0.5100 1.0210 -12\n") +
                             describe(untouched))
        << "the active record is not changed";
    EXPECT_NE(calib_log(child.err).find("[W] {*:hl_calib_error adjustingBaseScaleEx(float*, int32_t*, bool, uint32_t*)}(*) "
                                        "Calibration corrected from 20.000000 to 2.000000."),
              std::string::npos);
    const auto after = board.eeprom();
    const std::size_t size = universal ? 176 : 124;
    // The compared part includes the factory zone, so this also proves that the source of the
    // copy, wrong word included, is not rewritten with the corrected values.
    EXPECT_EQ(outside(after, kUserZone, size), outside(before, kUserZone, size));
  }
}

}  // namespace
