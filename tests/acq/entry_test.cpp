// The acquisition entry points: the profile guards, the per-channel twins and
// their pass flag, the answer of a board whose block is not mapped, the count
// forms, and the buffer sets.
#include "acq_testing.h"
#include "entry_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

using acqtest::expect_passed;
using acqtest::started;
using entries::Guard;

// The optional features of a board model. Together with has, they tell which guarded entry points
// must refuse on it.
struct Features {
  const char* model;
  bool split, range, coupling, filter;
};

// True means that the guard lets the call through on this board. The switch has no default, so a
// compiler that warns about unhandled enumerators can point out a new guard; the return after it
// serves values outside the enumeration.
bool has(const Features& f, Guard guard) {
  switch (guard) {
    case Guard::none: return true;
    case Guard::split:
    // Needs the same feature as a twin, yet is_twin leaves it out: the pass flag does not open the
    // calls that deal with the split mode itself.
    case Guard::split_mode: return f.split;
    case Guard::dma: return true;  // every board has DMA; the DMA guard has its own test
    case Guard::dma_split: return f.split;
    case Guard::range: return f.range;
    case Guard::coupling: return f.coupling;
    case Guard::filter: return f.filter;
  }
  return false;
}

// The guards that the pass flag can lift, letting the call act on the first channel on a board
// without split trigger.
bool is_twin(Guard guard) { return guard == Guard::split || guard == Guard::dma_split; }

// Each feature is absent from at least one of these boards, so every guard other than the DMA one
// is seen refusing. A board added here must state its features correctly, or the test expects
// refusals that do not come.
constexpr Features kBoards[] = {
    {acqtest::kKa, false, true, false, true},
    {acqtest::kKc, false, false, false, false},
    {acqtest::k4Ch, true, true, false, true},
    {acqtest::kKd, false, true, true, true},
};

TEST(AcqEntryPoints, AMissingFeatureIsRefusedSilentlyLeavingOutputsAndRegistersAlone) {
  for (const auto& board_features : kBoards) {
    auto board = sim::board().model(board_features.model).build();
    const auto child = started([&] {
      for (const auto& e : entries::kEntries) {
        // Calls the board supports are skipped, since they may change registers and would spoil
        // the comparison.
        if (has(board_features, e.guard)) continue;
        const auto registers = board.read_block(1, 0, 0x130 / 4);
        const auto bus = board.log("i2c").size();
        entries::reset_scratch();
        EXPECT_EQ(e.call(), 24) << board_features.model << " " << e.name;
        EXPECT_TRUE(entries::scratch_untouched()) << board_features.model << " " << e.name;
        EXPECT_EQ(board.read_block(1, 0, 0x130 / 4), registers) << board_features.model << " " << e.name;
        EXPECT_EQ(board.log("i2c").size(), bus) << board_features.model << " " << e.name;
      }
      // The pass flag lets every twin act on channel 1 instead.
      hl_AcqSetSplitTriggerPass(true);
      for (const auto& e : entries::kEntries) {
        if (is_twin(e.guard)) {
          // Only the guard's refusal is ruled out. What else the call answers is left open,
          // because its arguments come from the table and are not chosen for this board.
          EXPECT_NE(e.call(), 24) << board_features.model << " " << e.name;
        }
      }
      hl_AcqSetSplitTriggerPass(false);
    });
    expect_passed(child);
    // A refusal by a guard writes no line, which sets it apart from the channel check that gives
    // the same status.
    EXPECT_EQ(acqtest::body_log(child).find("[E]"), std::string::npos) << board_features.model << acqtest::body_log(child);
  }
}

