// Slow analog pins on the simulated board: the output codes written into the
// slow-analog block, the inputs read from the XADC files, ranges and the dump.
#include "hl_api.h"
#include "hltest.h"
#include "sim/board.h"
#include "sim/periph.h"
#include "register_dump.h"
#include "started_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using api_test::accesses;
using api_test::started;
using api_test::write;

TEST(SlowOutputs, WriteTheCodeAboveBit16) {
  struct Case {
    const char* what;
    int (*call)();
    int status;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {"raw 255 on AO0", [] { return hl_AOpinSetValueRaw(0, 255); }, 0, {write(4, 0x20, 0x00FF0000)}},
      {"raw 256 does not fit", [] { return hl_AOpinSetValueRaw(0, 256); }, 6, {}},
      {"raw on output 4", [] { return hl_AOpinSetValueRaw(4, 1); }, 10, {}},
      {"0.9 V on AO1", [] { return hl_AOpinSetValue(1, 0.9f); }, 0, {write(4, 0x24, 0x00800000)}},
      {"-1.0 V on AO2", [] { return hl_AOpinSetValue(2, -1.0f); }, 0, {write(4, 0x28, 0)}},
      {"5.0 V on AO3", [] { return hl_AOpinSetValue(3, 5.0f); }, 0, {write(4, 0x2C, 0x00FF0000)}},
      {"volts on output 4", [] { return hl_AOpinSetValue(4, 1.0f); }, 10, {}},
      {"analog pin 3 raw", [] { return hl_ApinSetValueRaw(3, 7); }, 0, {write(4, 0x2C, 0x00070000)}},
      {"analog pin 2 in volts", [] { return hl_ApinSetValue(2, 0.9f); }, 0, {write(4, 0x28, 0x00800000)}},
      // Between whole codes: 184.9 rounds up, 142.2 down.
      {"1.3 V on AO0", [] { return hl_AOpinSetValue(0, 1.3f); }, 0, {write(4, 0x20, 0x00B90000)}},
      {"1.0 V on AO1", [] { return hl_AOpinSetValue(1, 1.0f); }, 0, {write(4, 0x24, 0x008E0000)}},
      {"analog pin 4 is an input", [] { return hl_ApinSetValue(4, 1.0f); }, 10, {}},
      {"analog pin -1", [] { return hl_ApinSetValueRaw(-1, 1); }, 10, {}},
  };
  for (const auto& c : cases) {
    auto board = sim::board().build();
    // The code's word is written whole: every other bit becomes 0.
    for (const std::uint32_t offset : {0x20u, 0x24u, 0x28u, 0x2Cu}) board.set_reg(4, offset, 0xFFFFFFFF);
    board.log_registers({4});
    const auto child = started(c.call);
    EXPECT_EQ(child.status, c.status) << c.what;
    EXPECT_EQ(accesses(board, "write", 4), c.writes) << c.what;
  }
}

