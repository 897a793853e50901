// The generator logic behind the entry points: checks, cached settings, the
// values derived from them and the registers they reach.
#include "convert.h"
#include "gen_handler.h"
#include "gen_kit.h"
#include "hl_api.h"
#include "hl_hw_calib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using genkit::kMap;

// The tools' own start: the API without reset, then the calibration (defaults
// where the EEPROM holds none).
void start() {
  ASSERT_EQ(hl_InitReset(false), 0);
  hl_CalibInit();
}

sim::Board default_board() { return sim::board().nominal_calibration().build(); }
// 250 MHz, 2 V outputs, x5 stage, 50 Ohm switch, temperature protection.
sim::Board kd_board() { return sim::board().model("BRISCA_KD_v1.0").build(); }

TEST(GenAmplitude, TheSumOfAmplitudeAndOffsetStaysWithinTheFullScaleIn10MicrovoltSteps) {
  auto board = default_board();
  genkit::in_child([] {
    start();
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 0.6f), 0);
    EXPECT_EQ(hl_GenOffset(HL_CH_1, 0.4f), 0);
    EXPECT_EQ(hl_GenOffset(HL_CH_1, 0.41f), 6);
    EXPECT_EQ(hl_GenOffset(HL_CH_1, 0), 0);
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 1.000009f), 0) << "less than a step over passes";
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 1.00001f), 6);
    float amplitude = 0;
    hl_GenGetAmp(HL_CH_1, &amplitude);
    EXPECT_EQ(amplitude, 1.000009f);
  });
}

TEST(GenAmplitude, NegativeAndNotANumberAmplitudesAreRefusedAndStoreNothing) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenAmp(HL_CH_1, 0.5f), 0);
    const uint32_t word = board.reg(kMap, 0x04);
    EXPECT_EQ(word & 0x3FFF, 0x1000u);
    for (float refused : {-0.5f, -0.0001f, std::nanf("")}) {
      EXPECT_EQ(hl_GenAmp(HL_CH_1, refused), 6) << refused;
    }
    EXPECT_EQ(hl_GenOffset(HL_CH_1, std::nanf("")), 6);
    // Infinite levels exceed every full scale.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(hl_GenAmp(HL_CH_1, inf), 6);
    for (float refused : {inf, -inf}) EXPECT_EQ(hl_GenOffset(HL_CH_1, refused), 6) << refused;
    EXPECT_EQ(board.reg(kMap, 0x04), word);
    float amplitude = 0;
    hl_GenGetAmp(HL_CH_1, &amplitude);
    EXPECT_EQ(amplitude, 0.5f);
  });
}

TEST(GenLoad, FiftyOhmDoublesWhatIsProgrammedNotWhatIsCached) {
  auto board = kd_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenOffset(HL_CH_1, 0), 0);
    ASSERT_EQ(hl_GenAmp(HL_CH_1, 0.5f), 0);
    const uint32_t before = board.reg(kMap, 0x04);
    EXPECT_EQ(hl_GenSetLoadMode(HL_CH_1, HL_GEN_LOAD_50_OHM), 0);
    EXPECT_EQ(board.reg(kMap, 0x04), before) << "the load takes effect at the next setting";
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 1.0f), 0);
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 1.0001f), 6);
    EXPECT_EQ(hl_GenOffset(HL_CH_1, 0.2f), 6) << "1 V doubled with 0.2 V doubled exceed 2 V";
    float amplitude = 0;
    hl_GenGetAmp(HL_CH_1, &amplitude);
    EXPECT_EQ(amplitude, 1.0f);
    // The stored offset is doubled in the amplitude's check as well.
    ASSERT_EQ(hl_GenAmp(HL_CH_1, 0.5f), 0);
    ASSERT_EQ(hl_GenOffset(HL_CH_1, 0.2f), 0);
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 0.8f), 0);
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 0.81f), 6);
  });
}

