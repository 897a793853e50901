// Digital pins and slow analog pins at their edges: arguments that only bit 0 of
// counts, and a board whose model text no profile knows, whose converters and
// banks are then model 0's.
#include "hl_api.h"
#include "hltest.h"
#include "sim/board.h"
#include "sim/periph.h"
#include "started_api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using api_test::accesses;
using api_test::started;
using api_test::write;

// Offsets within register block 0. The N bank's output register follows the P bank's, at 0x1C, and
// is written out where it is needed.
constexpr std::uint32_t kDirectionP = 0x10, kOutputP = 0x18, kInputP = 0x20, kLeds = 0x30;

TEST(DigitalPinArguments, OnlyBitZeroOfADirectionOrStateCounts) {
  struct Case {
    const char* what;
    int (*call)();
    int status;
    std::vector<std::string> writes;
  };
  // The expected values come from the registers preset below. Direction 3 on pin 2 sets its bit,
  // 0xF1 to 0xF5, and direction 2 on pin 0 clears it, to 0xF0. A refused call must write nothing.
  const Case cases[] = {
      // Any direction but output is refused on an LED, not only input.
      {"LED direction 2", [] { return hl_DpinSetDirection(HL_LED_3, 2); }, 7, {}},
      {"LED direction -1", [] { return hl_DpinSetDirection(HL_LED_3, -1); }, 7, {}},
      {"bank direction 3", [] { return hl_DpinSetDirection(HL_DIO2_P, 3); }, 0, {write(0, kDirectionP, 0xF5)}},
      {"bank direction 2", [] { return hl_DpinSetDirection(HL_DIO0_P, 2); }, 0, {write(0, kDirectionP, 0xF0)}},
      {"bank state 2", [] { return hl_DpinSetState(HL_DIO4_P, 2); }, 0, {write(0, kOutputP, 0x01)}},
      {"bank state 3", [] { return hl_DpinSetState(HL_DIO1_P, 3); }, 0, {write(0, kOutputP, 0x13)}},
      {"LED state 3", [] { return hl_DpinSetState(HL_LED_6, 3); }, 0, {write(0, kLeds, 0x41)}},
      {"LED state 2", [] { return hl_DpinSetState(HL_LED_0, 2); }, 0, {write(0, kLeds, 0x00)}},
      // The last LED, right below the P bank.
      {"LED 7 state", [] { return hl_DpinSetState(HL_LED_7, HL_HIGH); }, 0, {write(0, kLeds, 0x81)}},
      {"LED 7 direction", [] { return hl_DpinSetDirection(HL_LED_7, HL_IN); }, 7, {}},
  };
  for (const auto& c : cases) {
    auto board = sim::board().build();
    board.set_reg(0, kDirectionP, 0xF1);
    board.set_reg(0, kInputP, 0x11);
    // The output register is preset unlike the input register to show which one a state change
    // starts from: 0x11 with bit 4 cleared gives 0x01 and with bit 1 set gives 0x13, whereas 0xEE
    // would stay 0xEE in both cases.
    board.set_reg(0, kOutputP, 0xEE);
    board.set_reg(0, kLeds, 0x01);
    board.log_registers({0});
    const auto child = started(c.call);
    EXPECT_EQ(child.status, c.status) << c.what;
    EXPECT_EQ(accesses(board, "write", 0), c.writes) << c.what;
  }
}

TEST(UnknownModel, SlowConvertersAreModelZeros) {
  auto board = sim::board().model("BRISCA_ZZ_v9").build();
  // Input pin 0 reads in_voltage9_raw and pin 4 reads in_voltage12_raw; the channel number is not
  // the pin number.
  sim::set_sensor(board, "in_voltage9_raw", "2048\n");
  sim::set_sensor(board, "in_voltage12_raw", "1024\n");
  board.log_registers({4});
  const auto child = hltest::in_child([] {
    if (hl_InitReset(true) != 0) return 100;
    // 8 bits: 255 fits and 256 does not.
    if (hl_AOpinSetValueRaw(0, 255) != 0 || hl_AOpinSetValueRaw(0, 256) != 6) return 1;
    // 1.8 V unsigned full scale.
    if (hl_AOpinSetValue(1, 0.9f) != 0 || hl_AOpinSetValue(2, -1.0f) != 0) return 2;
    float volts = 0;
    std::uint32_t code = 0;
    if (hl_AOpinGetValue(1, &volts, &code) != 0 || code != 128) return 3;
    // The volts are printed and compared as text by the parent. Code 128 gives 128 / 256 * 1.8 =
    // 0.9; dividing by 255 would print 0.903529. Likewise 2048 of 2048 steps is 3.5 V and 1024 is
    // 1.75 V.
    std::printf("%.6f ", volts);
    // 11 bits, 3.5 V unsigned full scale.
    if (hl_AIpinGetValue(0, &volts, &code) != 0 || code != 2048) return 4;
    std::printf("%.6f ", volts);
    if (hl_AIpinGetValue(4, &volts, &code) != 0 || code != 1024) return 5;
    std::printf("%.6f", volts);
    return hl_Release();
  });
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(child.out, "0.900000 3.500000 1.750000");
  const auto writes = accesses(board, "write", 4);
  // Without three entries, the iterator three before the end would be invalid, so the test must
  // stop here.
  ASSERT_GE(writes.size(), 3u);
  // Only the last three writes count, as the reset writes the outputs first. The code sits from
  // bit 16 up, so 255 is 0x00FF0000. The refused 256 left no write, or it would have pushed the
  // first entry out.
  EXPECT_EQ(std::vector<std::string>(writes.end() - 3, writes.end()),
            (std::vector<std::string>{write(4, 0x20, 0x00FF0000), write(4, 0x24, 0x00800000), write(4, 0x28, 0)}));
  EXPECT_EQ(child.err.find("Can't get"), std::string::npos) << child.err;
}

