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

// The initialisers in kBoards are positional, so the order of these members matters. The flags are
// read through has(), which decides whether an entry is expected to be refused.
struct Features {
  const char* model;
  bool split, range, coupling, filter;
};

// Translates the guard of a table entry into the flag that lets it through. Both split guards and
// the DMA twins' guard rest on the same split flag. A value outside the enumerators falls to
// false, so its entry would be expected to answer 24.
bool has(const Features& f, Guard guard) {
  switch (guard) {
    case Guard::none: return true;
    case Guard::split:
    case Guard::split_mode: return f.split;
    case Guard::dma: return true;  // every board has DMA; the DMA guard has its own test
    case Guard::dma_split: return f.split;
    case Guard::range: return f.range;
    case Guard::coupling: return f.coupling;
    case Guard::filter: return f.filter;
  }
  return false;
}

// split_mode is left out on purpose: the pass flag opens the per-channel twins, while the calls
// that switch the mode itself stay tied to the board.
bool is_twin(Guard guard) { return guard == Guard::split || guard == Guard::dma_split; }

// Split, range, coupling, filter, in that order. Each of the four is false on at least one board,
// so each kind of refusal is exercised; a board added here should keep that true.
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
        if (has(board_features, e.guard)) continue;
        // 0x130 / 4 is 76 words, enough to take in the second channel's registers around 0x114.
        // The snapshot is taken anew for each entry, so a change is blamed on the entry that made
        // it.
        const auto registers = board.read_block(1, 0, 0x130 / 4);
        const auto bus = board.log("i2c").size();
        // Must come right before the call, because scratch_untouched() judges this entry's outputs
        // and not what an earlier one left.
        entries::reset_scratch();
        EXPECT_EQ(e.call(), 24) << board_features.model << " " << e.name;
        EXPECT_TRUE(entries::scratch_untouched()) << board_features.model << " " << e.name;
        EXPECT_EQ(board.read_block(1, 0, 0x130 / 4), registers) << board_features.model << " " << e.name;
        EXPECT_EQ(board.log("i2c").size(), bus) << board_features.model << " " << e.name;
      }
      // The pass flag lets every twin act on channel 1 instead.
      hl_AcqSetSplitTriggerPass(true);
      // Runs after the refusals, since with the flag set the twins would no longer answer 24. The
      // check is for "not 24" and not for 0: the guard has to be out of the way, but a call may
      // still fail for another reason.
      for (const auto& e : entries::kEntries) {
        if (is_twin(e.guard)) {
          EXPECT_NE(e.call(), 24) << board_features.model << " " << e.name;
        }
      }
      hl_AcqSetSplitTriggerPass(false);
    });
    expect_passed(child);
    // The refusal is silent: a status and no error line. The twins called under the pass flag
    // share this log, so they must not log an error either.
    EXPECT_EQ(acqtest::body_log(child).find("[E]"), std::string::npos) << board_features.model << acqtest::body_log(child);
  }
}

