// The channel check of the acquisition logic: every per-channel operation that
// runs it refuses a channel the board does not have before it reads or writes
// anything, on two- and four-input boards.
#include "acq_handler.h"
#include "acq_testing.h"
#include "entry_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using entries::count;
using entries::o;

// One row of the refusal table: an operation with every argument but the channel already chosen.
// The rows use lambdas that capture nothing, which convert to plain function pointers, so the
// whole table can be constexpr.
struct Checked {
  // Appears only in failure messages. It keeps rows apart that call the same function, such as
  // switching the DMA mode on and off.
  const char* name;
  // Differs from the called function where that one forwards before any check: acq_GetDataV is
  // reported by acq_GetDataVEx, and acq_axi_SetBufferBytes by acq_axi_SetBufferSamples. The text
  // must match the logged signature to the letter, without its return type, which the test puts in
  // front.
  const char* reporter;  // the operation whose line the check writes
  int (*call)(hl_channel_t channel);
};

// The test knows only the operations listed here, so a new per-channel operation is covered once
// it has a row. The output arguments are made inside each lambda, hence after the test has reset
// the scratch area for that call. Arguments other than the channel should be acceptable ones, or
// another refusal could answer first.
constexpr Checked kChecked[] = {
    {"acq_SetOffset", "acq_SetOffset(hl_channel_t, float)", [](hl_channel_t c) { return acq_SetOffset(c, 0.5f); }},
    {"acq_GetOffset", "acq_GetOffset(hl_channel_t, float*)",
     [](hl_channel_t c) { return acq_GetOffset(c, o<float>()); }},
    {"acq_GetDataRaw", "acq_GetDataRaw(hl_channel_t, uint32_t, uint32_t*, int16_t*, bool)",
     [](hl_channel_t c) { return acq_GetDataRaw(c, 0, count(8), o<int16_t>(), false); }},
    {"acq_GetDataRaw calibrated", "acq_GetDataRaw(hl_channel_t, uint32_t, uint32_t*, int16_t*, bool)",
     [](hl_channel_t c) { return acq_GetDataRaw(c, 0, count(8), o<int16_t>(), true); }},
    {"acq_GetDataPosRaw", "acq_GetDataPosRaw(hl_channel_t, uint32_t, uint32_t, int16_t*, uint32_t*)",
     [](hl_channel_t c) { return acq_GetDataPosRaw(c, 0, 7, o<int16_t>(), count(4)); }},
    {"acq_GetOldestDataRaw", "acq_GetOldestDataRaw(hl_channel_t, uint32_t*, int16_t*)",
     [](hl_channel_t c) { return acq_GetOldestDataRaw(c, count(8), o<int16_t>()); }},
    {"acq_GetLatestDataRaw", "acq_GetLatestDataRaw(hl_channel_t, uint32_t*, int16_t*)",
     [](hl_channel_t c) { return acq_GetLatestDataRaw(c, count(8), o<int16_t>()); }},
    {"acq_GetDataV", "acq_GetDataVEx(hl_channel_t, uint32_t, uint32_t*, void*, bool)",
     [](hl_channel_t c) { return acq_GetDataV(c, 0, count(8), o<float>()); }},
    {"acq_GetDataVEx", "acq_GetDataVEx(hl_channel_t, uint32_t, uint32_t*, void*, bool)",
     [](hl_channel_t c) { return acq_GetDataVEx(c, 0, count(8), o<double>(), false); }},
    {"acq_GetDataPosV", "acq_GetDataPosV(hl_channel_t, uint32_t, uint32_t, float*, uint32_t*)",
     [](hl_channel_t c) { return acq_GetDataPosV(c, 0, 7, o<float>(), count(4)); }},
    {"acq_GetOldestDataV", "acq_GetOldestDataV(hl_channel_t, uint32_t*, float*)",
     [](hl_channel_t c) { return acq_GetOldestDataV(c, count(8), o<float>()); }},
    {"acq_GetLatestDataV", "acq_GetLatestDataV(hl_channel_t, uint32_t*, float*)",
     [](hl_channel_t c) { return acq_GetLatestDataV(c, count(8), o<float>()); }},
    {"acq_GetDataInBuffer", "acq_GetDataInBuffer(hl_channel_t, uint32_t, uint32_t*, int32_t, buffers_t*)",
     [](hl_channel_t c) { return acq_GetDataInBuffer(c, 0, count(8), 0, entries::set()); }},
    {"acq_GetGain", "acq_GetGain(hl_channel_t, hl_pinState_t*)",
     [](hl_channel_t c) { return acq_GetGain(c, o<hl_pinState_t>()); }},
    {"acq_GetGainV", "acq_GetGainV(hl_channel_t, float*)", [](hl_channel_t c) { return acq_GetGainV(c, o<float>()); }},
    {"acq_SetGain", "acq_SetGain(hl_channel_t, hl_pinState_t)", [](hl_channel_t c) { return acq_SetGain(c, 1); }},
    {"acq_GetAC_DC", "acq_GetAC_DC(hl_channel_t, hl_acq_ac_dc_mode_t*)",
     [](hl_channel_t c) { return acq_GetAC_DC(c, o<hl_acq_ac_dc_mode_t>()); }},
    {"acq_SetAC_DC", "acq_SetAC_DC(hl_channel_t, hl_acq_ac_dc_mode_t)",
     [](hl_channel_t c) { return acq_SetAC_DC(c, HL_AC); }},
    {"acq_SetChannelThreshold", "acq_SetChannelThreshold(hl_channel_t, float)",
     [](hl_channel_t c) { return acq_SetChannelThreshold(c, 0.1f); }},
    {"acq_GetChannelThreshold", "acq_GetChannelThreshold(hl_channel_t, float*)",
     [](hl_channel_t c) { return acq_GetChannelThreshold(c, o<float>()); }},
    {"acq_SetChannelThresholdHyst", "acq_SetChannelThresholdHyst(hl_channel_t, float)",
     [](hl_channel_t c) { return acq_SetChannelThresholdHyst(c, 0.01f); }},
    {"acq_GetChannelThresholdHyst", "acq_GetChannelThresholdHyst(hl_channel_t, float*)",
     [](hl_channel_t c) { return acq_GetChannelThresholdHyst(c, o<float>()); }},
    {"acq_UpdateAcqFilter", "acq_UpdateAcqFilter(hl_channel_t)", [](hl_channel_t c) { return acq_UpdateAcqFilter(c); }},
    {"acq_SetEqFilterBypass", "acq_SetEqFilterBypass(hl_channel_t, bool)",
     [](hl_channel_t c) { return acq_SetEqFilterBypass(c, true); }},
    {"acq_GetEqFilterBypass", "acq_GetEqFilterBypass(hl_channel_t, bool*)",
     [](hl_channel_t c) { return acq_GetEqFilterBypass(c, o<bool>()); }},
    {"acq_GetFilterCalibValue", "acq_GetFilterCalibValue(hl_channel_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*)",
     [](hl_channel_t c) {
       return acq_GetFilterCalibValue(c, o<uint32_t>(0), o<uint32_t>(1), o<uint32_t>(2), o<uint32_t>(3));
     }},
    {"acq_axi_SetBufferSamples", "acq_axi_SetBufferSamples(hl_channel_t, uint32_t, uint32_t)",
     [](hl_channel_t c) { return acq_axi_SetBufferSamples(c, 0x1000000, 64); }},
    {"acq_axi_SetBufferBytes", "acq_axi_SetBufferSamples(hl_channel_t, uint32_t, uint32_t)",
     [](hl_channel_t c) { return acq_axi_SetBufferBytes(c, 0x1000000, 128); }},
    {"acq_axi_Enable on", "acq_axi_Enable(hl_channel_t, bool)", [](hl_channel_t c) { return acq_axi_Enable(c, true); }},
    {"acq_axi_Enable off", "acq_axi_Enable(hl_channel_t, bool)",
     [](hl_channel_t c) { return acq_axi_Enable(c, false); }},
    {"acq_axi_SetTriggerDelay", "acq_axi_SetTriggerDelay(hl_channel_t, int32_t)",
     [](hl_channel_t c) { return acq_axi_SetTriggerDelay(c, 5); }},
    {"acq_axi_SetTriggerDelayNs", "acq_axi_SetTriggerDelayNs(hl_channel_t, int64_t)",
     [](hl_channel_t c) { return acq_axi_SetTriggerDelayNs(c, 80); }},
    {"acq_axi_GetTriggerDelay", "acq_axi_GetTriggerDelay(hl_channel_t, int32_t*)",
     [](hl_channel_t c) { return acq_axi_GetTriggerDelay(c, o<int32_t>()); }},
    {"acq_axi_GetTriggerDelayNs", "acq_axi_GetTriggerDelayNs(hl_channel_t, int64_t*)",
     [](hl_channel_t c) { return acq_axi_GetTriggerDelayNs(c, o<int64_t>()); }},
    {"acq_axi_GetWritePointer", "acq_axi_GetWritePointer(hl_channel_t, uint32_t*)",
     [](hl_channel_t c) { return acq_axi_GetWritePointer(c, o<uint32_t>()); }},
    {"acq_axi_GetWritePointerAtTrig", "acq_axi_GetWritePointerAtTrig(hl_channel_t, uint32_t*)",
     [](hl_channel_t c) { return acq_axi_GetWritePointerAtTrig(c, o<uint32_t>()); }},
    {"acq_axi_GetBufferFillState", "acq_axi_GetBufferFillState(hl_channel_t, bool*)",
     [](hl_channel_t c) { return acq_axi_GetBufferFillState(c, o<bool>()); }},
    {"acq_axi_SetOffset", "acq_axi_SetOffset(hl_channel_t, float)",
     [](hl_channel_t c) { return acq_axi_SetOffset(c, 0.5f); }},
    {"acq_axi_GetOffset", "acq_axi_GetOffset(hl_channel_t, float*)",
     [](hl_channel_t c) { return acq_axi_GetOffset(c, o<float>()); }},
    {"acq_axi_GetDataRaw", "acq_axi_GetDataRaw(hl_channel_t, uint32_t, uint32_t*, int16_t*)",
     [](hl_channel_t c) { return acq_axi_GetDataRaw(c, 0, count(8), o<int16_t>()); }},
    {"acq_axi_GetDataV", "acq_axi_GetDataVEx(hl_channel_t, uint32_t, uint32_t*, void*, bool)",
     [](hl_channel_t c) { return acq_axi_GetDataV(c, 0, count(8), o<float>()); }},
    {"acq_axi_GetDataVEx", "acq_axi_GetDataVEx(hl_channel_t, uint32_t, uint32_t*, void*, bool)",
     [](hl_channel_t c) { return acq_axi_GetDataVEx(c, 0, count(8), o<double>(), false); }},
    {"acq_SetDefault", "acq_SetDefault(hl_channel_t)", [](hl_channel_t c) { return acq_SetDefault(c); }},
};