TEST(AcqEntryPoints, WhatReachesTheBlockAnswers27WhileItIsNotMapped) {
  // Between them these two boards have all the optional features, split trigger on one and
  // coupling on the other, so each guarded call can get past its guard on at least one.
  for (const char* model : {acqtest::k4Ch, acqtest::kKd}) {
    auto board = sim::board().model(model).build();
    expect_passed(acqtest::down([&] {
      // The API is deliberately not started here, so the calibration has to be initialised by the
      // test.
      hl_CalibInit();
      // Run in two states, never started and started then released. The second shows that the
      // release really takes the block away and leaves no stale mapping in use.
      const auto check_all = [&](const char* when) {
        for (const auto& e : entries::kEntries) {
          entries::reset_scratch();
          const int status = e.call();
          // Entries that need the register block must answer 27 and leave their outputs and count
          // alone. The others must not answer 27, as they work without the block.
          if (e.block) {
            // A guard still answers first.
            if (status != 24) {
              EXPECT_EQ(status, 27) << model << " " << when << " " << e.name;
            }
            EXPECT_TRUE(entries::scratch_untouched()) << model << " " << when << " " << e.name;
            EXPECT_EQ(entries::g_count, entries::g_count_given) << model << " " << when << " " << e.name;
          } else {
            EXPECT_NE(status, 27) << model << " " << when << " " << e.name;
          }
        }
      };
      check_all("before start-up");
      ASSERT_EQ(hl_InitReset(false), 0);
      hl_Release();
      check_all("after release");
    }));
  }
}

TEST(AcqEntryPoints, NoRelayMovesBeforeStartUp) {
  auto board = sim::board().model(acqtest::kKd).build();
  expect_passed(acqtest::down([&] {
    // The range is set by relays on this board. The call has to find the block missing before it
    // sends anything, or hardware and software would disagree after a failed call.
    EXPECT_EQ(hl_AcqSetGain(0, 1), 27);
    EXPECT_EQ(hl_AcqStart(), 27);
    EXPECT_EQ(hl_AcqReset(), 27);
    EXPECT_TRUE(board.log("i2c").empty());
    // Channel A's relay is still in the low-voltage position, which confirms the empty bus log
    // from the hardware side.
    EXPECT_TRUE(board.relays().lv[0]);
  }));
}

TEST(AcqEntryPoints, TwinsActOnChannelOneOnlyWithThePassFlag) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    // This board has no split trigger, so the twin is refused until the flag is set further down.
    EXPECT_EQ(hl_AcqSetDecimationCh(1, HL_DEC_8), 24);
    EXPECT_EQ(hl_AcqSetSplitTrigger(true), 24);
    bool pass = true;
    EXPECT_EQ(hl_AcqGetSplitTriggerPass(&pass), 0);
    EXPECT_FALSE(pass);
    ASSERT_EQ(hl_AcqSetSplitTriggerPass(true), 0);
    EXPECT_EQ(hl_AcqSetDecimationCh(1, HL_DEC_8), 0);
    // Messages here count channels from one, so channel 1 is index 0. The call named index 1, yet
    // the value lands in the first channel's register and 0x114 keeps its 0.
    EXPECT_EQ(board.reg(1, 0x14), 8u) << "channel 1's decimation";
    EXPECT_EQ(board.reg(1, 0x114), 0u);
    EXPECT_EQ(hl_AcqAxiSetDecimationFactorCh(1, 16), 0);
    EXPECT_EQ(board.reg(1, 0x14), 16u);
    EXPECT_EQ(hl_AcqAxiSetOffset(1, 0.5f), 0) << "no guard";
  }));
}

TEST(AcqEntryPoints, ThePointerAtTheTriggerFollowsTheSplitTriggerMode) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  // The four presets are all different, so each answer identifies the register it came from: 0x18
  // and 0x1C belong to the first channel, 0x118 and 0x11C to the second.
  board.set_reg(1, 0x18, 3);
  board.set_reg(1, 0x118, 7);
  board.set_reg(1, 0x1C, 5);
  board.set_reg(1, 0x11C, 9);
  expect_passed(started([&] {
    uint32_t pos = 0;
    ASSERT_EQ(hl_AcqSetSplitTrigger(false), 0);
    EXPECT_EQ(hl_AcqGetWritePointerAtTrigCh(1, &pos), 0);
    EXPECT_EQ(pos, 5u);
    EXPECT_EQ(hl_AcqGetWritePointerCh(1, &pos), 0);
    EXPECT_EQ(pos, 3u) << "without the mode every channel follows channel 1's pointer";
    ASSERT_EQ(hl_AcqSetSplitTrigger(true), 0);
    EXPECT_EQ(hl_AcqGetWritePointerAtTrigCh(1, &pos), 0);
    EXPECT_EQ(pos, 9u);
    EXPECT_EQ(hl_AcqGetWritePointerCh(1, &pos), 0);
    EXPECT_EQ(pos, 7u);
    bool split = false;
    EXPECT_EQ(hl_AcqGetSplitTrigger(&split), 0);
    EXPECT_TRUE(split);
  }));
}

