// The analog signal path: sources, front end and converter, in codes against the
// one volts-to-codes rule.
#include "hltest.h"
#include "sim/board.h"
#include "fpga/signal_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using sim::Range;
using sim::Shape;
using sim::Signal;

// The conversion from volts to codes is pinned down first with literal numbers, and later tests
// use that same function to work out what an input should read. Those tests build a board, set its
// sources, jumpers, relays or errors, and read codes through sim::InputPath by sample number. The
// setup also has to hold in a child process, where two tests read the path again. The external
// trigger is checked last, by its level and by the next edge from a given instant.
TEST(VoltsToCodes, RoundsHalfAwayClipsAndSaturates) {
  struct Case {
    double volts, full_scale;
    int bits;
    std::int32_t offset, code;
  };
  // A code is volts / full_scale * 2^(bits-1), so 0.5 V of 2 V at 16 bits gives 8192. The volts
  // are clipped to full scale before the offset is added and the sum is limited to the code range
  // afterwards: 3.0 V with offset -100 gives 8192 - 100 = 8092, not 8091, while 0.9999 V with
  // offset 10 gives 8191 + 10 and is held at 8191.
  for (const Case c : {
           Case{0.5, 1.0, 14, 0, 4096},
           Case{-0.5, 1.0, 14, 0, -4096},
           Case{1.0, 1.0, 14, 0, 8191},          // full scale is one code short of 2^13
           Case{-1.0, 1.0, 14, 0, -8192},
           Case{3.0, 1.0, 14, 0, 8191},          // clipped
           Case{-3.0, 1.0, 14, 0, -8192},
           Case{0.5 / 8192, 1.0, 14, 0, 1},      // half a code rounds away from zero
           Case{-0.5 / 8192, 1.0, 14, 0, -1},
           Case{0.25, 1.0, 12, 0, 512},
           Case{0.5, 2.0, 16, 0, 8192},
           Case{0.5, 1.0, 14, 10, 4106},         // the board's offset in codes
           Case{0.9999, 1.0, 14, 10, 8191},      // saturated after the offset
           Case{3.0, 1.0, 14, -100, 8092},       // clipped before the offset
           Case{-3.0, 1.0, 14, 100, -8092},
       }) {
    EXPECT_EQ(sim::volts_to_code(c.volts, c.full_scale, c.bits, c.offset), c.code)
        << c.volts << " V of " << c.full_scale << " at " << c.bits << " bits";
  }
  // A word carries the code in two's complement in its low 14 bits with zeros above, so -1 becomes
  // 0x3FFF rather than 0xFFFFFFFF. The way back extends the sign from bit 13.
  EXPECT_EQ(sim::code_word(-1, 14), 0x3FFFu);
  EXPECT_EQ(sim::code_word(-8192, 14), 0x2000u);
  EXPECT_EQ(sim::word_code(0x2000, 14), -8192);
  EXPECT_EQ(sim::word_code(0xFFFF1FFF, 14), 8191) << "bits above the code are not part of it";
  EXPECT_DOUBLE_EQ(sim::code_to_volts(-4096, 1.0, 14), -0.5);
}

// Codes of `n` consecutive samples of input `channel` from sample `first` on.
std::vector<std::int32_t> codes(int channel, std::uint64_t first, std::size_t n) {
  // The path is built anew on each call, so a change made to the board between two calls counts
  // for the second one even if a path keeps the settings it started with.
  const sim::InputPath path(channel);
  std::vector<std::int32_t> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(path.code(first + i));
  return out;
}

