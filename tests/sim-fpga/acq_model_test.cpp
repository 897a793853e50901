// The acquisition blocks' model driven as software drives the hardware: whole-word
// writes of the lane and channel registers, then what the blocks show.
#include "fpga.h"
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"
#include "signal_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
    // The second's samples came before the trigger, which fires within a period.
    const std::uint32_t pre = sw.read(ch.map, ch.pre_trigger);
    EXPECT_GE(pre, 125000000u) << c.name;
    EXPECT_LE(pre, 125000000u + 125) << c.name;
    const auto ring = sw.ring(c.lane);
    const std::uint32_t trigger = sw.read(ch.map, ch.trigger_pointer);
    for (std::uint32_t back = 1; back <= kRingWords / 2; ++back) {
      ASSERT_NE(ring[(trigger + kRingWords - back) % kRingWords], kOldWord)
          << c.name << ": " << back << " samples before the trigger";
    }
    EXPECT_EQ(std::count(ring.begin(), ring.end(), kOldWord), 0) << c.name;
  }
}


// A level source fires at the first sample at or beyond its input's own threshold
// after one beyond the hysteresis on the other side. The inputs carry squares of
// exact codes: 1 MHz, 63 samples high, then 62 low.
TEST(AcquisitionModel, ALevelFiresOnItsOwnInputsThresholdPastTheHysteresis) {
  struct Case {
    const char* name;
    std::uint32_t source;
    std::int32_t threshold_a, threshold_b, hysteresis;
    std::int32_t low, high;  // of the square on the source's input
    bool fires;
  };
  const Case cases[] = {
      {"rising, reaching the threshold exactly", 2, 1000, 5000, 100, -1000, 1000, true},
      {"rising, not below the hysteresis", 2, 1000, 5000, 2000, -500, 2000, false},
      {"rising, just below the hysteresis", 2, 1000, 5000, 2000, -1001, 2000, true},
      {"falling, reaching the threshold exactly", 3, -1000, 5000, 100, -1000, 1000, true},
      {"falling, not above the hysteresis", 3, -1000, 5000, 2500, -2000, 1500, false},
      {"input 2 rising on its own threshold", 4, 5000, 1000, 100, -2000, 1000, true},
      {"input 2 rising, input 1's threshold reached", 4, 0, 5000, 100, -2000, 2000, false},
      {"input 2 falling on its own threshold", 5, 5000, -1000, 100, -1000, 2000, true},
  };
  for (const auto& c : cases) {
    const int input = c.source < 4 ? 0 : 1;
    // Volts of a whole code at 1 V full scale and 14 bits: the square's two codes.
    const double high = c.high / 8192.0, low = c.low / 8192.0;
    auto board = sim::board()
                     .model("BRISCA_KA_v1.0")
                     .noise(1, 0)
                     .input(input, {sim::Shape::square, (high - low) / 2, 1e6, (high + low) / 2, 0})
                     .input(1 - input, {sim::Shape::dc, 0, 0, c.low / 8192.0, 0})
                     .build();
    const Software sw(board);
    sw.set_up(0, 1, kRingWords / 2);
    sw.write(1, channel(0).threshold, sim::code_word(c.threshold_a, 14));
    sw.write(1, channel(1).threshold, sim::code_word(c.threshold_b, 14));
    sw.write(1, channel(input).hysteresis, static_cast<std::uint32_t>(c.hysteresis));
    sw.start(0, true);
    sw.source(0, c.source);
    ASSERT_EQ(sw.triggered(0), c.fires) << c.name;
    if (!c.fires) continue;
    const auto ring = sw.ring(input);
    const std::uint32_t trigger = sw.read(1, channel(0).trigger_pointer);
    const bool rising = c.source % 2 == 0;
    EXPECT_EQ(sim::word_code(ring[trigger], 14), rising ? c.high : c.low) << c.name << ": the trigger sample";
    EXPECT_EQ(sim::word_code(ring[(trigger + kRingWords - 1) % kRingWords], 14), rising ? c.low : c.high)
        << c.name << ": the sample before it";
  }
}