// A channel's field: a byte lane of block 1 or a register of the pair in its block.
struct Field {
  // Selects between the two layouts. In a lane field, all four channels share one register of
  // block 1, a byte each; in a pair field, each channel has its own register and each block serves
  // two channels.
  bool lane;
  uint32_t first;   // lane register, or the first channel's register
  uint32_t second;  // the second channel's register (pair fields)
  // Mask of the field. In a lane it applies after the shift, so it is written as for the first
  // channel.
  uint32_t bits;
};

uint32_t field_of(const sim::Board& board, const Field& f, int channel) {
  // Channel 1 of 0x3C203C20 is shifted down by 8, giving 0x3C in the low byte; mask 0x08 leaves
  // 0x08.
  if (f.lane) return (board.reg(1, f.first) >> (8 * channel)) & f.bits;
  return board.reg(channel < 2 ? 1 : 2, channel % 2 ? f.second : f.first) & f.bits;
}

// In a lane, only the field's own bits are replaced, so the other channels and the other bits of
// the byte stay. The value is not masked and must fit in bits. A pair register is overwritten
// whole.
void set_field(sim::Board& board, const Field& f, int channel, uint32_t value) {
  if (f.lane) {
    const uint32_t shift = 8u * static_cast<uint32_t>(channel);
    board.set_reg(1, f.first, (board.reg(1, f.first) & ~(f.bits << shift)) | (value << shift));
  } else {
    board.set_reg(channel < 2 ? 1 : 2, channel % 2 ? f.second : f.first, value);
  }
}

constexpr Field kDecimationField{false, 0x14, 0x114, 0xFFFFFFFF};

// Every getter twin, with what channels A to D read from the registers that
// TwinsOnASplitTriggerBoardReadTheChannelTheyName presets.
struct TwinGetter {
  const char* name;
  // Doubles let one table hold flags, enumerations, counts and times. Every value used here is
  // small enough for a double to hold exactly.
  double expected[4];
  double (*plain)();
  double (*twin)(hl_channel_t channel);
};

// The two API functions are template arguments, so the lambdas need no captures and convert to the
// plain pointers of TwinGetter. Each lambda also checks the status, so a failing getter is not
// mistaken for one that read 0.
template <typename T, int (*Plain)(T*), int (*Twin)(hl_channel_t, T*)>
constexpr TwinGetter getter(const char* name, double a, double b, double c, double d) {
  return {name,
          {a, b, c, d},
          [] {
            T value{};
            EXPECT_EQ(Plain(&value), 0);
            return static_cast<double>(value);
          },
          [](hl_channel_t channel) {
            T value{};
            EXPECT_EQ(Twin(channel, &value), 0);
            return static_cast<double>(value);
          }};
}

