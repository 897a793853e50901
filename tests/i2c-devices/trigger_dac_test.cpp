// The trigger-level DAC driver: the class's read and write formats and the flat
// calls that set and read the external trigger level in volts.
#include "hl-i2c-mcp47x6-c.h"
#include "hl-i2c-mcp47x6.h"
#include "hl_hw.h"
#include "hltest.h"
#include "periph_testing.h"
#include "sim/board.h"
#include "sim/periph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

using HL_MCP47X6::mcp47x6;
using periph_testing::Lines;

// Gain 2x, powered down and the external reference, code 100: every level set
// must clear the whole configuration as well.
const std::vector<uint8_t> kDac{0xDF, 0x19, 0x00, 0xC0, 0x00, 0x00};
// The block read asks for 8 bytes of a 6-byte answer, so the simulated chip starts over and the
// first two bytes, df 19, come again at the end.
const char* kDacRead = "0x60 read-i2c-block 0x00 8 -> df 19 00 c0 00 00 df 19";

// Builds the log line expected for the fast write, whose command byte carries the power-down bits
// and the upper code bits and whose data byte carries the rest.
std::string level_write(uint8_t command, uint8_t data) {
  char line[64];
  std::snprintf(line, sizeof line, "0x60 write-byte-data 0x%02x 0x%02x", command, data);
  return line;
}

// The scale ends at 9.9 V for code 1023, and the fraction is cut off: 5 V gives 5 / 9.9 * 1023 =
// 516.67, so 516. The sign is dropped, and anything above the scale, infinity included, stops at
// 1023. 9.9 V itself lands on 1022 because the float result falls just short of 1023.
TEST(TriggerLevel, VoltsBecomeTheCodeOfAThirdOnTheDacsScale) {
  auto board = sim::board().build();
  struct Case {
    float volts;
    uint16_t code;
    uint8_t command;
    uint8_t data;
  };
  const Case cases[] = {
      {0.0f, 0, 0x00, 0x00},    {5.0f, 516, 0x08, 0x10},    {-5.0f, 516, 0x08, 0x10},
      {9.9f, 1022, 0x0F, 0xF8}, {10.0f, 1023, 0x0F, 0xFC}, {1e30f, 1023, 0x0F, 0xFC},
      {std::numeric_limits<float>::infinity(), 1023, 0x0F, 0xFC},
  };
  for (const auto& c : cases) {
    // Each pass needs the chip put back, since the set before it has already cleared the
    // configuration this case must see cleared.
    sim::set_i2c_chip_state(board, 0x60, kDac);
    board.clear_log("i2c");
    EXPECT_EQ(hl_setExtTriggerLevel(c.volts), 0) << c.volts;
    // The order is read, fast write, configuration write. Code 516 shifted left by 2 is 0x810,
    // which splits into command 0x08 and data 0x10; 0x80 is the configuration write with all five
    // bits zero.
    EXPECT_EQ(board.log("i2c"), (Lines{kDacRead, level_write(c.command, c.data), "0x60 send-byte 0x80"})) << c.volts;
    const auto state = sim::i2c_chip_state(board, 0x60);
    const auto word = static_cast<uint16_t>(c.code << 6);
    // The chip keeps the 10-bit code left-aligned in two bytes, so 516 << 6 = 0x8100 reads back as
    // 81 00. The last three bytes, the EEPROM half, stay as they were.
    EXPECT_EQ(state, (std::vector<uint8_t>{0xC0, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), 0xC0, 0, 0}))
        << c.volts;
  }
}

// NaN compares false with every number, so limiting by comparison alone would not catch it.
TEST(TriggerLevel, NotANumberIsRefusedBeforeAnyTraffic) {
  auto board = sim::board().build();
  // Selecting a different address first makes a switch to the DAC's 0x60 visible below.
  ASSERT_EQ(hl_I2C_InitDevice("/dev/i2c-0", 0x51), 0);
  hl_I2C_setForceMode(false);
  EXPECT_EQ(hl_setExtTriggerLevel(std::nanf("")), -1);
  EXPECT_TRUE(board.log("i2c").empty());
  int address = 0;
  hl_I2C_getDevAddress(&address);
  EXPECT_EQ(address, 0x51) << "the selection is untouched";
}

