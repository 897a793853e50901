// Loading a zone into a record, and the service's start-up load, on the
// simulated board's EEPROM.
#include "calib.h"
#include "calib_common.h"
#include "calib_test_util.h"
#include "hltest.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

using calibtest::calib_log;
using calibtest::describe;
using calibtest::Image;
using calibtest::kFactoryZone;

// The start of an error line from calib_InitModelEx() once file and line are masked. It is a plain
// pointer, so it must be wrapped in std::string before a literal can be added.
const char* kLoad = "[E] {*:hl_calib_error calib_InitModelEx(hl_HPeModels_t, bool, hl_calib_params_t*, bool)}(*) ";

// Unlike item_value() in the image tests, these values must pass the gain check of a load. Ids 1
// to 32 and 65 to 72 alternate between gain (odd) and offset (even), and 33 to 64 are filter
// words.
std::int32_t valid_item(int id) {
  // Gains near 1.0 in the universal unit, small offsets, filter words.
  const bool gain = (id <= 32 || id >= 65) && id % 2 == 1;
  // 2684354 stands for a gain of 1.0. Id 3 gives 2687354, about 1.0011, and the largest, id 71,
  // stays near 1.026, while each gain still differs from the others.
  if (gain) return 2684354 + 1000 * id;
  if (id >= 33 && id <= 64) return 3 * id;
  return -id;
}

// The record expected after a complete load: the decoded items plus the gains that the load
// computes from them, which the bare converters leave at zero.
hl_calib_params_t universal_loaded(int family, std::uint8_t format) {
  hl_calib_params_t r = calibtest::universal_record(family, format, 0, valid_item);
  // Format 5 takes the 50 Ohm tables from the high impedance ones, and the x5 tables only in
  // family 5. The gains below are then worked out for the copies too.
  if (format == 5) {
    std::copy_n(r.fast_dac_x1_HiZ, 2, r.fast_dac_x1_50Ohm);
    if (family == 5) std::copy_n(r.fast_dac_x5_HiZ, 2, r.fast_dac_x5_50Ohm);
  }
  for (channel_calib_t* t : {r.fast_adc_1_1, r.fast_adc_1_20, r.fast_adc_1_1_ac, r.fast_adc_1_20_ac}) {
    // Universal words share one unit, so used entries have base scale 1.0. Unused slots keep scale
    // 0 and expect gain 0, which lets the loop run over all four slots whatever the family's
    // channel count.
    for (int i = 0; i < 4; ++i) t[i].gainCalc = t[i].baseScale == 1.0f ? t[i].calibValue / 2684354.0 : 0.0;
  }
  for (channel_calib_t* t : {r.fast_dac_x1_HiZ, r.fast_dac_x1_50Ohm, r.fast_dac_x5_HiZ, r.fast_dac_x5_50Ohm}) {
    // DAC tables have two channels, not four as the ADC tables do.
    for (int i = 0; i < 2; ++i) t[i].gainCalc = t[i].baseScale == 1.0f ? t[i].calibValue / 2684354.0 : 0.0;
  }
  return r;
}


// The record a load leaves when nothing in the zone can be used.
hl_calib_params_t defaults_of(hl_HPeModels_t model) { return getDefault(model, false); }

// A record no load produces, to see whether a load left its output alone.
hl_calib_params_t sentinel() {
  hl_calib_params_t r{};
  r.dataStructureId = 99;
  r.fast_adc_1_1[0].gainCalc = 0.25;
  return r;
}

// One zone content and what a load must make of it. Board and record are functions, so they are
// built when their case runs. The model is set just where it must differ from the board's own, and
// cases that leave it out get the default.
struct LoadCase {
  const char* what;
  int family;
  std::function<sim::BoardBuilder()> board;
  bool factory;
  int status;
  std::function<hl_calib_params_t()> record;
  std::string log;
  std::optional<hl_HPeModels_t> model = std::nullopt;  // else the family's board
};

// The image goes to the user zone unless told otherwise. A case that passes the factory zone must
// also set its factory flag, or the load would read the other zone.
sim::BoardBuilder with_zone(const Image& image, std::size_t zone = calibtest::kUserZone) {
  return std::move(sim::board().eeprom_bytes(zone, image.bytes()));
}

