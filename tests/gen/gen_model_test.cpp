// The simulated generator: what the outputs carry, on the board's clock, once the
// library has set the generator up and triggered it.
#include "gen_kit.h"
#include "hl_api.h"
#include "hl_hw_calib.h"
#include "sim/generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using genkit::kMap;

// Board times are in nanoseconds, so 250 * kUs is a quarter of the 1 ms period at 1 kHz.
constexpr std::uint64_t kUs = 1000;
constexpr std::uint64_t kMs = 1000 * kUs;

// Volts at output `ch`, `ns` nanoseconds after `start_ns`.
double at(const sim::Board& board, int ch, std::uint64_t start_ns, std::uint64_t ns) {
  // The channel is a plain index, 0 for HL_CH_1 and 1 for HL_CH_2. The instant is passed in, so a
  // test can look at any moment without moving the board's clock.
  return board.output_volts(ch, start_ns + ns, 1'000'000'000);
}

// Meant for the child's body. A failed ASSERT returns from this function alone and the caller runs
// on; genkit::in_child then turns the recorded failure into a nonzero exit status that fails the
// test.
void start() {
  ASSERT_EQ(hl_InitReset(false), 0);
  hl_CalibInit();
  ASSERT_EQ(hl_GenReset(), 0);
}

// Sets up one output and triggers it; the instant of the trigger is the board's clock.
void play(int ch, hl_waveform_t waveform, float amplitude, float offset = 0) {
  // The offset goes to 0 before the amplitude changes, so the new amplitude never meets an offset
  // left by an earlier call.
  ASSERT_EQ(hl_GenWaveform(ch, waveform), 0);
  ASSERT_EQ(hl_GenOffset(ch, 0), 0);
  ASSERT_EQ(hl_GenAmp(ch, amplitude), 0);
  ASSERT_EQ(hl_GenOffset(ch, offset), 0);
  ASSERT_EQ(hl_GenOutEnable(ch), 0);
  ASSERT_EQ(hl_GenResetTrigger(ch), 0);
}

sim::Board default_board() { return sim::board().nominal_calibration().build(); }

TEST(GenModel, ASquareWaveOfOneVoltAtOneKilohertz) {
  auto board = default_board();
  genkit::in_child([] {
    start();
    play(HL_CH_1, HL_GEN_WAVE_SQUARE, 1.0f);
  });
  const std::uint64_t t0 = board.clock_ns();
  // 8191 × 8191 / 2^26 of the 1 V chip at the top code.
  for (std::uint64_t period : {0ull, 7ull}) {
    EXPECT_NEAR(at(board, 0, t0, period * kMs + 250 * kUs), 0.99976, 1e-4) << period;
    // The low half holds code -8192, which gives -8192 × 8191 / 2^26 = -0.99988; the wider
    // tolerance takes that in.
    EXPECT_NEAR(at(board, 0, t0, period * kMs + 750 * kUs), -1.0, 1e-3) << period;
    // The middle of the falling edge, table position 8192, one sample past 500 µs.
    EXPECT_NEAR(at(board, 0, t0, period * kMs + 500 * kUs + 8), 0.0, 1e-3);
  }
  EXPECT_EQ(at(board, 1, t0, 250 * kUs), 0.0) << "channel 2 is disabled after the reset";
}

TEST(GenModel, ASineWithAnOffsetAndTheGainStage) {
  auto board = sim::board().model("BRISCA_KD_v1.0").build();
  genkit::in_child([] {
    start();
    play(HL_CH_1, HL_GEN_WAVE_SINE, 0.5f, -0.25f);
    play(HL_CH_2, HL_GEN_WAVE_SINE, 0.5f, 0.25f);
  });
  const std::uint64_t t0 = board.clock_ns();
  // 250 MHz: the sine's peak a quarter period on.
  EXPECT_NEAR(at(board, 1, t0, 250 * kUs), 0.75, 1e-3);
  EXPECT_NEAR(at(board, 1, t0, 750 * kUs), -0.25, 1e-3);
  EXPECT_NEAR(at(board, 0, t0, 250 * kUs), 0.25, 1e-3) << "a negative offset";
  EXPECT_NEAR(at(board, 0, t0, 750 * kUs), -0.75, 1e-3);
  EXPECT_NEAR(at(board, 1, t0, 1 * kMs + 125 * kUs), 0.25 + 0.5 * std::sin(M_PI / 4), 1e-3);
  // The x5 relay as latched, not as programmed: the same words, five times the volts.
  genkit::in_child([] {
    // start() would not do here: its hl_GenReset stops the outputs, and the sine begun by the
    // first child has to keep running from t0 for the readings below.
    ASSERT_EQ(hl_InitReset(false), 0);
    hl_CalibInit();
    ASSERT_EQ(hl_GenOffset(HL_CH_2, 0), 0);
    ASSERT_EQ(hl_GenAmp(HL_CH_2, 0.5f), 0);
    ASSERT_EQ(hl_GenOffset(HL_CH_2, 0.25f), 0);
    ASSERT_EQ(hl_GenSetGainOut(HL_CH_2, HL_GEN_GAIN_X5), 0);
  });
  EXPECT_TRUE(board.relays().x5[1]);
  EXPECT_NEAR(at(board, 1, t0, 250 * kUs), 3.75, 5e-3);
  // Into 50 Ohm the output's own resistance halves it.
  board.set_config(sim::output_load_key(1), "50ohm");
  EXPECT_NEAR(at(board, 1, t0, 250 * kUs), 1.875, 5e-3);
}

// The load mode programs twice the levels; a 50 Ohm load halves them again.
TEST(GenModel, IntoFiftyOhmTheConnectorShowsTheLevelsAsked) {
  auto board = sim::board().model("BRISCA_KD_v1.0").build();
  board.set_config(sim::output_load_key(0), "50ohm");
  genkit::in_child([] {
    start();
    play(HL_CH_1, HL_GEN_WAVE_DC, 0.4f, 0.2f);
    ASSERT_EQ(hl_GenSetLoadMode(HL_CH_1, HL_GEN_LOAD_50_OHM), 0);
    // Both levels are given again after the load mode, so that the words on the board are the ones
    // computed for 50 Ohm: 0.8 V and 0.4 V, together 1.2 V, which the load halves to 0.6 V.
    ASSERT_EQ(hl_GenAmp(HL_CH_1, 0.4f), 0);
    ASSERT_EQ(hl_GenOffset(HL_CH_1, 0.2f), 0);
  });
  EXPECT_NEAR(at(board, 0, board.clock_ns(), 10 * kUs), 0.6, 2e-3);
}

TEST(GenModel, AnOutputWaitsAtItsInitialValueUntilTriggeredAndAResetStopsIt) {
  // The clock starts at 1 ms so that t0 - 1 below is a real earlier instant and not an unsigned
  // wrap.
  auto board = sim::board().nominal_calibration().clock_ns(1 * kMs).build();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenSetInitGenValue(HL_CH_1, -0.25f), 0);
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_DC), 0);
    ASSERT_EQ(hl_GenOutEnable(HL_CH_1), 0);
    EXPECT_NEAR(at(board, 0, board.clock_ns(), 0), -0.25, 1e-3) << "the reset stopped the state machine";
    ASSERT_EQ(hl_GenSynchronise(), 0);
    const std::uint64_t t0 = board.clock_ns();
    EXPECT_NEAR(at(board, 0, t0, 10 * kUs), 0.8, 1e-3);
    EXPECT_NEAR(at(board, 0, t0 - 1, 0), -0.25, 1e-3) << "not before the trigger";
    ASSERT_EQ(hl_GenResetChannelSM(HL_CH_1), 0);
    // The same instant read 0.8 V a moment ago. The model works out the volts from the block as it
    // stands now, not from a recorded past.
    EXPECT_NEAR(at(board, 0, t0, 10 * kUs), -0.25, 1e-3);
  });
}

