// The acquisition's register layer on the simulated board: field widths, byte
// lanes of the shared registers, the second block of the four-input boards, the
// DMA registers, the trace lines and the dump.
#include "acq_testing.h"
#include "hl_platform.h"
#include "oscilloscope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using acqtest::expect_passed;
using acqtest::started;

// Drives the register setters and getters against a simulated board, preset and inspected with
// set_reg and reg around the calls. Registers of a channel's own sit in block 1 for the first pair
// of channels and in block 2 for the second, while shared registers keep a byte lane per channel
// in block 1. Tables of cases run over fields and channels, with the neighbouring bits filled so
// that a stray access shows. Later tests compare trace lines and the register dump as text, then
// follow mapping and release through start-up.
struct FieldCase {
  const char* what;
  uint32_t offset;
  // A std::function, as the table mixes lambdas that fix a channel number with setters that belong
  // to one channel.
  std::function<int(uint32_t)> set;
  uint32_t widest;  // the largest value the field takes; one above it is refused
};

// A value beyond the width is refused with 6 and not cut to fit: 0x20000 masked to 17 bits would
// leave 0 in the decimation register, where 0x1FFFF has to remain.
TEST(AcqRegisters, FieldsTakeTheirWidestValueAndRefuseOneMoreLeavingTheRegister) {
  auto board = sim::board().model(acqtest::kKa).build();
  const FieldCase cases[] = {
      {"decimation A", 0x14, [](uint32_t v) { return osc_SetDecimation(0, v); }, 0x1FFFF},
      {"decimation B", 0x114, [](uint32_t v) { return osc_SetDecimation(1, v); }, 0x1FFFF},
      {"threshold A", 0x08, osc_SetThresholdChA, 0xFFFF},
      {"threshold B", 0x0C, osc_SetThresholdChB, 0xFFFF},
      {"hysteresis A", 0x20, osc_SetHysteresisChA, 0xFFFF},
      {"hysteresis B", 0x24, osc_SetHysteresisChB, 0xFFFF},
  };
  expect_passed(started([&] {
    for (const auto& c : cases) {
      board.set_reg(1, c.offset, 0x5);
      EXPECT_EQ(c.set(c.widest), 0) << c.what;
      EXPECT_EQ(board.reg(1, c.offset), c.widest) << c.what;
      EXPECT_EQ(c.set(c.widest + 1), 6) << c.what;
      EXPECT_EQ(board.reg(1, c.offset), c.widest) << c.what;
    }
  }));
}

// Coefficients are judged one at a time. 0x40000 and 0x2000000 are one more than AA's 18 and KK's
// 25 bits can hold, so those two registers stay as they were while BB and PP are written. The
// answer is 0 even so, which means a caller learns of a refusal only by reading back.
TEST(AcqRegisters, FilterSettersWriteTheCoefficientsThatFitAndAnswerZero) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    board.set_reg(1, 0x40, 0x1234);
    EXPECT_EQ(osc_SetEqFiltersChB(0x40000, 0x1FFFFFF, 0x2000000, 7), 0);
    EXPECT_EQ(board.reg(1, 0x40), 0x1234u) << "AA is 18 bits wide";
    EXPECT_EQ(board.reg(1, 0x44), 0x1FFFFFFu);
    EXPECT_EQ(board.reg(1, 0x48), 0u) << "KK refused, left as it was";
    EXPECT_EQ(board.reg(1, 0x4C), 7u);
    uint32_t aa = 0, bb = 0, kk = 0, pp = 0;
    EXPECT_EQ(osc_GetEqFiltersChB(&aa, &bb, &kk, &pp), 0);
    EXPECT_EQ(aa, 0x1234u);
    EXPECT_EQ(pp, 7u);
  }));
}

// The four channels of a four-input board: block (UIO map) and pair half.
int map_of(int channel) { return channel < 2 ? 1 : 2; }
// Channel 3 gives map 2 and true: the second half of the second block.
bool second_of(int channel) { return channel % 2 == 1; }

struct ReadCase {
  const char* what;
  uint32_t first;   // offset of the pair's first channel's register
  uint32_t second;  // and of the second's
  // The field's bits. Test words have the bits above it set, so a getter that does not mask
  // returns too much; 0xFFFFFFFF makes the whole word the field.
  uint32_t mask;
  uint32_t (*read)(int channel);
};

// These getters take no channel number, so the table turns one into the right function; its order
// must stay A to D.
constexpr int (*kGetThreshold[])(uint32_t*) = {osc_GetThresholdChA, osc_GetThresholdChB, osc_GetThresholdChC,
                                                 osc_GetThresholdChD};
constexpr int (*kGetHysteresis[])(uint32_t*) = {osc_GetHysteresisChA, osc_GetHysteresisChB, osc_GetHysteresisChC,
                                                  osc_GetHysteresisChD};

// Index into the getter's output order: 0 is AA, 1 BB, 2 KK, 3 PP. The getter delivers the four
// together, and picking one makes the result fit ReadCase::read.
template <int Coefficient>
uint32_t filter_coefficient(int channel) {
  uint32_t values[4] = {};
  EXPECT_EQ(osc_GetEqFiltersCh(channel, &values[0], &values[1], &values[2], &values[3]), 0);
  return values[Coefficient];
}

// 0xDEAD is none of the values the tables expect, so a getter that answers 0 without storing
// anything is caught.
template <typename Get>
uint32_t read_with(Get get) {
  uint32_t value = 0xDEAD;
  EXPECT_EQ(get(&value), 0);
  return value;
}