// Each pair of board and operation gets a child process of its own, in which every lacking channel
// is tried in turn. State is recorded before the call and compared after it, so a write that
// happens ahead of the refusal is seen even though the status is right.
TEST(AcqChannelCheck, EveryPerChannelOperationRefusesAChannelTheBoardLacksBeforeTouchingAnything) {
  struct Board {
    const char* model;
    // How many register maps to compare: the four-input board keeps its third and fourth channels
    // in map 2.
    int blocks;
    // The size of this list is also the number of log lines expected, four for the first board and
    // three for the second.
    std::vector<hl_channel_t> lacking;
  };
  // Channels 2 and 3 exist on the four-input board but not on the two-input one, so a limit fixed
  // at four would fail the first row. The value -1 catches a check that compares with the upper
  // limit alone.
  const Board boards[] = {{acqtest::kKd, 1, {2, 3, 4, -1}}, {acqtest::k4Ch, 2, {4, 5, -1}}};
  for (const auto& b : boards) {
    auto board = sim::board().model(b.model).build();
    for (const auto& e : kChecked) {
      const auto child = acqtest::started([&] {
        for (const hl_channel_t channel : b.lacking) {
          std::vector<std::vector<uint32_t>> registers;
          // 0x130 / 4 is 76 words, offsets 0x00 to 0x12C, which takes in both channels' registers
          // of a block. The sample rings from 0x10000 on are not compared.
          for (int map = 1; map <= b.blocks; ++map) registers.push_back(board.read_block(map, 0, 0x130 / 4));
          // Range and coupling changes can go out over this bus without showing in the registers.
          // Comparing the log's length, not asking for an empty log, allows for traffic made
          // during start-up.
          const auto bus = board.log("i2c").size();
          // Has to come before the call, because the untouched test below judges the scratch area
          // against this reset.
          entries::reset_scratch();
          // A missing feature gives 24 as well, but silently. The status alone therefore does not
          // prove that the channel check answered; the log lines examined by the parent do.
          EXPECT_EQ(e.call(channel), 24) << channel;
          EXPECT_TRUE(entries::scratch_untouched()) << channel;
          // A changed count would mean that the length was limited before the channel was looked
          // at.
          EXPECT_EQ(entries::g_count, entries::g_count_given) << channel;
          for (int map = 1; map <= b.blocks; ++map) {
            // Maps are numbered from 1 and the saved vectors from 0, hence the minus one.
            EXPECT_EQ(board.read_block(map, 0, 0x130 / 4), registers[static_cast<std::size_t>(map - 1)]) << channel;
          }
          EXPECT_EQ(board.log("i2c").size(), bus) << channel;
        }
      });
      const std::string where = std::string(b.model) + " " + e.name;
      // The expectations above ran in the child and reach the parent only through its exit status:
      // 1 for a failed expectation, 100 when the API did not start.
      EXPECT_EQ(child.status, 0) << where << "\n" << child.out << child.err;
      // One line per channel, from the check; a window larger than the count must
      // not be answered first.
      const auto lines = hltest::lines(acqtest::body_log(child));
      // Without this the loop below would pass on an empty log, having nothing to compare.
      EXPECT_EQ(lines.size(), b.lacking.size()) << where << "\n" << child.err;
      for (const auto& line : lines) {
        // The message does not contain the channel, so the same text holds for every line of a
        // row.
        EXPECT_EQ(line, "[E] {*:int " + std::string(e.reporter) + "}(*) Channel is larger than allowed") << where;
      }
    }
  }
}

}  // namespace