TEST(AcqEntryPoints, TwinsOnASplitTriggerBoardReadTheChannelTheyName) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  // Lanes: split trigger on in every lane; B and D armed to keep, filled and
  // triggered, with their trigger locked and averaging; the sources differ.
  board.set_reg(1, 0x00, 0x3C203C20);
  // From the lowest byte up, the lanes are 0x03, 0x15, 0x07 and 0x1C. The low four bits are the
  // source, giving 3, 5, 7 and 12, and 0x10 is the trigger lock, set for B and D.
  board.set_reg(1, 0x04, 0x1C071503);
  board.set_reg(1, 0x28, 0x01000100);
  // 17 is not a power of two, so a getter that rounds or looks the factor up in a list of powers
  // would show it.
  const uint32_t decimation[4] = {8, 64, 1024, 17};
  for (int c = 0; c < 4; ++c) {
    const int map = c < 2 ? 1 : 2;
    const uint32_t second = c % 2 ? 0x100 : 0;
    board.set_reg(map, 0x14 + second, decimation[c]);
    // The register holds the delay plus 8192. Channel A's 8202 therefore reads as 10 through the
    // normal getter and as 8202 through the direct one.
    board.set_reg(map, 0x10 + second, 8192 + 10 * uint32_t(c + 1));
    board.set_reg(map, 0x18 + second, 100 * uint32_t(c + 1));
    board.set_reg(map, 0x1C + second, 11 * uint32_t(c + 1));
    board.set_reg(map, 0x2C + second, 1000 * uint32_t(c + 1));
  }
  const auto rate = [&](int c) { return 125e6 / decimation[c]; };
  // One sample lasts 8 ns at 125 MHz, times the channel's own decimation: 20 samples on channel B
  // are 20 x 8 x 64 = 10240 ns.
  const auto ns = [&](int c, uint32_t samples) { return samples * 8.0 * decimation[c]; };
  const TwinGetter cases[] = {
      getter<bool, hl_AcqGetArmKeep, hl_AcqGetArmKeepCh>("arm keep", 0, 1, 0, 1),
      getter<bool, hl_AcqGetBufferFillState, hl_AcqGetBufferFillStateCh>("fill state", 0, 1, 0, 1),
      getter<hl_acq_trig_state_t, hl_AcqGetTriggerState, hl_AcqGetTriggerStateCh>(
          "trigger state", HL_TRIG_STATE_WAITING, HL_TRIG_STATE_TRIGGERED, HL_TRIG_STATE_WAITING,
          HL_TRIG_STATE_TRIGGERED),
      getter<bool, hl_AcqGetAveraging, hl_AcqGetAveragingCh>("averaging", 0, 1, 0, 1),
      getter<hl_acq_trig_src_t, hl_AcqGetTriggerSrc, hl_AcqGetTriggerSrcCh>("source", 3, 5, 7, 12),
      getter<bool, hl_AcqGetUnlockTrigger, hl_AcqGetUnlockTriggerCh>("trigger lock", 0, 1, 0, 1),
      getter<hl_acq_decimation_t, hl_AcqGetDecimation, hl_AcqGetDecimationCh>("decimation", 8, 64, 1024, 17),
      getter<uint32_t, hl_AcqGetDecimationFactor, hl_AcqGetDecimationFactorCh>("factor", 8, 64, 1024, 17),
      getter<uint32_t, hl_AcqAxiGetDecimationFactor, hl_AcqAxiGetDecimationFactorCh>("DMA factor", 8, 64, 1024,
                                                                                       17),
      getter<float, hl_AcqGetSamplingRateHz, hl_AcqGetSamplingRateHzCh>("rate", float(rate(0)), float(rate(1)),
                                                                        float(rate(2)), float(rate(3))),
      getter<int32_t, hl_AcqGetTriggerDelay, hl_AcqGetTriggerDelayCh>("delay", 10, 20, 30, 40),
      getter<uint32_t, hl_AcqGetTriggerDelayDirect, hl_AcqGetTriggerDelayDirectCh>("raw delay", 8202, 8212, 8222,
                                                                                    8232),
      getter<int64_t, hl_AcqGetTriggerDelayNs, hl_AcqGetTriggerDelayNsCh>("delay in ns", ns(0, 10), ns(1, 20),
                                                                         ns(2, 30), ns(3, 40)),
      getter<uint64_t, hl_AcqGetTriggerDelayNsDirect, hl_AcqGetTriggerDelayNsDirectCh>(
          "raw delay in ns", ns(0, 8202), ns(1, 8212), ns(2, 8222), ns(3, 8232)),
      getter<uint32_t, hl_AcqGetWritePointer, hl_AcqGetWritePointerCh>("write pointer", 100, 200, 300, 400),
      getter<uint32_t, hl_AcqGetWritePointerAtTrig, hl_AcqGetWritePointerAtTrigCh>("pointer at the trigger", 11, 22,
                                                                                  33, 44),
      getter<uint32_t, hl_AcqGetPreTriggerCounter, hl_AcqGetPreTriggerCounterCh>("pre-trigger counter", 1000, 2000,
                                                                                3000, 4000),
  };
  expect_passed(started([&] {
    for (const auto& c : cases) {
      // The form without a channel has to agree with the twin for channel A.
      EXPECT_DOUBLE_EQ(c.plain(), c.expected[0]) << c.name;
      for (int channel = 0; channel < 4; ++channel) {
        EXPECT_DOUBLE_EQ(c.twin(channel), c.expected[channel]) << c.name << " of channel " << channel;
      }
    }
  }));
}

// Every setter twin, the field it writes and that field's value before and after.
struct TwinSetter {
  const char* name;
  Field field;
  // Must differ from the value after the call within the field's mask, or a setter that did
  // nothing would pass.
  uint32_t before;
  uint32_t after;
  int (*plain)();
  int (*twin)(hl_channel_t channel);
};