TEST(AcqRegisters, ReadsDeliverTheirOwnFieldWhateverTheBitsAboveItAndTheOtherHalfHold) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  const ReadCase cases[] = {
      {"decimation", 0x14, 0x114, 0x1FFFF,
       [](int c) { return read_with([c](uint32_t* v) { return osc_GetDecimation(c, v); }); }},
      {"write pointer", 0x18, 0x118, 0x3FFF,
       [](int c) { return read_with([c](uint32_t* v) { return osc_GetWritePointer(c, v); }); }},
      {"write pointer at the trigger", 0x1C, 0x11C, 0x3FFF,
       [](int c) { return read_with([c](uint32_t* v) { return osc_GetWritePointerAtTrig(c, v); }); }},
      {"threshold", 0x08, 0x0C, 0xFFFF, [](int c) { return read_with(kGetThreshold[c]); }},
      {"hysteresis", 0x20, 0x24, 0xFFFF, [](int c) { return read_with(kGetHysteresis[c]); }},
      {"filter AA", 0x30, 0x40, 0x3FFFF, filter_coefficient<0>},
      {"filter BB", 0x34, 0x44, 0x1FFFFFF, filter_coefficient<1>},
      {"filter KK", 0x38, 0x48, 0x1FFFFFF, filter_coefficient<2>},
      {"filter PP", 0x3C, 0x4C, 0x1FFFFFF, filter_coefficient<3>},
      {"trigger delay", 0x10, 0x110, 0xFFFFFFFF,
       [](int c) { return read_with([c](uint32_t* v) { return osc_GetTriggerDelay(c, v); }); }},
      {"pre-trigger counter", 0x2C, 0x12C, 0xFFFFFFFF,
       [](int c) { return read_with([c](uint32_t* v) { return osc_GetPreTriggerCounter(c, v); }); }},
      {"DMA start", 0x50, 0x70, 0xFFFFFFFF,
       [](int c) { return read_with([c](uint32_t* v) { return osc_axi_GetAddressStartCh(c, v); }); }},
      {"DMA trigger delay", 0x58, 0x78, 0xFFFFFFFF,
       [](int c) { return read_with([c](uint32_t* v) { return osc_axi_GetTriggerDelayCh(c, v); }); }},
  };
  expect_passed(started([&] {
    for (const auto& c : cases) {
      for (int channel = 0; channel < 4; ++channel) {
        // The field's top bit and bit 0, every bit above it set; the other half
        // of the pair holds another value of the field.
        const uint32_t value = ((c.mask >> 1) + 1) | 1;
        const uint32_t own = second_of(channel) ? c.second : c.first;
        const uint32_t other = second_of(channel) ? c.first : c.second;
        // Preset from the board's side, since the table includes write pointers, which ignore
        // writes by software.
        board.set_reg(map_of(channel), own, ~c.mask | value);
        board.set_reg(map_of(channel), other, ~c.mask | (value ^ 3));
        EXPECT_EQ(c.read(channel), value) << c.what << " of channel " << channel;
      }
    }
  }));
}

TEST(AcqRegisters, EachFilterCoefficientTakesItsWidestValueAndKeepsItsRegisterForOneMore) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  constexpr uint32_t kOffsets[4] = {0x30, 0x34, 0x38, 0x3C};  // AA, BB, KK, PP of the first channel
  constexpr uint32_t kWidest[4] = {0x3FFFF, 0x1FFFFFF, 0x1FFFFFF, 0x1FFFFFF};
  expect_passed(started([&] {
    for (int channel = 0; channel < 4; ++channel) {
      const int map = map_of(channel);
      const uint32_t own = second_of(channel) ? 0x10 : 0;
      const uint32_t other = second_of(channel) ? 0 : 0x10;
      for (int refused = 0; refused < 4; ++refused) {
        for (int i = 0; i < 4; ++i) {
          board.set_reg(map, kOffsets[i] + own, 0x5);
          board.set_reg(map, kOffsets[i] + other, 0x5);
        }
        // Fills the channel's four registers with their widest values. The check of the refused
        // coefficient below then proves that its widest value was taken and kept; over the four
        // rounds this covers each of them.
        ASSERT_EQ(osc_SetEqFiltersCh(channel, kWidest[0], kWidest[1], kWidest[2], kWidest[3]), 0);
        // The valid coefficients change to 1, so a call that gave up at the refused one would
        // leave those after it at their widest value.
        uint32_t values[4] = {1, 1, 1, 1};
        values[refused] = kWidest[refused] + 1;
        EXPECT_EQ(osc_SetEqFiltersCh(channel, values[0], values[1], values[2], values[3]), 0);
        for (int i = 0; i < 4; ++i) {
          EXPECT_EQ(board.reg(map, kOffsets[i] + own), i == refused ? kWidest[i] : 1u)
              << "channel " << channel << " coefficient " << i << ", " << refused << " refused";
          EXPECT_EQ(board.reg(map, kOffsets[i] + other), 0x5u) << "the other half, channel " << channel;
        }
      }
    }
  }));
}

// The bit is tested as the one 0 among ones and as the one 1 among zeros. The setter has to read,
// change and write the register, giving back the other 31 bits as they were.
TEST(AcqRegisters, FilterBypassSetsClearsAndReadsItsChannelsBitAlone) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  expect_passed(started([&] {
    for (int channel = 0; channel < 4; ++channel) {
      const int map = map_of(channel);
      const int other_block = 3 - map;
      const uint32_t bit = second_of(channel) ? 0x2 : 0x1;
      board.set_reg(other_block, 0x98, 0x55);
      // Starts as the opposite of the first expected answer, so the getter has to store false.
      bool bypass = true;
      board.set_reg(map, 0x98, ~bit);
      EXPECT_EQ(osc_GetEqFilterBypass(channel, &bypass), 0);
      EXPECT_FALSE(bypass) << channel;
      EXPECT_EQ(osc_SetEqFilterBypass(channel, false), 0);
      EXPECT_EQ(board.reg(map, 0x98), ~bit) << channel;
      EXPECT_EQ(osc_SetEqFilterBypass(channel, true), 0);
      EXPECT_EQ(board.reg(map, 0x98), 0xFFFFFFFFu) << channel;
      board.set_reg(map, 0x98, bit);
      EXPECT_EQ(osc_GetEqFilterBypass(channel, &bypass), 0);
      EXPECT_TRUE(bypass) << channel;
      EXPECT_EQ(osc_SetEqFilterBypass(channel, false), 0);
      EXPECT_EQ(board.reg(map, 0x98), 0u) << channel;
      EXPECT_EQ(board.reg(other_block, 0x98), 0x55u) << "the other block, channel " << channel;
    }
  }));
}

// Bit 4 reports the first channel of a block and bit 20 the second, the same bits the dump lists
// as acq_delay_passed_ch1 and acq_delay_passed_ch2.
TEST(AcqRegisters, TheDmaFillStateIsItsChannelsBitAlone) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  expect_passed(started([&] {
    for (int channel = 0; channel < 4; ++channel) {
      const uint32_t bit = second_of(channel) ? 0x100000 : 0x10;
      bool filled = true;
      // First the other 31 bits without the channel's own, then that one alone: reading a
      // neighbour's bit fails both checks.
      board.set_reg(map_of(channel), 0x88, ~bit);
      EXPECT_EQ(osc_axi_GetBufferFillStateCh(channel, &filled), 0);
      EXPECT_FALSE(filled) << channel;
      board.set_reg(map_of(channel), 0x88, bit);
      EXPECT_EQ(osc_axi_GetBufferFillStateCh(channel, &filled), 0);
      EXPECT_TRUE(filled) << channel;
    }
  }));
}

