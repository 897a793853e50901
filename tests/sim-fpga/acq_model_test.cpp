// The acquisition blocks' model driven as software drives the hardware: whole-word
// writes of the lane and channel registers, then what the blocks show.
#include "fpga.h"
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kConfig = 0x00;
constexpr std::uint32_t kTrigSource = 0x04;
constexpr std::uint32_t kAverage = 0x28;
constexpr std::uint32_t kStartWrite = 0x01;
constexpr std::uint32_t kTriggered = 0x04;
constexpr std::uint32_t kSplit = 0x20;
constexpr std::uint32_t kTrigLock = 0x10;
constexpr std::uint32_t kRingWords = 16384;

// A fast input's registers: channels A and C are the first of their block's pair,
// B and D the second; C and D sit in block 2.
struct Channel {
  int map;
  std::uint32_t threshold, hysteresis, delay, decimation, write_pointer, trigger_pointer, pre_trigger, ring;
};

Channel channel(int index) {
  const int map = index < 2 ? 1 : 2;
  if (index % 2 == 0) return {map, 0x08, 0x20, 0x10, 0x14, 0x18, 0x1C, 0x2C, 0x10000};
  return {map, 0x0C, 0x24, 0x110, 0x114, 0x118, 0x11C, 0x12C, 0x20000};
}

// Software's access: every write reaches the block's model, as the register
// accessors' writes do.
class Software {
 public:
  explicit Software(sim::Board& board) : board_(board) {}

  void write(int map, std::uint32_t offset, std::uint32_t value) const {
    sim::fpga().write({map, offset, sim::fpga().block(map)}, value);
  }
  std::uint32_t read(int map, std::uint32_t offset) const { return board_.reg(map, offset); }

  // A lane field of block 1, by read-modify-write of the whole word.
  void set_lane(std::uint32_t offset, int lane, std::uint32_t mask, std::uint32_t bits) const {
    const unsigned shift = 8u * static_cast<unsigned>(lane);
    write(1, offset, (read(1, offset) & ~(mask << shift)) | (bits << shift));
  }
  std::uint32_t lane(std::uint32_t offset, int lane) const { return (read(1, offset) >> (8 * lane)) & 0xFF; }

  void start(int lane, bool on) const { set_lane(kConfig, lane, kStartWrite, on ? kStartWrite : 0); }
  void source(int lane, std::uint32_t code) const { set_lane(kTrigSource, lane, 0x0F, code); }
  bool triggered(int lane) const { return (this->lane(kConfig, lane) & kTriggered) != 0; }
  void split(bool on) const {
    for (int lane = 0; lane < 4; ++lane) set_lane(kConfig, lane, kSplit, on ? kSplit : 0);
  }

  // Channel c captures from sample 0 of its own level, with `post` samples after
  // the trigger.
  void set_up(int c, std::uint32_t decimation, std::uint32_t post) const {
    const Channel ch = channel(c);
    write(ch.map, ch.threshold, 0);
    write(ch.map, ch.hysteresis, 100);
    write(ch.map, ch.decimation, decimation);
    write(ch.map, ch.delay, post);
  }

  std::vector<std::uint32_t> ring(int c) const { return board_.read_block(channel(c).map, channel(c).ring, kRingWords); }

 private:
  sim::Board& board_;
};

// No signal of these cases reaches this code: a word left from before the capture.
constexpr std::uint32_t kOldWord = 0x2AAA;

// A lane that fired shows source 0 until software writes one again, so that
// re-arming by start and choosing the source after a settle wait captures from the
// moment of that choice, its whole pre-trigger half taken from the input.
TEST(AcquisitionModel, ALaneThatFiredWaitsForItsSourceToBeWrittenAgain) {
  struct Case {
    const char* name;
    const char* model;
    bool split;
    int lane;  // and the channel it captures
    std::uint32_t source;
  };
  const Case cases[] = {
      {"at once", "BRISCA_KA_v1.0", false, 0, 1},
      {"input 1 rising", "BRISCA_KA_v1.0", false, 0, 2},
      {"input 2 falling, split", "BRISCA_KA_Z7020_4CH_v1.0", true, 1, 5},
      {"input 4 rising, split, block 2", "BRISCA_KA_Z7020_4CH_v1.2", true, 3, 12},
      {"lane 0 governing four inputs", "BRISCA_KA_Z7020_4CH_v1.3", false, 0, 1},
  };
  for (const auto& c : cases) {
    // 1 MHz: a level is crossed within 125 samples of any instant.
    auto board = sim::board().model(c.model).noise(1, 0).input(c.lane, {sim::Shape::sine, 0.5, 1e6, 0, 0}).build();
    const Software sw(board);
    const Channel ch = channel(c.lane);
    if (c.split) sw.split(true);
    sw.set_up(c.lane, 1, kRingWords / 2);
    constexpr std::uint32_t kNever = 9;
    for (int lane = 0; lane < 4; ++lane) sw.source(lane, lane == c.lane ? c.source : kNever);
    sw.start(c.lane, true);
    ASSERT_TRUE(sw.triggered(c.lane)) << c.name;
    EXPECT_EQ(sw.lane(kTrigSource, c.lane), kTrigLock) << c.name << ": source 0, the trigger locked";
    for (int lane = 0; lane < 4; ++lane) {
      if (lane == c.lane) continue;
      EXPECT_EQ(sw.lane(kTrigSource, lane), kNever) << c.name << ": lane " << lane << " keeps its own";
    }

    // The calibration check's re-arm: stop, start, a second's wait, then the source.
    sw.start(c.lane, false);
    board.write_block(ch.map, ch.ring, std::vector<std::uint32_t>(kRingWords, kOldWord));
    const std::uint64_t armed = board.clock_ns();
    sw.start(c.lane, true);
    EXPECT_FALSE(sw.triggered(c.lane)) << c.name << ": start alone captures nothing";
    EXPECT_EQ(board.clock_ns(), armed) << c.name;
    board.clear_log("sleep");
    platform::usleep(1000000);
    EXPECT_EQ(board.log("sleep"), std::vector<std::string>{"1000000"});
    ASSERT_EQ(board.clock_ns(), armed + 1000000000u) << c.name;
    sw.source(c.lane, c.source);
    ASSERT_TRUE(sw.triggered(c.lane)) << c.name;
    EXPECT_EQ(sw.lane(kTrigSource, c.lane), kTrigLock) << c.name << ": disarmed again";
    EXPECT_GE(sw.read(ch.map, ch.pre_trigger), 125000000u) << c.name << ": the second's samples came before the trigger";
    const auto ring = sw.ring(c.lane);
    const std::uint32_t trigger = sw.read(ch.map, ch.trigger_pointer);
    for (std::uint32_t back = 1; back <= kRingWords / 2; ++back) {
      ASSERT_NE(ring[(trigger + kRingWords - back) % kRingWords], kOldWord)
          << c.name << ": " << back << " samples before the trigger";
    }
    EXPECT_EQ(std::count(ring.begin(), ring.end(), kOldWord), 0) << c.name;
  }
}

}  // namespace