TEST(GenLoad, AnUnknownLoadIsRefusedBeforeTheCache) {
  auto board = kd_board();
  const auto child = genkit::in_child([] {
    start();
    EXPECT_EQ(hl_GenSetLoadMode(HL_CH_2, 2), 6);
    hl_gen_load_mode_t load = -1;
    hl_GenGetLoadMode(HL_CH_2, &load);
    EXPECT_EQ(load, HL_GEN_LOAD_HI_Z);
    EXPECT_EQ(hl_GenAmp(HL_CH_2, 0.5f), 0) << "later amplitudes are not poisoned";
  });
  EXPECT_EQ(genkit::generator_lines(child.err),
            "[E] {*:int gen_setLoadMode(hl_channel_t, hl_gen_load_mode_t)}(*) Unknown load mode: 2\n");
}

TEST(GenGain, TheRelayMovesAndAmplitudeAndOffsetFollowWithTheNewCalibration) {
  auto board = kd_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenAmp(HL_CH_2, 0.8f), 0);
    board.clear_log("i2c");
    EXPECT_EQ(hl_GenSetGainOut(HL_CH_2, HL_GEN_GAIN_X5), 0);
    EXPECT_FALSE(board.log("i2c").empty()) << "the output relay was switched";
    hl_gen_gain_t gain = -1;
    hl_GenGetGainOut(HL_CH_2, &gain);
    EXPECT_EQ(gain, HL_GEN_GAIN_X5);
    float amplitude = 0;
    hl_GenGetAmp(HL_CH_2, &amplitude);
    EXPECT_EQ(amplitude, 0.8f);
  });
}

TEST(GenGain, AGainOtherThanX1AndX5IsRefusedBeforeTheRelay) {
  auto board = kd_board();
  const auto child = genkit::in_child([&board] {
    start();
    board.clear_log("i2c");
    EXPECT_EQ(hl_GenSetGainOut(HL_CH_1, 2), 6);
    EXPECT_TRUE(board.log("i2c").empty());
    hl_gen_gain_t gain = -1;
    hl_GenGetGainOut(HL_CH_1, &gain);
    EXPECT_EQ(gain, HL_GEN_GAIN_X1);
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 0.5f), 0);
  });
  EXPECT_EQ(genkit::generator_lines(child.err),
            "[E] {*:int gen_setGainOut(hl_channel_t, hl_gen_gain_t)}(*) Unknown gain: 2\n");
}

TEST(GenGain, ARelayFailureIsAnsweredAndKeepsThePreviousGain) {
  auto board = kd_board();
  genkit::in_child([&board] {
    start();
    board.add_fault("i2c open errno=2");
    EXPECT_EQ(hl_GenSetGainOut(HL_CH_1, HL_GEN_GAIN_X5), -1);
    hl_gen_gain_t gain = -1;
    hl_GenGetGainOut(HL_CH_1, &gain);
    EXPECT_EQ(gain, HL_GEN_GAIN_X1);
  });
}

TEST(GenTemperature, AlarmsAndProtectionLiveInTheControlWord) {
  auto board = kd_board();
  genkit::in_child([&board] {
    start();
    board.set_reg(kMap, 0x0, 0x08000000);
    bool value = false;
    EXPECT_EQ(hl_GetRuntimeTempAlarm(HL_CH_2, &value), 0);
    EXPECT_TRUE(value);
    EXPECT_EQ(hl_GetRuntimeTempAlarm(HL_CH_1, &value), 0);
    EXPECT_FALSE(value);
    EXPECT_EQ(hl_SetEnableTempProtection(HL_CH_1, true), 0);
    EXPECT_EQ(hl_SetLatchTempAlarm(HL_CH_2, true), 0);
    EXPECT_EQ(board.reg(kMap, 0x0), 0x0C000200u);
    EXPECT_EQ(hl_GetLatchTempAlarm(HL_CH_2, &value), 0);
    EXPECT_TRUE(value);
  });
}