TEST(TriggerLevel, AnswersTwoWhenTheDacCannotBeReadAndThreeWhenItCannotBeWritten) {
  struct Case {
    const char* fault;
    int result;
    Lines traffic;
  };
  // A short read of 5 bytes counts as a failed read, and nothing is written after it. A refused
  // fast write does not stop the configuration write from being sent, yet the answer is still 3,
  // as it is when only the second write fails.
  const Case cases[] = {
      {"i2c nack addr=0x60", 2, {"0x60 read-i2c-block 0x00 8 -> nack"}},
      {"i2c read addr=0x60 limit=5", 2, {"0x60 read-i2c-block 0x00 8 -> df 19 00 c0 00"}},
      {"i2c nack addr=0x60 read=0 times=1", 3, {kDacRead, "0x60 write-byte-data 0x08 0x10 -> nack", "0x60 send-byte 0x80"}},
      {"i2c nack addr=0x60 read=0 skip=1", 3, {kDacRead, level_write(0x08, 0x10), "0x60 send-byte 0x80 -> nack"}},
  };
  for (const auto& c : cases) {
    auto board = sim::board().fault(c.fault).build();
    sim::set_i2c_chip_state(board, 0x60, kDac);
    // The return value travels back as the child's exit status, while the traffic is read from the
    // board in the parent.
    EXPECT_EQ(hltest::in_child([] { return hl_setExtTriggerLevel(5.0f); }).status, c.result) << c.fault;
    EXPECT_EQ(board.log("i2c"), c.traffic) << c.fault;
  }
}

TEST(TriggerLevel, ReadsBackInVolts) {
  auto board = sim::board().build();
  struct Case {
    std::vector<uint8_t> chip;
    float volts;
  };
  // Reading inverts the set's scale: 516 * 9.9 / 1023 = 4.99355, so a level set to 5 V comes back
  // slightly lower, by less than one code step of about 0.0097 V.
  const Case cases[] = {
      {{0xC0, 0xFF, 0xC0, 0xC0, 0x00, 0x00}, 9.8999996f},  // code 1023
      {{0xC0, 0x81, 0x00, 0xC0, 0x00, 0x00}, 4.9935484f},  // code 516
      {{0xC2, 0xFF, 0xC0, 0xC0, 0x00, 0x00}, 0.0f},        // powered down
      {{0xC1, 0xFF, 0xC0, 0xC0, 0x00, 0x00}, 4.9499998f},  // gain 2x: halved
  };
  for (const auto& c : cases) {
    sim::set_i2c_chip_state(board, 0x60, c.chip);
    // Starting at -1 proves that the 0 V of the powered-down case was really stored.
    float volts = -1;
    EXPECT_EQ(hl_getExtTriggerLevel(&volts), 0);
    EXPECT_FLOAT_EQ(volts, c.volts);
  }
  board.add_fault("i2c nack addr=0x60");
  float untouched = 7.0f;
  // On a failed read the caller's variable keeps its old value, so the result must be checked
  // before the volts are used.
  EXPECT_EQ(hl_getExtTriggerLevel(&untouched), 2);
  EXPECT_EQ(untouched, 7.0f);
}

// The flat calls share one selected device. Code that was talking to 0x51 has to select it again
// after a level set, and forced mode stays on as well.
TEST(TriggerLevel, LeavesTheDacSelectedWithForcedBinding) {
  auto board = sim::board().build();
  ASSERT_EQ(hl_I2C_InitDevice("/dev/i2c-0", 0x51), 0);
  hl_I2C_setForceMode(false);
  ASSERT_EQ(hl_setExtTriggerLevel(1.0f), 0);
  int address = 0;
  bool force = false;
  hl_I2C_getDevAddress(&address);
  hl_I2C_getForceMode(&force);
  EXPECT_EQ(address, 0x60);
  EXPECT_TRUE(force);
}

