// Raw zone images, their decoding, the conversion of universal records to the
// legacy form, and the printed report.
#include "calib.h"
#include "calib_common.h"
#include "calib_test_util.h"
#include "calib_universal.h"
#include "hltest.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using calibtest::calib_log;
using calibtest::describe;
using calibtest::Image;
using calibtest::kFactoryZone;
using calibtest::kUserZone;

// Each case builds a board, reads one zone through hl_CalibGetEEPROM in a child, and checks four
// things: the status, the returned size, the bytes and the log. The expected size comes from the
// format id in the first byte. For a universal image it also depends on the item count at offset
// 2, as 8 header bytes plus 6 per item. The parent compares what the child printed, so a failing
// case is named by its own label and the remaining cases still run.
TEST(RawZoneImages, AreSizedByTheirFormatId) {
  Image universal(8);
  // Byte 0 holds the format id and the 16-bit field at offset 2 the item count, so 28 items make 8
  // + 28 x 6 = 176 bytes. The image itself supplies just the 8 header bytes, and the rest of the
  // expected result is whatever the board's zone holds after them.
  universal.u8(0, 6).u16(2, 28);
  Image oversized(8);
  oversized.u8(0, 5).u16(2, 600);
  Image most(8);
  most.u8(0, 5).u16(2, 512);
  Image top_bit_count(8);
  // 0x8000 + 28 is 32796 when the whole field is read, which is far above 512. A reader that
  // dropped the top bit would see 28, accept the zone and return 176 bytes, so this case pins the
  // unsigned 16-bit reading.
  top_bit_count.u8(0, 6).u16(2, 0x8000 + 28);
  Image unknown(8);
  unknown.u8(0, 9);
  struct Case {
    const char* what;
    std::function<sim::BoardBuilder()> board;
    bool factory;
    int status;
    int size;
    std::string log;
  };
  // Shared head of the messages logged by the zone reader itself. The case without an EEPROM puts
  // a readHeader message in front of it, so the order of the two messages is checked as well.
  const std::string prefix = "[E] {*:hl_calib_error calib_GetEEPROM(uint8_t**, uint16_t*, bool)}(*) ";
  // The V labels don't follow the id byte: V3 goes with id 2 and V2 with id 3. Look at the second
  // argument of legacy_image, not at the label, when adding a case. Statuses differ by cause: 4
  // for a header that was read but can't be accepted, 1 for a header that couldn't be read.
  const std::vector<Case> cases = {
      {"a universal header with 28 items", [=] { return std::move(sim::board().eeprom_bytes(kUserZone, universal.bytes())); },
       false, 0, 176, ""},
      {"V1", [] { return std::move(sim::board().eeprom_bytes(kUserZone, calibtest::legacy_image(1, 1).bytes())); }, false, 0,
       124, ""},
      {"V3", [] { return std::move(sim::board().eeprom_bytes(kFactoryZone, calibtest::legacy_image(5, 2).bytes())); }, true,
       0, 104, ""},
      {"V2 in a zone cut short", [] {
         // The device ends 150 bytes into the factory zone. A short body is no error here: the
         // call returns status 0 and reports the 150 bytes it got, so callers have to look at the
         // size, not just the status.
         return std::move(sim::board().eeprom_bytes(kFactoryZone, calibtest::legacy_image(4, 3).bytes()).eeprom_size(kFactoryZone + 150));
       },
       true, 0, 150, ""},
      {"V4", [] { return std::move(sim::board().eeprom_bytes(kUserZone, calibtest::legacy_image(3, 4).bytes())); }, false, 0,
       124, ""},
      {"more than 512 items", [=] { return std::move(sim::board().eeprom_bytes(kUserZone, oversized.bytes())); }, false, 4, 0,
       ""},
      {"512 items", [=] { return std::move(sim::board().eeprom_bytes(kUserZone, most.bytes())); }, false, 0, 3080, ""},
      {"a count that uses the top bit of its field",
       [=] { return std::move(sim::board().eeprom_bytes(kFactoryZone, top_bit_count.bytes())); }, true, 4, 0, ""},
      {"an unknown pack id", [=] { return std::move(sim::board().eeprom_bytes(kFactoryZone, unknown.bytes())); }, true, 4, 0,
       prefix + "Unknown pack ID: 9.\n"},
      {"an erased zone", [] { return sim::board(); }, false, 4, 0, prefix + "Unknown pack ID: 255.\n"},
      {"a header one byte short", [] {
         // Seven bytes is one less than the 8-byte header, so this fails with status 1 before any
         // format id is judged. Together with the 150-byte case it shows that a short header is
         // refused while a short body is let through.
         return std::move(sim::board().eeprom_bytes(kFactoryZone, calibtest::legacy_image(5, 2).bytes()).eeprom_size(kFactoryZone + 7));
       },
       true, 1, 0, prefix + "Can't read calibration header.\n"},
      {"no EEPROM", [] { return std::move(sim::board().no_eeprom()); }, false, 1, 0,
       "[E] {*:uint8_t* readHeader(uint16_t*, bool)}(*) Error opening eeprom file.\n" + prefix +
           "Can't read calibration header.\n"},
  };
  for (const auto& c : cases) {
    auto board = c.board().build();
    // Taken before the child runs, as the reference for the byte comparison below.
    const auto eeprom = board.eeprom();
    const auto child = hltest::in_child([&] {
      // The pointer starts as a non-null junk value and the size as 12345, so the 0 and null
      // expected from failing cases prove that the call clears both outputs on error and doesn't
      // leave them as they came in.
      uint8_t* data = reinterpret_cast<uint8_t*>(&data);
      uint16_t size = 12345;
      const int status = hl_CalibGetEEPROM(&data, &size, c.factory);
      std::printf("%d %d %d\n", status, size, data != nullptr);
      const std::size_t zone = c.factory ? kFactoryZone : kUserZone;
      // The null test comes first because failing cases have no buffer to compare. The zone offset
      // must match the factory flag passed to the call; mixing up the two zones would show as a
      // difference in content even when the sizes agree.
      const bool same = data && std::equal(data, data + size, eeprom.begin() + static_cast<std::ptrdiff_t>(zone));
      // The caller owns the returned buffer and releases it with free. On failure the pointer is
      // null, which free accepts.
      std::free(data);
      // A missing buffer counts as a match here, since the printed line already tells whether one
      // was expected.
      return same || !data ? 0 : 1;
    });
    EXPECT_EQ(child.status, 0) << c.what;
    // The last field ties the pointer to the size: a buffer is expected exactly when the size is
    // not zero.
    EXPECT_EQ(child.out, std::to_string(c.status) + " " + std::to_string(c.size) + " " + (c.size ? "1" : "0") + "\n")
        << c.what;
    EXPECT_EQ(calib_log(child.err), c.log) << c.what;
  }
}