TEST(GenFrequency, DerivesTheEdgeLimitsAndRaisesTheBurstPeriod) {
  auto board = default_board();
  genkit::in_child([] {
    start();
    ASSERT_EQ(hl_GenBurstCount(HL_CH_1, 1), 0);
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 1000), 0);
    struct Case {
      uint32_t requested;
      uint32_t stored;
    };
    for (const auto& [requested, stored] : {Case{1000, 1001}, Case{1001, 1001}, Case{1002, 1002}}) {
      EXPECT_EQ(hl_GenBurstPeriod(HL_CH_1, requested), 0);
      uint32_t period = 0;
      hl_GenGetBurstPeriod(HL_CH_1, &period);
      EXPECT_EQ(period, stored) << requested;
    }
    ASSERT_EQ(hl_GenBurstPeriod(HL_CH_1, 1001), 0);
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 100), 0);
    uint32_t period = 0;
    hl_GenGetBurstPeriod(HL_CH_1, &period);
    EXPECT_EQ(period, 10001u);
    // Limits from the period of 10 ms: 1 µs and 1000 µs; the edges follow them.
    ASSERT_EQ(hl_GenRiseTime(HL_CH_1, 0.5f), 0);
    float rise = 0;
    hl_GenGetRiseTime(HL_CH_1, &rise);
    EXPECT_FLOAT_EQ(rise, 1.0f);
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 0), 0);
    hl_GenGetRiseTime(HL_CH_1, &rise);
    EXPECT_EQ(rise, std::numeric_limits<float>::infinity()) << "frequency 0 has an infinite period";
  });
}

TEST(GenFrequency, SweepLimitsShareTheFrequencysRange) {
  auto board = default_board();
  genkit::in_child([] {
    start();
    struct Limit {
      int (*set)(hl_channel_t, float);
      int (*get)(hl_channel_t, float*);
    };
    for (const auto& [set, get] : {Limit{hl_GenSweepStartFreq, hl_GenGetSweepStartFreq},
                                   Limit{hl_GenSweepEndFreq, hl_GenGetSweepEndFreq}}) {
      EXPECT_EQ(set(HL_CH_2, 0), 0);
      EXPECT_EQ(set(HL_CH_2, 62.5e6f), 0);
      for (float refused : {std::nextafter(62.5e6f, 1e9f), -0.001f, std::nanf("")}) {
        EXPECT_EQ(set(HL_CH_2, refused), 6) << refused;
      }
      float stored = 0;
      get(HL_CH_2, &stored);
      EXPECT_EQ(stored, 62.5e6f);
    }
  });
}

TEST(GenFrequency, ASquareAtFrequencyZeroHasStepsForEdges) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_SQUARE), 0);
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 0), 0);
    EXPECT_EQ(genkit::table_word(board, 0, 0), 0x1FFFu);
    EXPECT_EQ(genkit::table_word(board, 0, 8191), 0u);
    EXPECT_EQ(genkit::table_word(board, 0, 8192), 0x2000u);
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_SWEEP), 0);
    for (int i : {0, 100, 8192, 16383}) EXPECT_EQ(genkit::table_word(board, 0, i), 0u) << "sweep at 0 Hz, " << i;
  });
}

TEST(GenFrequency, DirectFrequencyChangesTheStepButNotTheTable) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 1000), 0);
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_SQUARE), 0);
    const auto table = genkit::table(board, 0);
    EXPECT_EQ(hl_GenFreqDirect(HL_CH_1, 2000), 0);
    EXPECT_EQ(board.reg(kMap, 0x10), 0x431Bu);
    EXPECT_EQ(genkit::table(board, 0), table);
    float limit = 0;
    EXPECT_EQ(hl_GenGetFallTime(HL_CH_1, &limit), 0);
    EXPECT_FLOAT_EQ(limit, 1.0f);
  });
}

TEST(GenWaveform, PhaseRotatesTheTable) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenWaveform(HL_CH_2, HL_GEN_WAVE_SINE), 0);
    struct Case {
      float phase;
      int start;
    };
    for (const auto& [phase, first] : {Case{90, 4096}, Case{-90, 12288}, Case{360, 0}, Case{-360, 0}, Case{1, 45}}) {
      ASSERT_EQ(hl_GenPhase(HL_CH_2, phase), 0) << phase;
      EXPECT_EQ(genkit::table_word(board, 1, first), 0u) << "sample 0 at the start position, phase " << phase;
      const int quarter = (first + 4096) % genkit::kN;
      EXPECT_EQ(genkit::table_word(board, 1, quarter), 0x1FFFu) << "sample 4096 a quarter on, phase " << phase;
    }
    EXPECT_EQ(hl_GenPhase(HL_CH_2, 360.001f), 6);
    EXPECT_EQ(hl_GenPhase(HL_CH_2, std::nanf("")), 6);
    float phase = 0;
    hl_GenGetPhase(HL_CH_2, &phase);
    EXPECT_EQ(phase, 1.0f);
  });
}