TEST(GenModel, RewritingTheSelectorUnchangedDoesNotRestartTheChannel) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    play(HL_CH_1, HL_GEN_WAVE_SINE, 1.0f);
    const std::uint64_t t0 = board.clock_ns();
    board.set_clock_ns(t0 + 100 * kUs);
    ASSERT_EQ(hl_GenOutEnable(HL_CH_2), 0);
    ASSERT_EQ(hl_GenTriggerSource(HL_CH_1, HL_GEN_TRIG_SRC_INTERNAL), 0);
    // Enabling channel 2 rewrote the shared control word, channel 1's selector included. A restart
    // at t0 + 100 µs would put this instant 150 µs into the sine, at 0.81 instead of the peak.
    EXPECT_NEAR(at(board, 0, t0, 250 * kUs), 1.0, 1e-3) << "still in the phase of the first trigger";
    ASSERT_EQ(hl_GenTriggerOnly(HL_CH_1), 0);
    EXPECT_NEAR(at(board, 0, t0, 350 * kUs), 1.0, 1e-3) << "a trigger restarts it";
  });
}

TEST(GenModel, ABurstPlaysItsPeriodsThenHoldsTheFinalValue) {
  auto board = default_board();
  genkit::in_child([] {
    start();
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_DC), 0);
    ASSERT_EQ(hl_GenBurstLastValue(HL_CH_1, -0.5f), 0);
    ASSERT_EQ(hl_GenBurstCount(HL_CH_1, 2), 0);
    ASSERT_EQ(hl_GenBurstRepetitions(HL_CH_1, 2), 0);
    ASSERT_EQ(hl_GenBurstPeriod(HL_CH_1, 5000), 0);
    ASSERT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_BURST), 0);
    ASSERT_EQ(hl_GenOutEnable(HL_CH_1), 0);
    ASSERT_EQ(hl_GenResetTrigger(HL_CH_1), 0);
  });
  const std::uint64_t t0 = board.clock_ns();
  struct Point {
    std::uint64_t ns;
    double volts;
  };
  // Two periods at 1 kHz last 2 ms and bursts start 5 ms apart, so they fill 0 to 2 ms and 5 to 7
  // ms. The point at 6 ms shows that the period runs from start to start, not from the end of a
  // burst; the one at 11 ms would lie in a third burst, which two repetitions rule out.
  for (const auto& [ns, volts] : {Point{1 * kMs, 0.8}, Point{3 * kMs, -0.5}, Point{6 * kMs, 0.8},
                                  Point{7 * kMs + 100 * kUs, -0.5}, Point{11 * kMs, -0.5}}) {
    EXPECT_NEAR(at(board, 0, t0, ns), volts, 1e-3) << ns;
  }
}

