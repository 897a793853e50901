// On-chip temperature, supply rails and the I4 input through the XADC files.
#include "hl_hw.h"
#include "hltest.h"
#include "sim/board.h"
#include "sim/periph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Feeds text into simulated XADC files and checks the temperature, supply rail and I4 readings the
// library computes from them. A reading combines a raw count with a scale, and for the temperature
// also an offset, each from its own file in this directory. The failure tests start the outputs at
// recognisable values, so the printed result shows which of them a failed call has overwritten.
// Missing files and files without a number are kept apart, because the former are logged and the
// latter are not.
constexpr const char* kDir = "/sys/devices/soc0/axi/83c00000.xadc_wiz/iio:device1/";

TEST(CpuTemperature, IsRawPlusOffsetTimesScaleInMillidegrees) {
  auto board = sim::board().build();
  sim::set_sensor(board, "in_temp0_offset", "-2219\n");
  sim::set_sensor(board, "in_temp0_scale", "123.040771\n");
  struct Case {
    const char* raw;
    uint32_t counts;
    float degrees;
  };
  // (2500 - 2219) * 123.040771 is about 34574 millidegrees, or 34.574 degrees. With 2000 the sum
  // is -219 and the result negative, so the unsigned count must not be combined with the offset in
  // unsigned arithmetic.
  for (const Case c : {Case{"2500\n", 2500, 34.574f}, Case{"2000\n", 2000, -26.946f}}) {
    sim::set_sensor(board, "in_temp0_raw", c.raw);
    uint32_t raw = 0;
    EXPECT_NEAR(hl_GetCPUTemperature(&raw), c.degrees, 0.0005) << c.raw;
    EXPECT_EQ(raw, c.counts);
  }
}

