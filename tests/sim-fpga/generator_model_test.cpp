// The generator block's model driven through its registers: what each output
// carries on the board's clock.
#include "hltest.h"
#include "sim/board.h"
#include "sim/generator.h"
#include "sim/signal.h"
#include "fpga/fpga.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kMap = 2;
constexpr std::uint32_t kConfig = 0x00;
constexpr std::uint32_t kOutputTo0 = 1u << 7;  // of output 1's half
constexpr std::uint32_t kTablePositions = 16384;

// One output's registers.
struct Output {
  std::uint32_t amplitude, wrap, step, step_lower, table;
  unsigned config_shift;
};

Output output(int ch) {
  if (ch == 0) return {0x04, 0x08, 0x10, 0x14, 0x10000, 0};
  return {0x24, 0x28, 0x30, 0x34, 0x20000, 16};
}

// The amplitude word: scale in bits 0-13, the offset code in bits 16-29.
std::uint32_t amplitude_word(std::uint32_t scale, std::int32_t offset) { return scale | sim::code_word(offset, 14) << 16; }

class Generator {
 public:
  explicit Generator(sim::Board& board) : board_(board) {}

  void write(std::uint32_t offset, std::uint32_t value) const {
    sim::fpga().write({kMap, offset, sim::fpga().block(kMap)}, value);
  }

  // The whole table of an output at one code per position, from a function of it.
  template <typename Code>
  void table(int ch, Code code) const {
    std::vector<std::uint32_t> words(kTablePositions);
    for (std::uint32_t i = 0; i < kTablePositions; ++i) words[i] = sim::code_word(code(i), 14);
    board_.write_block(kMap, output(ch).table, words);
  }

  // Steps in 2^-48 table positions a sample, the span of the accumulator in 2^-16
  // positions less one.
  void phase(int ch, std::uint64_t step, std::uint32_t wrap) const {
    write(output(ch).step, static_cast<std::uint32_t>(step >> 32));
    write(output(ch).step_lower, static_cast<std::uint32_t>(step));
    write(output(ch).wrap, wrap);
  }

  // The internal source: the output starts now.
  void start(int ch) const { write(kConfig, board_.reg(kMap, kConfig) | 1u << output(ch).config_shift); }

 private:
  sim::Board& board_;
};

constexpr std::uint64_t kPosition = std::uint64_t{1} << 48;
constexpr std::uint32_t kWholeTable = kTablePositions * 65536 - 1;

// The accumulator adds the step's 48 fraction bits too and wraps at the wrap word
// plus one, after however many turns; the table position is its integer part.
TEST(GeneratorModel, ThePhaseAccumulatorWalksTheTableAndWrapsAtItsWrapWordPlusOne) {
  struct Case {
    const char* name;
    std::uint64_t step;
    std::uint32_t wrap;
    std::uint64_t n;  // samples since the start
    std::uint32_t position;
  };
  const Case cases[] = {
      {"half a position a sample", kPosition / 2, kWholeTable, 16385, 8192},
      {"the lower step word counts", 3 * kPosition + (kPosition >> 20), kWholeTable, 1 << 20, 1},
      {"a wrap of 1000 positions", 3 * kPosition, 1000 * 65536 - 1, 334, 2},
      {"after 100663 turns", 3 * kPosition, 1000 * 65536 - 1, 1 << 25, 296},
      {"a wrap of 1000.5 positions", kPosition, 1000 * 65536 + 32767, 2001, 0},
      {"a wrap of 1000.5 positions, later", kPosition, 1000 * 65536 + 32767, 2002, 1},
  };
  for (const auto& c : cases) {
    // Board time 0 on a 125 MHz board: sample n is at n × 8 ns.
    auto board = sim::board().model("BRISCA_KA_v1.0").build();
    const Generator gen(board);
    gen.table(0, [](std::uint32_t i) { return static_cast<std::int32_t>(i) - 8192; });
    gen.phase(0, c.step, c.wrap);
    gen.write(output(0).amplitude, amplitude_word(0x2000, 0));  // 1.0: a code is code / 8192 V
    gen.start(0);
    const double volts = board.output_volts(0, c.n, 125000000);
    EXPECT_EQ(std::lround(volts * 8192) + 8192, c.position) << c.name;
  }
}