// Each case hands the decoder an unacceptable buffer and expects a status, a log line and an
// output record whose id is unchanged. The texts also fix the order of the checks: the 8-byte
// header first, then the item count for universal images, then the full length for the format.
TEST(RawImageDecoding, RefusesBuffersTooSmallForTheirFormat) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool null;
    int status;
    std::string log;
  };
  const std::string prefix = "[E] {*:hl_calib_error calib_ConvertEEPROM(uint8_t*, uint16_t, hl_calib_params_t*)}(*) ";
  Image v1 = calibtest::legacy_image(1, 1);
  std::vector<std::uint8_t> v1_short(v1.bytes().begin(), v1.bytes().begin() + 100);
  std::vector<std::uint8_t> v1_one_short(v1.bytes().begin(), v1.bytes().end() - 1);
  // The buffer has 8 bytes but claims 600 items. The expected message is about the count, not the
  // length, so the count must be checked before the required size is worked out from it.
  Image count600(8);
  count600.u8(0, 6).u16(2, 600);
  Image top_bit_count(8);
  top_bit_count.u8(0, 6).u16(2, 0x8000 + 28);
  // A universal image for family 5 has 48 items, so it needs 8 + 48 x 6 = 296 bytes. Dropping the
  // last byte gives the 295 in the expected message.
  Image universal = calibtest::universal_image(5, 6, 0, [](int) -> std::int32_t { return 1; });
  std::vector<std::uint8_t> universal_short(universal.bytes().begin(), universal.bytes().end() - 1);
  Image unknown(8);
  unknown.u8(0, 7);
  // An unknown id gives status 8 here, while the zone reader above answers status 4 for the same
  // kind of header. The two calls don't share one code for it.
  const std::vector<Case> cases = {
      {"a null buffer", {}, true, 4, prefix + "Invalid data size: 0 required 8.\n"},
      {"half a header", {6, 0, 0xFF, 0xFF}, false, 4, prefix + "Invalid data size: 4 required 8.\n"},
      {"a V1 image of 100 bytes", v1_short, false, 4, prefix + "Invalid data size: 100 required 124.\n"},
      {"a V1 image one byte short", v1_one_short, false, 4, prefix + "Invalid data size: 123 required 124.\n"},
      {"a universal count of 600", count600.bytes(), false, 4,
       prefix + "More elements for universal calibration than allowed 600 max 512.\n"},
      {"a universal count that uses the top bit of its field", top_bit_count.bytes(), false, 4,
       prefix + "More elements for universal calibration than allowed 32796 max 512.\n"},
      {"a universal image one byte short", universal_short, false, 4, prefix + "Invalid data size: 295 required 296.\n"},
      {"an unknown format id", unknown.bytes(), false, 8, prefix + "Unknown calibration: 7.\n"},
  };
  auto board = sim::board().model("BRISCA_KD_v1.2").build();
  for (const auto& c : cases) {
    const auto child = hltest::in_child([&] {
      hl_calib_params_t out{};
      // 99 is a marker that no format in these tests uses. If a refused image has changed the id,
      // the child returns 100, which matches none of the expected statuses.
      out.dataStructureId = 99;
      // A buffer of exactly the bytes given, so a read past them is caught.
      auto* data = c.null ? nullptr : static_cast<std::uint8_t*>(std::malloc(c.bytes.size()));
      if (data) std::copy(c.bytes.begin(), c.bytes.end(), data);
      const int status = hl_CalibConvertEEPROM(data, static_cast<uint16_t>(c.bytes.size()), &out);
      std::free(data);
      return out.dataStructureId == 99 ? status : 100;
    });
    EXPECT_EQ(child.status, c.status) << c.what;
    EXPECT_EQ(calib_log(child.err), c.log) << c.what;
  }
}