// The ring goes on from the sample after the last one written: the write pointer
// stands the delay's samples after the trigger, the pre-trigger counter counts the
// samples since the arming, and the capture moves the clock on by what it wrote
// after the trigger.
TEST(AcquisitionModel, PointersFollowTheDelayAndTheNextCaptureContinuesTheRing) {
  for (const std::uint32_t post : {0u, 100u, kRingWords / 2, 20000u}) {
    auto board = sim::board().model("BRISCA_KA_v1.0").noise(1, 0).input(0, {sim::Shape::sine, 0.5, 1e6, 0, 0}).build();
    const Software sw(board);
    const Channel a = channel(0);
    constexpr std::uint32_t kDecimation = 4;
    sw.set_up(0, kDecimation, post);
    sw.start(0, true);
    platform::usleep(1000);  // 125000 samples, 31250 decimated
    const std::uint64_t chosen = board.clock_ns();
    sw.source(0, 1);
    ASSERT_TRUE(sw.triggered(0)) << post;
    const std::uint32_t trigger = sw.read(1, a.trigger_pointer);
    const std::uint32_t written = sw.read(1, a.write_pointer);
    EXPECT_EQ(written, (trigger + post) % kRingWords) << post;
    EXPECT_EQ(sw.read(1, a.pre_trigger), 31250u) << post;
    EXPECT_EQ(board.clock_ns(), chosen + (post + 1) * kDecimation * 8) << post << ": 8 ns a sample";

    sw.start(0, false);
    sw.start(0, true);
    sw.source(0, 1);
    ASSERT_TRUE(sw.triggered(0)) << post;
    EXPECT_EQ(sw.read(1, a.trigger_pointer), (written + 1) % kRingWords) << post << ": at once, in the next word";
    EXPECT_EQ(sw.read(1, a.pre_trigger), 0u) << post;
  }
}

// Up to the model's tap limit the ring holds exactly what the signal path's
// decimation gives, sample by sample from the trigger back, averaged or not.
TEST(AcquisitionModel, TheRingHoldsTheSignalPathsDecimatedSamples) {
  struct Case {
    std::uint32_t decimation;
    bool average;
  };
  for (const Case c : {Case{1, true}, Case{3, true}, Case{3, false}, Case{64, true}}) {
    // Eight samples at +0.5 V, eight at -0.5 V, with noise: means that are no whole codes.
    auto board = sim::board().model("BRISCA_KA_v1.0").noise(5, 0.01).input(0, {sim::Shape::square, 0.5, 7812500, 0, 0}).build();
    const Software sw(board);
    sw.set_up(0, c.decimation, 0);
    sw.set_lane(kAverage, 0, 0x01, c.average ? 1 : 0);
    sw.start(0, true);
    platform::usleep(10000);  // more than a ring of decimated samples
    sw.source(0, 1);
    ASSERT_TRUE(sw.triggered(0));
    const std::uint32_t trigger = sw.read(1, channel(0).trigger_pointer);
    const std::uint64_t k = sw.read(1, channel(0).pre_trigger);  // decimated samples since the arming at 0 ns
    std::vector<std::int32_t> expected(kRingWords);
    sim::InputPath(0).batch((k - (kRingWords - 1)) * c.decimation, c.decimation, c.average, expected);
    const auto ring = sw.ring(0);
    std::vector<std::int32_t> captured;
    for (std::uint32_t i = 1; i <= kRingWords; ++i) {
      captured.push_back(sim::word_code(ring[(trigger + i) % kRingWords], 14));
    }
    EXPECT_EQ(captured, expected) << "decimation " << c.decimation << (c.average ? ", averaged" : "");
  }
}

// The largest size of the codes a ring holds.
std::int32_t peak(const std::vector<std::uint32_t>& ring, int bits) {
  std::int32_t top = 0;
  for (const auto word : ring) top = std::max(top, std::abs(sim::word_code(word, bits)));
  return top;
}

// A sine far above the decimated rate: averaged over the decimation's samples it
// nearly cancels, while single samples, each a little further along its period,
// sweep its whole amplitude. Each channel averages as its own lane says.
TEST(AcquisitionModel, AveragingTakesTheMeanOfTheDecimationsSamplesPerChannel) {
  struct Case {
    std::uint32_t decimation;
    double periods;  // of the sine within one decimated sample
  };
  for (const Case c : {Case{8, 1 - 1.0 / 256}, Case{64, 4 - 1.0 / 64}, Case{1024, 4 - 1.0 / 64}}) {
    const sim::Signal sine{sim::Shape::sine, 0.5, 125e6 * c.periods / c.decimation, 0, 0};
    auto board = sim::board().model("BRISCA_KA_v1.0").noise(1, 0).input(0, sine).input(1, sine).build();
    const Software sw(board);
    sw.set_up(0, c.decimation, kRingWords / 2);
    for (const int averaging : {0, 1}) {
      sw.set_lane(kAverage, averaging, 0x01, 1);
      sw.set_lane(kAverage, 1 - averaging, 0x01, 0);
      sw.start(0, false);
      sw.start(0, true);
      platform::usleep(1000000);  // the whole ring from the input
      sw.source(0, 1);
      ASSERT_TRUE(sw.triggered(0));
      const std::string name = "decimation " + std::to_string(c.decimation) + ", channel " +
                               std::to_string(averaging + 1) + " averaging";
      EXPECT_LT(peak(sw.ring(averaging), 14), 4096 / 20) << name;
      EXPECT_GT(peak(sw.ring(1 - averaging), 14), 4096 * 99 / 100) << name << ": the other channel's single samples";
    }
  }
}

}  // namespace