// The sweep takes the phase into its formula and is written unrotated.
TEST(GenWaveform, ASweepsPhaseIsPartOfItsFormula) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 1000), 0);
    ASSERT_EQ(hl_GenSweepStartFreq(HL_CH_1, 500), 0);
    ASSERT_EQ(hl_GenSweepEndFreq(HL_CH_1, 500), 0);
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_SWEEP), 0);
    ASSERT_EQ(hl_GenPhase(HL_CH_1, 90), 0);
    // One period of a cosine.
    EXPECT_EQ(genkit::table_word(board, 0, 0), 0x1FFFu);
    EXPECT_EQ(genkit::table_word(board, 0, 4096), 0u);
    EXPECT_EQ(genkit::table_word(board, 0, 8192), 0x2000u);
  });
}

// A kept table of a shape without parameters must not stand in for a shape whose
// parameters changed since its first synthesis.
TEST(GenWaveform, ShapesWithParametersFollowTheirLatestParametersAfterAKeptShape) {
  auto board = default_board();
  std::vector<float> arbitrary(2000);
  for (std::size_t i = 0; i < arbitrary.size(); ++i) arbitrary[i] = static_cast<float>(i % 7) / 8 - 0.375f;
  struct Case {
    const char* what;
    hl_waveform_t waveform;
    std::function<void()> first;
    std::function<void()> latest;
    std::function<void(float*)> expected;
  };
  const Case cases[] = {
      {"square", HL_GEN_WAVE_SQUARE, [] { hl_GenRiseTime(HL_CH_1, 1); hl_GenFallTime(HL_CH_1, 1); },
       [] { hl_GenRiseTime(HL_CH_1, 2); hl_GenFallTime(HL_CH_1, 3); },
       [](float* b) { synthesis_square(1, 1000, 2, 3, b, genkit::kN); }},
      {"pwm", HL_GEN_WAVE_PWM, [] { hl_GenDutyCycle(HL_CH_1, 0.25f); }, [] { hl_GenDutyCycle(HL_CH_1, 0.7f); },
       [](float* b) { synthesis_PWM(1, 0.7f, b, genkit::kN); }},
      {"sweep", HL_GEN_WAVE_SWEEP, [] { hl_GenSweepStartFreq(HL_CH_1, 100); hl_GenSweepEndFreq(HL_CH_1, 1000); },
       [] { hl_GenSweepEndFreq(HL_CH_1, 5000); },
       [](float* b) {
         synthesis_sweep(1, 1000, 100, 5000, 0, HL_GEN_SWEEP_LINEAR, HL_GEN_SWEEP_DIR_NORMAL, b, genkit::kN);
       }},
      {"arbitrary", HL_GEN_WAVE_ARBITRARY,
       [] { hl_GenArbWaveform(HL_CH_1, std::vector<float>(500, 0.5f).data(), 500); },
       [&arbitrary] { hl_GenArbWaveform(HL_CH_1, arbitrary.data(), 2000); },
       [&arbitrary](float* b) { std::copy(arbitrary.begin(), arbitrary.end(), b); }},
  };
  genkit::in_child([&] {
    start();
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 1000), 0);
    for (const auto& c : cases) {
      ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_SINE), 0);
      c.first();
      ASSERT_EQ(hl_GenWaveform(HL_CH_1, c.waveform), 0) << c.what;
      c.latest();
      std::vector<float> samples(genkit::kN, 0.0f);
      c.expected(samples.data());
      // The codes of the 14-bit DAC, as the register layer converts every table.
      std::vector<uint32_t> codes;
      for (const float sample : samples) codes.push_back(cmn_convertToCnt(sample, 14, 1.0f, true, 1.0, 0));
      EXPECT_EQ(genkit::table(board, 0), codes) << c.what;
    }
  });
}

