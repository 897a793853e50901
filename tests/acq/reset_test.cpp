// The acquisition reset: the register writes and relay pulses it makes, the
// defaults it leaves, and a board whose reserved region cannot be read.
#include "acq_handler.h"
#include "acq_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using acqtest::expect_passed;
using acqtest::started;

// "offset value" of every write to block 1, in order.
std::vector<std::string> block_writes(const sim::Board& board) {
  std::vector<std::string> writes;
  for (const auto& line : board.log("reg")) {
    if (!line.starts_with("write map=1 ")) continue;
    writes.push_back(line.substr(line.find("offset=") + 7, 7) + " " + line.substr(line.find("value=") + 6));
  }
  return writes;
}

TEST(AcqReset, WritesEveryChannelsDefaultsAndPulsesItsRelays) {
  auto board = sim::board().model(acqtest::kKd).build();
  expect_passed(started([&] {
    board.log_registers({1});
    board.clear_log("reg");
    board.clear_log("i2c");
    ASSERT_EQ(hl_AcqReset(), 0);
    // Per channel: averaging, source, arm keep, decimation, delay (then in ns),
    // level and hysteresis, both again around the attenuator's pulse with the
    // filters of the range, DMA off, its empty window at the region's start, its
    // delay twice; at the end the state machine's reset. Channel 2's decimation
    // keeps the delay that channel 1 left in nanoseconds.
    const std::vector<std::string> expected{
        "0x00028 0x00000001", "0x00004 0x00000000", "0x00000 0x00000000", "0x00014 0x00000001",
        "0x00010 0x00002000", "0x00010 0x00002000", "0x00008 0x00000000", "0x00020 0x0000000A",
        "0x00008 0x00000000", "0x00020 0x0000000A", "0x00030 0x00007D93", "0x00034 0x000437C7",
        "0x00038 0x00D9999A", "0x0003C 0x00002666", "0x0005C 0x00000000", "0x00050 0x01000000",
        "0x00054 0x00FFFFF8", "0x00058 0x00000000", "0x00058 0x00000000", "0x00028 0x00000101",
        "0x00004 0x00000000", "0x00000 0x00000000", "0x00114 0x00000001", "0x00110 0x00002000",
        "0x00110 0x00002000", "0x00110 0x00002000", "0x0000C 0x00000000", "0x00024 0x0000000A",
        "0x0000C 0x00000000", "0x00024 0x0000000A", "0x00040 0x00007D93", "0x00044 0x000437C7",
        "0x00048 0x00D9999A", "0x0004C 0x00002666", "0x0007C 0x00000000", "0x00070 0x01000000",
        "0x00074 0x00FFFFF8", "0x00078 0x00000000", "0x00078 0x00000000", "0x00000 0x00000002",
    };
    EXPECT_EQ(block_writes(board), expected);
    // Attenuator 1 to 1:1, coupling 1 to DC, then the same for input 2.
    const std::vector<std::string> relays{
        "0x20 read-byte-data 0x02 -> 0x00", "0x20 write-byte-data 0x02 0x40", "0x20 read-byte-data 0x02 -> 0x40",
        "0x20 write-byte-data 0x02 0x00",   "0x20 read-byte-data 0x02 -> 0x00", "0x20 write-byte-data 0x02 0x08",
        "0x20 read-byte-data 0x02 -> 0x08", "0x20 write-byte-data 0x02 0x00",   "0x20 read-byte-data 0x02 -> 0x00",
        "0x20 write-byte-data 0x02 0x10",   "0x20 read-byte-data 0x02 -> 0x10", "0x20 write-byte-data 0x02 0x00",
        "0x20 read-byte-data 0x02 -> 0x00", "0x20 write-byte-data 0x02 0x02",   "0x20 read-byte-data 0x02 -> 0x02",
        "0x20 write-byte-data 0x02 0x00",
    };
    EXPECT_EQ(board.log("i2c"), relays);
    EXPECT_EQ(board.relays(), sim::RelayPositions{});
  }));
}

TEST(AcqReset, LeavesEveryChannelAtItsDefaults) {
  auto board = sim::board().model(acqtest::k4Ch).build();
  expect_passed(started([&] {
    for (int channel = 0; channel < 4; ++channel) {
      acq_SetGain(channel, 1);
      acq_SetDecimationFactor(channel, 64);
      acq_SetTriggerSrc(channel, 5);
      acq_axi_SetTriggerDelay(channel, 77);
    }
    ASSERT_EQ(hl_AcqReset(), 0);
    for (int channel = 0; channel < 4; ++channel) {
      int range = -1;
      uint32_t factor = 0;
      hl_acq_trig_src_t source = -1;
      int32_t delay = -1;
      int32_t dma_delay = -1;
      float level = -1, hyst = -1;
      bool averaging = false;
      acq_GetGain(channel, &range);
      acq_GetDecimationFactor(channel, &factor);
      acq_GetTriggerSrc(channel, &source);
      acq_GetTriggerDelay(channel, &delay);
      acq_axi_GetTriggerDelay(channel, &dma_delay);
      acq_GetChannelThreshold(channel, &level);
      acq_GetChannelThresholdHyst(channel, &hyst);
      acq_GetAveraging(channel, &averaging);
      EXPECT_EQ(range, 0) << channel;
      EXPECT_EQ(factor, 1u) << channel;
      EXPECT_EQ(source, 0) << channel;
      EXPECT_EQ(delay, 0) << channel;
      EXPECT_EQ(dma_delay, 0) << channel;
      EXPECT_FLOAT_EQ(level, 0.0f) << channel;
      EXPECT_FLOAT_EQ(hyst, 0.005f) << channel;
      EXPECT_TRUE(averaging) << channel;
    }
    // The delay was last given in nanoseconds: a decimation change keeps it in time.
    acq_SetTriggerDelayNs(0, 800);
    acq_SetDecimation(0, HL_DEC_4);
    int32_t delay = 0;
    acq_GetTriggerDelay(0, &delay);
    EXPECT_EQ(delay, 25);
  }));
}

TEST(AcqReset, AnUnreadableRegionIsLoggedPerChannelAndTheResetGoesOn) {
  auto board = sim::board().model(acqtest::kKa).reserved_memory_node(std::nullopt).build();
  const auto child = started([&] { EXPECT_EQ(hl_AcqReset(), 0); });
  expect_passed(child);
  const std::string unreadable =
      "[FATAL ERROR] Error open: /sys/firmware/devicetree/base/reserved-memory/buffer@1000000/reg\n";
  const std::string refused =
      "[E] {*:int acq_axi_SetBufferSamples(hl_channel_t, uint32_t, uint32_t)}(*) "
      "The address must be greater than 8 bytes. Address: 0x0\n";
  EXPECT_EQ(acqtest::body_log(child), unreadable + unreadable + refused + unreadable + unreadable + refused);
}

}  // namespace