TEST(AcqEntryPoints, TwinsOnASplitTriggerBoardWriteTheChannelTheyNameAlone) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  // Shared by start and stop, which set and clear the same bit; only the starting value differs.
  const Field config_bit0{true, 0x00, 0, 0x01};
  const Field delay{false, 0x10, 0x110, 0xFFFFFFFF};
  // The nanosecond rows rely on decimation 1, where 80 ns are 10 samples of 8 ns. The normal delay
  // forms add 8192 to the register and the direct ones do not, hence 8192 + 10 against 10.
  const TwinSetter cases[] = {
      {"arm keep", {true, 0x00, 0, 0x08}, 0, 0x08, [] { return hl_AcqSetArmKeep(true); },
       [](hl_channel_t c) { return hl_AcqSetArmKeepCh(c, true); }},
      {"averaging", {true, 0x28, 0, 0x01}, 0, 1, [] { return hl_AcqSetAveraging(true); },
       [](hl_channel_t c) { return hl_AcqSetAveragingCh(c, true); }},
      {"source", {true, 0x04, 0, 0x0F}, 0, 5, [] { return hl_AcqSetTriggerSrc(5); },
       [](hl_channel_t c) { return hl_AcqSetTriggerSrcCh(c, 5); }},
      {"start", config_bit0, 0, 1, [] { return hl_AcqStart(); }, [](hl_channel_t c) { return hl_AcqStartCh(c); }},
      {"stop", config_bit0, 1, 0, [] { return hl_AcqStop(); }, [](hl_channel_t c) { return hl_AcqStopCh(c); }},
      {"unlock", {true, 0x04, 0, 0x10}, 0x10, 0, [] { return hl_AcqUnlockTrigger(); },
       [](hl_channel_t c) { return hl_AcqUnlockTriggerCh(c); }},
      {"decimation", kDecimationField, 64, 16, [] { return hl_AcqSetDecimation(HL_DEC_16); },
       [](hl_channel_t c) { return hl_AcqSetDecimationCh(c, HL_DEC_16); }},
      {"factor", kDecimationField, 64, 17, [] { return hl_AcqSetDecimationFactor(17); },
       [](hl_channel_t c) { return hl_AcqSetDecimationFactorCh(c, 17); }},
      {"DMA factor", kDecimationField, 64, 32, [] { return hl_AcqAxiSetDecimationFactor(32); },
       [](hl_channel_t c) { return hl_AcqAxiSetDecimationFactorCh(c, 32); }},
      {"reset", kDecimationField, 64, 1, [] { return hl_AcqReset(); }, [](hl_channel_t c) { return hl_AcqResetCh(c); }},
      // The whole-board reset restarts channel A's write state machine only.
      {"state machine reset", {true, 0x00, 0, 0x14}, 0x14, 0, [] { return hl_AcqReset(); },
       [](hl_channel_t c) { return hl_AcqResetCh(c); }},
      {"delay", delay, 0, 8192 + 7, [] { return hl_AcqSetTriggerDelay(7); },
       [](hl_channel_t c) { return hl_AcqSetTriggerDelayCh(c, 7); }},
      {"raw delay", delay, 0, 9, [] { return hl_AcqSetTriggerDelayDirect(9); },
       [](hl_channel_t c) { return hl_AcqSetTriggerDelayDirectCh(c, 9); }},
      {"delay in ns", delay, 0, 8192 + 10, [] { return hl_AcqSetTriggerDelayNs(80); },
       [](hl_channel_t c) { return hl_AcqSetTriggerDelayNsCh(c, 80); }},
      {"raw delay in ns", delay, 0, 10, [] { return hl_AcqSetTriggerDelayNsDirect(80); },
       [](hl_channel_t c) { return hl_AcqSetTriggerDelayNsDirectCh(c, 80); }},
  };
  expect_passed(started([&] {
    for (const auto& c : cases) {
      // -1 stands for the channel-1 form, which writes channel A.
      for (int channel = -1; channel < 4; ++channel) {
        for (int other = 0; other < 4; ++other) {
          // The decimation is preset before the row's own field. In the decimation rows both are
          // the same field, and it has to end at the row's starting value of 64, not at 1.
          set_field(board, kDecimationField, other, 1);
          set_field(board, c.field, other, c.before);
        }
        EXPECT_EQ(channel < 0 ? c.plain() : c.twin(channel), 0) << c.name << " " << channel;
        const int written = channel < 0 ? 0 : channel;
        // The whole-board reset writes every channel.
        const bool all = channel < 0 && std::string(c.name) == "reset";
        for (int other = 0; other < 4; ++other) {
          // The condition reads as (other == written or all), then picks the value. Checking all
          // four channels each time catches a write that reaches the right channel and a neighbour
          // too.
          EXPECT_EQ(field_of(board, c.field, other), other == written || all ? c.after : c.before)
              << c.name << " through channel " << channel << ", seen on channel " << other;
        }
      }
    }
  }));
}