// Every case compares three things, status, record and log, because a failed load still hands out
// a usable record and the status alone would not show which one.
TEST(LoadingAZone, AnswersEachKindOfZoneContent) {
  Image oversized(8);
  // The header alone is enough here: 513 items exceed the limit of 512, and the load reports the
  // count.
  oversized.u8(0, 6).u16(2, 513);
  // 28 items and the top bit of the 16-bit count: 32796 items.
  Image top_bit_count(8);
  // Read as a signed 16-bit number, 32796 would be -32740 and would pass a check against the upper
  // limit of 512.
  top_bit_count.u8(0, 6).u16(2, 0x8000 + 28);
  // A complete image of 176 bytes. One case cuts the EEPROM 100 bytes into the zone, which leaves
  // whole items only up to the fifteenth; another disturbs the second read.
  Image universal_short = calibtest::universal_image(1, 6, 0, valid_item);
  // Format 9 belongs to no known layout, and the load is expected to read it in family 1's own
  // layout, keeping the 9 in the record.
  Image unknown_id = calibtest::legacy_image(1, 9);
  // 257 items: a second read of all ones keeps that count while the format becomes 1.
  Image format_changes(8 + 6 * 257);
  // 257 is 0x0101, so two bytes of value 1 read back as the same count. Only the format differs
  // between the two reads, which proves that the load compares it as well as the count.
  format_changes.u8(0, 6).u16(2, 257);
  Image zeroed(124);
  Image last_gain_high = calibtest::legacy_image(1, 1);
  // Offset 36 holds the second DAC gain in V1. For a DAC word 42949672 is 1.0, so 68719475 makes a
  // gain of 1.6.
  last_gain_high.u32(36, static_cast<std::uint32_t>(1.6 * 42949672));  // DAC channel 2, visited last
  Image first_gain_high = calibtest::legacy_image(1, 1);
  // For a 1:1 word with base scale 20, 858993459 is 1.0, so this is again 1.6. It is the first
  // entry of the gain calculation, and the load then falls back to the defaults with status 1.
  first_gain_high.u32(16, static_cast<std::uint32_t>(1.6 * 858993459));  // 1:1 channel 1, visited first

  const std::string no_header = std::string(kLoad) + "Can't read calibration header. Set by default.\n";
  // Follows the line in which recalculateGain() names the offending entry, so these cases expect
  // two lines in that order.
  const std::string unusable = std::string(kLoad) + "Cannot correctly recalculate gain on calibration.\n";
  const std::vector<LoadCase> cases = {
      {"no EEPROM file", 1, [] { return std::move(sim::board().no_eeprom()); }, false, 1,
       [] { return defaults_of(BRISCA_KA_v1_1); },
       "[E] {*:uint8_t* readHeader(uint16_t*, bool)}(*) Error opening eeprom file.\n" + no_header},
      {"a header cut short by the end of the file", 5, [] { return std::move(sim::board().eeprom_size(kFactoryZone + 5)); },
       true, 1, [] { return defaults_of(BRISCA_KD_v1_2); }, no_header},
      {"a header one byte short", 4,
       [] { return std::move(with_zone(calibtest::legacy_image(4, 3), kFactoryZone).eeprom_size(kFactoryZone + 7)); },
       true, 1, [] { return defaults_of(BRISCA_KA_Z7020_4CH_v1_0); }, no_header},
      {"a legacy image cut short", 3,
       [] { return std::move(with_zone(calibtest::legacy_image(3, 4), kFactoryZone).eeprom_size(kFactoryZone + 100)); },
       true, 1, [] { return defaults_of(BRISCA_KC_v1_0); },
       std::string(kLoad) + "Can't load calibration v1. Set by default.\n"},
      {"a four-channel image cut short", 4,
       [] { return std::move(with_zone(calibtest::legacy_image(4, 3), kFactoryZone).eeprom_size(kFactoryZone + 199)); },
       true, 1, [] { return defaults_of(BRISCA_KA_Z7020_4CH_v1_0); },
       std::string(kLoad) + "Can't load calibration v2. Set by default.\n"},
      {"a universal image cut short", 1,
       [=] { return std::move(with_zone(universal_short, kFactoryZone).eeprom_size(kFactoryZone + 100)); }, true, 1,
       [] { return defaults_of(BRISCA_KA_v1_1); },
       std::string(kLoad) + "Can't load universal calibration. Set by default.\n"},
      {"more than 512 items", 2, [=] { return with_zone(oversized); }, false, 1,
       [] { return defaults_of(BRISCA_KA_v2_0); },
       std::string(kLoad) + "More elements for universal calibration than allowed 513 max 512. Set by default.\n"},
      {"512 items, the most an image holds", 1,
       [] { return with_zone(calibtest::padded(calibtest::universal_image(1, 6, 0, valid_item), 512)); }, false, 0,
       [] { return universal_loaded(1, 6); }, ""},
      {"a count that uses the top bit of its field", 1, [=] { return with_zone(top_bit_count); }, false, 1,
       [] { return defaults_of(BRISCA_KA_v1_1); },
       std::string(kLoad) + "More elements for universal calibration than allowed 32796 max 512. Set by default.\n"},
      {"an image whose count changed after its header was read", 1,
       [=] { return std::move(with_zone(universal_short).fault("eeprom read skip=1 times=1 value=0")); }, false, 1,
       [] { return defaults_of(BRISCA_KA_v1_1); },
       std::string(kLoad) + "Can't load universal calibration. Set by default.\n"},
      {"an image whose format changed after its header was read", 2,
       [=] { return std::move(with_zone(format_changes).fault("eeprom read skip=1 times=1 value=1")); }, false, 1,
       [] { return defaults_of(BRISCA_KA_v2_0); },
       std::string(kLoad) + "Can't load universal calibration. Set by default.\n"},
      {"an unknown format id, read in the family's layout", 1, [=] { return with_zone(unknown_id); }, false, 0,
       [] { return calibtest::legacy_loaded(1, 9); }, ""},
      {"family 1 in V1", 1, [] { return with_zone(calibtest::legacy_image(1, 1, 4)); }, false, 0,
       [] { return calibtest::legacy_loaded(1, 1, 4); }, ""},
      {"family 2 in V1 (no 50 Ohm table)", 2, [] { return with_zone(calibtest::legacy_image(2, 1)); }, false, 0,
       [] { return calibtest::legacy_loaded(2, 1); }, ""},
      {"family 3 in V4", 3, [] { return with_zone(calibtest::legacy_image(3, 4)); }, false, 0,
       [] { return calibtest::legacy_loaded(3, 4); }, ""},
      {"family 4 in V2", 4, [] { return with_zone(calibtest::legacy_image(4, 3)); }, false, 0,
       [] { return calibtest::legacy_loaded(4, 3); }, ""},
      {"family 5 in V3", 5, [] { return with_zone(calibtest::legacy_image(5, 2)); }, false, 0,
       [] { return calibtest::legacy_loaded(5, 2); }, ""},
      {"family 5 universal, format 6", 5,
       [] { return with_zone(calibtest::universal_image(5, 6, 0, valid_item), kFactoryZone); }, true, 0,
       [] { return universal_loaded(5, 6); }, ""},
      {"family 2 universal, format 5", 2, [] { return with_zone(calibtest::universal_image(2, 5, 0, valid_item)); },
       false, 0, [] { return universal_loaded(2, 5); }, ""},
      {"family 4 universal", 4, [] { return with_zone(calibtest::universal_image(4, 6, 0, valid_item)); }, false, 0,
       [] { return universal_loaded(4, 6); }, ""},
      {"an erased zone", 5, [] { return sim::board(); }, false, 1, [] { return defaults_of(BRISCA_KD_v1_2); },
       "[E] {*:bool recalculateGain(hl_calib_params_t*)}(*) Invalid gain fast_adc_1_1[0] = 5.000000\n" + unusable},
      {"an erased family 2 zone", 2, [] { return sim::board(); }, false, 1, [] { return defaults_of(BRISCA_KA_v2_0); },
       "[E] {*:bool recalculateGain(hl_calib_params_t*)}(*) Invalid gain fast_adc_1_1[0] = 5.000000\n" + unusable},
      {"a zeroed zone", 1, [=] { return with_zone(zeroed); }, false, 1, [] { return defaults_of(BRISCA_KA_v1_1); },
       "[E] {*:bool recalculateGain(hl_calib_params_t*)}(*) Invalid gain fast_adc_1_1[0] = 0.000000\n" + unusable},
      {"a gain out of range on the entry visited last", 1, [=] { return with_zone(last_gain_high); }, false, 0,
       [] {
         // The record stays as loaded, with status 0, and the out-of-range gain is reported in the
         // log. The legacy record is therefore patched in this one entry, both the stored word and
         // the gain computed from it.
         hl_calib_params_t r = calibtest::legacy_loaded(1, 1);
         r.fast_dac_x1_HiZ[1].calibValue = static_cast<std::uint32_t>(1.6 * 42949672);
         r.fast_dac_x1_HiZ[1].gainCalc = r.fast_dac_x1_HiZ[1].calibValue / 42949672.0;
         return r;
       },
       "[E] {*:bool recalculateGain(hl_calib_params_t*)}(*) Invalid gain fast_dac_x1_HiZ[1] = 1.600000\n" + unusable},
      {"a gain out of range before others (they stay 0)", 1, [=] { return with_zone(first_gain_high); }, false, 1,
       [] { return defaults_of(BRISCA_KA_v1_1); },
       "[E] {*:bool recalculateGain(hl_calib_params_t*)}(*) Invalid gain fast_adc_1_1[0] = 1.600000\n" + unusable},
      {"a legacy image for a model above the last", 1, [] { return with_zone(calibtest::legacy_image(1, 1)); }, false,
       0, [] { return sentinel(); }, std::string(kLoad) + "Unknown model: 27.\n", static_cast<hl_HPeModels_t>(27)},
      {"a universal image for a model above the last", 1,
       [] { return with_zone(calibtest::universal_image(1, 6, 8, valid_item)); }, false, 0,
       [] {
         // The universal decoder still hands over the format id and the write-protect value, here
         // 6 and 8, and the rest is zero. The legacy case for the same model instead expects the
         // sentinel to be left alone.
         hl_calib_params_t r{};
         r.dataStructureId = 6;
         r.wpCheck = 8;
         return r;
       },
       "[E] {*:hl_calib_params_t convertUniversaltoCommon(hl_HPeModels_t, hl_calib_params_universal_t*)}(*) Unknown "
       "model: 27.\n",
       static_cast<hl_HPeModels_t>(27)},
  };
  for (const auto& c : cases) {
    // The board must stay in scope until the child has finished, because the load reads its
    // EEPROM. It carries the family's revision even where the case passes a different model to the
    // load.
    auto board = c.board().model(calibtest::board_of_family(c.family).hw_rev).build();
    const hl_HPeModels_t model = c.model.value_or(calibtest::board_of_family(c.family).model);
    const auto child = hltest::in_child([&] {
      // Starts from the sentinel, so that an untouched output differs from a zeroed one and from
      // the defaults.
      hl_calib_params_t out = sentinel();
      const int status = calib_InitModelEx(model, c.factory, &out, false);
      // The child's memory is out of the parent's reach, so the record travels as text on stdout
      // and the load's answer as exit status.
      std::fputs(describe(out).c_str(), stdout);
      return status;
    });
    EXPECT_EQ(child.status, c.status) << c.what;
    EXPECT_EQ(child.out, describe(c.record())) << c.what;
    EXPECT_EQ(calib_log(child.err), c.log) << c.what;
  }
}