// Decodes complete images and compares the whole record as text with the expected one. The same
// family 5 board is used for each image, although the legacy ones are laid out for families 1, 3,
// 4 and 5, so a decoder that went by the board would misread most of them.
TEST(RawImageDecoding, DecodesByFormatIdAndRecalculatesTheGains) {
  struct Case {
    const char* what;
    Image image;
    hl_calib_params_t expected;
  };
  // Item values for the universal image. 2684354 is the universal unit at 1 V, so an item holding
  // it decodes to a gain of exactly 1. Odd ids from 33 to 64 and all even ids get 5 instead, which
  // makes a mix-up between gain words and other items visible in the printed values.
  const auto one = [](int id) -> std::int32_t { return id % 2 == 1 && (id <= 32 || id >= 65) ? 2684354 : 5; };
  // Raw images choose their layout by format id, whatever the board's family.
  const std::vector<Case> cases = {
      {"V2 on a family 5 board", calibtest::legacy_image(4, 3), calibtest::legacy_loaded(4, 3)},
      {"V3", calibtest::legacy_image(5, 2), calibtest::legacy_loaded(5, 2)},
      {"V4", calibtest::legacy_image(3, 4), calibtest::legacy_loaded(3, 4)},
      {"V1", calibtest::legacy_image(1, 1, 77), calibtest::legacy_loaded(1, 1, 77)},
  };
  auto board = sim::board().model("BRISCA_KD_v1.2").build();
  for (auto c : cases) {
    const auto child = hltest::in_child([&] {
      hl_calib_params_t out{};
      const int status = hl_CalibConvertEEPROM(c.image.data(), static_cast<uint16_t>(c.image.bytes().size()), &out);
      std::fputs(describe(out).c_str(), stdout);
      return status;
    });
    EXPECT_EQ(child.status, 0) << c.what;
    EXPECT_EQ(child.out, describe(c.expected)) << c.what;
  }
  // The family's 48 items alone, and with other items up to the most an image holds.
  for (const std::size_t items : {48, 512}) {
    // The two sizes are 8 + 48 x 6 = 296 and 8 + 512 x 6 = 3080 bytes. The expected output is the
    // same for both, so items outside the family's set must neither fail the decoding, log
    // anything nor disturb the fields printed below.
    Image universal = calibtest::padded(calibtest::universal_image(5, 6, 2, one), items);
    const auto child = hltest::in_child([&] {
      hl_calib_params_t out{};
      const int status = hl_CalibConvertEEPROM(universal.data(), static_cast<uint16_t>(universal.bytes().size()), &out);
      // The two values read from index 1 show that the second channel is filled: gain 1 comes from
      // a word of 2684354 divided by its unit, and KK is the plain 5 with no scaling.
      std::printf("%d %d %d %g %g\n", status, out.dataStructureId, out.fast_dac_count_x5_50Ohm,
                  out.fast_dac_x5_50Ohm[1].gainCalc, static_cast<double>(out.fast_adc_filter_1_20[1].KK));
      return 0;
    });
    EXPECT_EQ(child.out, "0 6 2 1 5\n") << "decoded for the detected family 5 board, " << items << " items";
    EXPECT_EQ(calib_log(child.err), "") << items << " items";
  }
}