TEST(AcqEntryPoints, PerChannelEntryPointsSetAndReadTheChannelTheyName) {
  auto board = sim::board().model(acqtest::kKd).build();
  expect_passed(started([&] {
    // The record is read, changed and written back as a whole, so entries other than the filter
    // ones keep their values.
    hl_calib_params_t record = hl_GetCalibrationSettings();
    // AA, BB, PP, KK of each channel in each range.
    record.fast_adc_filter_1_1[0] = {0x101, 0x202, 0x303, 0x404};
    record.fast_adc_filter_1_1[1] = {0x505, 0x606, 0x707, 0x808};
    record.fast_adc_filter_1_20[0] = {0x909, 0xA0A, 0xB0B, 0xC0C};
    record.fast_adc_filter_1_20[1] = {0x1111, 0x2222, 0x3333, 0x4444};
    hl_CalibrationSetParams(record);
    // Channel B differs from A in every setting.
    ASSERT_EQ(hl_AcqSetGain(1, 1), 0);
    ASSERT_EQ(hl_AcqSetAC_DC(1, HL_AC), 0);
    ASSERT_EQ(hl_AcqSetTriggerLevel(0, 0.1f), 0);
    ASSERT_EQ(hl_AcqSetTriggerLevel(1, 3.0f), 0);
    ASSERT_EQ(hl_AcqSetBypassFilter(1, true), 0);
    ASSERT_EQ(hl_AcqUpdateAcqFilter(0), 0);
    // Cleared so that the value checked later must come from the update of channel 1, not from an
    // earlier step that may have loaded the filter.
    board.set_reg(1, 0x40, 0);
    ASSERT_EQ(hl_AcqUpdateAcqFilter(1), 0);
    EXPECT_TRUE(board.relays().lv[0]);
    EXPECT_FALSE(board.relays().lv[1]);
    EXPECT_FALSE(board.relays().ac[0]);
    EXPECT_TRUE(board.relays().ac[1]);
    // 0.1 x 2048 is 204.8, which rounds to 205.
    EXPECT_EQ(board.reg(1, 0x08), 205u) << "0.1 V of 1 V in 12 bits";
    // The level is scaled by the channel's own range: 3 / 20 x 2048 is 307.2, rounded to 307. The
    // 1 V range could not hold 3 V at all.
    EXPECT_EQ(board.reg(1, 0x0C), 307u) << "3 V of 20 V";
    EXPECT_EQ(board.reg(1, 0x98), 0x2u);
    EXPECT_EQ(board.reg(1, 0x30), 0x101u);
    // 0x1111 is B's entry for the 1:20 range; 0x505 here would mean that the range had been
    // ignored.
    EXPECT_EQ(board.reg(1, 0x40), 0x1111u);
    for (int channel = 0; channel < 2; ++channel) {
      const bool b = channel == 1;
      // Starts at a value that is no valid range, so a getter that returns 0 without writing is
      // noticed. The coupling and bypass variables below start wrong for the same reason.
      hl_pinState_t range = -1;
      EXPECT_EQ(hl_AcqGetGain(channel, &range), 0);
      EXPECT_EQ(range, b ? 1 : 0) << channel;
      float value = 0;
      EXPECT_EQ(hl_AcqGetGainV(channel, &value), 0);
      EXPECT_FLOAT_EQ(value, b ? 20.0f : 1.0f) << channel;
      hl_acq_ac_dc_mode_t coupling = -1;
      EXPECT_EQ(hl_AcqGetAC_DC(channel, &coupling), 0);
      EXPECT_EQ(coupling, b ? HL_AC : HL_DC) << channel;
      EXPECT_EQ(hl_AcqGetTriggerLevel(channel, &value), 0);
      // The getter gives back the level that was set. Converting the register value instead would
      // yield 205 / 2048, about 0.1001, outside the tolerance of this comparison.
      EXPECT_FLOAT_EQ(value, b ? 3.0f : 0.1f) << channel;
      bool bypass = !b;
      EXPECT_EQ(hl_AcqGetBypassFilter(channel, &bypass), 0);
      EXPECT_EQ(bypass, b) << channel;
      uint32_t aa = 0, bb = 0, kk = 0, pp = 0;
      // The getter delivers KK before PP, whereas the record stores PP before KK. The values all
      // differ, so swapping the two would show.
      EXPECT_EQ(hl_AcqGetFilterCalibValue(channel, &aa, &bb, &kk, &pp), 0);
      EXPECT_EQ(aa, b ? 0x1111u : 0x101u) << channel;
      EXPECT_EQ(bb, b ? 0x2222u : 0x202u) << channel;
      EXPECT_EQ(kk, b ? 0x4444u : 0x404u) << channel;
      EXPECT_EQ(pp, b ? 0x3333u : 0x303u) << channel;
    }
  }));
}

