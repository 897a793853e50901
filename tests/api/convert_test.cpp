// Conversions between volts, converter codes and calibrated counts, and the index
// conversions with their fatal checks.
#include "common.h"
#include "convert.h"
#include "hltest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The expected code is right-aligned in its width and not sign-extended: -4096 in 14 bits is
// 0x3000, with the upper 18 bits clear.
struct ToCount {
  const char* what;
  float volts;
  uint8_t bits;
  float full_scale;
  bool is_signed;
  double gain;
  int32_t offset;
  uint32_t code;
};

TEST(ConvertToCnt, ClampsRoundsAndSaturatesIntoTheConvertersCode) {
  // A step of the 14-bit, 1 V converter is 1/8192 V.
  constexpr float step = 1.0f / 8192;
  // One case in full: -0.5 / 1.1 * 8192 is about -3723.6, which rounds to -3724; the offset of -3
  // makes it -3727, and 16384 - 3727 = 0x3171. The offset is added after rounding and the sum is
  // limited again, so the 32-bit cases need a sum wider than 32 bits. NaN counts as 0 before the
  // offset is added.
  const ToCount cases[] = {
      {"full scale is the top code", 1.0f, 14, 1.0f, true, 1.0, 0, 0x1FFF},
      {"above full scale clamps", 2.0f, 14, 1.0f, true, 1.0, 0, 0x1FFF},
      {"half scale", 0.5f, 14, 1.0f, true, 1.0, 0, 0x1000},
      {"negative half scale in two's complement", -0.5f, 14, 1.0f, true, 1.0, 0, 0x3000},
      {"negative full scale", -1.0f, 14, 1.0f, true, 1.0, 0, 0x2000},
      {"below negative full scale clamps", -3.0f, 14, 1.0f, true, 1.0, 0, 0x2000},
      {"0 V with a negative offset", 0.0f, 14, 1.0f, true, 1.0, -5, 0x3FFB},
      {"the gain divides the voltage", 1.0f, 14, 1.0f, true, 2.0, 0, 0x1000},
      // In single precision the quotient would fall just below the half step, 251.5.
      {"the gain divides in double precision", 0x1.14a666p-5f, 14, 1.0f, true, 1.1, 0, 252},
      {"a negative voltage with gain and offset", -0.5f, 14, 1.0f, true, 1.1, -3, 0x3171},
      {"halves round away from zero", 2.5f * step, 14, 1.0f, true, 1.0, 0, 3},
      {"negative halves round away from zero", -2.5f * step, 14, 1.0f, true, 1.0, 0, 0x3FFD},
      {"the offset saturates at the top", 1.0f, 14, 1.0f, true, 1.0, 10, 0x1FFF},
      {"the offset saturates at the bottom", -1.0f, 14, 1.0f, true, 1.0, -10, 0x2000},
      {"unsigned half scale", 0.9f, 8, 1.8f, false, 1.0, 0, 128},
      {"unsigned full scale is 255, not 256", 1.8f, 8, 1.8f, false, 1.0, 0, 255},
      {"unsigned negative voltage is 0", -0.3f, 8, 1.8f, false, 1.0, 0, 0},
      {"32-bit unsigned full scale", 1.0f, 32, 1.0f, false, 1.0, 0, 0xFFFFFFFF},
      {"32-bit code plus the largest offset", 1.0f, 32, 1.0f, true, 1.0, INT32_MAX, 0x7FFFFFFF},
      {"32-bit code plus the smallest offset", -1.0f, 32, 1.0f, true, 1.0, INT32_MIN, 0x80000000},
      {"an infinite voltage clamps", kInf, 14, 1.0f, true, 1.0, 0, 0x1FFF},
      {"a NaN voltage gives the code of 0 V", kNaN, 14, 1.0f, true, 1.0, 0, 0},
      {"a NaN voltage keeps the offset", kNaN, 14, 1.0f, true, 1.0, -5, 0x3FFB},
      {"a NaN gain gives the code of 0 V", 0.5f, 14, 1.0f, true, static_cast<double>(kNaN), 7, 7},
      {"a NaN full scale gives the code of 0 V", 0.5f, 14, kNaN, true, 1.0, 0, 0},
      {"an unsigned NaN voltage gives 0", kNaN, 8, 1.8f, false, 1.0, 0, 0},
  };
  for (const auto& c : cases) {
    // The comparison covers all 32 bits, so stray bits above the converter's width fail a case
    // too.
    EXPECT_EQ(cmn_convertToCnt(c.volts, c.bits, c.full_scale, c.is_signed, c.gain, c.offset), c.code) << c.what;
  }
}