// Builds a universal record in which each ADC entry has its own gain and offset. With a base gain
// of 1.0, the second channel of fast_adc_1_20 gets 1.011 and offset -11. The gain words are left
// at their defaults, so a conversion that started from calibValue and not from gainCalc would give
// the wrong results.
hl_calib_params_t universal_with_gains(hl_HPeModels_t model, double gain) {
  hl_calib_params_t r = getDefaultUniversal(model, false);
  channel_calib_t* tables[] = {r.fast_adc_1_1, r.fast_adc_1_20, r.fast_adc_1_1_ac, r.fast_adc_1_20_ac};
  for (int t = 0; t < 4; ++t) {
    for (int ch = 0; ch < 4; ++ch) {
      tables[t][ch].gainCalc = gain + 0.01 * t + 0.001 * ch;
      tables[t][ch].offset = -(10 * t + ch);
    }
  }
  // These four tables share the same pair of gains, for example 1.0 and 1.1, so they tell channels
  // apart but not one DAC table from another.
  for (channel_calib_t* t : {r.fast_dac_x1_HiZ, r.fast_dac_x1_50Ohm, r.fast_dac_x5_HiZ, r.fast_dac_x5_50Ohm}) {
    for (int ch = 0; ch < 2; ++ch) t[ch].gainCalc = gain + 0.1 * ch;
  }
  return r;
}

// Expected legacy word for a gain: the unit of the full scale times the factor, cut to a whole
// number and held within 32 bits. For 20 V and 1.01 this is 858993459 x 1.01 = 867583393.59, which
// gives 867583393. The range tests come before the cast because converting an out-of-range double
// to an integer is undefined.
std::uint32_t legacy(double volts, double factor) {
  const double unit = static_cast<double>(calibBaseScaleFromVoltage(static_cast<float>(volts), false));
  const double word = unit * factor;
  return word <= 0 ? 0 : word >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(word);
}