TEST(AcqEntryPoints, ANegativeChannelIsRefusedNeverShifted) {
  auto board = sim::board().model(acqtest::k4Ch2).build();
  board.set_reg(1, 0x00, 0x00000000);
  const auto child = started([&] {
    // Lanes are found by shifting 8 bits per channel, and a shift by a negative amount is
    // undefined in C++, so the channel has to be tested first. The refusal shows in the two log
    // lines and the unchanged registers, not in the status.
    EXPECT_EQ(hl_AcqStartCh(-1), 0);
    EXPECT_EQ(board.reg(1, 0x00), 0u);
    EXPECT_EQ(board.reg(1, 0x94), 0u);
  });
  expect_passed(child);
  EXPECT_EQ(acqtest::body_log(child),
            "[E] {*:int osc_WriteDataIntoMemory(hl_channel_t, bool)}(*) Wrong channel -1\n"
            "[E] {*:int osc_SetUnlockTrigger(hl_channel_t)}(*) Wrong channel -1\n");
}

TEST(AcqEntryPoints, ANegativeChannelFailsTheChannelCheck) {
  auto board = sim::board().model(acqtest::kKa).build();
  const auto child = started([&] {
    float value = 0;
    EXPECT_EQ(hl_AcqSetOffset(-1, 1.0f), 24);
    EXPECT_EQ(hl_AcqAxiGetOffset(-1, &value), 24);
    // The trigger level has a channel type and a check of its own: its message also prints the
    // channel, unlike the other two.
    EXPECT_EQ(hl_AcqSetTriggerLevel(-1, 0.1f), 24);
  });
  expect_passed(child);
  EXPECT_EQ(acqtest::body_log(child),
            "[E] {*:int acq_SetOffset(hl_channel_t, float)}(*) Channel is larger than allowed\n"
            "[E] {*:int acq_axi_GetOffset(hl_channel_t, float*)}(*) Channel is larger than allowed\n"
            "[E] {*:int acq_SetTriggerLevel(hl_channel_trigger_t, float)}(*) Channel is larger than allowed: -1\n");
}

TEST(AcqEntryPoints, CountFormsLimitACopyOfTheCount) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    // Longer than the ring of 16384 samples and filled with 0x55, so the place where the copy
    // stopped can be seen.
    std::vector<int16_t> buffer(20000, 0x55);
    // The length is passed by value, so the caller gets 0 and no word that fewer samples were
    // delivered than asked for.
    EXPECT_EQ(hl_AcqGetDataRawNP(0, 0, buffer.data(), 20000), 0);
    EXPECT_EQ(buffer[16383], 0);
    EXPECT_EQ(buffer[16384], 0x55);
    // Positions 0 to 7 are inclusive and need eight places. With room for seven the call fails; it
    // does not deliver a shortened result.
    EXPECT_EQ(hl_AcqGetDataPosRawNP(0, 0, 7, buffer.data(), 7), 14);
  }));
}