TEST(SignalPath, SourcesReachTheConverterThroughTheRange) {
  struct Case {
    const char* name;
    const char* model;
    Range jumper;
    // The braces hold shape, amplitude in volts, frequency in hertz, offset in volts and phase in
    // degrees; a DC source uses the offset alone.
    Signal signal;
    std::uint64_t sample;
    // This is the voltage before clipping, so it may lie beyond full scale, as 1.7 V does;
    // volts_to_code then clips the expected value as well.
    double converter_volts;  // what the converter sees
    double full_scale;
    int bits;
  };
  // HV divides by 20, so 5 V arrives as 0.25 V and -25 V as -1.25 V. The KC_v1.0 row sets the HV
  // jumper and still expects 0.2 V to double to 0.4 V. The triangle starts at its lowest point: at
  // 1 kHz it crosses zero at sample 31250 and peaks at 62500 of 125000.
  const Case cases[] = {
      {"DC through LV", "BRISCA_KA_v1.1", Range::lv, {Shape::dc, 0, 0, 0.25, 0}, 77, 0.25, 1.0, 14},
      {"DC through HV", "BRISCA_KA_v1.1", Range::hv, {Shape::dc, 0, 0, 5.0, 0}, 77, 0.25, 1.0, 14},
      {"LV only, half the gain", "BRISCA_KC_v1.0", Range::hv, {Shape::dc, 0, 0, 0.2, 0}, 3, 0.4, 1.0, 16},
      {"a 2 V converter", "BRISCA_KA_Z7020_4CH_v1.0", Range::lv, {Shape::dc, 0, 0, -1.5, 0}, 0, -1.5, 2.0, 14},
      {"a 12-bit converter", "BRISCA_KD_v1.1", Range::lv, {Shape::dc, 0, 0, 0.3, 0}, 0, 0.3, 1.0, 12},
      // 1 MHz at 125 MHz: 125 samples a period; sample 25 lies at 72 degrees.
      {"sine", "BRISCA_KA_v1.1", Range::lv, {Shape::sine, 0.5, 1e6, 0.1, 0}, 25,
       0.1 + 0.5 * std::sin(2 * std::numbers::pi / 5), 1.0, 14},
      {"sine with a phase", "BRISCA_KA_v1.1", Range::lv, {Shape::sine, 0.5, 1e6, 0, 90}, 0, 0.5, 1.0, 14},
      {"sine through HV", "BRISCA_KA_v1.1", Range::hv, {Shape::sine, 10, 1e6, 0, 0}, 125 * 1000 + 25,
       0.5 * std::sin(2 * std::numbers::pi / 5), 1.0, 14},
      // 1 kHz square: high for the first 62500 samples of each 125000.
      {"square high", "BRISCA_KA_v1.1", Range::lv, {Shape::square, 0.4, 1e3, 0.1, 0}, 62499, 0.5, 1.0, 14},
      {"square low", "BRISCA_KA_v1.1", Range::lv, {Shape::square, 0.4, 1e3, 0.1, 0}, 62500, -0.3, 1.0, 14},
      {"square in the next second", "BRISCA_KA_v1.1", Range::lv, {Shape::square, 0.4, 1e3, 0.1, 0},
       125000000 + 62500, -0.3, 1.0, 14},
      {"triangle", "BRISCA_KA_v1.1", Range::lv, {Shape::triangle, 0.8, 1e3, 0, 0}, 31250, 0, 1.0, 14},
      {"triangle's top", "BRISCA_KA_v1.1", Range::lv, {Shape::triangle, 0.8, 1e3, 0, 0}, 62500, 0.8, 1.0, 14},
      {"clipped", "BRISCA_KA_v1.1", Range::lv, {Shape::dc, 0, 0, 1.7, 0}, 0, 1.7, 1.0, 14},
      {"clipped in HV", "BRISCA_KA_v1.1", Range::hv, {Shape::dc, 0, 0, -25, 0}, 0, -1.25, 1.0, 14},
      {"nothing connected", "BRISCA_KA_v1.1", Range::lv, {Shape::none, 1, 1, 1, 0}, 5, 0, 1.0, 14},
  };
  for (const auto& c : cases) {
    // A noise amplitude of 0 makes the codes exact, so they can be compared for equality.
    auto board = sim::board().model(c.model).noise(1, 0).jumper(0, c.jumper).input(0, c.signal).build();
    EXPECT_EQ(codes(0, c.sample, 1)[0], sim::volts_to_code(c.converter_volts, c.full_scale, c.bits)) << c.name;
  }
}