// Runs the conversion once for each board in kFamilyBoards and rebuilds the expected record
// independently. The family decides the legacy id, which tables are rewritten and by which
// formula. Tables not named in a branch must come out as they went in.
TEST(ConversionToOld, RewritesEachFamilysTablesInItsLegacyUnits) {
  for (const auto& b : calibtest::kFamilyBoards) {
    auto board = sim::board().model(b.hw_rev).build();
    const auto child = hltest::in_child([&] {
      hl_calib_params_t r = universal_with_gains(b.model, 1.0);
      const int status = hl_CalibConvertToOld(&r);
      std::fputs(describe(r).c_str(), stdout);
      return status;
    });
    hl_calib_params_t expected = universal_with_gains(b.model, 1.0);
    // The expected offsets of the two ranges are exchanged one after the other, so the second
    // assignment would read an already overwritten value without this untouched copy.
    const hl_calib_params_t before = expected;
    // Touches just the scale and the word. The offset and gainCalc keep their universal values
    // unless a branch changes them itself.
    const auto set = [](channel_calib_t& e, float scale, std::uint32_t word) {
      e.baseScale = scale;
      e.calibValue = word;
    };
    switch (b.family) {
      case 1:
      case 2:
        expected.dataStructureId = 1;
        // Besides the exchange, two formulas differ from the other families. The deviation of the
        // 1:1 gain from 1 is multiplied by 4, so 1.001 becomes 1.004 and the word 43121470. The
        // DAC gain divides the unit, so 1.1 gives 42949672 / 1.1, cut to 39045156.
        for (int ch = 0; ch < 2; ++ch) {
          // The two ranges trade places, offsets included.
          set(expected.fast_adc_1_1[ch], 20, legacy(20, before.fast_adc_1_20[ch].gainCalc));
          expected.fast_adc_1_1[ch].offset = before.fast_adc_1_20[ch].offset;
          set(expected.fast_adc_1_20[ch], 1, legacy(1, 1 + 4 * (before.fast_adc_1_1[ch].gainCalc - 1)));
          expected.fast_adc_1_20[ch].offset = before.fast_adc_1_1[ch].offset;
          set(expected.fast_dac_x1_HiZ[ch], 1,
              static_cast<std::uint32_t>(calibBaseScaleFromVoltage(1.0f, false) / before.fast_dac_x1_HiZ[ch].gainCalc));
        }
        break;
      case 3:
        expected.dataStructureId = 4;
        // Family 3 has no 1:20 step: its ranges stay in place and the DAC gain multiplies the
        // unit. The gains that the setup wrote into fast_adc_1_20 must therefore survive
        // unchanged.
        for (int ch = 0; ch < 2; ++ch) {
          set(expected.fast_adc_1_1[ch], 20, legacy(20, before.fast_adc_1_1[ch].gainCalc));
          set(expected.fast_dac_x1_HiZ[ch], 1, legacy(1, before.fast_dac_x1_HiZ[ch].gainCalc));
        }
        break;
      case 4:
        expected.dataStructureId = 3;
        // All four channels are converted here, against two in the other branches, and no DAC
        // table is touched.
        for (int ch = 0; ch < 4; ++ch) {
          set(expected.fast_adc_1_1[ch], 20, legacy(20, before.fast_adc_1_1[ch].gainCalc));
          set(expected.fast_adc_1_20[ch], 1, legacy(1, before.fast_adc_1_20[ch].gainCalc));
        }
        break;
      default:
        expected.dataStructureId = 2;
        // The x5 DAC table is the one written at 2 V. The AC and 50 Ohm tables have no counterpart
        // in this branch, so they are expected to stay in universal units even though the record
        // now carries a legacy id.
        for (int ch = 0; ch < 2; ++ch) {
          set(expected.fast_adc_1_1[ch], 20, legacy(20, before.fast_adc_1_1[ch].gainCalc));
          set(expected.fast_adc_1_20[ch], 1, legacy(1, before.fast_adc_1_20[ch].gainCalc));
          set(expected.fast_dac_x1_HiZ[ch], 1, legacy(1, before.fast_dac_x1_HiZ[ch].gainCalc));
          set(expected.fast_dac_x5_HiZ[ch], 2, legacy(2, before.fast_dac_x5_HiZ[ch].gainCalc));
        }
    }
    EXPECT_EQ(child.status, 0) << b.hw_rev;
    EXPECT_EQ(child.out, describe(expected)) << b.hw_rev;
  }
}