TEST(GenWaveform, RefusedCodesAreStoredAndEveryLaterSynthesisAnswers15) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    EXPECT_EQ(hl_GenWaveform(HL_CH_1, 11), 15);
    hl_waveform_t waveform = 0;
    hl_GenGetWaveform(HL_CH_1, &waveform);
    EXPECT_EQ(waveform, 11);
    EXPECT_EQ(hl_GenFreq(HL_CH_1, 2000), 15);
    float frequency = 0;
    hl_GenGetFreq(HL_CH_1, &frequency);
    EXPECT_EQ(frequency, 2000.0f) << "stored although the synthesis refuses";
    // Noise: the FPGA's source, seeded from the processor time; the table stays.
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_DC), 0);
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_NOISE), 0);
    EXPECT_EQ(board.reg(kMap, 0x80), 1u);
    EXPECT_EQ(genkit::table_word(board, 0, 1234), 0x1FFFu);
    EXPECT_EQ(hl_GenDutyCycle(HL_CH_1, 0.3f), 15);
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_SINE), 0);
    EXPECT_EQ(board.reg(kMap, 0x80), 0u);
  });
}

TEST(GenWaveform, DutyCycleAdmitsZeroToOneHundred) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_PWM), 0);
    for (float accepted : {0.0f, 0.25f, 100.0f}) EXPECT_EQ(hl_GenDutyCycle(HL_CH_1, accepted), 0) << accepted;
    for (float refused : {-0.01f, 100.5f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
      EXPECT_EQ(hl_GenDutyCycle(HL_CH_1, refused), 6) << refused;
    }
    EXPECT_EQ(genkit::table_word(board, 0, 16383), 0x1FFFu) << "duty 100 is high throughout";
  });
}

TEST(GenWaveform, RiseAndFallAreClampedIntoTheirLimitsWithoutError) {
  auto board = default_board();
  genkit::in_child([] {
    start();
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 1000), 0);  // limits 0.1 and 100 µs
    EXPECT_EQ(hl_GenRiseTime(HL_CH_1, 0.01f), 0);
    float rise = 0;
    hl_GenGetRiseTime(HL_CH_1, &rise);
    EXPECT_FLOAT_EQ(rise, 0.1f);
    EXPECT_EQ(hl_GenFallTime(HL_CH_1, 500), 0);
    float fall = 0;
    hl_GenGetFallTime(HL_CH_1, &fall);
    EXPECT_FLOAT_EQ(fall, 100.0f);
  });
}

TEST(GenArbitrary, AcceptsSamplesWithinTheFullScaleAndPlaysThemWhenSelected) {
  auto board = default_board();
  const auto child = genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_SINE), 0);
    const auto sine = genkit::table(board, 0);
    std::vector<float> samples(1000, 0.5f);
    samples[0] = -1.0f;
    EXPECT_EQ(hl_GenArbWaveform(HL_CH_1, samples.data(), 1000), 0);
    EXPECT_EQ(genkit::table(board, 0), sine) << "not selected: the table stays";
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_ARBITRARY), 0);
    EXPECT_EQ(genkit::table_word(board, 0, 0), 0x2000u);
    EXPECT_EQ(genkit::table_word(board, 0, 999), 0x1000u);
    EXPECT_EQ(genkit::table_word(board, 0, 1000), 0u);
    EXPECT_EQ(board.reg(kMap, 0x08), 0x03E7FFFFu);
    samples[1] = 1.001f;
    EXPECT_EQ(hl_GenArbWaveform(HL_CH_1, samples.data(), 1000), 17);
    samples[1] = std::nanf("");
    EXPECT_EQ(hl_GenArbWaveform(HL_CH_1, samples.data(), 1000), 17);
    EXPECT_EQ(genkit::table_word(board, 0, 1), 0x1000u) << "the refused table changed nothing";
    // Too long is refused before the samples are looked at.
    std::vector<float> longer(16385, 0);
    longer[16384] = 5;
    EXPECT_EQ(hl_GenArbWaveform(HL_CH_1, longer.data(), 16385), 6);
    EXPECT_EQ(hl_GenArbWaveform(HL_CH_1, nullptr, 0), 0);
    EXPECT_EQ(genkit::table_word(board, 0, 0), 0u);
    EXPECT_EQ(board.reg(kMap, 0x08), 0xFFFFFFFFu);
  });
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:int gen_setArbWaveform(hl_channel_t, const float*, uint32_t)}(*) The signal is greater than "
            "acceptable.\n"
            "[E] {*:int gen_setArbWaveform(hl_channel_t, const float*, uint32_t)}(*) The signal is greater than "
            "acceptable.\n");
}