TEST(AcqEntryPoints, WhatReachesTheBlockAnswers27WhileItIsNotMapped) {
  // Between them these two boards have all four features, so an entry refused by its guard on one
  // gets past it on the other and has to answer for the block.
  for (const char* model : {acqtest::k4Ch, acqtest::kKd}) {
    auto board = sim::board().model(model).build();
    expect_passed(acqtest::down([&] {
      hl_CalibInit();
      // The same pass over the table runs twice, before hl_InitReset and after hl_Release, because
      // a released block must answer like one that was never mapped.
      const auto check_all = [&](const char* when) {
        for (const auto& e : entries::kEntries) {
          entries::reset_scratch();
          const int status = e.call();
          if (e.block) {
            // A guard still answers first.
            if (status != 24) {
              // On kKd, for example, a split entry answers 24 and is skipped here, while a range
              // entry passes its guard and must give 27.
              EXPECT_EQ(status, 27) << model << " " << when << " " << e.name;
            }
            EXPECT_TRUE(entries::scratch_untouched()) << model << " " << when << " " << e.name;
            // The count is an in-out argument that a successful read may lower to the ring's
            // length. A refused call has to hand it back as given.
            EXPECT_EQ(entries::g_count, entries::g_count_given) << model << " " << when << " " << e.name;
          } else {
            // An entry that does not need the block may succeed or fail in its own way, as long as
            // it does not blame the mapping.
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

// kKd switches its range with relays on the I2C bus, so a gain call that checked the mapping too
// late would show up in the bus log. lv[0] being true means the channel still sits in its low
// range.
TEST(AcqEntryPoints, NoRelayMovesBeforeStartUp) {
  auto board = sim::board().model(acqtest::kKd).build();
  expect_passed(acqtest::down([&] {
    EXPECT_EQ(hl_AcqSetGain(0, 1), 27);
    EXPECT_EQ(hl_AcqStart(), 27);
    EXPECT_EQ(hl_AcqReset(), 27);
    EXPECT_TRUE(board.log("i2c").empty());
    EXPECT_TRUE(board.relays().lv[0]);
  }));
}

// kKa has no split trigger, so both the twin and the mode call answer 24 until the flag is set.
// With it, a call naming channel index 1 lands in the first channel's registers.
TEST(AcqEntryPoints, TwinsActOnChannelOneOnlyWithThePassFlag) {
  auto board = sim::board().model(acqtest::kKa).build();
  expect_passed(started([&] {
    EXPECT_EQ(hl_AcqSetDecimationCh(1, HL_DEC_8), 24);
    EXPECT_EQ(hl_AcqSetSplitTrigger(true), 24);
    bool pass = true;
    EXPECT_EQ(hl_AcqGetSplitTriggerPass(&pass), 0);
    EXPECT_FALSE(pass);
    ASSERT_EQ(hl_AcqSetSplitTriggerPass(true), 0);
    EXPECT_EQ(hl_AcqSetDecimationCh(1, HL_DEC_8), 0);
    // HL_DEC_8 arrives as 8 at 0x14. The second channel's copy lies 0x100 higher, at 0x114, and
    // must stay 0.
    EXPECT_EQ(board.reg(1, 0x14), 8u) << "channel 1's decimation";
    EXPECT_EQ(board.reg(1, 0x114), 0u);
    // The DMA form writes the same register 0x14, so 16 replaces the 8 from above.
    EXPECT_EQ(hl_AcqAxiSetDecimationFactorCh(1, 16), 0);
    EXPECT_EQ(board.reg(1, 0x14), 16u);
    EXPECT_EQ(hl_AcqAxiSetOffset(1, 0.5f), 0) << "no guard";
  }));
}

TEST(AcqEntryPoints, ThePointerAtTheTriggerFollowsTheSplitTriggerMode) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  // Four different values, so the number that comes back tells which register was read: 3 and 7
  // are the write pointers, 5 and 9 the pointers at the trigger. They are not rewritten later;
  // what changes is the register the library picks.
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

// Shifting by a negative count is undefined in C++, so the channel has to be checked before a bit
// mask is made from it. The call still answers 0; the refusal shows in the two log lines and in
// registers that stay 0.
TEST(AcqEntryPoints, ANegativeChannelIsRefusedNeverShifted) {
  auto board = sim::board().model(acqtest::k4Ch2).build();
  // Cleared beforehand so that a stray bit set by the start would be visible.
  board.set_reg(1, 0x00, 0x00000000);
  const auto child = started([&] {
    EXPECT_EQ(hl_AcqStartCh(-1), 0);
    EXPECT_EQ(board.reg(1, 0x00), 0u);
    EXPECT_EQ(board.reg(1, 0x94), 0u);
  });
  expect_passed(child);
  EXPECT_EQ(acqtest::body_log(child),
            "[E] {*:int osc_WriteDataIntoMemory(hl_channel_t, bool)}(*) Wrong channel -1\n"
            "[E] {*:int osc_SetUnlockTrigger(hl_channel_t)}(*) Wrong channel -1\n");
}

// These calls turn -1 away with 24 and one line apiece. The trigger level's line carries the
// number because it comes from the check of the trigger selector, which precedes the channel
// check.
TEST(AcqEntryPoints, ANegativeChannelFailsTheChannelCheck) {
  auto board = sim::board().model(acqtest::kKa).build();
  const auto child = started([&] {
    float value = 0;
    EXPECT_EQ(hl_AcqSetOffset(-1, 1.0f), 24);
    EXPECT_EQ(hl_AcqAxiGetOffset(-1, &value), 24);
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
    // The ring reads as 0, so the 0x55 filling separates elements that were written from those
    // left alone.
    std::vector<int16_t> buffer(20000, 0x55);
    // The count goes in by value, so the caller is not told of the limit. Of the 20000 asked for,
    // 16384 are written: index 16383 is the last one touched.
    EXPECT_EQ(hl_AcqGetDataRawNP(0, 0, buffer.data(), 20000), 0);
    EXPECT_EQ(buffer[16383], 0);
    EXPECT_EQ(buffer[16384], 0x55);
    // Both ends belong to the window: 0 to 7 is 8 samples, and room for 7 answers 14.
    EXPECT_EQ(hl_AcqGetDataPosRawNP(0, 0, 7, buffer.data(), 7), 14);
  }));
}

TEST(AcqEntryPoints, TheResetNamesItsFailingDefaults) {
  auto board = sim::board().model(acqtest::kKa).build();
  const auto child = acqtest::down([] { EXPECT_EQ(hl_AcqReset(), 27); });
  expect_passed(child);
  // The failure climbs through two levels, each adding a line. There is one line for
  // acq_SetDefault although the board has two channels, so the loop stops at the first that fails.
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:int acq_SetDefaultAll()}(*) acq_SetDefault((hl_channel_t)i) returned \"Api not initialized\"\n\n"
            "[E] {*:int hl_AcqReset()}(*) acq_SetDefaultAll() returned \"Api not initialized\"\n\n");
}

TEST(BufferSets, HoldTheArraysAskedForAndNothingElse) {
  // The three flags ask for the int16, double and float arrays in that order, which is why
  // volts_double stays null here.
  buffers_t* set = hl_createBuffer(2, 16384, true, false, true);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->channel_count, 2);
  EXPECT_EQ(set->buffer_length, 16384u);
  // A new set reads counts uncalibrated and volts calibrated until the caller changes these flags.
  EXPECT_FALSE(set->calib_counts);
  EXPECT_TRUE(set->calib_volts);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(set->counts_int16[i] != nullptr, i < 2) << i;
    EXPECT_EQ(set->volts_float[i] != nullptr, i < 2) << i;
    EXPECT_EQ(set->volts_double[i], nullptr) << i;
  }
  set->counts_int16[1][16383] = 7;  // the whole length is there
  // Frees the arrays and clears the fields, but leaves the structure to the caller. That is why
  // the set can still be read below and needs std::free afterwards.
  hl_deleteBuffer(set);
  EXPECT_EQ(set->buffer_length, 0u);
  EXPECT_EQ(set->counts_int16[0], nullptr);
  hl_deleteBuffer(set);  // a second delete finds nothing to free
  hl_deleteBuffer(nullptr);
  std::free(set);

  buffers_t* empty = hl_createBuffer(0, 16384, true, true, true);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->counts_int16[0], nullptr);
  std::free(empty);

  // An allocator may return null for zero bytes, so a null array must not be taken for a lack of
  // memory when the length is 0.
  buffers_t* none = hl_createBuffer(1, 0, true, true, true);
  ASSERT_NE(none, nullptr) << "a length of 0 is not a failure";
  hl_deleteBuffer(none);
  std::free(none);
}

// The set has four slots for each kind of array, so a fifth channel would have nowhere to go.
TEST(BufferSets, MoreThanFourChannelsIsRefusedWithALine) {
  const auto child = acqtest::down([] { EXPECT_EQ(hl_createBuffer(5, 16, true, true, true), nullptr); });
  expect_passed(child);
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:buffers_t* hl_createBuffer(uint8_t, uint32_t, bool, bool, bool)}(*) "
            "The number of channels is more than allowed\n");
}

TEST(BufferSets, ALengthWhoseBytesDoNotFitIsRefused) {
  if (sizeof(std::size_t) > 4) GTEST_SKIP() << "only a 32-bit size_t can overflow here";
  // 0x20000000 doubles are 4 GiB: the size wraps to 0 in 32 bits.
  EXPECT_EQ(hl_createBuffer(1, 0x20000000, false, true, false), nullptr);
  // Here 4294967295 * 2 wraps to 0xFFFFFFFE and not to 0, so testing the product for zero would
  // not be enough to catch it.
  EXPECT_EQ(hl_createBuffer(4, std::numeric_limits<uint32_t>::max(), true, false, false), nullptr);
}

}  // namespace