// Checks literal numbers, independent of the helper used above. With gains of 1 the exchange and
// both special formulas have no effect, so the words are simply the units: 858993459 at 20 V and
// 42949672 at 1 V.
TEST(ConversionToOld, OfTheFamilyOneDefaultGivesTheNominalLegacyWords) {
  auto board = sim::board().model("BRISCA_KA_v1.1").build();
  const auto child = hltest::in_child([] {
    hl_calib_params_t r = getDefaultUniversal(BRISCA_KA_v1_1, false);
    const int status = hl_CalibConvertToOld(&r);
    std::printf("%d %d %g %u %g %u %u\n", status, r.dataStructureId, static_cast<double>(r.fast_adc_1_1[1].baseScale),
                r.fast_adc_1_1[1].calibValue, static_cast<double>(r.fast_adc_1_20[0].baseScale), r.fast_adc_1_20[0].calibValue,
                r.fast_dac_x1_HiZ[1].calibValue);
    return 0;
  });
  EXPECT_EQ(child.out, "0 1 20 858993459 1 42949672 42949672\n");
}

// Out-of-range gains end at 0 or 4294967295 and the call still returns 0, so a caller can't learn
// from the status that a value was clamped.
TEST(ConversionToOld, SaturatesGainsTheLegacyFormCannotHold) {
  auto board = sim::board().model("BRISCA_KA_v1.1").build();
  const auto child = hltest::in_child([] {
    hl_calib_params_t r = getDefaultUniversal(BRISCA_KA_v1_1, false);
    r.fast_dac_x1_HiZ[0].gainCalc = 0;       // u(1) / 0
    r.fast_dac_x1_HiZ[1].gainCalc = -1;      // a negative word
    r.fast_adc_1_1[0].gainCalc = 0.6;        // 1 + 4 x (0.6 - 1) is below 0
    r.fast_adc_1_20[1].gainCalc = 1e300;     // far above the word range
    const int status = hl_CalibConvertToOld(&r);
    // The two ADC inputs are read back from the opposite table because family 1 exchanges the
    // ranges: 0.6 set in fast_adc_1_1 appears in fast_adc_1_20 as 1 + 4 x (0.6 - 1) = -0.6, held
    // at 0.
    std::printf("%d %u %u %u %u\n", status, r.fast_dac_x1_HiZ[0].calibValue, r.fast_dac_x1_HiZ[1].calibValue,
                r.fast_adc_1_20[0].calibValue, r.fast_adc_1_1[1].calibValue);
    return 0;
  });
  EXPECT_EQ(child.out, "0 4294967295 0 0 4294967295\n");
}

// The input id is 1, a legacy format, so converting it again would apply the exchange and the
// scaling a second time. The child returns 100 if the record's text has changed, which keeps a
// partial conversion from passing as the expected status 6.
TEST(ConversionToOld, RefusesALegacyRecordAndLeavesItAlone) {
  auto board = sim::board().model("BRISCA_KA_v1.1").build();
  const auto child = hltest::in_child([] {
    hl_calib_params_t r = getDefault(BRISCA_KA_v1_1, false);
    const std::string before = describe(r);
    const int status = hl_CalibConvertToOld(&r);
    return describe(r) == before ? status : 100;
  });
  EXPECT_EQ(child.status, 6);
  EXPECT_EQ(calib_log(child.err),
            "[E] {*:hl_calib_error calib_ConvertToOld(hl_calib_params_t*)}(*) Calibration should only be in the new "
            "format: 1.\n");
}