struct LaneReadCase {
  const char* what;
  uint32_t offset;
  // Given as it lies in lane 0; the test moves it up 8 bits per channel. Arm keep, 0x08, becomes
  // 0x00080000 for channel 2.
  uint32_t bits;  // the field in a lane
  uint32_t (*read)(int channel);
};

// Turns a bool getter into a function returning 0 or 1, so that flags and the numeric source field
// share one table.
template <int (*Get)(hl_channel_t, bool*)>
uint32_t lane_flag(int channel) {
  bool flag = false;
  EXPECT_EQ(Get(channel, &flag), 0);
  return flag ? 1 : 0;
}

// The lanes of channels 2 and 3 are in block 1 too, so map 1 serves the four channels here, unlike
// the registers that exist once per channel.
TEST(AcqRegisters, LaneReadsTakeTheirFieldOfTheirLaneAlone) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  const LaneReadCase cases[] = {
      {"averaging", 0x28, 0x01, lane_flag<osc_GetAveraging>},
      {"trigger source", 0x04, 0x0F,
       [](int c) { return read_with([c](uint32_t* v) { return osc_GetTriggerSource(c, v); }); }},
      {"trigger lock", 0x04, 0x10, lane_flag<osc_GetUnlockTrigger>},
      {"arm keep", 0x00, 0x08, lane_flag<osc_GetArmKeep>},
      {"buffer fill state", 0x00, 0x10, lane_flag<osc_GetBufferFillState>},
      {"trigger state", 0x00, 0x04, lane_flag<osc_GetTriggerState>},
  };
  expect_passed(started([&] {
    for (const auto& c : cases) {
      // A flag is delivered as 1 whichever bit it sits at, the source as its four bits moved down
      // to bit 0.
      const uint32_t full = c.bits == 0x0F ? 0x0F : 1;
      for (int channel = 0; channel < 4; ++channel) {
        const uint32_t field = c.bits << (8 * channel);
        board.set_reg(1, c.offset, ~field);
        EXPECT_EQ(c.read(channel), 0u) << c.what << " of channel " << channel << " among other bits";
        board.set_reg(1, c.offset, field);
        EXPECT_EQ(c.read(channel), full) << c.what << " of channel " << channel;
      }
    }
  }));
}

struct LaneCase {
  const char* what;
  uint32_t offset;
  std::function<int(int)> call;
  // Not simply the argument: source 0x12 leaves 0x02, because the field has four bits and the rest
  // of the value is dropped.
  uint32_t lane_bits;  // what the call leaves in its own lane of a word of all zeros
};

TEST(AcqRegisters, LaneWritesChangeOnlyTheirChannelsByte) {
  auto board = sim::board().model(acqtest::kKa).build();
  const LaneCase cases[] = {
      {"averaging on", 0x28, [](int ch) { return osc_SetAveraging(ch, true); }, 0x01},
      {"trigger source 0x12", 0x04, [](int ch) { return osc_SetTriggerSource(ch, 0x12); }, 0x02},
      {"arm keep on", 0x00, [](int ch) { return osc_SetArmKeep(ch, true); }, 0x08},
  };
  expect_passed(started([&] {
    for (const auto& c : cases) {
      for (int channel = 0; channel < 4; ++channel) {
        // The other lanes hold a pattern, this lane starts empty.
        const uint32_t pattern = 0x6C6C6C6Cu & ~(0xFFu << (8 * channel));
        // For channel 1 the pattern is 0x6C6C006C, which averaging on has to turn into 0x6C6C016C.
        board.set_reg(1, c.offset, pattern);
        EXPECT_EQ(c.call(channel), 0) << c.what << " channel " << channel;
        EXPECT_EQ(board.reg(1, c.offset), pattern | (c.lane_bits << (8 * channel))) << c.what << " " << channel;
      }
    }
  }));
}

TEST(AcqRegisters, HardwareBitsIgnoreWritesAndCommandBitsReadBackZero) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    // Lane 1 triggered and filled, lanes 2 and 3 locked; software writes its lanes around them.
    board.set_reg(1, 0x00, 0x00001400);
    board.set_reg(1, 0x04, 0x10100000);
    // Sets bit 3 of lane 3, 0x08000000, in a word whose lane 1 holds 0x14, the triggered and
    // filled bits. Writing the whole word back must not disturb those.
    EXPECT_EQ(osc_SetArmKeep(3, true), 0);
    EXPECT_EQ(board.reg(1, 0x00), 0x08001400u);
    // The command bit of lane 1 reads back as 0 and the state bits 0x14 go with it, while lane 3's
    // arm keep from the step before has to stay.
    EXPECT_EQ(osc_ResetWriteStateMachine(1), 0);
    EXPECT_EQ(board.reg(1, 0x00), 0x08000000u) << "the reset clears the lane's state and is not kept";
    // The command goes to register 0x94, but its effect shows in 0x04, where lane 2's lock bit
    // 0x00100000 disappears.
    EXPECT_EQ(osc_SetUnlockTrigger(2), 0);
    EXPECT_EQ(board.reg(1, 0x94), 0u) << "a write-1 command";
    EXPECT_EQ(board.reg(1, 0x04), 0x10000000u) << "lane 2 unlocked, lane 3 kept";
    // Channel A's ring starts 0x10000 bytes into the block, so going back that far gives the
    // block's base, and 0x18 from there is the write pointer. The divisions by 4 turn bytes into
    // 32-bit words. The cast is needed because the ring is handed out as const.
    platform::reg_write(const_cast<volatile uint32_t*>(osc_GetDataBufferChA()) - 0x10000 / 4 + 0x18 / 4, 99);
    EXPECT_EQ(board.reg(1, 0x18), 0u) << "the write pointer is the hardware's";
  }));
}