TEST(LoadingAZone, LogsInTheNameOfEachUnit) {
  auto board = sim::board().model("BRISCA_KA_v1.1").build();
  const auto child = hltest::in_child([] {
    hl_calib_params_t out{};
    return calib_InitModelEx(BRISCA_KA_v1_1, false, &out, false);
  });
  // An erased EEPROM makes two units report in turn: the gain calculation in calib_common.cpp and
  // then the load in calib.cpp. The other tests mask the file names, so a message from the wrong
  // unit would show up here alone.
  EXPECT_EQ(calibtest::log_units(child.err), (std::vector<std::string>{"calib_common.cpp", "calib.cpp"}));
}

TEST(StartUpLoad, OfTheDefaultBoardFindsItsNominalCalibration) {
  hltest::TempDir dir;
  const auto child = hltest::in_child([&] {
    ::setenv("HL_SIM_DIR", dir.file("fresh-board").c_str(), 1);
    // No builder prepares this board: the simulation directory is a path inside the temporary one.
    // The variable is set in the child, so other tests keep their own environment.
    const int status = hl_CalibInit();
    // The settings are read after the start-up load because they come from the record which that
    // load installs.
    const hl_calib_params_t loaded = hl_GetCalibrationSettings();
    std::fputs(describe(loaded).c_str(), stdout);
    return status;
  });
  EXPECT_EQ(child.status, 0) << child.err;
  // The stored calibration loads with status 0 and equals the defaults, so the empty log is what
  // tells this load from a fallback, which would have reported why.
  EXPECT_EQ(child.out, describe(getDefault(BRISCA_KA_v1_1, false)));
  EXPECT_EQ(calib_log(child.err), "");
}