TEST(SignalPath, EachInputReadsThroughItsOwnJumper) {
  const Signal half_volt{Shape::dc, 0, 0, 0.5, 0};
  // Each round moves the HV jumper to another input while all four carry the same voltage, so a
  // jumper wired to the wrong input shows up as a swapped pair of readings.
  for (const int hv : {0, 1, 2, 3}) {
    auto board = sim::board().model("BRISCA_KA_Z7020_4CH_v1.3").noise(1, 0).jumper(hv, Range::hv).build();
    for (int input = 0; input < 4; ++input) board.set_input(input, half_volt);
    for (int input = 0; input < 4; ++input) {
      // The input at 1:20 reads 0.025 V, which is 204.8 and rounds to 205 codes, against 4096 on
      // the other three.
      EXPECT_EQ(codes(input, 0, 1)[0], sim::volts_to_code(input == hv ? 0.5 / 20 : 0.5, 1.0, 14))
          << "input " << input + 1 << " with the jumper of input " << hv + 1 << " at 1:20";
    }
  }
}

TEST(SignalPath, AnInputWithNothingBehindItReadsZero) {
  // The four-input boards have no generator: by default nothing is connected.
  auto board = sim::board().model("BRISCA_KA_Z7020_4CH_v1.3").noise(1, 0).build();
  for (const int channel : {0, 1, 2, 3}) EXPECT_EQ(codes(channel, 1000, 3), (std::vector<std::int32_t>{0, 0, 0}));
  board.set_input(3, {Shape::dc, 0, 0, 0.5, 0});
  EXPECT_EQ(codes(3, 0, 1)[0], 4096) << "input 4 takes a configured signal";
  // An input number past the last one reads as zero instead of failing.
  EXPECT_EQ(codes(4, 0, 1)[0], 0) << "a fifth input does not exist";
}

TEST(SignalPath, AcCouplingFromTheRelayRemovesTheMean) {
  auto board = sim::board().model("BRISCA_KD_v1.2").noise(1, 0).input(1, {Shape::square, 0.4, 1e3, 0.3, 0}).build();
  const double fs = 1.0;
  // The square swings 0.4 V around a mean of 0.3 V, so its high half reads 0.7 V while the mean
  // still passes.
  EXPECT_EQ(codes(1, 0, 1)[0], sim::volts_to_code(0.7, fs, 12)) << "DC after the boot";
  // Default positions leave the coupling at DC and the attenuator at 1:1, so only the field
  // changed here differs from the state after the boot.
  sim::RelayPositions relays;
  relays.ac[1] = true;
  board.set_relays(relays);
  EXPECT_EQ(codes(1, 0, 1)[0], sim::volts_to_code(0.4, fs, 12));
  // 250 MHz: a period of 1 kHz is 250000 samples.
  EXPECT_EQ(codes(1, 250000, 1)[0], sim::volts_to_code(0.4, fs, 12)) << "a period later";
  EXPECT_EQ(codes(1, 125000, 1)[0], sim::volts_to_code(-0.4, fs, 12)) << "half a period later";
  EXPECT_EQ(codes(0, 0, 1)[0], 0) << "channel 1 stays DC, fed by the silent generator";
  relays.lv[1] = false;
  board.set_relays(relays);
  // 0.4 V / 20 is 0.02 V, or 40.96 of 2048 codes, which rounds to 41; the mean stays removed
  // because ac[1] is still set.
  EXPECT_EQ(codes(1, 0, 1)[0], sim::volts_to_code(0.4 / 20, fs, 12)) << "the attenuator relay sets 1:20";
}