TEST(AcqRegisters, ReplacingALaneFieldKeepsTheRestOfTheLane) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    board.set_reg(1, 0x04, 0x0000001Fu << 8);  // lane 1: source 15, lock set
    // 0x12 is cut to source 2. Its bit 4 falls on the lock bit, which was set beforehand here; the
    // lane-write test shows that it is not passed on into an empty lane.
    EXPECT_EQ(osc_SetTriggerSource(1, 0x12), 0);
    EXPECT_EQ(board.reg(1, 0x04), 0x00001200u) << "source 2, lock kept";
    board.set_reg(1, 0x28, 0xFFFFFFFF);
    // Only bit 24, the flag of channel 3, may go.
    EXPECT_EQ(osc_SetAveraging(3, false), 0);
    EXPECT_EQ(board.reg(1, 0x28), 0xFEFFFFFFu);
    bool locked = false;
    EXPECT_EQ(osc_GetUnlockTrigger(1, &locked), 0);
    EXPECT_TRUE(locked);
  }));
}

// The mode is bit 5 of a lane, 0x20: switching on turns 0x08 into 0x28, switching off turns 0x29
// into 0x09.
TEST(AcqRegisters, SplitTriggerModeIsSetInEveryLaneAndReadFromLaneZero) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  expect_passed(started([&] {
    board.set_reg(1, 0x00, 0x08080808);
    EXPECT_EQ(osc_SetSplitTriggerMode(true), 0);
    EXPECT_EQ(board.reg(1, 0x00), 0x28282828u);
    // Lanes 1 to 3 say split and lane 0 does not. The answer has to follow lane 0, and split
    // starts as true so that false must be stored.
    board.set_reg(1, 0x00, 0x20202000);
    bool split = true;
    EXPECT_EQ(osc_GetSplitTriggerMode(&split), 0);
    EXPECT_FALSE(split);
    board.set_reg(1, 0x00, 0x29292929);
    EXPECT_EQ(osc_SetSplitTriggerMode(false), 0);
    EXPECT_EQ(board.reg(1, 0x00), 0x09090909u) << "cleared in every lane, the rest kept";
  }));
}

// Three outcomes are told apart: lane calls work for channels 2 and 3, calls that need the second
// block fail, and channel numbers outside 0 to 3 give 6.
TEST(AcqRegisters, ChannelsCAndDNeedTheSecondBlock) {
  auto board = sim::board().model(acqtest::kKa).build();
  const auto child = started([&] {
    uint32_t value = 0;
    EXPECT_EQ(osc_SetAveraging(2, true), 0) << "the lanes are in block 1";
    EXPECT_EQ(board.reg(1, 0x28), 0x00010000u);
    // Without the second block this setter answers 24 but the getter below 6, the code also used
    // for a wrong channel number. For the getter it is the log text that separates the two causes.
    EXPECT_EQ(osc_SetDecimation(2, 8), 24);
    EXPECT_EQ(osc_GetWritePointer(3, &value), 6);
    // This setter and the two calls after it, named by channel letter, add no line to the log
    // compared below.
    EXPECT_EQ(osc_SetThresholdChC(5), 24);
    EXPECT_EQ(osc_axi_SetAddressStartChD(5), 24);
    EXPECT_EQ(osc_GetDataBufferChC(), nullptr);
    EXPECT_EQ(osc_SetAveraging(4, true), 6);
    EXPECT_EQ(osc_SetDecimation(-1, 8), 6);
    EXPECT_EQ(osc_SetDecimation(4, 8), 6);
  });
  expect_passed(child);
  const std::string missing = "Registers for channels 3 and 4 are not initialized\n";
  EXPECT_EQ(acqtest::body_log(child),
            "[E] {*:int osc_SetDecimation(hl_channel_t, uint32_t)}(*) " + missing +
                "[E] {*:int osc_GetWritePointer(hl_channel_t, uint32_t*)}(*) " + missing +
                "[E] {*:int osc_SetAveraging(hl_channel_t, bool)}(*) Wrong channel 4\n"
                "[E] {*:int osc_SetDecimation(hl_channel_t, uint32_t)}(*) Wrong channel -1\n"
                "[E] {*:int osc_SetDecimation(hl_channel_t, uint32_t)}(*) Wrong channel 4\n");
}

TEST(AcqRegisters, FourInputBoardsReachChannelsCAndDInTheSecondBlock) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  expect_passed(started([&] {
    EXPECT_EQ(osc_SetDecimation(2, 8), 0);
    EXPECT_EQ(osc_SetDecimation(3, 16), 0);
    EXPECT_EQ(osc_SetThresholdChD(0x123), 0);
    EXPECT_EQ(board.reg(2, 0x14), 8u);
    EXPECT_EQ(board.reg(2, 0x114), 16u);
    EXPECT_EQ(board.reg(2, 0x0C), 0x123u);
    EXPECT_EQ(board.reg(1, 0x14), 0u) << "channel A untouched";
    // D's ring starts 0x20000 bytes into block 2, and word 7 lies 28 bytes further on.
    board.set_reg(2, 0x20000 + 4 * 7, 0x77);
    EXPECT_EQ(osc_GetDataBufferChD()[7], 0x77u);
    EXPECT_EQ(osc_SetExtTriggerDebouncer(0xFFFFF), 0);
    EXPECT_EQ(board.reg(1, 0x90), 0xFFFFFu);
    EXPECT_EQ(board.reg(2, 0x90), 0xFFFFFu) << "the debouncer is written to both blocks";
    // One more than 20 bits can hold is refused with 15, not with the 6 of the channel fields, and
    // block 1 keeps its value.
    EXPECT_EQ(osc_SetExtTriggerDebouncer(0x100000), 15);
    EXPECT_EQ(board.reg(1, 0x90), 0xFFFFFu);
  }));
}

TEST(AcqRegisters, DmaRegistersReportTheWindowEndAndSampleIndices) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    uint32_t value = 0;
    // The end is stored as given but reported 8 bytes further on. Feeding the getter's value back
    // to the setter would therefore move the end by 8 each time.
    EXPECT_EQ(osc_axi_SetAddressEndChA(0x1004000), 0);
    EXPECT_EQ(board.reg(1, 0x54), 0x1004000u);
    EXPECT_EQ(osc_axi_GetAddressEndChA(&value), 0);
    EXPECT_EQ(value, 0x1004008u) << "the register holds the last 8-byte word";
    EXPECT_EQ(osc_axi_SetAddressStartChB(0x1000000), 0);
    // (0x1000100 - 0x1000000) / 2 = 128: the address becomes an index of 2-byte samples counted
    // from the channel's start, so the start has to be set first.
    board.set_reg(1, 0x84, 0x1000100);
    EXPECT_EQ(osc_axi_GetWritePointerChB(&value), 0);
    EXPECT_EQ(value, 128u);
    // Two bytes below the start the difference wraps to 0xFFFFFFFE, and half of that is
    // 0x7FFFFFFF. The call still answers 0, so the caller has to recognise such an index.
    board.set_reg(1, 0x80, 0x1000000 - 2);
    EXPECT_EQ(osc_axi_GetWritePointerAtTrigChB(&value), 0);
    EXPECT_EQ(value, 0x7FFFFFFFu) << "an address below the start wraps";
    bool filled = false;
    board.set_reg(1, 0x88, 0x100000);
    EXPECT_EQ(osc_axi_GetBufferFillStateChA(&filled), 0);
    EXPECT_FALSE(filled);
    EXPECT_EQ(osc_axi_GetBufferFillStateChB(&filled), 0);
    EXPECT_TRUE(filled);
  }));
}