TEST(SlowOutputs, EachOutputReadsBackItsOwnCodeThroughEveryEntryPoint) {
  struct Case {
    std::uint32_t word;  // the output's register, with bits beside the code
    std::uint32_t code;
    const char* volts;
  };
  const Case cases[] = {
      {0x12FF0000, 255, "1.792969"},  // the code's top bit
      {0xFF80FFFF, 128, "0.900000"},
      {0x0001FFFF, 1, "0.007031"},
      {0xA5007FFF, 0, "0.000000"},
  };
  auto board = sim::board().build();
  for (std::uint32_t output = 0; output < 4; ++output) board.set_reg(4, 0x20 + 4 * output, cases[output].word);
  const auto child = started([] {
    for (std::uint32_t output = 0; output < 4; ++output) {
      const auto pin = static_cast<hl_apin_t>(output);
      std::uint32_t raw = 0, pin_raw = 0, code = 0, pin_code = 0;
      float volts = -1, pin_volts = -1;
      if (hl_AOpinGetValueRaw(output, &raw) || hl_ApinGetValueRaw(pin, &pin_raw)) return 1;
      if (hl_AOpinGetValue(output, &volts, &code) || hl_ApinGetValue(pin, &pin_volts, &pin_code)) return 2;
      std::printf("%u %u %u %u %.6f %.6f\n", raw, pin_raw, code, pin_code, volts, pin_volts);
    }
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  const auto lines = hltest::lines(child.out);
  ASSERT_EQ(lines.size(), 4u);
  for (std::size_t output = 0; output < 4; ++output) {
    const auto& c = cases[output];
    const std::string code = std::to_string(c.code);
    EXPECT_EQ(lines[output], code + " " + code + " " + code + " " + code + " " + c.volts + " " + c.volts)
        << "output " << output;
  }
}

TEST(SlowOutputs, ReadBackTheirCodeAndVolts) {
  auto board = sim::board().build();
  board.set_reg(4, 0x24, 0x0080FFFF);  // bits below 16 are not the code
  const auto child = started([] {
    std::uint32_t code = 0;
    float volts = 0;
    if (hl_AOpinGetValueRaw(1, &code) != 0 || code != 128) return 1;
    if (hl_ApinGetValue(1, &volts, &code) != 0 || code != 128) return 2;
    std::printf("%.6f", volts);
    std::uint32_t untouched = 9;
    if (hl_AOpinGetValue(4, &volts, &untouched) != 10 || untouched != 9) return 3;
    if (hl_AOpinGetValueRaw(4, &untouched) != 10 || untouched != 9) return 4;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, "0.900000");
}

TEST(SlowInputs, EachIndexReadsItsOwnXadcFile) {
  auto board = sim::board().build();
  sim::set_sensor(board, "in_voltage9_raw", "11\n");
  sim::set_sensor(board, "in_voltage11_raw", "22\n");
  sim::set_sensor(board, "in_voltage10_raw", "33\n");
  sim::set_sensor(board, "in_voltage8_raw", "44\n");
  sim::set_sensor(board, "in_voltage12_raw", "55\n");
  const auto child = hltest::in_child([] {
    for (std::uint32_t index = 0; index <= 4; ++index) {
      std::uint32_t raw = 0;
      if (hl_AIpinGetValueRaw(index, &raw) != 0) return 1;
      std::printf("%u ", raw);
    }
    // The analog pins 4-7 are inputs 0-3, raw and in volts.
    for (int pin = HL_AIN_0; pin <= HL_AIN_3; ++pin) {
      std::uint32_t raw = 0, volts_raw = 0;
      float volts = 0;
      if (hl_ApinGetValueRaw(pin, &raw) != 0 || hl_ApinGetValue(pin, &volts, &volts_raw) != 0) return 4;
      std::printf("%u/%u ", raw, volts_raw);
    }
    std::uint32_t raw = 0;
    if (hl_ApinGetValueRaw(HL_AIN_1, &raw) != 0 || raw != 22) return 2;
    raw = 77;
    if (hl_AIpinGetValueRaw(5, &raw) != 10 || hl_ApinGetValueRaw(8, &raw) != 10 || raw != 77) return 3;
    return 0;
  });
  EXPECT_EQ(child.status, 0) << "the API need not be started";
  EXPECT_EQ(child.out, "11 22 33 44 55 11/11 22/22 33/33 44/44 ");
}

TEST(SlowInputs, ConvertWithTheSlowChannelsParameters) {
  struct Case {
    std::uint32_t index;
    const char* text;
    const char* volts;
  };
  // Volts are raw / 2048 * 3.5: 1024 gives 1.75, and 4095 gives 6.998291 because the result is not
  // clamped to the 3.5 V full scale.
  const Case cases[] = {
      {0, "2048", "3.500000"},
      {1, "4095", "6.998291"},  // beyond full scale, as the converter's 11 bits read it
      {3, "1024", "1.750000"},
      {4, "512", "0.875000"},  // the XADC's own input, converted as slow channel 0
  };
  // The position in this list is the input index, in the same order as in the test above.
  const char* files[] = {"in_voltage9_raw", "in_voltage11_raw", "in_voltage10_raw", "in_voltage8_raw",
                         "in_voltage12_raw"};
  for (const auto& c : cases) {
    auto board = sim::board().build();
    sim::set_sensor(board, files[c.index], c.text);
    const auto child = hltest::in_child([&c] {
      float volts = 0;
      std::uint32_t raw = 0;
      const int status = hl_AIpinGetValue(c.index, &volts, &raw);
      std::printf("%.6f %u", volts, raw);
      return status;
    });
    EXPECT_EQ(child.status, 0) << c.index;
    EXPECT_EQ(child.out, std::string(c.volts) + " " + c.text) << c.index;
  }
}

TEST(SlowInputs, AFileWithoutANumberAnswers1AndLeavesTheOutputs) {
  struct Case {
    const char* what;
    const char* text;  // nullptr: no file
  };
  // "x12" contains digits but does not begin with one, so it counts as having no number, just like
  // an empty file.
  const Case cases[] = {{"no file", nullptr}, {"no number", "x12\n"}, {"empty", ""}};
  for (const auto& c : cases) {
    auto board = sim::board().build();
    if (c.text) {
      sim::set_sensor(board, "in_voltage10_raw", c.text);
    } else {
      sim::remove_sensor(board, "in_voltage10_raw");
    }
    const auto child = hltest::in_child([] {
      float volts = -5;
      std::uint32_t raw = 99;
      if (hl_AIpinGetValueRaw(2, &raw) != 1 || raw != 99) return 1;
      // The converting call must leave both outputs alone: the raw value may not be stored, nor
      // volts computed from it, when the read fails.
      if (hl_ApinGetValue(HL_AIN_2, &volts, &raw) != 1 || raw != 99 || volts != -5) return 2;
      return 0;
    });
    EXPECT_EQ(child.status, 0) << c.what;
  }
}

TEST(AnalogRanges, AreTheSlowConvertersFullScales) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([] {
    float min = -9, max = -9;
    if (hl_ApinGetRange(2, &min, &max) != 0 || min != 0.0f || max != 1.8f) return 1;
    if (hl_ApinGetRange(6, &min, &max) != 0 || min != 0.0f || max != 3.5f) return 2;
    if (hl_AOpinGetRange(3, &min, &max) != 0 || max != 1.8f) return 3;
    min = max = -9;
    if (hl_ApinGetRange(8, &min, &max) != 10 || hl_ApinGetRange(-1, &min, &max) != 10) return 4;
    if (hl_AOpinGetRange(5, &min, &max) != 10 || min != -9 || max != -9) return 5;
    if (hl_AOpinGetRange(4, &min, &max) != 10 || min != -9 || max != -9) return 6;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
}

TEST(SlowOutputs, AnswerApiNotInitializedWhileTheApiIsDown) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([] {
    std::uint32_t code = 0;
    float volts = 0;
    if (hl_AOpinSetValueRaw(0, 1) != 27 || hl_AOpinGetValueRaw(0, &code) != 27) return 1;
    if (hl_AOpinSetValue(1, 1.0f) != 27 || hl_AOpinGetValue(1, &volts, &code) != 27) return 2;
    // Refusals of the arguments come first.
    if (hl_AOpinSetValueRaw(0, 256) != 6 || hl_AOpinSetValueRaw(4, 0) != 10) return 3;
    return hl_ApinReset() == 27 ? 0 : 4;
  });
  EXPECT_EQ(child.status, 0);
}

TEST(SlowOutputs, TheResetOfABoardWithAnUnknownModelUsesModelZerosConverter) {
  auto board = sim::board().model("BRISCA_ZZ_v9").build();
  // Nonzero values go in first, so the zeros read back later must come from the reset and not from
  // a fresh board.
  for (const std::uint32_t offset : {0x20u, 0x24u, 0x28u, 0x2Cu}) board.set_reg(4, offset, 0x12340000);
  board.set_reg(0, 0x30, 0xFF);
  board.log_registers({4});
  // The release runs only if the start succeeded, and its own status becomes the child's.
  const auto child = hltest::in_child([] { return hl_InitReset(true) == 0 ? hl_Release() : 1; });
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(accesses(board, "write", 4), (std::vector<std::string>{write(4, 0x20, 0), write(4, 0x24, 0),
                                                                    write(4, 0x28, 0), write(4, 0x2C, 0)}));
  EXPECT_EQ(board.reg(0, 0x30), 0u);
}

TEST(SlowAnalogDump, PrintsTheTwelveRegistersWithTheApiDown) {
  struct Line {
    const char* name;
    std::uint32_t offset;
  };
  const Line layout[] = {
      {"Channel 1 aif", 0x00},      {"Channel 2 aif", 0x04},      {"Channel 3 aif", 0x08},
      {"Channel 4 aif", 0x0C},      {"Channel 1 reserved", 0x10}, {"Channel 2 reserved", 0x14},
      {"Channel 3 reserved", 0x18}, {"Channel 4 reserved", 0x1C}, {"Channel 1 dac", 0x20},
      {"Channel 2 dac", 0x24},      {"Channel 3 dac", 0x28},      {"Channel 4 dac", 0x2C},
  };
  auto board = sim::board().build();
  // A word of its own in each register, negative ones among them.
  const auto word = [](std::uint32_t offset) { return 0xF00D0000u - 0x10000u * offset + offset; };
  std::vector<std::string> expected;
  for (const auto& line : layout) {
    board.set_reg(4, line.offset, word(line.offset));
    expected.push_back(dump::reg_line(line.name, 0x40400000 + line.offset, word(line.offset)));
  }
  const auto child = hltest::in_child([] { return hl_PrintAmsRegset(); });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(hltest::lines(child.out), expected);
}

TEST(SlowAnalogDump, PrintsNothingWhenTheBlockCannotBeMapped) {
  // The fault is tied to map 4, and the failure has to be noticed before the first line is
  // printed.
  auto board = sim::board().fault("uio mmap map=4 errno=12").build();
  const auto child = hltest::in_child([] { return hl_PrintAmsRegset(); });
  EXPECT_EQ(child.status, 4);
  EXPECT_EQ(child.out, "");
}

}  // namespace