TEST(AcqEntryPoints, TheResetNamesItsFailingDefaults) {
  auto board = sim::board().model(acqtest::kKa).build();
  // The API is not started, so the first default already fails. Only one acq_SetDefault line is
  // expected although the board has two inputs, which means the loop stops at the first failure.
  const auto child = acqtest::down([] { EXPECT_EQ(hl_AcqReset(), 27); });
  expect_passed(child);
  // Compared without body_log, as no set-up marker is written when the API stays down. Each
  // message ends in its own newline, hence the empty line after it.
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:int acq_SetDefaultAll()}(*) acq_SetDefault((hl_channel_t)i) returned \"Api not initialized\"\n\n"
            "[E] {*:int hl_AcqReset()}(*) acq_SetDefaultAll() returned \"Api not initialized\"\n\n");
}

TEST(BufferSets, HoldTheArraysAskedForAndNothingElse) {
  // The three flags ask for 16-bit counts, double volts and float volts, in that order; here the
  // doubles are left out.
  buffers_t* set = hl_createBuffer(2, 16384, true, false, true);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->channel_count, 2);
  EXPECT_EQ(set->buffer_length, 16384u);
  EXPECT_FALSE(set->calib_counts);
  EXPECT_TRUE(set->calib_volts);
  // All four slots are examined: those beyond the two channels must be null, as the deleting code
  // and callers can only tell an absent array by that.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(set->counts_int16[i] != nullptr, i < 2) << i;
    EXPECT_EQ(set->volts_float[i] != nullptr, i < 2) << i;
    EXPECT_EQ(set->volts_double[i], nullptr) << i;
  }
  set->counts_int16[1][16383] = 7;  // the whole length is there
  hl_deleteBuffer(set);
  // Deleting frees the arrays, clears their pointers and sets the length to 0, but the set itself
  // stays valid and belongs to the caller, who releases it with free.
  EXPECT_EQ(set->buffer_length, 0u);
  EXPECT_EQ(set->counts_int16[0], nullptr);
  hl_deleteBuffer(set);  // a second delete finds nothing to free
  hl_deleteBuffer(nullptr);
  std::free(set);

  buffers_t* empty = hl_createBuffer(0, 16384, true, true, true);
  ASSERT_NE(empty, nullptr);
  // With no channels there are no arrays to release, so freeing the set alone is enough.
  EXPECT_EQ(empty->counts_int16[0], nullptr);
  std::free(empty);

  // An allocation of zero bytes may legally return null, so a null array must not be taken for
  // lack of memory when the length is 0.
  buffers_t* none = hl_createBuffer(1, 0, true, true, true);
  ASSERT_NE(none, nullptr) << "a length of 0 is not a failure";
  hl_deleteBuffer(none);
  std::free(none);

  buffers_t* four = hl_createBuffer(4, 8, false, true, false);
  ASSERT_NE(four, nullptr) << "four channels are allowed";
  for (int i = 0; i < 4; ++i) EXPECT_NE(four->volts_double[i], nullptr) << i;
  hl_deleteBuffer(four);
  std::free(four);
}

TEST(BufferSets, MoreThanFourChannelsIsRefusedWithALine) {
  // Needs no API and no board; the child serves to capture what the call writes to standard error.
  const auto child = acqtest::down([] { EXPECT_EQ(hl_createBuffer(5, 16, true, true, true), nullptr); });
  expect_passed(child);
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:buffers_t* hl_createBuffer(uint8_t, uint32_t, bool, bool, bool)}(*) "
            "The number of channels is more than allowed\n");
}

TEST(BufferSets, ALengthWhoseBytesDoNotFitIsRefused) {
  // With a wider size_t both products fit, and the calls would really try to allocate gigabytes.
  if (sizeof(std::size_t) > 4) GTEST_SKIP() << "only a 32-bit size_t can overflow here";
  // 0x20000000 doubles are 4 GiB: the size wraps to 0 in 32 bits.
  EXPECT_EQ(hl_createBuffer(1, 0x20000000, false, true, false), nullptr);
  // The largest length times two bytes is 0x1FFFFFFFE, which in 32 bits wraps to 0xFFFFFFFE.
  // Unlike the wrap to 0 above, the result still looks like a large, plausible size.
  EXPECT_EQ(hl_createBuffer(4, std::numeric_limits<uint32_t>::max(), true, false, false), nullptr);
}

}  // namespace