TEST(AcqRegisters, TracesShowMaskedWritesBeforeAndLaneWritesAfterWithTheWholeWord) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  const auto child = started([&] {
    hl_EnableDebugReg();
    // Lane 1's flag is preset to show that the trace carries the whole register: with lane 0's
    // flag added, 0x100 becomes 0x101.
    board.set_reg(1, 0x28, 0x00000100);
    osc_SetAveraging(0, true);
    osc_SetDecimation(2, 0x20000);  // refused, traced all the same
    osc_SetThresholdChA(0xFFFF);
    osc_SetHysteresisChB(3);  // never traced
    osc_SetHysteresisChC(4);
    osc_SetEqFiltersChD(1, 2, 3, 4);
    osc_axi_SetAddressStartChA(0x1000000);
    bool on = false;
    osc_GetArmKeep(1, &on);
    osc_GetAveraging(1, &on);  // reads of this kind are not traced
    // One call gives two lines, as the value goes to both blocks.
    osc_SetExtTriggerDebouncer(5);
  });
  expect_passed(child);
  // The text is compared as a whole, so an extra line, say for osc_SetHysteresisChB or
  // osc_GetAveraging, fails the test just as a lost one does.
  EXPECT_EQ(acqtest::body_log(child),
            "[W] {*:int osc_SetAveraging(hl_channel_t, bool)}(*) [Write] osc_reg->average <- 0x101\n"
            "[W] {*:int osc_SetDecimation(hl_channel_t, uint32_t)}(*) "
            "cmn_SetValue(&osc_reg_4ch->data_dec) mask 0x1FFFF <- 0x20000\n"
            "[W] {*:int osc_SetThresholdChA(uint32_t)}(*) cmn_SetValue(&osc_reg->cha_thr) mask 0x3FFF <- 0xFFFF\n"
            "[W] {*:int osc_SetHysteresisChC(uint32_t)}(*) "
            "cmn_SetValue(&osc_reg_4ch->cha_hystersis) mask 0x3FFF <- 0x4\n"
            "[W] {*:int osc_SetEqFiltersChD(uint32_t, uint32_t, uint32_t, uint32_t)}(*) "
            "cmn_SetValue(&osc_reg_4ch->chb_filt_aa) mask 0x3FFF <- 0x1\n"
            "[W] {*:int osc_SetEqFiltersChD(uint32_t, uint32_t, uint32_t, uint32_t)}(*) "
            "cmn_SetValue(&osc_reg_4ch->chb_filt_bb) mask 0x1FFFFFF <- 0x2\n"
            "[W] {*:int osc_SetEqFiltersChD(uint32_t, uint32_t, uint32_t, uint32_t)}(*) "
            "cmn_SetValue(&osc_reg_4ch->chb_filt_kk) mask 0x1FFFFFF <- 0x3\n"
            "[W] {*:int osc_SetEqFiltersChD(uint32_t, uint32_t, uint32_t, uint32_t)}(*) "
            "cmn_SetValue(&osc_reg_4ch->chb_filt_pp) mask 0x1FFFFFF <- 0x4\n"
            "[W] {*:int osc_axi_SetAddressStartChA(uint32_t)}(*) "
            "cmn_SetValue(&osc_reg->cha_axi_addr_low) mask 0xFFFFFFFF <- 0x1000000\n"
            "[W] {*:int osc_GetArmKeep(hl_channel_t, bool*)}(*) [Read] osc_reg->config -> 0x0\n"
            "[W] {*:int osc_SetExtTriggerDebouncer(uint32_t)}(*) "
            "[osc_SetExtTriggerDebouncer] osc_reg.ext_trig_dbc <- 0x5\n"
            "[W] {*:int osc_SetExtTriggerDebouncer(uint32_t)}(*) "
            "[osc_SetExtTriggerDebouncer] osc_reg_4ch.ext_trig_dbc <- 0x5\n");
}

// A traced masked write: the function (its channel letter as %c where the
// family has one per channel), and per register it writes the names of the
// pair's two registers and the mask its line shows.
struct TracedWrite {
  // Serves as a printf format, where %c receives the channel's letter. Names without %c ignore the
  // surplus argument, as C allows.
  const char* function;
  // Per entry the first channel's register, the second channel's and the mask text; one entry per
  // logged line, in the order of writing.
  std::vector<std::array<const char*, 3>> registers;
  int (*set)(int channel, uint32_t value);
  int untraced = -1;  // the one channel whose write has never been traced
};