TEST(StartUpLoad, WithoutEepromInstallsTheDefaultsOfTheFallbackModel) {
  auto board = sim::board().no_eeprom().build();
  const auto child = hltest::in_child([] {
    const int status = hl_CalibInit();
    std::fputs(describe(hl_GetCalibrationSettings()).c_str(), stdout);
    return status;
  });
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.out, describe(getDefault(BRISCA_KA_v1_1, false)));
  // Without an EEPROM the model cannot be read either. The start-up load reports that, goes on
  // with the fallback model BRISCA_KA_v1_1 and then fails on the zone header, which explains three
  // lines in this order.
  EXPECT_EQ(calib_log(child.err),
            "[E] {*:hl_calib_error calib_Init(bool)}(*) Can't load HL model version. Err: 3\n"
            "[E] {*:uint8_t* readHeader(uint16_t*, bool)}(*) Error opening eeprom file.\n" +
                std::string(kLoad) + "Can't read calibration header. Set by default.\n");
}

TEST(StartUpLoad, OfAnErasedEepromInstallsUsableDefaultsOnEveryFamily) {
  // Each family gets its own board and child, so no calibration is carried over from the previous
  // one.
  for (const auto& b : calibtest::kFamilyBoards) {
    auto board = sim::board().model(b.hw_rev).build();
    const auto child = hltest::in_child([&] {
      const int status = hl_CalibInit();
      std::fputs(describe(hl_GetCalibrationSettings()).c_str(), stdout);
      // Every gain the generator and the acquisition can ask for is usable; each
      // answer is judged before the next call can overwrite it.
      double gain = 0;
      int offset = 0;
      // A call that refuses a channel or mode the board lacks is accepted. One that answers 0 must
      // deliver a gain of exactly 1.0, the nominal value of the defaults.
      const auto unit_gain = [&](int got) { return got != 0 || gain == 1.0; };
      // Four channels are asked for on every family, including those with two; the refusals let
      // the surplus ones pass.
      for (int ch = 0; ch < 4; ++ch) {
        for (int mode = 0; mode < 2; ++mode) {
          const auto c = static_cast<hl_channel_calib_t>(ch);
          const auto m = static_cast<hl_acq_ac_dc_mode_calib_t>(mode);
          // Reset before each call, so that one answering 0 without setting the gain fails instead
          // of passing on the previous call's 1.0.
          gain = 0;
          if (!unit_gain(hl_CalibGetFastADCCalibValue(c, m, &gain, &offset))) return 10;
          gain = 0;
          if (!unit_gain(hl_CalibGetFastADCCalibValue_1_20(c, m, &gain, &offset))) return 10;
          for (int load = 0; load < 2; ++load) {
            gain = 0;
            // The call runs as the argument, so gain is already written when unit_gain() looks at
            // it. The mode index serves as the generator's gain setting here, and the inner loop
            // goes through its two loads.
            if (!unit_gain(hl_CalibGetFastDACCalibValue(c, static_cast<hl_gen_gain_calib_t>(mode),
                                                        static_cast<hl_gen_load_calib_t>(load), &gain, &offset))) {
              return 11;
            }
          }
        }
      }
      return status;
    });
    // 1 is the load's own answer to an erased zone. A status of 10 would point to an acquisition
    // gain and 11 to a generator gain that is not usable.
    EXPECT_EQ(child.status, 1) << b.hw_rev;
    EXPECT_EQ(child.out, describe(getDefault(b.model, false))) << b.hw_rev;
  }
}