// One set of bytes serves all three models. Fields are masked in place and not shifted down: 0xC9
// gives gain 0x01, power-down 0x00 from mask 0x06 and reference 0x08 from mask 0x18. The 12-bit
// model shifts its level by 4, so 0xABCD becomes 0xABC.
TEST(DacReadFormat, EachModelDecodesItsOwnLayoutOfTheAnswer) {
  auto board = sim::board().build();
  sim::set_i2c_chip_state(board, 0x60, {0xC9, 0xAB, 0xCD, 0xD6, 0x12, 0x34});
  struct Case {
    HL_MCP47X6::mcp47x6_model model;
    uint16_t level, eeprom_level, max;
    uint8_t gain, power_down, reference, eeprom_gain, eeprom_power_down, eeprom_reference;
  };
  const Case cases[] = {
      // config b0 = 0x09, level b1, EEPROM config b2 = 0x0d, EEPROM level b3
      {HL_MCP47X6::MCP4706, 0xAB, 0xD6, 255, 1, 0, 0x08, 1, 0x04, 0x08},
      // config 0x09, level 0xabcd >> 6, EEPROM config b3 = 0x16, EEPROM level 0x1234 >> 6
      {HL_MCP47X6::MCP4716, 687, 72, 1023, 1, 0, 0x08, 0, 0x06, 0x10},
      {HL_MCP47X6::MCP4726, 0xABC, 0x123, 4095, 1, 0, 0x08, 0, 0x06, 0x10},
  };
  for (const auto& c : cases) {
    mcp47x6 dac(c.model, "/dev/i2c-0");
    ASSERT_TRUE(dac.readConfig()) << c.model;
    EXPECT_EQ(dac.getOutputLevel(), c.level) << c.model;
    EXPECT_EQ(dac.getOutputLevelEeprom(), c.eeprom_level) << c.model;
    EXPECT_EQ(dac.getMaxLevel(), c.max) << c.model;
    EXPECT_EQ(dac.getGain(), c.gain) << c.model;
    EXPECT_EQ(dac.getPowerDown(), c.power_down) << c.model;
    EXPECT_EQ(dac.getVReferenc(), c.reference) << c.model;
    EXPECT_EQ(dac.getGainEeprom(), c.eeprom_gain) << c.model;
    EXPECT_EQ(dac.getPowerDownEeprom(), c.eeprom_power_down) << c.model;
    EXPECT_EQ(dac.getVReferencEeprom(), c.eeprom_reference) << c.model;
  }
}

TEST(DacReadFormat, TheConfigurationIsItsFiveLowBitsAndGoesBackWhole) {
  auto board = sim::board().build();
  // Every configuration bit set, and the three above it that are not part of it;
  // code 256, whose upper bits in the fast write leave the gain bit's place free.
  sim::set_i2c_chip_state(board, 0x60, {0xFF, 0x40, 0x00, 0xFF, 0x40, 0x00});
  mcp47x6 dac(HL_MCP47X6::MCP4716, "/dev/i2c-0");
  ASSERT_TRUE(dac.readConfig());
  EXPECT_EQ(dac.getGain(), 1);
  EXPECT_EQ(dac.getPowerDown(), 0x06);
  EXPECT_EQ(dac.getVReferenc(), 0x18);
  EXPECT_EQ(dac.getGainEeprom(), 1);
  EXPECT_EQ(dac.getPowerDownEeprom(), 0x06);
  EXPECT_EQ(dac.getVReferencEeprom(), 0x18);
  board.clear_log("i2c");
  // Code 256 shifted left by 2 is 0x400 and power-down 0x06 moves up by 3 to 0x30, which together
  // make command 0x34; 0x80 with all five bits 0x1F makes 0x9f.
  ASSERT_TRUE(dac.writeConfig());
  // The fast write carries the power-down bits only; the configuration write all five.
  EXPECT_EQ(board.log("i2c"), (Lines{level_write(0x34, 0x00), "0x60 send-byte 0x9f"}));
}

TEST(DacConfiguration, EachSetterChangesItsOwnBitsOnly) {
  mcp47x6 dac(HL_MCP47X6::MCP4716, "/dev/i2c-0");
  struct Step {
    const char* what;
    void (mcp47x6::*set)(uint8_t);
    uint8_t value;
    uint8_t gain, power_down, reference;
  };
  // The steps build on each other through one object, so each row states all three fields after
  // every step so far, and reordering rows changes what is expected.
  const Step steps[] = {
      {"gain 1", &mcp47x6::setGain, 1, 1, 0, 0},
      {"reference 0x18", &mcp47x6::setVReference, 0x18, 1, 0, 0x18},
      {"power-down 0x06", &mcp47x6::setPowerDown, 0x06, 1, 0x06, 0x18},
      // The bits outside each field are not taken.
      {"gain 0xfe", &mcp47x6::setGain, 0xFE, 0, 0x06, 0x18},
      {"power-down 0xf9", &mcp47x6::setPowerDown, 0xF9, 0, 0, 0x18},
      {"reference 0xe7", &mcp47x6::setVReference, 0xE7, 0, 0, 0},
      {"power-down 0xff", &mcp47x6::setPowerDown, 0xFF, 0, 0x06, 0},
      {"gain 0xff", &mcp47x6::setGain, 0xFF, 1, 0x06, 0},
      {"reference 0x08", &mcp47x6::setVReference, 0x08, 1, 0x06, 0x08},
  };
  for (const auto& step : steps) {
    (dac.*step.set)(step.value);
    EXPECT_EQ(dac.getGain(), step.gain) << step.what;
    EXPECT_EQ(dac.getPowerDown(), step.power_down) << step.what;
    EXPECT_EQ(dac.getVReferenc(), step.reference) << step.what;
  }
}