TEST(AcqRegisters, EveryTracedWriteNamesItsBlockRegisterAndMaskOnEveryChannel) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  // Static storage lets the lambdas in the table use these without a capture, and only lambdas
  // without captures convert to plain function pointers.
  static constexpr int (*kThreshold[])(uint32_t) = {osc_SetThresholdChA, osc_SetThresholdChB, osc_SetThresholdChC,
                                                     osc_SetThresholdChD};
  static constexpr int (*kHysteresis[])(uint32_t) = {osc_SetHysteresisChA, osc_SetHysteresisChB,
                                                      osc_SetHysteresisChC, osc_SetHysteresisChD};
  const TracedWrite writes[] = {
      {"int osc_SetDecimation(hl_channel_t, uint32_t)",
       {{"data_dec", "data_dec_ch2", "0x1FFFF"}},
       [](int c, uint32_t v) { return osc_SetDecimation(c, v); }},
      {"int osc_SetTriggerDelay(hl_channel_t, uint32_t)",
       {{"trigger_delay", "trigger_delay_ch2", "0xFFFFFFFF"}},
       [](int c, uint32_t v) { return osc_SetTriggerDelay(c, v); }},
      {"int osc_SetThresholdCh%c(uint32_t)", {{"cha_thr", "chb_thr", "0x3FFF"}},
       [](int c, uint32_t v) { return kThreshold[c](v); }},
      {"int osc_SetHysteresisCh%c(uint32_t)", {{"cha_hystersis", "chb_hystersis", "0x3FFF"}},
       [](int c, uint32_t v) { return kHysteresis[c](v); }, 1},
      {"int osc_SetEqFiltersCh%c(uint32_t, uint32_t, uint32_t, uint32_t)",
       {{"cha_filt_aa", "chb_filt_aa", "0x3FFF"},
        {"cha_filt_bb", "chb_filt_bb", "0x1FFFFFF"},
        {"cha_filt_kk", "chb_filt_kk", "0x1FFFFFF"},
        {"cha_filt_pp", "chb_filt_pp", "0x1FFFFFF"}},
       [](int c, uint32_t v) { return osc_SetEqFiltersCh(c, v, v, v, v); }},
      {"int osc_axi_SetAddressStartCh%c(uint32_t)", {{"cha_axi_addr_low", "chb_axi_addr_low", "0xFFFFFFFF"}},
       [](int c, uint32_t v) { return osc_axi_SetAddressStartCh(c, v); }},
      {"int osc_axi_SetAddressEndCh%c(uint32_t)", {{"cha_axi_addr_high", "chb_axi_addr_high", "0xFFFFFFFF"}},
       [](int c, uint32_t v) { return osc_axi_SetAddressEndCh(c, v); }},
      {"int osc_axi_SetTriggerDelayCh%c(uint32_t)", {{"cha_axi_delay", "chb_axi_delay", "0xFFFFFFFF"}},
       [](int c, uint32_t v) { return osc_axi_SetTriggerDelayCh(c, v); }},
      // Switching off writes 0, whatever value the row is given.
      {"int osc_axi_EnableCh%c(bool)", {{"cha_axi_enable", "chb_axi_enable", "0x1"}},
       [](int c, uint32_t) { return osc_axi_EnableCh(c, false) == 0 ? 0 : 1; }},
  };
  const auto child = started([&] {
    hl_EnableDebugReg();
    uint32_t value = 0x10;
    for (const auto& w : writes) {
      // Each write gets a number of its own, counting up from 0x10, so a line points to one call.
      // The loop that builds the expected text must count in step, which includes the write that
      // leaves no line.
      for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(w.set(channel, value++), 0) << w.function << channel;
    }
  });
  std::string expected;
  uint32_t value = 0x10;
  for (const auto& w : writes) {
    for (int channel = 0; channel < 4; ++channel, ++value) {
      // Skips the line only: the loop header still advances value, as that write used up a number
      // too.
      if (channel == w.untraced) continue;
      char function[96];
      std::snprintf(function, sizeof function, w.function, 'A' + channel);
      // The enable calls are made with false, so their lines show 0 in place of the running
      // number.
      const uint32_t shown = std::string(w.function).find("Enable") != std::string::npos ? 0 : value;
      // The osc_SetDecimation row gives channel 2 the register osc_reg_4ch->data_dec, mask 0x1FFFF
      // and value 0x12. The filter row gives four lines with one value.
      for (const auto& [first, second, mask] : w.registers) {
        char line[256];
        std::snprintf(line, sizeof line, "[W] {*:%s}(*) cmn_SetValue(&%s->%s) mask %s <- 0x%X\n", function,
                      channel < 2 ? "osc_reg" : "osc_reg_4ch", second_of(channel) ? second : first, mask, shown);
        expected += line;
      }
    }
  }
  expect_passed(child);
  EXPECT_EQ(acqtest::body_log(child), expected);
}

// The dump's register lines, "label<TAB>0xADDRESS = ...", by address.
std::string dump_line(const std::string& out, const std::string& address) {
  const auto at = out.find("\t" + address + " = ");
  if (at == std::string::npos) return "";
  // On the first line rfind finds no newline and returns npos; npos + 1 is 0, the start of the
  // text.
  const auto begin = out.rfind('\n', at) + 1;
  // When no newline follows, npos - begin exceeds what is left and substr stops at the end of the
  // text.
  return out.substr(begin, out.find('\n', at) - begin);
}

TEST(AcqRegisters, TheDumpPrintsBothBlocksAtTheirPhysicalAddressesWithoutTheApi) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  board.set_reg(2, 0x114, 0x40);
  board.set_reg(1, 0x00, 0x00000800);
  // Under down no block is mapped beforehand, as the start-up test shows, so osc_printRegset has
  // to get at the registers by itself.
  const auto child = acqtest::down([] { EXPECT_EQ(osc_printRegset(), 0); });
  expect_passed(child);
  EXPECT_EQ(dump_line(child.out, "0x40200114"), "Channel 4 decimation     \t0x40200114 = 0x00000040 (64)");
  EXPECT_EQ(dump_line(child.out, "0x40100014"), "Channel 1 decimation     \t0x40100014 = 0x00000000 (0)");
  EXPECT_EQ(dump_line(child.out, "0x40100000"), "Configuration            \t0x40100000 = 0x00000800 (2048)");
  EXPECT_EQ(dump_line(child.out, "0x40200000"), "") << "the lanes are printed with block 1 only";
  // The configuration word 0x800 is bit 3 of lane 1, so the fields under Channel 2 show arm_keep
  // as 1 and the ones before it as 0.
  EXPECT_NE(child.out.find("Channel 2\n - start_write                             = 0x00000000 (0)\n"
                           " - reset_state_machine                     = 0x00000000 (0)\n"
                           " - trigger_status                          = 0x00000000 (0)\n"
                           " - arm_keep                                = 0x00000001 (1)\n"),
            std::string::npos)
      << child.out;
  EXPECT_NE(child.out.find("Channel 4\n"), std::string::npos);
}