// A short table plays its n positions only: the phase turns the samples among
// themselves and never shifts them into the zeros behind.
TEST(GenArbitrary, PhaseTurnsAShortTableWithinItsOwnLength) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    std::vector<float> samples(1000);
    for (int i = 0; i < 1000; ++i) samples[static_cast<std::size_t>(i)] = static_cast<float>(i) / 1000.0f;
    ASSERT_EQ(hl_GenArbWaveform(HL_CH_2, samples.data(), 1000), 0);
    ASSERT_EQ(hl_GenWaveform(HL_CH_2, HL_GEN_WAVE_ARBITRARY), 0);
    struct Case {
      float phase;
      int start;
    };
    for (const auto& [phase, first] : {Case{-90, 750}, Case{90, 250}, Case{360, 0}, Case{359, 997}}) {
      ASSERT_EQ(hl_GenPhase(HL_CH_2, phase), 0);
      EXPECT_EQ(genkit::table_word(board, 1, first), 0u) << phase;
      EXPECT_EQ(genkit::code_value(genkit::table_word(board, 1, (first + 500) % 1000)), 4096) << phase;
      EXPECT_EQ(genkit::table_word(board, 1, 1000), 0u) << phase;
      EXPECT_EQ(genkit::table_word(board, 1, 16383), 0u) << phase;
    }
  });
}

TEST(GenArbitrary, ReadingBackIntoAShortBufferCopiesWhatFitsAndAnswers14) {
  auto board = default_board();
  genkit::in_child([] {
    start();
    std::vector<float> samples{0.1f, 0.2f, 0.3f, 0.4f};
    ASSERT_EQ(hl_GenArbWaveform(HL_CH_1, samples.data(), 4), 0);
    std::vector<float> out(4, -9);
    uint32_t length = 0;
    EXPECT_EQ(hl_GenGetArbWaveform(HL_CH_1, out.data(), 2, &length), 14);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(out, (std::vector<float>{0.1f, 0.2f, -9, -9}));
    EXPECT_EQ(hl_GenGetArbWaveformNP(HL_CH_1, out.data(), 4, &length), 0);
    EXPECT_EQ(out, samples);
  });
}

TEST(GenBurst, RegistersFollowTheCacheOnlyInBurstMode) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 1000), 0);
    ASSERT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_CONTINUOUS), 0);
    EXPECT_EQ(hl_GenBurstCount(HL_CH_1, 3), 0);
    EXPECT_EQ(hl_GenBurstRepetitions(HL_CH_1, 65536), 0);
    EXPECT_EQ(hl_GenBurstPeriod(HL_CH_1, 5000), 0);
    EXPECT_EQ(board.reg(kMap, 0x18), 0u);
    EXPECT_EQ(board.reg(kMap, 0x1C), 0u);
    EXPECT_EQ(board.reg(kMap, 0x20), 0u);
    ASSERT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_BURST), 0);
    EXPECT_EQ(board.reg(kMap, 0x18), 3u);
    EXPECT_EQ(board.reg(kMap, 0x1C), 65535u) << "repetitions after the first";
    EXPECT_EQ(board.reg(kMap, 0x20), 2000u) << "period less the burst of three 1 ms periods";
    for (int refused : {0, 50001}) EXPECT_EQ(hl_GenBurstCount(HL_CH_1, refused), 6);
    for (int refused : {0, 65537}) EXPECT_EQ(hl_GenBurstRepetitions(HL_CH_1, refused), 6);
    for (uint32_t refused : {0u, 500000001u}) EXPECT_EQ(hl_GenBurstPeriod(HL_CH_1, refused), 6);
    EXPECT_EQ(hl_GenBurstPeriod(HL_CH_1, 500000000), 0);
    EXPECT_EQ(board.reg(kMap, 0x20), 499997000u);
    board.set_reg(kMap, 0x0, 0x100);
    ASSERT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_CONTINUOUS), 0);
    EXPECT_EQ(board.reg(kMap, 0x0), 0u) << "gated bursts off";
    EXPECT_EQ(board.reg(kMap, 0x18) | board.reg(kMap, 0x1C) | board.reg(kMap, 0x20), 0u);
    EXPECT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_UNSUPPORTED), 16);
    EXPECT_EQ(hl_GenMode(HL_CH_1, 7), 15);
    hl_gen_mode_t mode = 0;
    hl_GenGetMode(HL_CH_1, &mode);
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(hl_GenBurstCount(HL_CH_1, 4), 0);
    EXPECT_EQ(board.reg(kMap, 0x18), 0u);
  });
}