TEST(CpuTemperature, MissingDirectoryGivesMinusOneAfterOneLineForTheOffset) {
  auto board = sim::board().build();
  sim::remove_sensor(board, "");
  const auto child = hltest::in_child([] {
    uint32_t raw = 7;
    // The offset is read first and its failure ends the call, so raw keeps its 7 and no line
    // follows for the other files.
    return hl_GetCPUTemperature(&raw) == -1.0f && raw == 7 ? 0 : 1;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(hltest::mask_log(child.err), std::string("[E] {*:sens_GetValueFromFile}(*) Can't open ") + kDir +
                                             "in_temp0_offset\n");
}

TEST(CpuTemperature, AFileWithoutANumberFailsTheReading) {
  for (const char* file : {"in_temp0_offset", "in_temp0_raw", "in_temp0_scale"}) {
    for (const char* text : {"n/a\n", ""}) {
      // Built anew for each case, so that the broken file of the previous one does not cause the
      // failure.
      auto board = sim::board().build();
      sim::set_sensor(board, file, text);
      const auto child = hltest::in_child([] {
        uint32_t raw = 0;
        // The file is there but cannot be parsed, so the error is visible in the return value
        // alone: -1 and no log line.
        return hl_GetCPUTemperature(&raw) == -1.0f ? 0 : 1;
      });
      EXPECT_EQ(child.status, 0) << file << " holding \"" << text << "\"";
      EXPECT_EQ(child.err, "") << file;
    }
  }
}

struct Rail {
  // Common start of the file names; "_raw" and "_scale" are appended to it.
  const char* name;
  int (*read)(uint32_t*, float*);
};

constexpr Rail kRails[] = {
    {"in_voltage0_vccint", hl_GetPowerVCCINT},   {"in_voltage1_vccaux", hl_GetPowerVCCAUX},
    {"in_voltage2_vccbram", hl_GetPowerVCCBRAM}, {"in_voltage3_vccpint", hl_GetPowerVCCPINT},
    {"in_voltage4_vccpaux", hl_GetPowerVCCPAUX}, {"in_voltage5_vccoddr", hl_GetPowerVCCDDR},
};

TEST(SupplyRails, EachReadsItsOwnRawAndScaleFiles) {
  auto board = sim::board().build();
  // All rails are filled before the first one is read, so a getter that opens a neighbour's file
  // finds a valid but different number.
  for (std::size_t i = 0; i < std::size(kRails); ++i) {
    sim::set_sensor(board, std::string(kRails[i].name) + "_raw", std::to_string(1000 + i) + "\n");
    // A scale of each rail's own, so that a scale read from another rail's file shows.
    sim::set_sensor(board, std::string(kRails[i].name) + "_scale", std::to_string(i + 1) + ".5\n");
  }
  for (std::size_t i = 0; i < std::size(kRails); ++i) {
    uint32_t raw = 0;
    float volts = 0;
    EXPECT_EQ(kRails[i].read(&raw, &volts), 0) << kRails[i].name;
    EXPECT_EQ(raw, 1000 + i) << kRails[i].name;
    // The scale is in millivolts per count, hence the division. Rail 2 has 1002 counts at 3.5,
    // which gives 3.507 volts.
    EXPECT_FLOAT_EQ(volts, static_cast<float>(1000 + i) * (static_cast<float>(i + 1) + 0.5f) / 1000.0f) << kRails[i].name;
  }
}

TEST(SupplyRails, FailuresAnswerMinusOneAndLeaveTheVoltsAlone) {
  struct Case {
    const char* file;
    const char* text;  // nullptr: the file is missing
    // Value expected in the caller's raw afterwards. A raw file without a number turns the initial
    // 99 into 0, while a scale failure leaves the board's 1365 there, because the count is stored
    // before the scale is read.
    uint32_t raw;
    const char* line;
  };
  const Case cases[] = {
      {"in_voltage0_vccint_raw", "volts\n", 0, ""},
      {"in_voltage0_vccint_raw", "", 0, ""},
      {"in_voltage0_vccint_scale", "", 1365, ""},
      {"in_voltage0_vccint_scale", nullptr, 1365, "[E] {*:sens_GetFValueFromFile}(*) Can't open "},
  };
  for (const auto& c : cases) {
    // Files a case does not mention keep the board's default contents.
    auto board = sim::board().build();
    if (c.text) sim::set_sensor(board, c.file, c.text);
    else sim::remove_sensor(board, c.file);
    const auto child = hltest::in_child([] {
      uint32_t raw = 99;
      float volts = 42.0f;
      const int status = hl_GetPowerVCCINT(&raw, &volts);
      // Volts must still print as 42, so a caller cannot rely on a failed reading to reset it.
      std::printf("%d %u %g", status, raw, volts);
      return 0;
    });
    EXPECT_EQ(child.out, "-1 " + std::to_string(c.raw) + " 42") << c.file << " " << (c.text ? c.text : "missing");
    EXPECT_EQ(hltest::mask_log(child.err), *c.line ? std::string(c.line) + kDir + c.file + "\n" : "") << c.file;
  }
}

TEST(PowerI4, IsTheDividedSupplyOnTheTwelveBitInput) {
  auto board = sim::board().build();
  // 4095 is the largest 12-bit count, so this checks the top of the range.
  sim::set_sensor(board, "in_voltage12_raw", "4095\n");
  uint32_t raw = 0;
  float value = 0;
  EXPECT_EQ(hl_GetPowerI4(&raw, &value), 0);
  EXPECT_EQ(raw, 4095u);
  EXPECT_NEAR(value, 12.2224f, 0.0001f);
}

TEST(PowerI4, FailuresLeaveBothOutputsUnwritten) {
  struct Case {
    const char* text;  // nullptr: missing
    int status;
    bool line;
  };
  // A missing file answers -1 and is logged; a file without a number answers 1 silently. Callers
  // that test for -1 alone would take the second for a success.
  for (const Case c : {Case{nullptr, -1, true}, Case{"none\n", 1, false}, Case{"", 1, false}}) {
    auto board = sim::board().build();
    if (c.text) sim::set_sensor(board, "in_voltage12_raw", c.text);
    else sim::remove_sensor(board, "in_voltage12_raw");
    const auto child = hltest::in_child([] {
      uint32_t raw = 5;
      float value = 6.0f;
      const int status = hl_GetPowerI4(&raw, &value);
      std::printf("%d %u %g", status, raw, value);
      return 0;
    });
    // Both initial values survive, unlike the supply rails, where raw is overwritten even when the
    // reading fails.
    EXPECT_EQ(child.out, std::to_string(c.status) + " 5 6") << (c.text ? c.text : "missing");
    EXPECT_EQ(hltest::mask_log(child.err),
              c.line ? std::string("[E] {*:AI4pinGetValueRaw}(*) Can't open ") + kDir + "in_voltage12_raw\n" : "");
  }
}

}  // namespace