TEST(GenModel, DmaPlaybackReadsTheWindowAtItsDecimation) {
  auto board = default_board();
  constexpr uint32_t kS = 0x1000000;
  genkit::in_child([] {
    start();
    // The window's end is exclusive: 0x80 bytes hold the 64 samples at two bytes each.
    ASSERT_EQ(hl_GenAxiReserveMemory(HL_CH_1, kS, kS + 0x80), 0);
    std::vector<float> ramp(64);
    for (int i = 0; i < 64; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<float>(i) / 64.0f;
    ASSERT_EQ(hl_GenAxiWriteWaveform(HL_CH_1, ramp.data(), 64), 0);
    ASSERT_EQ(hl_GenAxiSetDecimationFactor(HL_CH_1, 125), 0);  // one sample per µs
    ASSERT_EQ(hl_GenAxiSetEnable(HL_CH_1, true), 0);
    ASSERT_EQ(hl_GenAmp(HL_CH_1, 1.0f), 0);
    ASSERT_EQ(hl_GenOutEnable(HL_CH_1), 0);
    ASSERT_EQ(hl_GenResetTrigger(HL_CH_1), 0);
  });
  const std::uint64_t t0 = board.clock_ns();
  // An amplitude of 1.0 saturates at 0x1FFF, which is 8191/8192. Without this factor the reading
  // of sample 63 would be off by 1.2e-4, more than the tolerance allows.
  const double top = 8191.0 / 8192.0;
  EXPECT_NEAR(at(board, 0, t0, 10 * kUs + 500), 10.0 / 64 * top, 1e-4);
  EXPECT_NEAR(at(board, 0, t0, 63 * kUs), 63.0 / 64 * top, 1e-4);
  EXPECT_NEAR(at(board, 0, t0, 64 * kUs + 32 * kUs), 32.0 / 64 * top, 1e-4) << "the window repeats";
}

// The start instant lives in the block: the next process, here the test itself,
// finds the outputs running where the last one left them.
TEST(GenModel, OutputsKeepRunningAfterTheProcessThatStartedThem) {
  auto board = default_board();
  genkit::in_child([] {
    start();
    play(HL_CH_2, HL_GEN_WAVE_TRIANGLE, 0.6f);
    hl_Release();
  });
  const std::uint64_t t0 = board.clock_ns();
  // Forty whole periods, so the phase at the new clock is that of t0.
  board.set_clock_ns(t0 + 40 * kMs);
  EXPECT_NEAR(at(board, 1, t0, 40 * kMs + 250 * kUs), 0.6, 1e-3);
  EXPECT_NEAR(at(board, 1, t0, 40 * kMs + 125 * kUs), 0.3, 1e-3);
}

TEST(GenModel, AnExternalEdgeStartsTheChannelOnceItOutlastsTheDebouncer) {
  // A 100 ns glitch at 1 ms, then a clean rising edge at 2 ms.
  auto board = sim::board().nominal_calibration().ext_trigger({1 * kMs, 1 * kMs + 100, 2 * kMs, 4 * kMs}).build();
  genkit::in_child([] {
    start();
    ASSERT_EQ(hl_GenSetExtTriggerDebouncerUs(1), 0);
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_DC), 0);
    ASSERT_EQ(hl_GenSetInitGenValue(HL_CH_1, 0.1f), 0);
    ASSERT_EQ(hl_GenOutEnable(HL_CH_1), 0);
    ASSERT_EQ(hl_GenTriggerSource(HL_CH_1, HL_GEN_TRIG_SRC_EXT_RISING), 0);
    // With an external source this only arms the channel; the output stays at its initial value of
    // 0.1 V until a debounced edge comes.
    ASSERT_EQ(hl_GenResetTrigger(HL_CH_1), 0);
  });
  EXPECT_NEAR(at(board, 0, 0, 1 * kMs + 500), 0.1, 1e-3) << "the glitch is shorter than 1 µs";
  EXPECT_NEAR(at(board, 0, 0, 2 * kMs + 500), 0.1, 1e-3) << "the edge has not held 1 µs yet";
  EXPECT_NEAR(at(board, 0, 0, 2 * kMs + 2 * kUs), 0.8, 1e-3);
}