TEST(StartUpLoad, ForAGivenModelLeavesTheDetectedModelUnknown) {
  // A family 5 image on a board whose EEPROM names no model.
  auto board = sim::board()
                   .env_entries({"ethaddr=00:26:32:f0:12:34"})
                   .eeprom_bytes(calibtest::kUserZone, calibtest::legacy_image(5, 2).bytes())
                   .build();
  const auto child = hltest::in_child([] {
    // The model is handed in, so the load does not depend on what the EEPROM says about the board
    // and can read the family 5 image.
    const int status = hl_CalibInitSpecific(BRISCA_KD_v1_2);
    const std::string loaded = describe(hl_GetCalibrationSettings());
    // The comparison is made in the child and printed as 1 for equal, which keeps the output short
    // enough to check together with the status.
    std::printf("%d %d\n", status, loaded == describe(calibtest::legacy_loaded(5, 2)));
    // The defaults are still those of the model the profiles fall back to.
    std::printf("%d\n", hl_GetDefaultCalibrationSettings().dataStructureId);
    // Asking for the defaults looks the model up again and does not reuse the one given above. The
    // lookup fails, so format id 1 comes back, that of the fallback model's V1 layout, and not
    // family 5's.
    return 0;
  });
  EXPECT_EQ(child.out, "0 1\n1\n");
  // The single line comes from that request for the defaults; the load itself logs nothing. Error
  // 4 stands for an EEPROM that names no model, against 3 when there is no EEPROM.
  EXPECT_EQ(calib_log(child.err),
            "[E] {*:hl_calib_params_t calib_GetDefaultCalib(bool)}(*) Can't load HL model version. Err: 4\n");
}

}  // namespace