// Fixes the report's full text for a family 3 record. Tables with a count of 0 still print their
// count line. The ADC entries are followed by four filter values, the DAC entries by none.
TEST(Report, PrintsEveryTableWithItsEntries) {
  const auto child = hltest::in_child([] {
    hl_calib_params_t r = getDefault(BRISCA_KC_v1_0, false);
    r.wpCheck = 3;
    // Above 2147483647, so the report's signed output shows 3000000000 - 4294967296 = -1294967296.
    r.fast_adc_1_1[1].calibValue = 3000000000u;
    r.fast_adc_1_1[1].offset = -5;
    r.fast_adc_1_1[1].gainCalc = 1.25;
    return hl_CalibPrint(&r);
  });
  EXPECT_EQ(child.status, 0);
  const std::string entry1 =
      "\tChannel 1:\n\t\t* baseScale: 20.000000:\n\t\t* calibValue: 858993459:\n\t\t* offset: 0:\n\t\t* gainCalc: 1.000000:\n\n"
      "\t\t* AA: 32147:\n\t\t* BB: 276423:\n\t\t* PP: 9830:\n\t\t* KK: 14260634:\n";
  const std::string entry2 =
      "\tChannel 2:\n\t\t* baseScale: 20.000000:\n\t\t* calibValue: -1294967296:\n\t\t* offset: -5:\n\t\t* gainCalc: 1.250000:\n\n"
      "\t\t* AA: 32147:\n\t\t* BB: 276423:\n\t\t* PP: 9830:\n\t\t* KK: 14260634:\n";
  const std::string dac =
      "\t\t* baseScale: 1.000000:\n\t\t* calibValue: 42949672:\n\t\t* offset: 0:\n\t\t* gainCalc: 1.000000:\n\n";
  EXPECT_EQ(child.out, "dataStructureId: 4\nwpCheck: 3\n\n"
                       "fast_adc_count_1_1: 2\n\n" + entry1 + entry2 +
                       "fast_adc_count_1_20: 0\n\n"
                       "fast_adc_count_1_1_ac: 0\n\n"
                       "fast_adc_count_1_20_ac: 0\n\n"
                       "fast_dac_count_x1 (Hi-Z): 2\n\n\tChannel 1 (Hi-Z):\n" + dac + "\tChannel 2 (Hi-Z):\n" + dac +
                       "fast_dac_count_x1 (50Ohm): 0\n\n"
                       "fast_dac_count_x5 (Hi-Z): 0\n\n"
                       "fast_dac_count_x5 (50Ohm): 0\n\n");
}