// A full answer is 6 bytes for the 10-bit and 12-bit models and 4 for the MCP4706, and the cases
// sit on both sides of those limits.
TEST(DacReadFormat, OnlyAFullAnswerIsTaken) {
  struct Case {
    HL_MCP47X6::mcp47x6_model model;
    int delivered;
    bool taken;
  };
  for (const Case c : {Case{HL_MCP47X6::MCP4716, 5, false}, Case{HL_MCP47X6::MCP4716, 6, true},
                       Case{HL_MCP47X6::MCP4726, 5, false}, Case{HL_MCP47X6::MCP4706, 3, false},
                       Case{HL_MCP47X6::MCP4706, 4, true}, Case{HL_MCP47X6::MCP4716, 0, false}}) {
    auto board = sim::board().fault("i2c read limit=" + std::to_string(c.delivered)).build();
    // The gain bit is set in 0xC1 while a new object starts with gain 0, so the gain tells whether
    // the answer was stored.
    sim::set_i2c_chip_state(board, 0x60, {0xC1, 0xAB, 0xCD, 0xD6, 0x12, 0x34});
    mcp47x6 dac(c.model, "/dev/i2c-0");
    EXPECT_EQ(dac.readConfig(), c.taken) << c.model << " " << c.delivered;
    EXPECT_EQ(dac.getGain(), c.taken ? 1 : 0) << "a refused answer changes nothing";
  }
}

// An SMBus word goes out low byte first, so the aligned code is swapped beforehand: 516 << 6 =
// 0x8100 is passed as 0x0081 to put 0x81 on the wire first.
TEST(DacWriteFormat, WriteAllSendsTheUpperCodeBitsFirst) {
  auto board = sim::board().build();
  mcp47x6 dac(HL_MCP47X6::MCP4716, "/dev/i2c-0");
  dac.setOutputLevel(516);
  dac.setVReference(0x08);
  ASSERT_TRUE(dac.writeConfigAll());
  EXPECT_EQ(board.log("i2c"), Lines{"0x60 write-word-data 0x68 0x0081"});
  // This write fills both halves, the working registers and the EEPROM copy, with the same
  // configuration and level.
  EXPECT_EQ(sim::i2c_chip_state(board, 0x60), (std::vector<uint8_t>{0xC8, 0x81, 0x00, 0xC8, 0x81, 0x00}));

  board.clear_log("i2c");
  mcp47x6 twelve(HL_MCP47X6::MCP4726, "/dev/i2c-0");
  // With 12 bits the shift is 4: 0xABC0, swapped to 0xC0AB.
  twelve.setOutputLevel(0xABC);
  ASSERT_TRUE(twelve.writeConfigAll());
  EXPECT_EQ(board.log("i2c"), Lines{"0x60 write-word-data 0x60 0xc0ab"});
}

TEST(DacWriteFormat, EachModelPlacesItsCodeInTheFastWrite) {
  auto board = sim::board().build();
  struct Case {
    HL_MCP47X6::mcp47x6_model model;
    uint16_t level;
    uint8_t command, data;
  };
  // Power-down 0x04 accounts for the 0x20 in each command. The 8-bit code fits the data byte
  // alone, the 10-bit code is shifted left by 2 (0x3FF to 0xFFC), and the 12-bit code goes as it
  // is. Model 7, none of the three, sends code 0 and still reports success.
  const Case cases[] = {
      {HL_MCP47X6::MCP4706, 0xAB, 0x20, 0xAB},
      {HL_MCP47X6::MCP4716, 0x3FF, 0x2F, 0xFC},
      {HL_MCP47X6::MCP4726, 0xABC, 0x2A, 0xBC},
      {static_cast<HL_MCP47X6::mcp47x6_model>(7), 0xABC, 0x20, 0x00},
  };
  for (const auto& c : cases) {
    board.clear_log("i2c");
    mcp47x6 dac(c.model, "/dev/i2c-0");
    dac.setPowerDown(0x04);
    dac.setOutputLevel(c.level);
    EXPECT_TRUE(dac.writeConfig()) << c.model;
    EXPECT_EQ(board.log("i2c"), (Lines{level_write(c.command, c.data), "0x60 send-byte 0x84"})) << c.model;
  }
  EXPECT_EQ(mcp47x6(static_cast<HL_MCP47X6::mcp47x6_model>(7), "/dev/i2c-0").getMaxLevel(), 0);
}

}  // namespace
