// Housekeeping on the simulated board: the layout version per board model, the
// whole registers, the digital pins, the one-bit settings, the external trigger
// level and the register dump, judged by the words the register-access log saw.
#include "housekeeping.h"
#include "hl_api.h"
#include "hltest.h"
#include "sim/board.h"
#include "sim/periph.h"
#include "register_dump.h"
#include "started_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using api_test::accesses;
using api_test::started;
using api_test::write;

// The bank sizes fix which pin numbers a model accepts. LEDs take pins 0 to 7, the P bank counts
// from 8 and the N bank from 19 whatever the sizes, so a small P bank leaves a gap before the N
// bank.
constexpr const char* kVersion0 = "BRISCA_KA_v1.1";      // banks of 8 and 8
constexpr const char* kVersion0Wide = "BRISCA_KC_v1.0";  // banks of 11 and 11
constexpr const char* kVersion1 = "BRISCA_KA_Z7020_4CH_v1.0";
constexpr const char* kVersion2 = "BRISCA_KD_v1.2";  // banks of 10 and 9, PLL, external trigger level
constexpr const char* kVersion3 = "BRISCA_KA_Z7020_LY_v1.1";
constexpr const char* kUnknown = "BRISCA_ZZ_v9";

// Byte offsets into register region 0, the region named by the first argument of set_reg, reg and
// write. The dump shows them added to 0x40000000.
constexpr std::uint32_t kDirectionP = 0x10, kDirectionN = 0x14, kOutputP = 0x18, kOutputN = 0x1C;
constexpr std::uint32_t kInputP = 0x20, kInputN = 0x24, kLeds = 0x30, kCan = 0x34, kPll = 0x40;
// Three one-bit settings share this word: trigger sync in bit 0, trigger output in bit 1 and the
// output's source in bit 2.
constexpr std::uint32_t kExtTrigger = 0x1000;

TEST(HousekeepingLayout, FollowsTheBoardModel) {
  struct Case {
    const char* hw_rev;
    int version;
  };
  const Case cases[] = {
      {"BRISCA_KB_v1.0", 0},          {"BRISCA_KA_v1.0", 0},          {"BRISCA_KA_v1.1", 0},
      {"BRISCA_KC_v1.0", 0},          {"BRISCA_KC_v1.1", 0},          {"BRISCA_KA_LX_v1.1", 0},
      {"BRISCA_KA_Z7020_v1.0", 0},    {"BRISCA_KA_Z7020_LX_v1.1", 0}, {"BRISCA_KA_Z7020_4CH_v1.0", 1},
      {"BRISCA_KA_Z7020_4CH_v1.2", 1}, {"BRISCA_KA_Z7020_4CH_v1.3", 1}, {"BRISCA_KD_v1.0", 2},
      {"BRISCA_KD_v1.1", 2},          {"BRISCA_KD_v1.2", 2},          {"BRISCA_KD_FX", 2},
      {"BRISCA_KD_v1.2a", 2},         {"BRISCA_KD_v1.2b", 2},         {"BRISCA_KA_LX_BX_v1.1", 0},
      {"BRISCA_KA_LX_CX1_v1.1", 0},   {"BRISCA_KA_LX_CX2_v1.1", 0},   {"BRISCA_KA_v2.0", 0},
      {"BRISCA_KA_PX_v2.0", 0},       {"BRISCA_KA_Z7020_PX_v2.0", 0}, {"BRISCA_KA_IX_v2.0", 0},
      {"BRISCA_KA_Z7020_PX_v1.0", 0}, {"BRISCA_KA_Z7020_LY_v1.1", 3}, {"BRISCA_KE_LY_v1.1", 3},
  };
  for (const auto& c : cases) {
    auto board = sim::board().model(c.hw_rev).build();
    // The lambda's return value comes back as child.status, so the version itself is compared
    // there. A new board and child per model keep one detection from answering for the next.
    const auto child = hltest::in_child([] { return house_getHKVersion(); });
    EXPECT_EQ(child.status, c.version) << c.hw_rev;
    // A recognised model must be silent. Version 0 is also the answer after a failed detection, so
    // the status alone could not tell the two apart.
    EXPECT_EQ(child.err, "") << c.hw_rev;
  }
}

TEST(HousekeepingLayout, IsVersion0WithoutARecognisedModel) {
  {
    // Every question detects again and reports that it could not.
    auto board = sim::board().fault("eeprom open errno=13").build();
    // The versions in use are not negative, so a sum of 0 means both calls answered 0. Both run in
    // the same child, which is what shows that a failed detection is not remembered.
    const auto child = hltest::in_child([] { return house_getHKVersion() + house_getHKVersion(); });
    EXPECT_EQ(child.status, 0);
    const std::string once =
        "[hp_cmn_Init] Error open eeprom: 13\n[E] {*:hk_version_t house_getHKVersion()}(*) Can't get board model\n";
    // The asterisks stand where mask_log hides the parts of a line that vary. The whole text is
    // compared, so a third report or a missing second one fails.
    EXPECT_EQ(hltest::mask_log(child.err), once + once);
  }
  {
    // An unknown model is no failure of the query: the preset stands, unreported.
    auto board = sim::board().model(kUnknown).build();
    const auto child = hltest::in_child([] { return house_getHKVersion(); });
    EXPECT_EQ(child.status, 0);
    // Only this one message is ruled out; other output on stderr does not fail the test.
    EXPECT_EQ(child.err.find("Can't get board model"), std::string::npos) << child.err;
  }
}