TEST(UnknownModel, BanksAreModelZerosAfterAReset) {
  auto board = sim::board().model("BRISCA_ZZ_v9").build();
  board.set_reg(0, kInputP, 0x0F);
  board.log_registers({0});
  const auto child = hltest::in_child([] {
    if (hl_InitReset(true) != 0) return 100;
    hl_pinState_t state = HL_LOW;
    // Pin 7 is the last of the eight in a bank; pin 8 answers 16, unsupported, for reading and for
    // writing alike.
    if (hl_DpinGetState(HL_DIO7_P, &state) != 0 || hl_DpinGetState(HL_DIO8_P, &state) != 16) return 1;
    if (hl_DpinSetState(HL_DIO7_N, HL_HIGH) != 0 || hl_DpinSetState(HL_DIO8_N, HL_HIGH) != 16) return 2;
    return hl_Release();
  });
  EXPECT_EQ(child.status, 0) << child.err;
  const auto writes = accesses(board, "write", 0);
  ASSERT_FALSE(writes.empty());
  // The last write is bit 7 of the N output register, so the refused pin 8 wrote nothing after it.
  EXPECT_EQ(writes.back(), write(0, 0x1C, 0x80));
}

TEST(SlowInputs, AreReadAgainOnEveryCall) {
  auto board = sim::board().build();
  sim::set_sensor(board, "in_voltage8_raw", "100\n");
  const auto child = hltest::in_child([&board] {
    std::uint32_t first = 0, second = 0;
    if (hl_AIpinGetValueRaw(3, &first) != 0) return 1;
    // The sensor changes within the same process, so a cached reading would return 100 twice. The
    // API is never started here: reading a slow input does not need it.
    sim::set_sensor(board, "in_voltage8_raw", "200\n");
    if (hl_AIpinGetValueRaw(3, &second) != 0) return 2;
    return first == 100 && second == 200 ? 0 : 3;
  });
  EXPECT_EQ(child.status, 0);
}

TEST(SlowAnalog, AProfileThatCannotAnswerGives6AndOneLineAndLeavesTheOutputs) {
  struct Case {
    const char* what;
    int (*call)(float*, std::uint32_t*);
    const char* line;
  };
  const Case cases[] = {
      {"input volts", [](float* v, std::uint32_t* raw) { return hl_AIpinGetValue(0, v, raw); },
       "[E] {*:int hl_AIpinGetValue(uint32_t, float*, uint32_t*)}(*) Can't get slow ADC full scale\n"},
      {"output volts", [](float*, std::uint32_t*) { return hl_AOpinSetValue(0, 1.0f); },
       "[E] {*:int hl_AOpinSetValue(uint32_t, float)}(*) Can't get slow DAC full scale\n"},
      {"output code", [](float*, std::uint32_t* raw) { return hl_AOpinGetValueRaw(0, raw); },
       "[E] {*:int hl_AOpinGetValueRaw(uint32_t, uint32_t*)}(*) Can't get slow DAC bits\n"},
  };
  for (const auto& c : cases) {
    auto board = sim::board().fault("eeprom open errno=13").build();
    // The sensor itself is readable, so the input case can fail only on the profile's missing
    // answer.
    sim::set_sensor(board, "in_voltage9_raw", "100\n");
    const auto child = hltest::in_child([&c] {
      // Values that no call here should produce: if either changes, an output was written despite
      // the failure and the child answers 100.
      float volts = -5;
      std::uint32_t raw = 99;
      const int status = c.call(&volts, &raw);
      return volts == -5 && raw == 99 ? status : 100;
    });
    EXPECT_EQ(child.status, 6) << c.what;
    const std::string log = hltest::mask_log(child.err);
    EXPECT_NE(log.find(c.line), std::string::npos) << c.what << ": " << log;
    // The first and last "[E]" being at the same place means there is just one. The log is
    // searched rather than compared whole because the failed detection adds lines of its own.
    EXPECT_EQ(log.find("[E]"), log.rfind("[E]")) << c.what << ": one line";
  }
}

}  // namespace