TEST(SignalPath, NoiseIsAFunctionOfSeedInputAndInstant) {
  auto board = sim::board().noise(7, 0.001).input(0, {Shape::dc, 0, 0, 0.5, 0}).input(1, {Shape::dc, 0, 0, 0.5, 0}).build();
  const auto first = codes(0, 1000, 64);
  EXPECT_EQ(codes(0, 1000, 64), first) << "a rerun is identical";
  // One differing sample out of 64 is enough for these inequalities; they don't require every
  // sample to change.
  EXPECT_NE(codes(0, 2000, 64), first) << "a later capture differs";
  EXPECT_NE(codes(1, 1000, 64), first) << "the other input has its own noise";
  bool varies = false;
  for (const auto code : first) {
    // 0.001 V is 8.192 codes, so a rounded code lies at most 8 away from 4096 and the limit of 9
    // leaves one code to spare.
    EXPECT_LE(std::abs(code - 4096), 9) << "at most 0.001 V";
    varies = varies || code != first[0];
  }
  // The limit above would also pass with no noise at all, so at least one code must differ from
  // the first.
  EXPECT_TRUE(varies);
  board.set_noise(8, 0.001);
  EXPECT_NE(codes(0, 1000, 64), first) << "another seed, other noise";
}

TEST(SignalPath, BoardErrorsApplyToTheirRangeAndCouplingOnly) {
  // The arguments are the input, the range, whether the coupling is AC, and the gain and offset
  // errors. The -0.5 gain error sits on the second input; if it leaked into the first, 0.5 V would
  // read near 2048 instead of 4142.
  auto board = sim::board()
                   .noise(1, 0)
                   .input(0, {Shape::dc, 0, 0, 0.5, 0})
                   .adc_error(0, Range::lv, false, {0.01, 5})
                   .adc_error(0, Range::hv, false, {0.5, -100})
                   .adc_error(1, Range::lv, false, {-0.5, 0})
                   .build();
  EXPECT_EQ(codes(0, 0, 1)[0], 4137 + 5) << "0.5 V x 1.01 is 4136.96 codes, then the offset";
  board.set_jumper(0, Range::hv);
  // The HV entry replaces the LV one and doesn't add to it: 0.025 V x 1.5 is 307.2 codes, rounded
  // to 307, less 100 gives 207.
  EXPECT_EQ(codes(0, 0, 1)[0], sim::volts_to_code(0.5 / 20 * 1.5, 1.0, 14, -100));
  // A combination with no configured error reads as zero gain error, which is checked before the
  // setter runs so that the value afterwards must come from it.
  EXPECT_DOUBLE_EQ(sim::dac_error(1, true, true).gain, 0);
  board.set_dac_error(1, true, true, {0.02, -3});
  EXPECT_DOUBLE_EQ(sim::dac_error(1, true, true).gain, 0.02);
  EXPECT_EQ(sim::dac_error(1, true, true).offset, -3);
  EXPECT_EQ(sim::dac_error(1, true, false).offset, 0) << "another load";
}

TEST(SignalPath, TheBatchDecimatesAndAveragesTowardMinusInfinity) {
  // 125 MHz / 16: eight samples at +0.5 V, eight at -0.5 V.
  auto board = sim::board().noise(1, 0).input(0, {Shape::square, 0.5, 7812500, 0, 0}).build();
  // The arguments of batch are the first sample, the samples per group, whether to average, and
  // the output, whose size sets the number of groups. Samples 0-7 are high and 8-15 low, so
  // starting at 4 the groups are 4-11 and 12-19.
  const sim::InputPath path(0);
  std::vector<std::int32_t> out(2);
  path.batch(4, 8, true, out);
  EXPECT_EQ(out, (std::vector<std::int32_t>{0, 0})) << "four high and four low";
  path.batch(4, 8, false, out);
  EXPECT_EQ(out, (std::vector<std::int32_t>{4096, -4096})) << "the first of each group";
  path.batch(7, 8, false, out);
  EXPECT_EQ(out, (std::vector<std::int32_t>{4096, -4096})) << "the first of each group, the last of its half";
  path.batch(6, 3, true, out);
  EXPECT_EQ(out, (std::vector<std::int32_t>{1365, -4096})) << "4096 + 4096 - 4096 over 3";
  path.batch(7, 3, true, out);
  // Samples 7, 8 and 9 sum to -4096, and a third of that is -1365.33; plain integer division would
  // give -1365.
  EXPECT_EQ(out, (std::vector<std::int32_t>{-1366, -4096})) << "-4096 over 3, rounded down";
}