TEST(Housekeeping, TheResetZeroesPinsLedsAndLoopBackInOrder) {
  auto board = sim::board().model(kVersion0).nominal_calibration().build();
  // Nonzero words beforehand make the zeroes prove something: a register the reset skipped would
  // keep 0xFF.
  for (const std::uint32_t offset : {0x0Cu, kDirectionP, kDirectionN, kOutputP, kOutputN, kLeds}) {
    board.set_reg(0, offset, 0xFF);
  }
  board.log_registers({0});
  // The release runs only after a successful start, and a failed start turns into status 1.
  const auto child = hltest::in_child([] { return hl_InitReset(true) == 0 ? hl_Release() : 1; });
  EXPECT_EQ(child.status, 0) << child.err;
  // The full log is compared, reads included, so the reset must write plain zeroes without reading
  // first. Directions come before outputs: a zero direction bit means input, so the pins stop
  // driving before their output words change. The loop-back register at 0x0C is last.
  EXPECT_EQ(board.log("reg"), (std::vector<std::string>{write(0, kDirectionP, 0), write(0, kDirectionN, 0),
                                                         write(0, kOutputP, 0), write(0, kOutputN, 0),
                                                         write(0, kLeds, 0), write(0, 0x0C, 0)}));
}

TEST(Housekeeping, TheResetSwitchesThePllControlOffOnBoardsThatHaveIt) {
  auto board = sim::board().model(kVersion2).nominal_calibration().build();
  board.set_reg(0, kPll, 0x111);  // enabled, reference detected, locked
  // These words lie in region 4, while only region 0 is logged, so they are checked by their final
  // value and not by the order of writes.
  for (const std::uint32_t offset : {0x20u, 0x24u, 0x28u, 0x2Cu}) board.set_reg(4, offset, 0x00FF0000);
  board.log_registers({0});
  const auto child = hltest::in_child([] { return hl_InitReset(true) == 0 ? hl_Release() : 1; });
  EXPECT_EQ(child.status, 0) << child.err;
  // Only bit 0, the enable, is cleared. 0x111 becomes 0x110, with the reference-detected bit 4 and
  // the locked bit 8 written back as they were.
  EXPECT_EQ(board.reg(0, kPll), 0x110u);
  // The PLL write is the last one to region 0, after the pins, LEDs and loop-back have been
  // zeroed.
  EXPECT_EQ(api_test::accesses(board, "write", 0).back(), write(0, kPll, 0x110));
  for (const std::uint32_t offset : {0x20u, 0x24u, 0x28u, 0x2Cu}) EXPECT_EQ(board.reg(4, offset), 0u) << offset;
}