// The amplitude word scales the table code with its 14 bits and adds its signed
// 14-bit offset; the output stage then multiplies by five behind a latched x5
// relay, clips at its reach and halves into a 50 Ohm load, each output by its own.
TEST(GeneratorModel, TheAmplitudeWordAndTheOutputStageShapeEachOutput) {
  struct Case {
    const char* name;
    const char* model;
    int ch;
    std::uint32_t amplitude;
    bool x5, fifty_ohm;  // of this output; the other one has the opposite
    double volts;
    sim::ConverterError error{};  // the board's own, at this output's gain and load
  };
  // Every table code is 4096, half of the chip's full scale.
  const Case cases[] = {
      {"scale 1", "BRISCA_KA_v1.0", 0, amplitude_word(0x2000, 0), false, false, 0.5},
      {"the top scale", "BRISCA_KA_v1.0", 1, amplitude_word(0x3FFF, 0), false, false, 4096.0 * 0x3FFF / (1 << 26)},
      {"a bit above the scale", "BRISCA_KA_v1.0", 0, 0x6000, false, false, 0.5},
      {"the lowest offset", "BRISCA_KA_v1.0", 1, amplitude_word(0x1000, -8192), false, false, 0.25 - 1.0},
      {"clipped at full scale", "BRISCA_KA_v1.0", 0, amplitude_word(0x1000, 8191), false, false, 1.0},
      {"a 2 V chip", "BRISCA_KD_v1.0", 1, amplitude_word(0x2000, 0), false, false, 1.0},
      {"x5", "BRISCA_KD_v1.0", 0, amplitude_word(0x2000, 0), true, false, 5.0},
      {"x5 on output 2", "BRISCA_KD_v1.0", 1, amplitude_word(0x2000, -1024), true, false, 5.0 * (1.0 - 0.25)},
      {"into 50 Ohm", "BRISCA_KD_v1.0", 1, amplitude_word(0x2000, 0), false, true, 0.5},
      {"x5 into 50 Ohm", "BRISCA_KD_v1.0", 0, amplitude_word(0x2000, 0), true, true, 2.5},
      {"clipped at the x5 reach", "BRISCA_KD_v1.0", 0, amplitude_word(0x3FFF, 8191), true, false, 10.0},
      {"the board's error", "BRISCA_KD_v1.0", 1, amplitude_word(0x2000, 0), false, false, 1.1 + 8 * 2.0 / 8192, {0.1, 8}},
      {"the board's error at x5 into 50 Ohm", "BRISCA_KD_v1.0", 0, amplitude_word(0x2000, 0), true, true,
       (0.8 - 16 * 2.0 / 8192) * 5 / 2, {-0.2, -16}},
  };
  for (const auto& c : cases) {
    auto board = sim::board().model(c.model).build();
    sim::RelayPositions relays;
    relays.x5[static_cast<std::size_t>(c.ch)] = c.x5;
    relays.x5[static_cast<std::size_t>(1 - c.ch)] = !c.x5;
    board.set_relays(relays);
    board.set_config(sim::output_load_key(c.ch), c.fifty_ohm ? "50ohm" : "hiz");
    board.set_config(sim::output_load_key(1 - c.ch), c.fifty_ohm ? "hiz" : "50ohm");
    // Errors of another gain, load or output that must not reach this one.
    board.set_dac_error(c.ch, c.x5, c.fifty_ohm, c.error);
    board.set_dac_error(c.ch, !c.x5, c.fifty_ohm, {0.5, 100});
    board.set_dac_error(c.ch, c.x5, !c.fifty_ohm, {0.5, 100});
    board.set_dac_error(1 - c.ch, c.x5, c.fifty_ohm, {0.5, 100});
    const Generator gen(board);
    gen.table(c.ch, [](std::uint32_t) { return 4096; });
    gen.phase(c.ch, kPosition, kWholeTable);
    gen.write(output(c.ch).amplitude, c.amplitude);
    gen.start(c.ch);
    EXPECT_NEAR(board.output_volts(c.ch, 1000, 125000000), c.volts, 1e-9) << c.name;
  }
}