TEST(AcqRegisters, TheDumpOfATwoInputBoardHasBlockOneOnly) {
  auto board = sim::board().model(acqtest::kKa).build();
  const auto child = acqtest::down([] { EXPECT_EQ(osc_printRegset(), 0); });
  expect_passed(child);
  EXPECT_EQ(child.out.find("0x402"), std::string::npos);
  EXPECT_EQ(dump_line(child.out, "0x4010012C"), "Channel 2 Pre Trigger counter\t0x4010012C = 0x00000000 (0)");
  // The registers in the dump's order, by offset in the block.
  std::vector<unsigned> offsets;
  for (const auto& line : hltest::lines(child.out)) {
    const auto at = line.find("\t0x401");
    // Ten characters, 0x and eight digits, are read as hexadecimal, and the block's base address
    // is taken off to leave the offset.
    if (at != std::string::npos) offsets.push_back(std::stoul(line.substr(at + 1, 10), nullptr, 16) - 0x40100000);
  }
  const std::vector<unsigned> expected{0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28,
                                       0x2C, 0x30, 0x34, 0x38, 0x3C, 0x40, 0x44, 0x48, 0x4C, 0x50, 0x54,
                                       0x58, 0x5C, 0x60, 0x64, 0x70, 0x74, 0x78, 0x7C, 0x80, 0x84, 0x88,
                                       0x90, 0x94, 0x98, 0x110, 0x114, 0x118, 0x11C, 0x12C};
  EXPECT_EQ(offsets, expected);
  // The newline makes this match the heading of a lane, not a label that merely begins with
  // Channel 3.
  EXPECT_EQ(child.out.find("Channel 3\n"), std::string::npos);
}

std::string register_line(const std::string& label, uint32_t address, uint32_t value) {
  char text[160];
  // Labels are padded to 25 characters, and longer ones push the tab along. The value follows in
  // hexadecimal and as a signed decimal, so 0xFFFFFFFE ends in (-2).
  std::snprintf(text, sizeof text, "%-25s\t0x%X = 0x%08X (%d)", label.c_str(), address, value,
                static_cast<int>(value));
  return text;
}

std::string bit_line(const char* name, uint32_t value) {
  char text[80];
  std::snprintf(text, sizeof text, " - %-39s = 0x%08X (%d)", name, value, static_cast<int>(value));
  return text;
}

// A register of the dump: its label, offset in the block and the lines of its fields.
struct DumpRegister {
  std::string label;
  uint32_t offset;
  // Whole lines in print order, with the channel headings of lane registers among them; empty
  // where the register has a single line.
  std::vector<std::string> fields;
};

// Each register holds a value of its own that is negative as a 32-bit number;
// those with fields hold patterns in which every field, lane and neighbour differs.
uint32_t plain_value(int map, uint32_t offset) { return 0x80000000u | (uint32_t(map) << 20) | offset; }

// Builds the expected dump of one block in print order, which is also the order of the offsets.
// Block 2 numbers its channels from 3 and leaves out the lane registers 0x000, 0x004, 0x028 and
// 0x094.
std::vector<DumpRegister> dumped_block(int map) {
  const int n = map == 1 ? 1 : 3;  // the block's first channel number
  const auto ch = [](const char* format, int number) {
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    return std::string(text);
  };
  const auto lanes = [](std::initializer_list<std::initializer_list<std::pair<const char*, uint32_t>>> per_lane) {
    std::vector<std::string> lines;
    int channel = 1;
    for (const auto& lane : per_lane) {
      lines.push_back("Channel " + std::to_string(channel++));
      for (const auto& [name, value] : lane) lines.push_back(bit_line(name, value));
    }
    return lines;
  };
  std::vector<DumpRegister> regs;
  if (map == 1) {
    // The fields are bits 0 to 5 of each lane of 0x36092A15. Lane 0 is 0x15, which read from bit 0
    // upwards is 1 0 1 0 1 0.
    regs.push_back({"Configuration", 0x000,
                    lanes({{{"start_write", 1}, {"reset_state_machine", 0}, {"trigger_status", 1},
                            {"arm_keep", 0}, {"all_data_written", 1}, {"enable_split_trigger", 0}},
                           {{"start_write", 0}, {"reset_state_machine", 1}, {"trigger_status", 0},
                            {"arm_keep", 1}, {"all_data_written", 0}, {"enable_split_trigger", 1}},
                           {{"start_write", 1}, {"reset_state_machine", 0}, {"trigger_status", 0},
                            {"arm_keep", 1}, {"all_data_written", 0}, {"enable_split_trigger", 0}},
                           {{"start_write", 0}, {"reset_state_machine", 1}, {"trigger_status", 1},
                            {"arm_keep", 0}, {"all_data_written", 1}, {"enable_split_trigger", 1}}})});
    regs.push_back({"Trigger source", 0x004,
                    lanes({{{"trig_source", 0xA}, {"trig_lock", 1}},
                           {{"trig_source", 0x5}, {"trig_lock", 0}},
                           {{"trig_source", 0xF}, {"trig_lock", 1}},
                           {{"trig_source", 0xC}, {"trig_lock", 0}}})});
  }
  regs.push_back({ch("Channel %d threshold", n), 0x008, {}});
  regs.push_back({ch("Channel %d threshold", n + 1), 0x00C, {}});
  regs.push_back({ch("Channel %d trigger delay", n), 0x010, {}});
  regs.push_back({ch("Channel %d decimation", n), 0x014, {}});
  regs.push_back({ch("Channel %d current write pointer", n), 0x018, {}});
  regs.push_back({ch("Channel %d trigger write pointer", n), 0x01C, {}});
  regs.push_back({ch("Channel %d hysteresis", n), 0x020, {}});
  regs.push_back({ch("Channel %d hysteresis", n + 1), 0x024, {}});
  if (map == 1) {
    // The word is 0x01FE01FE: a lane of 0xFE has its other seven bits set and must still print 0,
    // a lane of 0x01 prints 1.
    regs.push_back({"Average", 0x028, lanes({{{"average", 0}}, {{"average", 1}}, {{"average", 0}}, {{"average", 1}}})});
  }
  regs.push_back({ch("Channel %d Pre Trigger counter", n), 0x02C, {}});
  for (int i = 0; i < 2; ++i) {
    const uint32_t base = 0x030 + 0x10 * uint32_t(i);
    regs.push_back({ch("Channel %d AA filter", n + i), base, {}});
    regs.push_back({ch("Channel %d BB filter", n + i), base + 4, {}});
    regs.push_back({ch("Channel %d KK filter", n + i), base + 8, {}});
    regs.push_back({ch("Channel %d PP filter", n + i), base + 12, {}});
  }
  for (int i = 0; i < 2; ++i) {
    // The second channel's registers start at 0x70, leaving a gap after the first's, which end
    // with 0x64.
    const uint32_t base = 0x050 + 0x20 * uint32_t(i);
    regs.push_back({ch("Channel %d AXI lower address", n + i), base, {}});
    regs.push_back({ch("Channel %d AXI upper address", n + i), base + 4, {}});
    regs.push_back({ch("Channel %d AXI trigger delay", n + i), base + 8, {}});
    regs.push_back({ch("Channel %d AXI enable", n + i), base + 12, {}});
    regs.push_back({ch("Channel %d AXI WP trigger", n + i), base + 16, {}});
    regs.push_back({ch("Channel %d AXI WP current", n + i), base + 20, {}});
  }
  // Must equal the 0x088 words in kFieldWords: this copy yields the expected bits, the other fills
  // the register. Bits 1 and 17 have no line, so bit 1, set in block 2's word, must not show.
  const uint32_t state = map == 1 ? 0x00150019 : 0x000C0006;
  std::vector<std::string> state_bits;
  for (const auto& [name, bit] : std::initializer_list<std::pair<const char*, int>>{
           {"trig_armed_ch1", 0}, {"trig_has_arrived_ch1", 2}, {"trig_remines_armed_ch1", 3},
           {"acq_delay_passed_ch1", 4}, {"trig_armed_ch2", 16}, {"trig_has_arrived_ch2", 18},
           {"trig_remines_armed_ch2", 19}, {"acq_delay_passed_ch2", 20}}) {
    state_bits.push_back(bit_line(name, (state >> bit) & 1));
  }
  // Block 1: 1 0 1 1 / 1 1 0 1; block 2: 0 1 0 0 / 0 1 1 0.
  regs.push_back({"AXI state", 0x088, state_bits});
  // Block 1 holds 0xFFF12345, so the twelve bits above the 20-bit field have to be masked off.
  regs.push_back({"External trigger debuncer", 0x090, {bit_line("ext_trig_dbc", map == 1 ? 0x12345 : 0xABCDE)}});
  if (map == 1) {
    // In 0x02FF0001 lane 3 holds 0x02, a bit beside the flag, and prints 0; lane 2 holds 0xFF and
    // prints 1.
    regs.push_back({"Trigger lock control", 0x094,
                    lanes({{{"trig_lock", 1}}, {{"trig_lock", 0}}, {{"trig_lock", 1}}, {{"trig_lock", 0}}})});
  }
  regs.push_back({"Filter bypass", 0x098,
                  {bit_line("bypass_ch1", map == 1 ? 0 : 1), bit_line("bypass_ch2", map == 1 ? 1 : 0)}});
  regs.push_back({ch("Channel %d trigger delay", n + 1), 0x110, {}});
  regs.push_back({ch("Channel %d decimation", n + 1), 0x114, {}});
  regs.push_back({ch("Channel %d current write pointer", n + 1), 0x118, {}});
  regs.push_back({ch("Channel %d trigger write pointer", n + 1), 0x11C, {}});
  regs.push_back({ch("Channel %d Pre Trigger counter", n + 1), 0x12C, {}});
  return regs;
}