TEST(Housekeeping, WholeRegistersAreReadAndWrittenAsTheyAre) {
  auto board = sim::board().build();
  board.set_reg(0, 0x00, 0x06000001);
  board.set_reg(0, 0x04, 0x89ABCDEF);
  board.set_reg(0, 0x08, 0x01234567);
  board.set_reg(0, 0x104, 125000000);
  board.set_reg(0, kInputP, 0x5A);
  board.set_reg(0, kInputN, 0xA5);
  // The high half is filled so that a read-modify-write of the loop-back bit would show: it would
  // write 0xFFFF0001 where the log must hold 1.
  board.set_reg(0, 0x0C, 0xFFFF0000);
  // Written words replace all of what was there.
  for (const std::uint32_t offset : {kDirectionP, kDirectionN, kOutputP, kOutputN}) board.set_reg(0, offset, 0xFFFF);
  board.set_reg(0, kLeds, 0x7E);
  board.log_registers({0});
  // The calls answer 0 on success, so each condition stops at a failed call before looking at its
  // value. The different return codes tell which step went wrong.
  const auto child = started([] {
    std::uint32_t id = 0, freq = 0, p = 0, n = 0;
    std::uint64_t dna = 0;
    if (hl_IdGetID(&id) || id != 0x06000001) return 1;
    // The DNA is 64 bits made of two registers: 0x01234567 from 0x08 is the upper half and
    // 0x89ABCDEF from 0x04 the lower.
    if (hl_IdGetDNA(&dna) || dna != 0x0123456789ABCDEFull) return 2;
    if (hl_GetFreqCounter(&freq) || freq != 125000000) return 3;
    if (hl_GPIOpGetState(&p) || p != 0x5A || hl_GPIOnGetState(&n) || n != 0xA5) return 4;
    hl_GPIOpSetState(0x0F);
    hl_GPIOnSetState(0xF0);
    hl_GPIOpSetDirection(0x3);
    hl_GPIOnSetDirection(0xC);
    hl_LEDSetState(0x81);
    hl_EnableDigitalLoop(true);
    hl_EnableDigitalLoop(false);
    std::uint32_t leds = 0, dir = 0;
    // The getters read back what the setters have just written, so they also prove that 0x7E in
    // the LED register and 0xFFFF in the direction registers are gone.
    if (hl_LEDGetState(&leds) || leds != 0x81 || hl_GPIOnGetDirection(&dir) || dir != 0xC) return 5;
    if (hl_GPIOpGetDirection(&dir) || dir != 0x3) return 6;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  const auto reads = accesses(board, "read", 0);
  // The indexing below needs three entries, so the test must stop here if there are fewer. Entry 0
  // is the ID read; the two halves of the DNA follow as entries 1 and 2.
  ASSERT_GE(reads.size(), 3u);
  EXPECT_EQ(reads[1], api_test::access("read", 0, 0x08, 0x01234567)) << "the high word first";
  EXPECT_EQ(reads[2], api_test::access("read", 0, 0x04, 0x89ABCDEF));
  // The list keeps the order of the calls above. The getters at the end of the lambda add reads
  // only and do not appear in it.
  EXPECT_EQ(accesses(board, "write", 0),
            (std::vector<std::string>{write(0, kOutputP, 0x0F), write(0, kOutputN, 0xF0), write(0, kDirectionP, 0x3),
                                      write(0, kDirectionN, 0xC), write(0, kLeds, 0x81), write(0, 0x0C, 1),
                                      write(0, 0x0C, 0)}))
      << "the loop-back is written as a whole word";
}

TEST(DigitalPins, BanksEndWhereTheBoardsBanksEnd) {
  struct Case {
    const char* hw_rev;
    int pin;
    int status;
    // Refused pins carry 0 here and in word, and neither is looked at for them.
    std::uint32_t offset;  // of the direction register written
    std::uint32_t word;
  };
  // A pin's bit is its number less the start of its bank: 26 - 19 = 7 in the N bank, 15 - 8 = 7 in
  // the P bank. With banks of 8, pins 16 to 18 belong to neither bank and answer 16, while with
  // banks of 11 pin 18 is P bit 10.
  const Case cases[] = {
      {kVersion0, 15, 0, kDirectionP, 1u << 7},      {kVersion0, 16, 16, 0, 0},
      {kVersion0, 18, 16, 0, 0},                     {kVersion0, 26, 0, kDirectionN, 1u << 7},
      {kVersion0, 27, 16, 0, 0},                     {kVersion0Wide, 18, 0, kDirectionP, 1u << 10},
      {kVersion0Wide, 29, 0, kDirectionN, 1u << 10}, {kVersion0Wide, 30, 16, 0, 0},
      {kVersion2, 17, 0, kDirectionP, 1u << 9},      {kVersion2, 18, 16, 0, 0},
      {kVersion2, 27, 0, kDirectionN, 1u << 8},      {kVersion2, 28, 16, 0, 0},
      {kVersion0, 8, 0, kDirectionP, 1u << 0},       {kVersion0, 19, 0, kDirectionN, 1u << 0},
  };
  for (const auto& c : cases) {
    auto board = sim::board().model(c.hw_rev).build();
    board.log_registers({0});
    const auto child = started([&c] {
      hl_pinDirection_t direction = HL_IN;
      const int status = hl_DpinSetDirection(c.pin, HL_OUT);
      // The getter must accept and refuse the same pins as the setter. 99 marks a disagreement
      // between them and 98 a direction that did not read back; neither is a status expected in
      // the table.
      if (hl_DpinGetDirection(c.pin, &direction) != status) return 99;
      if (status == 0 && direction != HL_OUT) return 98;
      return status;
    });
    const std::string what = std::string(c.hw_rev) + " pin " + std::to_string(c.pin);
    EXPECT_EQ(child.status, c.status) << what;
    const auto writes = accesses(board, "write", 0);
    if (c.status == 0) {
      // The direction registers are not preset here, so the word written holds just the pin's own
      // bit. A set bit means output.
      EXPECT_EQ(writes, std::vector<std::string>{write(0, c.offset, c.word)}) << what;
    } else {
      // The log must hold no reads either: the pin is checked against the bank size before a
      // register is touched.
      EXPECT_TRUE(board.log("reg").empty()) << what;
    }
  }
}

TEST(DigitalPins, LedsAreOutputsOnly) {
  auto board = sim::board().build();
  board.set_reg(0, kLeds, 0x01);
  board.log_registers({0});
  const auto child = started([] {
    hl_pinDirection_t direction = HL_IN;
    // Asking for an output is accepted and changes nothing, since an LED is one already; asking
    // for an input answers 7.
    if (hl_DpinSetDirection(3, HL_OUT) != 0 || hl_DpinSetDirection(3, HL_IN) != 7) return 1;
    if (hl_DpinGetDirection(6, &direction) != 0 || direction != HL_OUT) return 2;
    // The direction calls compare signed: a negative pin counts as an LED there.
    if (hl_DpinSetDirection(-1, HL_OUT) != 0 || hl_DpinSetDirection(-1, HL_IN) != 7) return 3;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_TRUE(board.log("reg").empty()) << "an LED has no direction to write";
}

TEST(DigitalPins, StatesOfLedsAndBankPins) {
  auto board = sim::board().build();
  board.set_reg(0, kLeds, 0x01);
  board.set_reg(0, kInputP, 0xA5);
  board.set_reg(0, kOutputP, 0xFF);
  board.set_reg(0, kInputN, 0x0F);
  board.log_registers({0});
  const auto child = started([] {
    hl_pinState_t state = HL_HIGH;
    // The LED register is changed in place: 0x01 with bit 5 added gives 0x21. LED 1 then reads
    // low, because bit 1 of 0x21 is clear.
    if (hl_DpinSetState(5, HL_HIGH) != 0) return 1;
    if (hl_DpinGetState(5, &state) != 0 || state != HL_HIGH) return 2;
    if (hl_DpinGetState(1, &state) != 0 || state != HL_LOW) return 3;
    // A bank pin's output word is made from what the bank's pins show.
    if (hl_DpinSetState(HL_DIO1_P, HL_HIGH) != 0) return 4;
    // The N bank's input word 0x0F loses bit 0, so 0x0E goes to the output register.
    if (hl_DpinSetState(HL_DIO0_N, HL_LOW) != 0) return 5;
    // Reads look at the input register, not at the outputs just written: bit 2 of 0xA5 is set, and
    // bit 4 of the N bank's 0x0F is clear.
    if (hl_DpinGetState(HL_DIO2_P, &state) != 0 || state != HL_HIGH) return 6;
    if (hl_DpinGetState(HL_DIO4_N, &state) != 0 || state != HL_LOW) return 7;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  // 0xA7 is the P input word 0xA5 with bit 1 added. Had the old output word 0xFF been the base,
  // the write would have been 0xFF.
  EXPECT_EQ(accesses(board, "write", 0), (std::vector<std::string>{write(0, kLeds, 0x21), write(0, kOutputP, 0xA7),
                                                                    write(0, kOutputN, 0x0E)}));
}

TEST(DigitalPins, AStateIsTheBitOfItsOwnBanksInputOrOfTheLeds) {
  // Each output register holds the opposite of its input, the banks' inputs
  // differ, and the LEDs differ from the P bank's input at the LEDs chosen.
  struct Case {
    int pin;
    hl_pinState_t state;
  };
  // The expected states follow from the words set below. LED 4 is set in 0x55 while bit 4 of the P
  // input 0x0F0F is clear, and LED 1 is the reverse. N pin 5 is set in 0x3333 and clear in the P
  // input, and N pin 3 is again the reverse, so reading the wrong bank gives the wrong state.
  const Case cases[] = {
      {HL_LED_4, HL_HIGH}, {HL_LED_1, HL_LOW}, {HL_DIO2_P, HL_HIGH}, {HL_DIO4_P, HL_LOW},
      {HL_DIO7_P, HL_LOW}, {HL_DIO5_N, HL_HIGH}, {HL_DIO3_N, HL_LOW},
  };
  auto board = sim::board().build();
  board.set_reg(0, kInputP, 0x0F0F);
  board.set_reg(0, kOutputP, ~0x0F0Fu);
  board.set_reg(0, kInputN, 0x3333);
  board.set_reg(0, kOutputN, ~0x3333u);
  board.set_reg(0, kLeds, 0x55);
  for (const auto& c : cases) {
    const auto child = started([&c] {
      // 7 is neither state, so a call that reports success without storing one is caught.
      hl_pinState_t state = 7;
      const int status = hl_DpinGetState(c.pin, &state);
      // Adding 100 keeps a failure status from passing for a pin state.
      return status != 0 ? 100 + status : static_cast<int>(state);
    });
    EXPECT_EQ(child.status, c.state) << "pin " << c.pin;
  }
}

TEST(DigitalPins, ANegativePinHasNoState) {
  auto board = sim::board().build();
  board.log_registers({0});
  const auto child = started([] {
    hl_pinState_t state = 7;
    // The state calls refuse negative pins with 16, unlike the direction calls, which treat -1 as
    // an LED.
    if (hl_DpinSetState(-1, HL_HIGH) != 16 || hl_DpinSetState(-40, HL_LOW) != 16) return 1;
    // A refused read must leave the caller's variable alone, hence the check that 7 is still
    // there.
    if (hl_DpinGetState(-1, &state) != 16 || state != 7) return 2;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_TRUE(board.log("reg").empty());
}

TEST(DigitalPins, AnUnreadableBankSizeIsTheProfilesAnswer) {
  auto board = sim::board().fault("eeprom open errno=13").build();
  const auto child = started([] {
    hl_pinState_t state = HL_LOW;
    return hl_DpinGetState(HL_DIO0_P, &state);
  });
  EXPECT_EQ(child.status, 3);
  const std::string line = "[E] {*:int hl_DpinGetState(hl_dpin_t, hl_pinState_t*)}(*) Get GPIO N count 3\n";
  // The line is searched for and not compared with the whole output, because the failed detection
  // may print lines of its own.
  EXPECT_NE(hltest::mask_log(child.err).find(line), std::string::npos) << child.err;
  // Once the N bank's size cannot be had, the call returns without going on to the P bank.
  EXPECT_EQ(child.err.find("GPIO P"), std::string::npos) << "the N bank is asked first";
}

TEST(DigitalPins, AnUnknownModelHasModelZerosBanks) {
  auto board = sim::board().model(kUnknown).build();
  board.log_registers({0});
  const auto child = started([] {
    // The limits are those of two banks of 8: 15 is the last P pin and 26 the last N pin. An
    // unknown model thus still gets working pins, whereas an unreadable EEPROM makes the pin calls
    // fail.
    if (hl_DpinSetDirection(15, HL_OUT) != 0 || hl_DpinSetDirection(16, HL_OUT) != 16) return 1;
    if (hl_DpinSetDirection(26, HL_OUT) != 0 || hl_DpinSetDirection(27, HL_OUT) != 16) return 2;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(accesses(board, "write", 0),
            (std::vector<std::string>{write(0, kDirectionP, 0x80), write(0, kDirectionN, 0x80)}));
}

// One one-bit setting: the call, and what it does on a board that has it.
struct BitCase {
  const char* what;
  // A plain function pointer is enough because the lambdas stored here capture nothing; one with a
  // capture would not convert.
  int (*call)();
  std::uint32_t offset;
  std::uint32_t before, after;  // 0, 0: refused with 24 and nothing touched
};

// Each case gets a board of its own, so a bit set by one call cannot hide the failure of the next.
void check_bits(const char* hw_rev, const std::vector<BitCase>& cases) {
  for (const auto& c : cases) {
    auto board = sim::board().model(hw_rev).build();
    if (c.offset) board.set_reg(0, c.offset, c.before);
    // Logging starts after the register has been preset, so the preset is not taken for an access
    // of the call.
    board.log_registers({0});
    const auto child = started(c.call);
    const std::string what = std::string(hw_rev) + ": " + c.what;
    // Equal words mark a refusal. A call that is accepted but leaves its register unchanged can
    // therefore not be described by a BitCase.
    if (c.before == c.after) {
      EXPECT_EQ(child.status, 24) << what;
      EXPECT_TRUE(board.log("reg").empty()) << what;
      continue;
    }
    EXPECT_EQ(child.status, 0) << what;
    // Comparing the whole word checks that the neighbouring bits survive, and the single entry
    // that the register is written once.
    EXPECT_EQ(accesses(board, "write", 0), std::vector<std::string>{write(0, c.offset, c.after)}) << what;
  }
}

TEST(HousekeepingBits, SettersReplaceTheirBitWithBitZeroOfTheArgument) {
  const BitCase pll_on{"PLL on", [] { return hl_SetPllControlEnable(true); }, kPll, 0x110, 0x111};
  const BitCase pll_off{"PLL off", [] { return hl_SetPllControlEnable(false); }, kPll, 0x111, 0x110};
  const BitCase sync{"trigger sync", [] { return hl_SetEnableDaisyChainTrigSync(true); }, kExtTrigger, 0x6, 0x7};
  // Switching the output off clears bit 1 alone: 0x7 becomes 0x5.
  const BitCase output{"trigger output", [] { return hl_SetDpinEnableTrigOutput(false); }, kExtTrigger, 0x7, 0x5};
  // Only the lowest bit of the argument counts and it lands in bit 2. Source 3 has it set and
  // turns 0x3 into 0x7; source 2 has it clear and turns 0x7 into 0x3.
  const BitCase source{"trigger source 3", [] { return hl_SetSourceTrigOutput(3); }, kExtTrigger, 0x3, 0x7};
  const BitCase source2{"trigger source 2", [] { return hl_SetSourceTrigOutput(2); }, kExtTrigger, 0x7, 0x3};
  const BitCase can{"CAN", [] { return hl_SetCANModeEnable(true); }, kCan, 0xF0, 0xF1};
  // The case is taken by value, so pll_on and the others stay usable for boards that accept the
  // call.
  const auto refused = [](BitCase c) {
    c.before = c.after = 0;
    return c;
  };
  check_bits(kVersion0, {refused(pll_on), sync, output, source, source2, can});
  check_bits(kVersion2, {pll_on, pll_off, sync, source});
  // Version 1 refuses the PLL calls although its register dump lists a PLL control register.
  check_bits(kVersion1, {refused(pll_on), can});
  check_bits(kVersion3, {refused(pll_on), refused(sync), refused(output), refused(source), refused(can)});
}

TEST(HousekeepingBits, GettersAnswerTheirBit) {
  auto board = sim::board().model(kVersion2).build();
  board.set_reg(0, kPll, 0x100);  // locked, not enabled
  // 0x5 has bits 0 and 2 set and bit 1 clear: sync on, output off, source 1.
  board.set_reg(0, kExtTrigger, 0x5);
  // Every bit but the lowest is set, so a getter that tests more than bit 0 would answer true.
  board.set_reg(0, kCan, 0xFFFFFFFE);
  const auto child = started([] {
    // The variables start at the opposite of the expected answers, so a getter that stores nothing
    // fails.
    bool enabled = true, locked = false, sync = false, output = true, can = true;
    hl_outTiggerMode_t source = 0;
    if (hl_GetPllControlEnable(&enabled) || enabled || hl_GetPllControlLocked(&locked) || !locked) return 1;
    if (hl_GetEnableDaisyChainTrigSync(&sync) || !sync || hl_GetDpinEnableTrigOutput(&output) || output) return 2;
    if (hl_GetSourceTrigOutput(&source) || source != 1 || hl_GetCANModeEnable(&can) || can) return 3;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
}

TEST(HousekeepingBits, GettersRefuseWhereTheirSettersDo) {
  struct Case {
    const char* hw_rev;
    const char* what;
    int (*call)(bool*);
  };
  const auto sync = [](bool* bit) { return hl_GetEnableDaisyChainTrigSync(bit); };
  const auto output = [](bool* bit) { return hl_GetDpinEnableTrigOutput(bit); };
  // This getter stores a mode and not a bool, so the wrapper reports whether anything was stored:
  // a mode still at 7 means the variable was left alone.
  const auto source = [](bool* bit) {
    hl_outTiggerMode_t mode = 7;
    const int status = hl_GetSourceTrigOutput(&mode);
    *bit = mode != 7;
    return status;
  };
  const auto can = [](bool* bit) { return hl_GetCANModeEnable(bit); };
  const auto pll = [](bool* bit) { return hl_GetPllControlEnable(bit); };
  const auto locked = [](bool* bit) { return hl_GetPllControlLocked(bit); };
  const Case cases[] = {
      {kVersion3, "trigger sync", sync}, {kVersion3, "trigger output", output}, {kVersion3, "trigger source", source},
      {kVersion3, "CAN", can},           {kVersion3, "PLL enable", pll},        {kVersion3, "PLL locked", locked},
      {kVersion0, "PLL enable", pll},    {kVersion0, "PLL locked", locked},     {kVersion1, "PLL locked", locked},
  };
  for (const auto& c : cases) {
    auto board = sim::board().model(c.hw_rev).build();
    // With all bits set, a getter that stored its bit in spite of refusing would store true, which
    // the lambda turns into status 100.
    board.set_reg(0, kPll, 0xFFFFFFFF);
    board.set_reg(0, kCan, 0xFFFFFFFF);
    board.set_reg(0, kExtTrigger, 0xFFFFFFFF);
    board.log_registers({0});
    const auto child = started([&c] {
      bool bit = false;
      const int status = c.call(&bit);
      return bit ? 100 : status;
    });
    const std::string what = std::string(c.hw_rev) + ": " + c.what;
    EXPECT_EQ(child.status, 24) << what;
    EXPECT_TRUE(board.log("reg").empty()) << what;
  }
}

TEST(Housekeeping, CallsThatReachTheBlockAnswer27WhileTheApiIsDown) {
  // This model has the PLL and the external trigger, so none of the calls can answer 24 in place
  // of 27.
  auto board = sim::board().model(kVersion2).build();
  // The child starts without initialising the API, in contrast to the tests that go through
  // started.
  const auto child = hltest::in_child([] {
    std::uint32_t word = 0;
    std::uint64_t dna = 0;
    bool bit = false;
    hl_pinDirection_t direction = HL_IN;
    hl_pinState_t state = HL_LOW;
    const int statuses[] = {
        hl_IdGetID(&word),         hl_IdGetDNA(&dna),           hl_GetFreqCounter(&word),
        hl_LEDSetState(1),         hl_LEDGetState(&word),       hl_GPIOpSetDirection(1),
        hl_GPIOnGetDirection(&word), hl_GPIOpSetState(1),       hl_GPIOnGetState(&word),
        hl_EnableDigitalLoop(true), hl_DpinReset(),             hl_DpinSetDirection(HL_DIO0_P, HL_OUT),
        hl_DpinGetDirection(HL_DIO0_N, &direction),             hl_DpinSetState(2, HL_HIGH),
        hl_DpinGetState(HL_DIO0_P, &state),                     hl_SetPllControlEnable(true),
        hl_GetPllControlLocked(&bit), hl_SetCANModeEnable(true), hl_GetSourceTrigOutput(&state),
    };
    for (const int status : statuses) {
      if (status != 27) return 1;
    }
    // Paths that never reach the block keep their answers.
    if (hl_DpinSetDirection(2, HL_OUT) != 0 || hl_DpinSetDirection(2, HL_IN) != 7) return 2;
    if (hl_DpinGetDirection(2, &direction) != 0 || direction != HL_OUT) return 3;
    // The pin number is checked before the API's state, so pins outside the banks answer 16 and
    // not 27.
    if (hl_DpinSetDirection(40, HL_OUT) != 16 || hl_DpinSetState(-1, HL_LOW) != 16) return 4;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "");
}

TEST(Housekeeping, PllCallsOnBoardsWithoutItAnswer24AlsoWhileTheApiIsDown) {
  auto board = sim::board().model(kVersion0).build();
  const auto child = hltest::in_child([] {
    bool bit = false;
    // The board's abilities are checked before the API's state. The other order would answer 27
    // here.
    return hl_SetPllControlEnable(true) == 24 && hl_GetPllControlEnable(&bit) == 24 ? 0 : 1;
  });
  EXPECT_EQ(child.status, 0);
}

TEST(Housekeeping, AResetWhileTheApiIsDownAnswers27) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([] { return hl_Reset(); });
  EXPECT_EQ(child.status, 27);
  // The reset begins with the analog outputs and gives up at their first failure, which is
  // reported once by each of the two functions it passes through. No line from a later step
  // follows.
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:int hl_AOpinReset()}(*) hl_AOpinSetValueRaw(pin, 0) returned \"Api not initialized\"\n\n"
            "[E] {*:int hl_Reset()}(*) hl_AOpinReset() returned \"Api not initialized\"\n\n");
}

// One register of a dump's layout, with the values its fields show.
struct DumpLine {
  const char* name;
  std::uint32_t offset;
  // The empty default lets registers without fields be written as just a name and an offset.
  std::vector<std::pair<const char*, std::uint32_t>> fields = {};
};

TEST(HousekeepingDump, PrintsTheLayoutOfTheBoardsVersion) {
  // The registers with fields hold words whose neighbouring bits differ from each
  // field's own: a field read with the wrong shift or width shows another value.
  constexpr std::uint32_t kCanWord = 0xFFFFFFFE, kPllWord = 0xFFFFFEEF, kTriggerWord = 0xFFFFFFFA;
  const std::vector<DumpLine> common{
      {"ID", 0x00},          {"DNA LOW", 0x04},     {"DNA HIGH", 0x08},    {"Digital Loopback", 0x0C},
      {"Direction P", 0x10}, {"Direction N", 0x14}, {"Output P", 0x18},    {"Output N", 0x1C},
      {"Input P", 0x20},     {"Input N", 0x24},     {"Reserved 2", 0x28},  {"Reserved 3", 0x2C},
      {"LED control", 0x30}, {"CAN control", 0x34, {{"Enable", 0}}},
  };
  // In 0xFFFFFEEF bit 0 is set and bits 4 and 8 are clear, which gives the values 1, 0 and 0.
  const std::vector<DumpLine> pll{{"PLL control", 0x40, {{"enable", 1}, {"refDetected", 0}, {"locked", 0}}}};
  const std::vector<DumpLine> adc_spi{{"ADC SPI Control word", 0x50},
                                      {"ADC SPI Write data / start transfer", 0x54},
                                      {"ADC SPI Read data / Transfer busy", 0x58}};
  const std::vector<DumpLine> dac_spi{{"DAC SPI Control word", 0x60},
                                      {"DAC SPI Write data / start transfer", 0x64},
                                      {"DAC SPI Read data / Transfer busy", 0x68}};
  const std::vector<DumpLine> delays_ab{{"IDELAY reset", 0x44}, {"IDELAY CHA", 0x48}, {"IDELAY CHB", 0x4C}};
  const std::vector<DumpLine> clock{{"FPGA ready", 0x100}, {"ADC clock frequency meter", 0x104}};
  // The low four bits of 0xFFFFFFFA are 1010, so bits 0, 1 and 2 show as 0, 1 and 0.
  const std::vector<DumpLine> trigger{
      {"External trigger", 0x1000, {{"Enable", 0}, {"gpio_adc_dac", 1}, {"out_selector", 0}}}};
  const auto join = [](std::vector<std::vector<DumpLine>> parts) {
    std::vector<DumpLine> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* hw_rev;
    std::vector<DumpLine> layout;
  };
  // The same offset can mean different registers: 0x50 is IDELAY CHC in version 1 and the ADC SPI
  // control word in versions 2 and 3, and 0x40 is the IDELAY reset in version 3 but PLL control in
  // versions 1 and 2.
  const Case cases[] = {
      {kVersion0, join({common, clock, trigger})},
      {kVersion1, join({common, pll, delays_ab, {{"IDELAY CHC", 0x50}, {"IDELAY CHD", 0x54}}, clock, trigger})},
      {kVersion2, join({common, pll, delays_ab, adc_spi, dac_spi, clock, trigger})},
      {kVersion3, join({common, {{"IDELAY reset", 0x40}}, adc_spi, clock})},
  };
  for (const auto& c : cases) {
    auto board = sim::board().model(c.hw_rev).build();
    // Every other register holds a word of its own, so each line shows the register it names.
    const auto word = [](std::uint32_t offset) {
      switch (offset) {
        case kCan: return kCanWord;
        // Version 3 also gets this word at 0x40, for its IDELAY reset. That does no harm, as the
        // expected line is built from the same function.
        case kPll: return kPllWord;
        case kExtTrigger: return kTriggerWord;
        // The offset is part of the value: the LED register at 0x30 holds 0xC0DE0030.
        default: return 0xC0DE0000u + offset;
      }
    };
    std::vector<std::string> expected;
    for (const auto& line : c.layout) {
      board.set_reg(0, line.offset, word(line.offset));
      expected.push_back(dump::reg_line(line.name, 0x40000000 + line.offset, word(line.offset)));
      // A register's fields are printed right after its own line, before the next register.
      for (const auto& [field, value] : line.fields) expected.push_back(dump::field_line(field, value));
    }
    const auto child = hltest::in_child([] { return hl_PrintHouseRegset(); });
    EXPECT_EQ(child.status, 0) << c.hw_rev;
    // The complete output is compared in order, so an extra register fails as surely as a missing
    // one.
    EXPECT_EQ(hltest::lines(child.out), expected) << c.hw_rev;
  }
}

TEST(HousekeepingDump, ShowsPhysicalAddressesAndValuesWithTheApiDown) {
  auto board = sim::board().model(kVersion2).build();
  board.set_reg(0, 0x00, 0xFFFFFFFE);
  board.set_reg(0, kPll, 0x111);
  board.set_reg(0, kExtTrigger, 0x4);
  const auto child = hltest::in_child([] { return hl_PrintHouseRegset(); });
  EXPECT_EQ(child.status, 0);
  const auto out = hltest::lines(child.out);
  ASSERT_GT(out.size(), 20u);
  // The number in brackets is the word read as a signed 32-bit value, so 0xFFFFFFFE shows as -2.
  EXPECT_EQ(out[0], "ID                       \t0x40000000 = 0xFFFFFFFE (-2)");
  EXPECT_EQ(out[15], "PLL control              \t0x40000040 = 0x00000111 (273)");
  EXPECT_EQ(out[18], " - locked                                  = 0x00000001 (1)");
  // The external trigger is the last register, and its three fields put it fourth from the end. In
  // 0x4 only bit 2 is set, so the final line shows out_selector as 1.
  EXPECT_EQ(out[out.size() - 4], "External trigger         \t0x40001000 = 0x00000004 (4)");
  EXPECT_EQ(out.back(), " - out_selector                            = 0x00000001 (1)");
}

TEST(HousekeepingDump, PrintsNothingWhenTheBlockCannotBeMapped) {
  auto board = sim::board().fault("uio mmap map=0 errno=12").build();
  const auto child = hltest::in_child([] { return hl_PrintHouseRegset(); });
  EXPECT_EQ(child.status, 4);
  // The mapping has to succeed before the first line is printed, so a failure leaves no partial
  // dump.
  EXPECT_EQ(child.out, "");
}

TEST(ExternalTriggerLevel, IsSentToTheDacWithinZeroToTenVolts) {
  struct Case {
    float volts;
    int status;
    const char* log;  // nullptr: the level reaches the DAC
  };
  // Both ends of the range are accepted. NaN compares false with everything, so a check that only
  // asks whether the level is below 0 or above 10 would let it through; both signs of it must be
  // refused.
  const Case cases[] = {
      {0.0f, 0, nullptr},
      {10.0f, 0, nullptr},
      {10.01f, 6, "Value out of range 10.010000. Min 0.000000 Max 10.000000"},
      {-0.01f, 6, "Value out of range -0.010000. Min 0.000000 Max 10.000000"},
      {std::nanf(""), 6, "Value out of range nan. Min 0.000000 Max 10.000000"},
      {-std::nanf(""), 6, "Value out of range -nan. Min 0.000000 Max 10.000000"},
  };
  for (const auto& c : cases) {
    auto board = sim::board().model(kVersion2).build();
    const auto child = hltest::in_child([&c] {
      // A known level goes first, so that a refused one can be shown to leave it in place.
      if (hl_SetExternalTriggerLevel(2.5f) != 0) return 100;
      const int status = hl_SetExternalTriggerLevel(c.volts);
      float kept = -1;
      if (hl_GetExternalTriggerLevel(&kept) != 0) return 101;
      // Exact comparison is right here, because the getter returns the stored float. The NaN cases
      // are refused and so compare with 2.5.
      if (kept != (status == 0 ? c.volts : 2.5f)) return 102;
      return status;
    });
    EXPECT_EQ(child.status, c.status) << c.volts;
    if (c.log) {
      EXPECT_EQ(hltest::mask_log(child.err),
                std::string("[E] {*:int hl_SetExternalTriggerLevel(float)}(*) ") + c.log + "\n")
          << c.volts;
    }
    // Each level that reaches the DAC reads its configuration first.
    std::size_t reads = 0;
    for (const auto& line : board.log("i2c")) reads += line.find("read-i2c-block") != std::string::npos;
    // The first call accounts for one read and an accepted second call for another. A refused
    // level stays at one, since the range is checked before the bus is used.
    EXPECT_EQ(reads, c.log ? 1u : 2u) << c.volts;
  }
}

TEST(ExternalTriggerLevel, MapsTheDacsFailuresAndKeepsTheLastLevel) {
  struct Case {
    const char* fault;
    int status;
  };
  // The first fault refuses all traffic to the DAC, so reading its configuration already fails and
  // gives 21. The second spares reads and refuses one write, so the call gets past the
  // configuration and fails with 22 when sending the level.
  const Case cases[] = {{"i2c nack addr=0x60", 21}, {"i2c nack addr=0x60 read=0 times=1", 22}};
  for (const auto& c : cases) {
    auto board = sim::board().model(kVersion2).build();
    const auto child = hltest::in_child([&board, &c] {
      if (hl_SetExternalTriggerLevel(4.0f) != 0) return 100;
      // The fault is added only after 4.0 has gone through, so there is an earlier level to keep.
      board.add_fault(c.fault);
      const int status = hl_SetExternalTriggerLevel(7.0f);
      float kept = 0;
      hl_GetExternalTriggerLevel(&kept);
      // The kept level must still be 4.0 and not the 7.0 that failed. The getter's status needs no
      // check of its own, as a failure would leave 0 here and give 101.
      return kept == 4.0f ? status : 101;
    });
    EXPECT_EQ(child.status, c.status) << c.fault;
  }
}

TEST(ExternalTriggerLevel, IsNotSupportedOnOtherBoards) {
  auto board = sim::board().model(kVersion0).build();
  const auto child = hltest::in_child([] {
    float level = 0;
    return hl_SetExternalTriggerLevel(1.0f) == 24 && hl_GetExternalTriggerLevel(&level) == 24 ? 0 : 1;
  });
  EXPECT_EQ(child.status, 0);
  // The board is refused before the bus is used, so no DAC is addressed on a model without this
  // level.
  EXPECT_TRUE(board.log("i2c").empty());
}

}  // namespace