TEST(Report, ShowsEachChannelsOwnEntryAndEachRangesOwnFilters) {
  // Every entry and every filter word of a family 1 record differs from the others.
  hl_calib_params_t r = getDefault(BRISCA_KA_v1_1, false);
  channel_calib_t* used[] = {r.fast_adc_1_1, r.fast_adc_1_20, r.fast_dac_x1_HiZ};
  for (int t = 0; t < 3; ++t) {
    for (int ch = 0; ch < 2; ++ch) {
      // All the values follow from the table and channel indexes; the last entry, for example, is
      // 3.5, 3001, -22 and 1.625. The scales and gains are exact in binary, so both sides print
      // the same six decimals.
      used[t][ch] = {0.5f + static_cast<float>(t + ch), static_cast<std::uint32_t>(1000 * (t + 1) + ch), -(10 * t + ch + 1),
                     1.0 + 0.125 * (2 * t + ch)};
    }
  }
  // The counter is unsigned so that the sums can go into the braces below without a narrowing
  // conversion. The 1:1 filters lie in the tens from 11 and 21, the 1:20 filters from 51 and 61,
  // so swapped channels and swapped ranges are both visible.
  for (std::uint32_t ch = 0; ch < 2; ++ch) {
    r.fast_adc_filter_1_1[ch] = {11 + 10 * ch, 12 + 10 * ch, 13 + 10 * ch, 14 + 10 * ch};
    r.fast_adc_filter_1_20[ch] = {51 + 10 * ch, 52 + 10 * ch, 53 + 10 * ch, 54 + 10 * ch};
  }
  const auto child = hltest::in_child([&] { return hl_CalibPrint(&r); });
  EXPECT_EQ(child.status, 0);
  const auto entry = [](const channel_calib_t& e) {
    char text[200];
    std::snprintf(text, sizeof text, "\t\t* baseScale: %f:\n\t\t* calibValue: %u:\n\t\t* offset: %d:\n\t\t* gainCalc: %f:\n\n",
                  static_cast<double>(e.baseScale), e.calibValue, e.offset, e.gainCalc);
    return std::string(text);
  };
  const auto filter = [](const channel_filter_t& f) {
    char text[120];
    std::snprintf(text, sizeof text, "\t\t* AA: %u:\n\t\t* BB: %u:\n\t\t* PP: %u:\n\t\t* KK: %u:\n", f.AA, f.BB, f.PP, f.KK);
    return std::string(text);
  };
  const std::string expected =
      "dataStructureId: 1\nwpCheck: 0\n\n"
      "fast_adc_count_1_1: 2\n\n\tChannel 1:\n" + entry(r.fast_adc_1_1[0]) + filter(r.fast_adc_filter_1_1[0]) +
      "\tChannel 2:\n" + entry(r.fast_adc_1_1[1]) + filter(r.fast_adc_filter_1_1[1]) +
      "fast_adc_count_1_20: 2\n\n\tChannel 1:\n" + entry(r.fast_adc_1_20[0]) + filter(r.fast_adc_filter_1_20[0]) +
      "\tChannel 2:\n" + entry(r.fast_adc_1_20[1]) + filter(r.fast_adc_filter_1_20[1]) +
      "fast_adc_count_1_1_ac: 0\n\n"
      "fast_adc_count_1_20_ac: 0\n\n"
      "fast_dac_count_x1 (Hi-Z): 2\n\n\tChannel 1 (Hi-Z):\n" + entry(r.fast_dac_x1_HiZ[0]) +
      "\tChannel 2 (Hi-Z):\n" + entry(r.fast_dac_x1_HiZ[1]) +
      "fast_dac_count_x1 (50Ohm): 0\n\n"
      "fast_dac_count_x5 (Hi-Z): 0\n\n"
      "fast_dac_count_x5 (50Ohm): 0\n\n";
  EXPECT_EQ(child.out, expected);
}

// The stored counts are printed as they are, but the number of entries shown stops at the table
// size: four for ADC tables and two for DAC tables. Without that bound the report would read past
// the arrays.
TEST(Report, BoundsStoredCountsByTheTablesCapacity) {
  const auto child = hltest::in_child([] {
    hl_calib_params_t r = getDefault(BRISCA_KD_v1_2, false);
    r.fast_adc_count_1_20_ac = 200;
    r.fast_dac_count_x5_50Ohm = 9;
    return hl_CalibPrint(&r);
  });
  EXPECT_EQ(child.status, 0);
  const auto has = [&](const std::string& text) { return child.out.find(text) != std::string::npos; };
  EXPECT_TRUE(has("fast_adc_count_1_20_ac: 200\n\n\tChannel 1:\n"));
  // Channel 4 was never filled in, hence the zero scale, but it lies within the table and is
  // printed. The search covers the whole report; this works because the other ADC tables of this
  // record hold two channels.
  EXPECT_TRUE(has("\tChannel 4:\n\t\t* baseScale: 0.000000:\n"));
  EXPECT_FALSE(has("\tChannel 5:\n"));
  EXPECT_TRUE(has("fast_dac_count_x5 (50Ohm): 9\n\n\tChannel 1 (50Ohm):\n"));
  // The suffix matters: the ADC table above also prints a third channel, without it.
  EXPECT_FALSE(has("\tChannel 3 (50Ohm):\n"));
}

}  // namespace