TEST(GenModel, HardwareBitsKeepTheirValueThroughTheLibrarysWrites) {
  auto board = sim::board().model("BRISCA_KD_v1.0").build();
  // Bit 27 is the one hl_GetRuntimeTempAlarm reports for channel 2. The library's writes to the
  // shared word must neither clear it here nor bring it back after the test has zeroed the word.
  board.set_reg(kMap, 0x0, 0x08000000);
  board.set_reg(kMap, 0x100, 0x00050009);
  genkit::in_child([&board] {
    ASSERT_EQ(hl_InitReset(false), 0);
    ASSERT_EQ(hl_GenOutEnableSync(false), 0);
    ASSERT_EQ(hl_GenOutDisable(HL_CH_2), 0);
    bool alarm = false;
    ASSERT_EQ(hl_GetRuntimeTempAlarm(HL_CH_2, &alarm), 0);
    EXPECT_TRUE(alarm);
    board.set_reg(kMap, 0x0, 0);
    ASSERT_EQ(hl_GenOutEnableSync(false), 0);
    EXPECT_EQ(board.reg(kMap, 0x0), 0x00800080u);
  });
  EXPECT_EQ(board.reg(kMap, 0x100), 0x00050009u);
}

TEST(GenModel, NoiseIsDeterministicForItsSeedAndAWrapBeyondTheTableStaysInside) {
  auto board = default_board();
  uint32_t seed = 0;
  genkit::in_child([] {
    start();
    // Tables that tell each other apart: channel 1 high throughout, channel 2 low.
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_DC), 0);
    ASSERT_EQ(hl_GenWaveform(HL_CH_2, HL_GEN_WAVE_DC_NEG), 0);
    play(HL_CH_1, HL_GEN_WAVE_NOISE, 0.5f);
  });
  seed = board.reg(kMap, 0x78);
  const std::uint64_t t0 = board.clock_ns();
  double low = 0;
  double high = 0;
  for (std::uint64_t i = 0; i < 200; ++i) {
    const double v = at(board, 0, t0, i * 8);
    EXPECT_EQ(v, at(board, 0, t0, i * 8)) << "the same instant, the same value";
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_LT(low, -0.3);
  EXPECT_GT(high, 0.3);
  EXPECT_LE(high, 0.5);
  const double first = at(board, 0, t0, 8);
  board.set_reg(kMap, 0x78, seed + 1);
  EXPECT_NE(at(board, 0, t0, 8), first) << "another seed, other samples";
  // Every wrap reads the channel's own table, whatever the step.
  board.set_reg(kMap, 0x80, 0);
  board.set_reg(kMap, 0x08, 0xFFFFFFFF);
  board.set_reg(kMap, 0x10, 0xFFFFFFFF);
  for (std::uint64_t i = 0; i < 50; ++i) EXPECT_NEAR(at(board, 0, t0, i * 8 * kUs + i), 0.5, 1e-3) << i;
}

}  // namespace