// What an AC-coupled input takes away: the output's offset and the mean of the
// table positions its accumulator runs through, the offset alone for noise, and
// nothing from an output switched to 0 V.
TEST(GeneratorModel, TheMeanOfAnOutputIsThatOfWhatItPlays) {
  // Positions 0-499 at 4096, 500-999 at -2048, the rest at 8191; on a 2 V chip a
  // code at scale 1 is code / 4096 V.
  const double rest = (500.0 * 4096 - 500.0 * 2048 + 15384.0 * 8191) / 16384 / 4096;
  struct Case {
    const char* name;
    std::uint32_t wrap;
    std::int32_t offset;
    bool noise;
    double mean;
    bool to_0 = false;
  };
  const Case cases[] = {
      {"a wrap of 1000 positions", 1000 * 65536 - 1, 0, false, 0.25},
      {"with an offset", 1000 * 65536 - 1, 1024, false, 0.5},
      {"the whole table", kWholeTable, 0, false, rest},
      {"noise", 1000 * 65536 - 1, 1024, true, 0.25},
      {"switched to 0 V", 1000 * 65536 - 1, 1024, false, 0, true},
  };
  for (const auto& c : cases) {
    auto board = sim::board().model("BRISCA_KD_v1.0").noise(1, 0).build();
    const Generator gen(board);
    gen.table(0, [](std::uint32_t i) { return i < 500 ? 4096 : i < 1000 ? -2048 : 8191; });
    gen.phase(0, kPosition, c.wrap);
    gen.write(output(0).amplitude, amplitude_word(0x2000, c.offset));
    if (c.noise) gen.write(0x80, 1);
    gen.start(0);
    if (c.to_0) gen.write(kConfig, board.reg(kMap, kConfig) | kOutputTo0);
    ASSERT_NE(sim::fpga().dac(), nullptr);
    EXPECT_NEAR(sim::fpga().dac()->mean_volts(0), c.mean, 1e-9) << c.name;
    if (c.to_0) {
      EXPECT_EQ(board.output_volts(0, 100, 250000000), 0.0) << c.name;
    }
  }
}

// The initial level, before the start, and the final one, after a burst, are codes
// of the output's own full scale, through the same output stage.
TEST(GeneratorModel, TheInitialAndFinalLevelsAreCodesOfTheOutputsFullScale) {
  struct Case {
    const char* name;
    const char* model;
    int ch;
    bool x5;
    double volts_per_code;  // the output's full scale over 8192
  };
  const Case cases[] = {
      {"1 V output", "BRISCA_KA_v1.0", 0, false, 1.0 / 8192},
      {"2 V output", "BRISCA_KD_v1.0", 1, false, 2.0 / 8192},
      {"2 V output at x5", "BRISCA_KD_v1.0", 0, true, 10.0 / 8192},
  };
  constexpr std::array<std::uint32_t, 2> kInit{0x68, 0x6C}, kFinal{0x44, 0x48}, kBurstCount{0x18, 0x38};
  for (const auto& c : cases) {
    auto board = sim::board().model(c.model).build();
    sim::RelayPositions relays;
    relays.x5[static_cast<std::size_t>(c.ch)] = c.x5;
    board.set_relays(relays);
    const Generator gen(board);
    const auto ch = static_cast<std::size_t>(c.ch);
    gen.table(c.ch, [](std::uint32_t) { return 4096; });
    gen.phase(c.ch, kPosition, kWholeTable);  // one pass: 16384 samples
    gen.write(output(c.ch).amplitude, amplitude_word(0x2000, 0));
    gen.write(kInit[ch], sim::code_word(-1000, 14));
    gen.write(kFinal[ch], sim::code_word(700, 14));
    gen.write(kBurstCount[ch], 1);
    EXPECT_NEAR(board.output_volts(c.ch, 0, 125000000), -1000 * c.volts_per_code, 1e-9) << c.name << ": before the start";
    gen.start(c.ch);
    EXPECT_NEAR(board.output_volts(c.ch, 20000, 125000000), 700 * c.volts_per_code, 1e-9) << c.name << ": after the burst";
  }
}

}  // namespace
