// gen_preset run as a program on the simulated board.
#include "hltest.h"
#include "sim/board.h"
#include "sim/signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

namespace {

const std::string kTool = HL_TOOL_gen_preset;
// The block index given to reg() and read_block(). On the board of the last test the same index
// holds an acquisition block instead, so nothing may be written there.
constexpr int kGenerator = 2;

// The text names the program by kTool, the same string run() puts in front of the arguments, so
// both must stay equal.
const std::string kUsage = "Usage with file: " + kTool +
                           " -d1|-d2|-s1|-s2|-g\n"
                           "\t-d1 = DC signal 0.45V\n"
                           "\t-d2 = DC signal 1.0V\n"
                           "\t-s1 = Sine signal 0.45V\n"
                           "\t-s2 = Sine signal 4.0V\n"
                           "\t-g  = Sine signal 4.5V with gain (x5)\n";

// A board with the x5 output stage (and its relays), and one without.
constexpr const char* kWithX5 = "BRISCA_KD_v1.0";
constexpr const char* kWithoutX5 = "BRISCA_KA_v1.0";

hltest::Outcome run(std::vector<std::string> args) {
  args.insert(args.begin(), kTool);
  return hltest::run(args);
}

sim::Board calibrated(const char* model) { return sim::board().model(model).nominal_calibration().build(); }

TEST(GenPreset, ShowsItsUsageUnlessAnOddNumberOfPresetsIsGivenBeforeTouchingTheBoard) {
  // Presets are counted by kind, not by argument. None, two and four are even; "-G" and "-s1=1"
  // match no preset and count as none; "-g -g -d1" is three arguments but only two presets.
  const std::vector<std::vector<std::string>> cases{
      {}, {"-d1", "-s2"}, {"-d1", "-d2", "-s1", "-s2"}, {"-G"}, {"-s1=1"}, {"-g", "-g", "-d1"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto board = calibrated(kWithX5);
    const auto outcome = run(args);
    // An exit status keeps the low 8 bits, so -1 arrives as 255.
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.out, kUsage);
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(board.log("uio").empty());
  }
}

TEST(GenPreset, FailedStartsEndWith255) {
  {
    // Calibration is nominal here, which leaves the refused open as the only cause of failure. The
    // inner block ends this board's life before the second one is built.
    auto board = sim::board().nominal_calibration().fault("uio open errno=5").build();
    const auto outcome = run({"-s1"});
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.out, "");
  }
  auto board = sim::board().build();  // erased calibration zones
  const auto outcome = run({"-s1"});
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.out, "");
  // Only the end is compared, so other messages may come before this line.
  EXPECT_TRUE(outcome.err.ends_with("Error init calibration\n")) << outcome.err;
}

struct Expected {
  std::uint32_t step;  // counterStep of both channels
  bool x5;             // the output relays
  bool dc;             // a level rather than a sine
  double volts;        // the level, or the sine's peak, at the connector
};

// The highest and lowest volts output `channel` drives over one millisecond (a
// period of 1 kHz), sampled at 1 MHz.
std::pair<double, double> swing(const sim::Board& board, int channel) {
  constexpr std::uint64_t kRate = 1000000;
  // At 1 MHz a sample index is a time in microseconds: a clock of 5,000,000 ns gives index 5000.
  const std::uint64_t first = board.clock_ns() / 1000;
  double high = -1e9, low = 1e9;
  // Samples lie 0.36 degrees of a 1 kHz sine apart, so the nearest one misses the peak by far less
  // than the 1% tolerance used below.
  for (std::uint64_t i = 0; i < 1000; ++i) {
    const double v = board.output_volts(channel, first + i, kRate);
    high = std::max(high, v);
    low = std::min(low, v);
  }
  return {high, low};
}

TEST(GenPreset, ProgramsBothOutputsWithTheLastPresetInFixedOrder) {
  // Steps for 1 kHz: 1000 · 2^30 over 250 MHz on the x5 board, 125 MHz on the other.
  struct Case {
    std::vector<std::string> args;
    const char* model;
    Expected expected;
  };
  // The steps are cut, not rounded: 4294.97 becomes 4294 and 8589.93 becomes 8589. The row with
  // three presets shows that -g wins although it is written first. At x1 the levels are a fifth:
  // 4.0 V becomes 0.8 V and 4.5 V becomes 0.9 V.
  const Case cases[] = {
      {{"-d1"}, kWithX5, {0, false, true, 0.45}},
      {{"-d2"}, kWithX5, {0, true, true, 1.0}},
      {{"-s1"}, kWithX5, {4294, false, false, 0.45}},
      {{"-s2"}, kWithX5, {4294, true, false, 4.0}},
      {{"-g"}, kWithX5, {4294, true, true, 4.5}},
      {{"-g", "-s1", "-d1"}, kWithX5, {4294, true, true, 4.5}},
      // Without the x5 stage the gain is refused and the presets come out at x1.
      {{"-s1"}, kWithoutX5, {8589, false, false, 0.45}},
      {{"-s2"}, kWithoutX5, {8589, false, false, 0.8}},
      {{"-g"}, kWithoutX5, {8589, false, true, 0.9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + ::testing::PrintToString(c.args));
    auto board = calibrated(c.model);
    const auto eeprom = board.eeprom();
    const auto outcome = run(c.args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    const std::uint32_t config = board.reg(kGenerator, 0x000);
    // Both outputs share this word, with output 2's bit 16 places above output 1's. A clear bit
    // means running.
    EXPECT_FALSE(config & (1u << 7)) << "output 1 runs";
    EXPECT_FALSE(config & (1u << 23)) << "output 2 runs";
    // Output 2's registers repeat output 1's at 0x20 higher: 0x010 and 0x030 here, 0x004 and 0x024
    // below.
    EXPECT_EQ(board.reg(kGenerator, 0x010), c.expected.step);
    EXPECT_EQ(board.reg(kGenerator, 0x030), c.expected.step);
    EXPECT_EQ(board.reg(kGenerator, 0x004), board.reg(kGenerator, 0x024)) << "the same amplitude on both";
    // The shift binds before the mask, so this reads bits 16 to 29. Output 2 is covered by the
    // equality checked just before.
    EXPECT_EQ(board.reg(kGenerator, 0x004) >> 16 & 0x3FFF, 0u) << "zero offset";
    if (std::string(c.model) == kWithX5) {
      EXPECT_EQ(board.relays().x5, (std::array<bool, 2>{c.expected.x5, c.expected.x5}));
    }
    EXPECT_EQ(board.eeprom(), eeprom) << "the calibration round trip writes nothing";
    for (int channel = 0; channel < 2; ++channel) {
      const auto [high, low] = swing(board, channel);
      const double tolerance = 0.01 * c.expected.volts;
      EXPECT_NEAR(high, c.expected.volts, tolerance) << "output " << channel + 1;
      // For a level the lowest sample must equal the highest. The -g rows expect this too, even
      // with a 1 kHz step programmed.
      EXPECT_NEAR(low, c.expected.dc ? c.expected.volts : -c.expected.volts, tolerance) << "output " << channel + 1;
    }
  }
}

TEST(GenPreset, ABoardWithoutAGeneratorEndsWith0AndKeepsItsSecondAcquisitionBlock) {
  auto board = calibrated("BRISCA_KA_Z7020_4CH_v1.0");
  const auto before = board.read_block(kGenerator, 0, 0x40);
  const auto outcome = run({"-s1"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(board.read_block(kGenerator, 0, 0x40), before);
}

}  // namespace