// The words behind the fields above.
const std::map<std::pair<int, uint32_t>, uint32_t> kFieldWords{
    {{1, 0x000}, 0x36092A15}, {{1, 0x004}, 0x0C1F051A}, {{1, 0x028}, 0x01FE01FE}, {{1, 0x088}, 0x00150019},
    {{1, 0x090}, 0xFFF12345}, {{1, 0x094}, 0x02FF0001}, {{1, 0x098}, 0xFFFFFFFE}, {{2, 0x088}, 0x000C0006},
    {{2, 0x090}, 0x000ABCDE}, {{2, 0x098}, 0x00000001},
};

TEST(AcqRegisters, TheDumpShowsEveryRegisterOfBothBlocksByNameAddressAndFields) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  std::vector<std::string> expected;
  for (int map : {1, 2}) {
    for (const auto& r : dumped_block(map)) {
      const auto field_word = kFieldWords.find({map, r.offset});
      // Registers with fields take their chosen word, the others plain_value: offset 0x114 of
      // block 2 gets 0x80200114, whose top bit makes the printed decimal negative.
      const uint32_t value = field_word != kFieldWords.end() ? field_word->second : plain_value(map, r.offset);
      board.set_reg(map, r.offset, value);
      expected.push_back(register_line(r.label, 0x40000000u + 0x100000u * uint32_t(map) + r.offset, value));
      expected.insert(expected.end(), r.fields.begin(), r.fields.end());
    }
  }
  const auto child = acqtest::down([] { EXPECT_EQ(osc_printRegset(), 0); });
  expect_passed(child);
  // Comparing the whole list also fixes the order and rules out extra lines.
  EXPECT_EQ(hltest::lines(child.out), expected);
}

TEST(AcqRegisters, StartUpMapsOnlyBlockOneOnTwoInputBoardsAndReleaseForgetsTheRings) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(acqtest::down([] {
    EXPECT_EQ(osc_GetDataBufferChA(), nullptr);
    ASSERT_EQ(hl_InitReset(false), 0);
    EXPECT_NE(osc_GetDataBufferChB(), nullptr);
    EXPECT_EQ(osc_GetDataBufferChC(), nullptr);
    hl_Release();
    EXPECT_EQ(osc_GetDataBufferChA(), nullptr);
    EXPECT_FALSE(osc_IsMapped());
    // A second release, after hl_Release has undone the mapping, has to succeed as well.
    EXPECT_EQ(osc_Release(), 0);
  }));
}

TEST(AcqRegisters, AFailedMappingOfTheSecondBlockIsLoggedWithItsCallAndUndone) {
  auto board = sim::board().model(acqtest::k4Ch).fault("uio mmap map=2 errno=12").build();
  const auto child = acqtest::down([] {
    // Block 1 is already mapped when the second mapping fails, so start-up has to undo it before
    // answering 4.
    EXPECT_EQ(hl_InitReset(false), 4);
    EXPECT_FALSE(osc_IsMapped()) << "the release undid block 1 too";
  });
  expect_passed(child);
  // Both messages are looked for as one run: first the failed call with its arguments as text,
  // then the start-up function reporting code 4.
  EXPECT_NE(hltest::mask_log(child.err).find(
                "[E] {*:int osc_Init(int)}(*) cmn_Map(OSC_BASE_SIZE, base_addr, (void**)&osc_reg_4ch) returned "
                "\"Failed to map memory device.\"\n\n"
                "[E] {*:int hl_InitAdresses()}(*) Error init osc regset. Code:  4\n"),
            std::string::npos)
      << child.err;
  // 0x30000 bytes span the whole block: the registers, then rings at 0x10000 and 0x20000 of 16384
  // * 4 = 0x10000 bytes each.
  EXPECT_NE(std::find(board.log("uio").begin(), board.log("uio").end(), "munmap map=1 length=0x30000"),
            board.log("uio").end());
}

}  // namespace