TEST(SignalPath, ATestKitSettingReachesAToolRun) {
  auto board = sim::board().noise(1, 0).build();
  board.set_input(0, {Shape::dc, 0, 0, -0.25, 0});
  // The path is built inside the child, so it must find the setting made after the board was
  // built. The verdict comes back as the child's status, 0 for a match.
  const auto child = hltest::in_child([] { return sim::InputPath(0).code(0) == -2048 ? 0 : 1; });
  EXPECT_EQ(child.status, 0);
}

TEST(SignalPath, AnotherProcessCapturesTheSameSamples) {
  auto board = sim::board().noise(3, 0.002).input(0, {Shape::sine, 0.7, 12345, 0.05, 30}).build();
  // The buffer covers 32768 input samples from 777 on, averaged in eights, so sine, phase and
  // noise must all agree between the processes.
  std::vector<std::int32_t> here(4096);
  sim::InputPath(0).batch(777, 8, true, here);
  const auto child = hltest::in_child([&] {
    std::vector<std::int32_t> there(4096);
    sim::InputPath(0).batch(777, 8, true, there);
    return there == here ? 0 : 1;
  });
  EXPECT_EQ(child.status, 0);
}

TEST(ExternalTrigger, TogglesAtTheConfiguredInstants) {
  auto board = sim::board().ext_trigger({100, 200, 1000}).build();
  // The input starts low and each instant flips it: it rises at 100, falls at 200 and rises at
  // 1000.
  EXPECT_FALSE(sim::ext_trigger_level(99));
  EXPECT_TRUE(sim::ext_trigger_level(100));
  EXPECT_FALSE(sim::ext_trigger_level(200));
  EXPECT_TRUE(sim::ext_trigger_level(5000)) << "the last edge holds";
  EXPECT_EQ(sim::next_ext_trigger_edge(0, true), 100u);
  // The search includes the instant it starts from, so a caller looking for the following edge has
  // to start one later, as the next line does.
  EXPECT_EQ(sim::next_ext_trigger_edge(100, true), 100u);
  EXPECT_EQ(sim::next_ext_trigger_edge(101, true), 1000u);
  EXPECT_EQ(sim::next_ext_trigger_edge(0, false), 200u);
  EXPECT_EQ(sim::next_ext_trigger_edge(201, false), std::nullopt);

  // With a period of 500 the two instants repeat as 600 and 700, then 1100 and 1200, so the first
  // rise from 150 on is 600 and the first fall from 750 on is 1200.
  board.set_ext_trigger({100, 200}, 500);
  EXPECT_EQ(sim::next_ext_trigger_edge(150, true), 600u);
  EXPECT_EQ(sim::next_ext_trigger_edge(750, false), 1200u);
  EXPECT_TRUE(sim::ext_trigger_level(650));
  EXPECT_FALSE(sim::ext_trigger_level(750));

  // An input left high at the end of its period falls back to low as the next
  // period starts, and that fall is an edge like any other.
  board.set_ext_trigger({100}, 500);
  EXPECT_TRUE(sim::ext_trigger_level(499));
  EXPECT_FALSE(sim::ext_trigger_level(500));
  EXPECT_EQ(sim::next_ext_trigger_edge(101, false), 500u);
  // The fall at 500 comes from the period's end and not from the list, so it repeats at 1000,
  // while the listed rise returns at 600.
  EXPECT_EQ(sim::next_ext_trigger_edge(501, false), 1000u);
  EXPECT_EQ(sim::next_ext_trigger_edge(101, true), 600u);

  board.set_ext_trigger({});
  EXPECT_EQ(sim::next_ext_trigger_edge(0, true), std::nullopt) << "no edges: the input stays low";
}

}  // namespace
