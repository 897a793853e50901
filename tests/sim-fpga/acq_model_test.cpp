// The acquisition blocks' model driven as software drives the hardware: whole-word
// writes of the lane and channel registers, then what the blocks show.
#include "hl_platform.h"
#include "sim/board.h"
#include "fpga/fpga.h"
#include "fpga/signal_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  // DMA: window start and end, delay, enable, the addresses at the trigger and last
  // written, and where the channel's three bits of the shared state word begin.
  std::uint32_t axi_start, axi_end, axi_delay, axi_enable, axi_trigger_pointer, axi_write_pointer;
  unsigned axi_state_shift;
};
constexpr std::uint32_t kAxiState = 0x88;

Channel channel(int index) {
  const int map = index < 2 ? 1 : 2;
  if (index % 2 == 0) return {map, 0x08, 0x20, 0x10, 0x14, 0x18, 0x1C, 0x2C, 0x10000, 0x50, 0x54, 0x58, 0x5C, 0x60, 0x64, 0};
  return {map, 0x0C, 0x24, 0x110, 0x114, 0x118, 0x11C, 0x12C, 0x20000, 0x70, 0x74, 0x78, 0x7C, 0x80, 0x84, 16};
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

  // Channel c's level at code 0 with a hysteresis of 100 codes, its decimation and
  // the samples it keeps after the trigger.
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

int channels_of(const char* model) { return sim::fpga_board(std::string_view(model))->adc_channels; }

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
  struct Case {
    const char* model;
    bool split;
    int lane;
    std::uint32_t post;
  };
  const Case cases[] = {
      {"BRISCA_KA_v1.0", false, 0, 0},
      {"BRISCA_KA_v1.0", false, 0, 100},
      {"BRISCA_KA_v1.0", false, 0, kRingWords / 2},
      {"BRISCA_KA_v1.0", false, 0, 20000},
      {"BRISCA_KA_Z7020_4CH_v1.0", true, 1, 100},
      {"BRISCA_KA_Z7020_4CH_v1.0", true, 2, 100},
  };
  for (const auto& c : cases) {
    auto board = sim::board().model(c.model).noise(1, 0).build();
    const Software sw(board);
    const Channel ch = channel(c.lane);
    const std::string name = std::string(c.model) + " lane " + std::to_string(c.lane) + " delay " + std::to_string(c.post);
    if (c.split) sw.split(true);
    // The lane's own decimation and delay count; the other channels' differ.
    for (int other = 0; other < channels_of(c.model); ++other) sw.set_up(other, 1, 5);
    constexpr std::uint32_t kDecimation = 4;
    sw.set_up(c.lane, kDecimation, c.post);
    sw.start(c.lane, true);
    platform::usleep(1000);  // 125000 samples, 31250 decimated
    const std::uint64_t chosen = board.clock_ns();
    sw.source(c.lane, 1);
    ASSERT_TRUE(sw.triggered(c.lane)) << name;
    const std::uint32_t trigger = sw.read(ch.map, ch.trigger_pointer);
    const std::uint32_t written = sw.read(ch.map, ch.write_pointer);
    EXPECT_EQ(written, (trigger + c.post) % kRingWords) << name;
    EXPECT_EQ(sw.read(ch.map, ch.pre_trigger), 31250u) << name;
    EXPECT_EQ(board.clock_ns(), chosen + (c.post + 1) * kDecimation * 8) << name << ": 8 ns a sample";

    sw.start(c.lane, false);
    sw.start(c.lane, true);
    sw.source(c.lane, 1);
    ASSERT_TRUE(sw.triggered(c.lane)) << name;
    EXPECT_EQ(sw.read(ch.map, ch.trigger_pointer), (written + 1) % kRingWords) << name << ": at once, in the next word";
    EXPECT_EQ(sw.read(ch.map, ch.pre_trigger), 0u) << name;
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

// The external trigger sources fire at the first edge of their direction from the
// moment the source is chosen, counted in samples from the arming.
TEST(AcquisitionModel, TheExternalTriggerFiresAtTheFirstEdgeOfItsDirection) {
  struct Case {
    const char* name;
    std::uint32_t source;
    std::uint64_t period_ns;  // of the edge list, 0: once
    std::uint64_t chosen_ns;
    std::optional<std::uint32_t> pre;  // samples at 125 MHz; nullopt: never fires
  };
  const Case cases[] = {
      {"rising", 6, 0, 0, 250000},
      {"falling", 7, 0, 0, 375000},
      {"rising, chosen after the edge", 6, 0, 2500000, std::nullopt},
      {"rising, chosen after the edge, repeating", 6, 5000000, 2500000, 875000},
      {"falling, chosen after the edge, repeating", 7, 5000000, 3500000, 1000000},
  };
  for (const auto& c : cases) {
    auto board = sim::board().model("BRISCA_KA_v1.0").noise(1, 0).ext_trigger({2000000, 3000000}, c.period_ns).build();
    const Software sw(board);
    sw.set_up(0, 1, 0);
    sw.start(0, true);
    if (c.chosen_ns) platform::usleep(static_cast<useconds_t>(c.chosen_ns / 1000));
    sw.source(0, c.source);
    ASSERT_EQ(sw.triggered(0), c.pre.has_value()) << c.name;
    if (!c.pre) continue;
    EXPECT_EQ(sw.read(1, channel(0).pre_trigger), *c.pre) << c.name;
  }
}

// With split trigger each lane captures its own channel alone; without it, and on a
// board that has no split trigger, lane 0 captures every channel and the other
// lanes none. Arming a lane starts the DMA state of just those channels afresh.
TEST(AcquisitionModel, EachLaneCapturesTheChannelsItGoverns) {
  struct Case {
    const char* model;
    bool split;
    int lane;
    std::vector<int> captured;
  };
  const Case cases[] = {
      {"BRISCA_KA_v1.0", true, 0, {0, 1}},
      {"BRISCA_KA_v1.0", true, 1, {}},
      {"BRISCA_KA_Z7020_4CH_v1.0", true, 1, {1}},
      {"BRISCA_KA_Z7020_4CH_v1.2", true, 2, {2}},
      {"BRISCA_KA_Z7020_4CH_v1.3", false, 0, {0, 1, 2, 3}},
      {"BRISCA_KA_Z7020_4CH_v1.0", false, 3, {}},
  };
  for (const auto& c : cases) {
    auto board = sim::board().model(c.model).noise(1, 0).build();
    const Software sw(board);
    const int channels = channels_of(c.model);
    const std::string name = std::string(c.model) + (c.split ? " split" : "") + " lane " + std::to_string(c.lane);
    sw.split(c.split);
    for (int ch = 0; ch < channels; ++ch) {
      sw.set_up(ch, 1, kRingWords / 2);
      board.write_block(channel(ch).map, channel(ch).ring, std::vector<std::uint32_t>(kRingWords, kOldWord));
      board.set_reg(channel(ch).map, kAxiState, 0x00150015);  // left from a DMA capture before
    }
    sw.start(c.lane, true);
    platform::usleep(1000);
    sw.source(c.lane, 1);
    EXPECT_EQ(sw.triggered(c.lane), !c.captured.empty()) << name;
    for (int ch = 0; ch < channels; ++ch) {
      const bool captured = std::find(c.captured.begin(), c.captured.end(), ch) != c.captured.end();
      const auto ring = sw.ring(ch);
      EXPECT_EQ(std::count(ring.begin(), ring.end(), kOldWord), captured ? 0 : kRingWords) << name << ": channel " << ch;
      const std::uint32_t state = (sw.read(channel(ch).map, kAxiState) >> channel(ch).axi_state_shift) & 0x15;
      EXPECT_EQ(state, captured ? 0u : 0x15u) << name << ": DMA state of channel " << ch;
    }
  }
}

// 16-bit little-endian samples of physical memory.
std::vector<std::uint32_t> memory_words(const sim::Board& board, std::uint64_t address, std::size_t count) {
  const auto bytes = board.physical_memory(address, 2 * count);
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i < count; ++i) words.push_back(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return words;
}

// A channel in DMA mode writes the samples of its own delay after the trigger into
// its window, wrapping inside it and never outside the reserved region; a channel
// without it leaves its window alone.
TEST(AcquisitionModel, DmaWritesTheWindowsOfTheEnabledChannelsOnly) {
  constexpr std::uint32_t kRegion = 0x1000000;  // the default board's region
  constexpr std::uint32_t kSamples = 1024;
  constexpr std::uint32_t kDmaDelay = 300;
  struct Case {
    const char* name;
    std::uint32_t start;  // of channel B's window
  };
  for (const Case c : {Case{"inside the region", kRegion + 0x10000}, Case{"reaching below it", kRegion - 0x400}}) {
    auto board = sim::board()
                     .model("BRISCA_KA_v1.0")
                     .noise(1, 0)
                     .input(0, {sim::Shape::sine, 0.5, 1e6, 0, 0})
                     .input(1, {sim::Shape::triangle, 0.4, 3e5, 0, 0})
                     .build();
    const Software sw(board);
    const Channel a = channel(0), b = channel(1);
    sw.set_up(0, 1, kRingWords / 2);
    // Channel A's window switched off; channel B's on.
    constexpr std::uint32_t kWindowA = kRegion + 0x20000;
    sw.write(1, a.axi_start, kWindowA);
    sw.write(1, a.axi_end, kWindowA + 2 * kSamples - 8);
    sw.write(1, b.axi_start, c.start);
    sw.write(1, b.axi_end, c.start + 2 * kSamples - 8);
    sw.write(1, b.axi_delay, kDmaDelay);
    sw.write(1, b.axi_enable, 1);
    sw.start(0, true);
    platform::usleep(1000);
    sw.source(0, 1);
    ASSERT_TRUE(sw.triggered(0)) << c.name;

    EXPECT_EQ(memory_words(board, kWindowA, kSamples), std::vector<std::uint32_t>(kSamples, 0)) << c.name << ": A's window";
    EXPECT_EQ(sw.read(1, kAxiState), 0x15u << b.axi_state_shift) << c.name << ": B armed, triggered, delay passed";
    const std::uint32_t trigger = sw.read(1, b.axi_trigger_pointer);
    const std::uint32_t last = sw.read(1, b.axi_write_pointer);
    const std::uint32_t last_at = (last - c.start) / 2;
    EXPECT_EQ((last_at + kSamples - (trigger - c.start) / 2) % kSamples, kDmaDelay) << c.name << ": its own delay, not the ring's";
    // The window from the sample after the last one on holds what the ring holds:
    // its i-th sample lies kDmaDelay - kSamples + i samples from the trigger.
    const auto ring = sw.ring(1);
    const std::uint32_t ring_trigger = sw.read(1, a.trigger_pointer);  // lane 0 places every ring
    const auto window = memory_words(board, c.start, kSamples);
    for (std::uint32_t i = 1; i <= kSamples; ++i) {
      const std::uint32_t at = (last_at + i) % kSamples;
      if (c.start + 2 * at < kRegion) {
        ASSERT_EQ(window[at], 0u) << c.name << ": below the region, at " << at;
        continue;
      }
      ASSERT_EQ(window[at], ring[(ring_trigger + kDmaDelay + i - kSamples + kRingWords) % kRingWords])
          << c.name << ": " << kSamples - i << " samples before the last";
    }
    // A pass armed straight after it goes on in the next sample of the window.
    sw.start(0, false);
    sw.start(0, true);
    EXPECT_EQ(sw.read(1, kAxiState), 0u) << c.name << ": arming starts the DMA state afresh";
    sw.source(0, 1);
    EXPECT_EQ(sw.read(1, b.axi_trigger_pointer), c.start + 2 * ((last_at + 1) % kSamples)) << c.name;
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