// A burst longer than the int32 microseconds saturates; the period becomes 2^31.
// Re-applied later, the period the setter would refuse is applied as its largest,
// so the delay register is written instead of left stale.
TEST(GenBurst, APeriodBeyondTheSettersRangeIsReappliedAsTheLargest) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 1), 0);
    ASSERT_EQ(hl_GenBurstCount(HL_CH_1, 50000), 0);
    ASSERT_EQ(hl_GenBurstPeriod(HL_CH_1, 500000000), 0);
    uint32_t period = 0;
    hl_GenGetBurstPeriod(HL_CH_1, &period);
    EXPECT_EQ(period, 2147483648u);
    ASSERT_EQ(hl_GenBurstCount(HL_CH_1, 1), 0);
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 0), 0);
    board.set_reg(kMap, 0x20, 0xDEAD);
    ASSERT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_BURST), 0);
    EXPECT_EQ(board.reg(kMap, 0x20), 1u);
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 1000), 0);
    EXPECT_EQ(board.reg(kMap, 0x20), 500000000u - 1000u);
    hl_GenGetBurstPeriod(HL_CH_1, &period);
    EXPECT_EQ(period, 500000000u);
  });
}

// A change of the burst count re-applies the stored period the same way.
TEST(GenBurst, ACountChangeReappliesAPeriodBeyondTheRangeAsTheLargest) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 1), 0);
    ASSERT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_BURST), 0);
    ASSERT_EQ(hl_GenBurstCount(HL_CH_1, 50000), 0);
    ASSERT_EQ(hl_GenBurstPeriod(HL_CH_1, 500000000), 0);
    EXPECT_EQ(board.reg(kMap, 0x20), 1u) << "2^31 less the saturated burst";
    ASSERT_EQ(hl_GenBurstCount(HL_CH_1, 1), 0);
    EXPECT_EQ(board.reg(kMap, 0x18), 1u);
    EXPECT_EQ(board.reg(kMap, 0x20), 500000000u - 1000000u);
    uint32_t period = 0;
    hl_GenGetBurstPeriod(HL_CH_1, &period);
    EXPECT_EQ(period, 500000000u);
  });
}

TEST(GenBurst, LevelsAreCachedOnlyWhenTheLayerTakesThem) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    EXPECT_EQ(hl_GenBurstLastValue(HL_CH_2, -0.5f), 0);
    EXPECT_EQ(board.reg(kMap, 0x48), 0x3000u);
    EXPECT_EQ(hl_GenSetInitGenValue(HL_CH_1, 0.25f), 0);
    EXPECT_EQ(board.reg(kMap, 0x68), 0x0800u);
    float level = 0;
    hl_GenGetInitGenValue(HL_CH_1, &level);
    EXPECT_EQ(level, 0.25f);
  });
}

TEST(GenTrigger, SourcesOneToThreeReachTheSelector) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    board.set_reg(kMap, 0x0, 0);
    for (hl_trig_src_t refused : {0, 4, -1}) EXPECT_EQ(hl_GenTriggerSource(HL_CH_2, refused), 15);
    EXPECT_EQ(board.reg(kMap, 0x0), 0u);
    EXPECT_EQ(hl_GenTriggerSource(HL_CH_2, HL_GEN_TRIG_SRC_EXT_RISING), 0);
    EXPECT_EQ(board.reg(kMap, 0x0), 0x00020000u);
  });
}

}  // namespace