// The conversion ends its process on a zero divisor, so each case needs a child. Status 1 with a
// normal exit rules out both a crash and a return to the lambda, which would give 0.
TEST(ConvertToCnt, EndsTheProcessOnAZeroGainOrFullScale) {
  struct Case {
    double gain;
    float full_scale;
  };
  for (const Case c : {Case{0.0, 1.0f}, Case{1.0, 0.0f}, Case{0.0, 0.0f}}) {
    const auto child = hltest::in_child([c] {
      cmn_convertToCnt(0.5f, 14, c.full_scale, true, c.gain, 0);
      return 0;
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1) << c.gain << " " << c.full_scale;
    EXPECT_EQ(hltest::mask_log(child.err),
              "Fatal error at line *, file *:uint32_t cmn_convertToCnt(float, uint8_t, float, bool, double, int32_t) "
              "convertToCnt devide by zero\n");
  }
}

// The volts can be compared with EXPECT_EQ because each expected value is an exact binary
// fraction, such as 8191/8192 or 3/8.
struct ToVolt {
  const char* what;
  uint32_t counts;
  uint8_t bits;
  float full_scale;
  uint32_t gain;
  uint32_t base;
  int32_t offset;
  float volts;
};

TEST(ConvertToVoltSigned, ReadsTheCodeAsSignedAndAppliesTheCalibration) {
  // The order is sign, offset, scale. For example 0x1000 - 0x800 = 2048 counts, and 2048/8192 of 1
  // V is 0.25 V. With gain 3 over base 2, 2048 counts give 0.25 * 1.5 = 0.375 V.
  const ToVolt cases[] = {
      {"top code", 0x1FFF, 14, 1.0f, 1, 1, 0, 0.9998779296875f},
      {"bottom code", 0x2000, 14, 1.0f, 1, 1, 0, -1.0f},
      {"all ones is one step below zero", 0x3FFF, 14, 1.0f, 1, 1, 0, -0.0001220703125f},
      {"the sign bit of a 12-bit code", 2048, 12, 3.5f, 1000, 1000, 0, -3.5f},
      {"the gain over the base scales", 0x0800, 14, 1.0f, 3, 2, 0, 0.375f},
      {"the offset is taken off first", 0x1000, 14, 1.0f, 1, 1, 0x800, 0.25f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cmn_convertToVoltSigned(c.counts, c.bits, c.full_scale, c.gain, c.base, c.offset), c.volts) << c.what;
  }
}

struct Calibrated {
  const char* what;
  uint32_t counts;
  uint8_t bits;
  uint32_t gain;
  uint32_t base;
  int32_t offset;
  int32_t count;
};

TEST(CalibCntsSigned, TruncatesTowardZeroAndWrapsLikeThe32BitProduct) {
  // In the first case the 14-bit code 0x3FFF is -1; less the offset 5 it is -6, and -6 * 36045 /
  // 32768 is about -6.6, cut to -6. In the wrapping case 32767 * 0x20000 is 2^32 - 131072, which
  // reads as -131072 in 32 bits. A base of 2^31 taken as signed would turn the expected -1 into 1.
  const Calibrated cases[] = {
      {"negative quotient truncates toward zero", 0x3FFF, 14, 36045, 32768, 5, -6},
      {"positive quotient truncates toward zero", 0x1FFF, 14, 36045, 32768, 0, 9010},
      {"no calibration keeps the count", 0x2000, 14, 1000, 1000, 0, -8192},
      {"the product wraps in 32 bits", 0x7FFF, 16, 0x20000, 1, 0, -131072},
      {"the offset is taken off without overflow", 0x80000000, 32, 1, 1, 1, INT32_MAX},
      {"a base of 2^31 stays a positive divisor", 0x80000000, 32, 1, 0x80000000, 0, -1},
      {"a base above 2^31 stays a positive divisor", 0x80000000, 32, 1, 0xC0000000, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cmn_CalibCntsSigned(c.counts, c.bits, c.gain, c.base, c.offset), c.count) << c.what;
  }
}

TEST(IndexConversions, MapEveryAcceptedValue) {
  for (int ch = 0; ch <= 3; ++ch) {
    EXPECT_EQ(static_cast<int>(convertCh(ch)), ch);
    EXPECT_EQ(convertChFromIndex(static_cast<uint8_t>(ch)), ch);
  }
  // Pins 4 to 7 reuse the calibration channels 0 to 3, so the mapping is the pin number modulo 4.
  const int slow_channel[] = {0, 1, 2, 3, 0, 1, 2, 3};
  for (int pin = 0; pin <= 7; ++pin) EXPECT_EQ(static_cast<int>(convertPINCh(pin)), slow_channel[pin]) << pin;
  EXPECT_EQ(static_cast<int>(convertPower(HL_DC)), 0);
  EXPECT_EQ(static_cast<int>(convertPower(HL_AC)), 1);
}

TEST(IndexConversions, EndTheProcessOnAValueOutOfRange) {
  struct Case {
    // The wrapped calls return different types; a std::function<void()> lets one table hold them
    // all, with the results dropped.
    std::function<void()> call;
    const char* line;
  };
  // The signed parameters are tried one step past each end of their range. The index parameter is
  // unsigned, so it gets 4 and its largest value, 255, instead.
  const Case cases[] = {
      {[] { convertCh(4); }, "hl_channel_calib_t convertCh(hl_channel_t) Convert from 4"},
      {[] { convertCh(-1); }, "hl_channel_calib_t convertCh(hl_channel_t) Convert from -1"},
      {[] { convertChFromIndex(4); }, "hl_channel_t convertChFromIndex(uint8_t) Convert from 4"},
      {[] { convertChFromIndex(255); }, "hl_channel_t convertChFromIndex(uint8_t) Convert from 255"},
      {[] { convertPINCh(8); }, "hl_channel_calib_t convertPINCh(hl_apin_t) Convert from PIN 8"},
      {[] { convertPINCh(-1); }, "hl_channel_calib_t convertPINCh(hl_apin_t) Convert from PIN -1"},
      {[] { convertPower(2); }, "hl_acq_ac_dc_mode_calib_t convertPower(hl_acq_ac_dc_mode_t) Convert from 2"},
      {[] { convertPower(-1); }, "hl_acq_ac_dc_mode_calib_t convertPower(hl_acq_ac_dc_mode_t) Convert from -1"},
  };
  for (const auto& c : cases) {
    // Returning 0 after the call makes a conversion that accepts the value fail the status check
    // below.
    const auto child = hltest::in_child([&c] {
      c.call();
      return 0;
    });
    EXPECT_TRUE(child.exited) << c.line;
    EXPECT_EQ(child.status, 1) << c.line;
    EXPECT_EQ(hltest::mask_log(child.err), std::string("Fatal error at line *, file *:") + c.line + "\n");
  }
}

}  // namespace
