// The waveform generators and the phase-step arithmetic, as pure functions,
// against closed forms written independently of them.
#include "gen_handler.h"
#include "generate.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Checks the waveform generators, their kept tables and the phase-step words against values
// computed independently here. Each generator fills a 16384-sample table through run(), and the
// table is then compared in one of three ways: as DAC codes with a tolerance of one, as floats at
// chosen samples, or bit for bit. The looser comparison serves closed forms whose rounding may
// differ from the generator's; the bit comparison serves tables where one exact result is
// required. The tests share no state of their own, so their order does not matter.
constexpr int kN = 16384;
constexpr double kPi = 3.141592653589793;

// The fill value lies far outside the range of -1 to 1, so a sample that a generator leaves
// unwritten does not pass for a zero.
std::vector<float> run(const std::function<void(float*)>& generator) {
  std::vector<float> buffer(kN, 12345.0f);
  generator(buffer.data());
  return buffer;
}

// A signed 14-bit code: 1.0 scales to 8192 and is limited to 8191, while -1.0 reaches -8192
// exactly. A NaN would pass through the clamp, and its conversion to int is undefined, so tables
// that may hold NaN are tested with isnan instead.
int code(double sample) { return static_cast<int>(std::clamp(std::nearbyint(sample * 8192.0), -8192.0, 8191.0)); }

// Every sample within one DAC code of the closed form.
void expect_codes_near(const std::vector<float>& table, const std::function<double(int)>& closed, const char* what) {
  // Only the largest difference is asserted, so a wrong shape gives one failure and not thousands.
  // The strict comparison below keeps the first sample that shows it; the position stays -1 when
  // all codes agree.
  int worst = 0;
  int at = -1;
  for (int i = 0; i < kN; ++i) {
    const int diff = std::abs(code(table[static_cast<std::size_t>(i)]) - code(closed(i)));
    if (diff > worst) {
      worst = diff;
      at = i;
    }
  }
  EXPECT_LE(worst, 1) << what << " at sample " << at;
}

TEST(GenSynthesis, EachShapeFollowsItsClosedForm) {
  struct Case {
    const char* what;
    std::function<void(float*)> generate;
    std::function<double(int)> closed;
  };
  // The closed forms fold an angle with asin or acos to get straight lines. The triangle peaks at
  // sample 4096, where asin(sin(π/2)) × 2/π is 1. The upward ramp at sample 0 is 1 - 16382/16384,
  // already two steps above zero; it reaches 1 at sample 16382 and needs the special case for the
  // last sample.
  const Case cases[] = {
      {"sine", [](float* b) { synthesis_sin(1, b, kN); }, [](int i) { return std::sin(2 * kPi * i / kN); }},
      {"triangle", [](float* b) { synthesis_triangle(1, b, kN); },
       [](int i) { return 2 * std::asin(std::sin(i * 2 * kPi / kN)) / kPi; }},
      {"ramp down from 1", [](float* b) { synthesis_rampDown(1, b, kN); },
       [](int i) { return 1 - std::acos(std::cos(i * kPi / kN)) / kPi; }},
      {"ramp up to 1, then 0", [](float* b) { synthesis_rampUp(1, b, kN); },
       [](int i) { return i == kN - 1 ? 0.0 : 1 - std::acos(std::cos((kN - 2 - i) * kPi / kN)) / kPi; }},
      {"dc", [](float* b) { synthesis_DC(1, b, kN); }, [](int) { return 1.0; }},
      {"negative dc", [](float* b) { synthesis_DC_NEG(1, b, kN); }, [](int) { return -1.0; }},
      {"pwm a quarter high", [](float* b) { synthesis_PWM(1, 0.25f, b, kN); },
       [](int i) { return i < 4096 ? 1.0 : -1.0; }},
      // 16384 × 0.7 is 11468.8: the threshold is truncated.
      {"pwm at 0.7", [](float* b) { synthesis_PWM(1, 0.7f, b, kN); }, [](int i) { return i < 11468 ? 1.0 : -1.0; }},
      {"pwm at 100 is high throughout", [](float* b) { synthesis_PWM(1, 100, b, kN); }, [](int) { return 1.0; }},
      {"amplitude scales the shape", [](float* b) { synthesis_sin(0.5f, b, kN); },
       [](int i) { return 0.5 * std::sin(2 * kPi * i / kN); }},
  };
  for (const auto& c : cases) expect_codes_near(run(c.generate), c.closed, c.what);
}

// A sine in single precision would move about ten of the table's codes by one.
TEST(GenSynthesis, TheSineIsEvaluatedInDoubleAndRoundedOnce) {
  const auto table = run([](float* b) { synthesis_sin(1, b, kN); });
  int differ = 0;
  for (int i = 0; i < kN; ++i) {
    // The product is taken from left to right in double and narrowed to float once. Another
    // grouping of the factors could round differently and break the bit comparison below.
    const auto exact = static_cast<float>(std::sin(static_cast<double>(i) * 2 * kPi / kN));
    // Comparing the bits leaves no tolerance and also tells 0.0 from -0.0, which == would not.
    differ += std::bit_cast<uint32_t>(table[static_cast<std::size_t>(i)]) != std::bit_cast<uint32_t>(exact);
  }
  EXPECT_EQ(differ, 0);
}

// The one-code tolerance would hide a ramp shifted by a sample or two, since one step is only half
// a code. The ends are therefore pinned directly: the upward ramp starts at 2/16384, and the
// downward one ends at 1/16384 without reaching 0.
TEST(GenSynthesis, RampsHitTheirExactEndSamples) {
  const auto up = run([](float* b) { synthesis_rampUp(1, b, kN); });
  EXPECT_EQ(up[0], 0.0001220703125f);
  EXPECT_EQ(up[16382], 1.0f);
  EXPECT_EQ(up[16383], 0.0f);
  const auto down = run([](float* b) { synthesis_rampDown(1, b, kN); });
  EXPECT_EQ(down[0], 1.0f);
  EXPECT_FLOAT_EQ(down[16383], 1.0f / 16384);
}

// A sample index and the value expected there for amplitude 1.
struct SquarePoint {
  int position;
  float value;
};

// Edge times are in microseconds. Points are compared as floats within four units in the last
// place, much tighter than a DAC code, because the slope of an edge is what is being tested.
void expect_square(float frequency, float rise, float fall, const std::vector<SquarePoint>& points) {
  const auto table = run([&](float* b) { synthesis_square(1, frequency, rise, fall, b, kN); });
  for (const auto& p : points) {
    EXPECT_FLOAT_EQ(table[static_cast<std::size_t>(p.position)], p.value)
        << "square " << frequency << " Hz, rise " << rise << ", fall " << fall << " at " << p.position;
  }
}

// An edge of n samples moves by 2/n per sample and crosses 0 at its centre. With 16 samples the
// value at sample 4 is 4/8, and at 8185, seven before the falling centre, 7/8. The rising edge is
// centred on sample 0, so its first half lies at the end of the table: sample 16383 is -1/8. For
// 15 samples, 8184 would be 8 × 2/15, which is above 1 and therefore limited.
TEST(GenSynthesis, SquareEdgesAreCentredOnZeroAndHalfPeriod) {
  // 1 µs at 1 kHz: 16 samples per edge.
  expect_square(1000, 1, 1,
                {{0, 0}, {4, 0.5f}, {8, 1}, {8184, 1}, {8185, 0.875f}, {8192, 0}, {8199, -0.875f},
                 {8200, -1}, {16375, -1}, {16380, -0.5f}, {16383, -0.125f}});
  // 1.5 µs: 24 samples in steps of 1/12.
  expect_square(1000, 1, 1.5f, {{8180, 1}, {8186, 0.5f}, {8192, 0}, {8198, -0.5f}, {8204, -1}});
  // An odd edge of 15 samples starts half a sample before its centre line: limited to 1.
  expect_square(1000, 1, 0.92f, {{8184, 1}, {8185, 1 - 1.0f / 15}, {8192, 0}, {8198, -0.8f}});
}

TEST(GenSynthesis, SquareEdgesShorterThanASampleAndFrequencyZeroGiveTheSameSteps) {
  // The falling step still passes through one zero sample, at 8191, but the rising one does not:
  // the table goes from -1 at its end straight to 1 at sample 0.
  const std::vector<SquarePoint> steps{{0, 1}, {8190, 1}, {8191, 0}, {8192, -1}, {16383, -1}};
  expect_square(1000, 0.01f, 0.01f, steps);
  // Frequency 0 holds infinite edges over an infinite period: no sample count.
  const float inf = std::numeric_limits<float>::infinity();
  expect_square(0, inf, inf, steps);
  // NaN compares false with every number, so edge times that are not numbers must also end in the
  // plain steps and not in an arbitrary sample count.
  expect_square(1000, std::nanf(""), std::nanf(""), steps);
}

TEST(GenSynthesis, SweepsThatHoldOneFrequencyAreSines) {
  const auto sine = run([](float* b) { synthesis_sin(1, b, kN); });
  // The reference is the generator's own sine, which other tests here hold to its closed form. One
  // code of tolerance allows for the different arithmetic of the sweep.
  const auto expect_same = [&](const std::vector<float>& sweep, const char* what) {
    int worst = 0;
    for (int i = 0; i < kN; ++i) worst = std::max(worst, std::abs(code(sweep[i]) - code(sine[i])));
    EXPECT_LE(worst, 1) << what;
  };
  // With equal ends the ratio f1/f0 is 1, and so is its power at any t; the argument reduces to
  // 2πt, a single period.
  expect_same(run([](float* b) { synthesis_sweep(1, 1000, 1000, 1000, 0, HL_GEN_SWEEP_LOG, 0, b, kN); }),
              "log, f0 = f1 = F");
  expect_same(run([](float* b) { synthesis_sweep(1, 1000, 500, 500, 0, HL_GEN_SWEEP_LINEAR, 0, b, kN); }),
              "linear, f0 = f1 = F / 2");
  // The linear law counts the frequency twice: f0 = f1 = F is two periods.
  expect_codes_near(run([](float* b) { synthesis_sweep(1, 1000, 1000, 1000, 0, HL_GEN_SWEEP_LINEAR, 0, b, kN); }),
                    [](int i) { return std::sin(4 * kPi * i / kN); }, "linear, f0 = f1 = F");
}

TEST(GenSynthesis, SweepLawsAndDirections) {
  // Up and down at one frequency: the second half runs back and is negated, which
  // together continue the two periods of the first half.
  expect_codes_near(
      run([](float* b) { synthesis_sweep(1, 1000, 500, 500, 0, HL_GEN_SWEEP_LINEAR, HL_GEN_SWEEP_DIR_UP_DOWN, b, kN); }),
      [](int i) { return std::sin(4 * kPi * i / kN); }, "up and down");
  // With a phase, sample 8192, where t is 1 exactly, keeps the positive sign; the
  // negated way back then carries the phase with the other sign.
  expect_codes_near(
      run([](float* b) { synthesis_sweep(1, 1000, 500, 500, 0.5f, HL_GEN_SWEEP_LINEAR, HL_GEN_SWEEP_DIR_UP_DOWN, b, kN); }),
      [](int i) { return std::sin(4 * kPi * i / kN + (i <= kN / 2 ? 0.5 : -0.5)); }, "up and down with a phase");
  // Downward: the sine's time runs backwards, the law keeps its own.
  expect_codes_near(run([](float* b) { synthesis_sweep(1, 1000, 2000, 1000, 0, HL_GEN_SWEEP_LINEAR, 0, b, kN); }),
                    [](int i) {
                      // Here t runs over the whole table. At sample 4096, t is 0.25: the law gives
                      // 1750 Hz while the sine's time is 0.75, so the argument is 4 × 1750 × 0.75
                      // × π / 1000 = 5.25π.
                      const double t = static_cast<double>(i) / kN;
                      return std::sin(4 * (2000 - 1000 * t) * kPi * (1 - t) / 1000);
                    },
                    "linear, downward");
  expect_codes_near(run([](float* b) { synthesis_sweep(1, 1000, 1000, 4000, 0.5f, HL_GEN_SWEEP_LOG, 0, b, kN); }),
                    [](int i) {
                      const double t = static_cast<double>(i) / kN;
                      // The base 4 is f1/f0. At sample 8192, t is 0.5 and the law gives 2000 Hz,
                      // so the argument is 2π + 0.5.
                      return std::sin(2 * 1000 * std::pow(4.0, t) * kPi * t / 1000 + 0.5);
                    },
                    "log with a phase");
  expect_codes_near(run([](float* b) { synthesis_sweep(1, 1000, 1000, 4000, 0.5f, 7, 0, b, kN); }),
                    [](int) { return std::sin(0.5); }, "an unknown law holds the phase");
}

TEST(GenSynthesis, ASweepAtFrequencyZeroIsNotANumberThatTheCodesTurnToZero) {
  const auto sweep = run([](float* b) { synthesis_sweep(1, 0, 1000, 1000, 0, HL_GEN_SWEEP_LINEAR, 0, b, kN); });
  // Sample 0 is checked apart from the others because dividing by frequency 0 gives 0/0 there and
  // infinity later; the sine of either is NaN.
  for (int i : {0, 1, 8192, 16383}) EXPECT_TRUE(std::isnan(sweep[i])) << i;
}

// The first position where two tables differ in any bit, or -1.
int first_difference(const float* a, const float* b) {
  for (int i = 0; i < kN; ++i) {
    if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return i;
  }
  return -1;
}

TEST(GenSynthesis, OnlyTheShapesWithoutParametersAreKeptEachAsItsGeneratorComputesIt) {
  struct Case {
    const char* what;
    hl_waveform_t waveform;
    // The length is 16 bits wide, which 16384 fits. The generators share this signature, so the
    // kept shapes can be compared in one loop.
    int (*generate)(float, float*, uint16_t);
  };
  const Case kept[] = {
      {"sine", HL_GEN_WAVE_SINE, synthesis_sin},
      {"triangle", HL_GEN_WAVE_TRIANGLE, synthesis_triangle},
      {"ramp up", HL_GEN_WAVE_RAMP_UP, synthesis_rampUp},
      {"ramp down", HL_GEN_WAVE_RAMP_DOWN, synthesis_rampDown},
      {"dc", HL_GEN_WAVE_DC, synthesis_DC},
      {"negative dc", HL_GEN_WAVE_DC_NEG, synthesis_DC_NEG},
  };
  // Every table is kept before any is compared: one store must not serve two shapes.
  for (const auto& c : kept) ASSERT_NE(synthesis_fixedTable(c.waveform), nullptr) << c.what;
  for (const auto& c : kept) {
    // Kept tables have amplitude 1, so that is what the fresh copy is generated with.
    const auto fresh = run([&](float* b) { c.generate(1, b, kN); });
    EXPECT_EQ(first_difference(synthesis_fixedTable(c.waveform), fresh.data()), -1) << c.what;
  }
  // 11 and -1 go in as bare numbers: the lookup must answer null for values outside the named
  // shapes too, below zero included.
  const hl_waveform_t computed[] = {HL_GEN_WAVE_SQUARE, HL_GEN_WAVE_PWM,   HL_GEN_WAVE_ARBITRARY,
                                    HL_GEN_WAVE_SWEEP,  HL_GEN_WAVE_NOISE, 11, -1};
  for (const hl_waveform_t waveform : computed) EXPECT_EQ(synthesis_fixedTable(waveform), nullptr) << waveform;
}

TEST(GenPhaseStep, FrequenciesBecomeTheBoardsStepWords) {
  struct Case {
    float frequency;
    float rate;
    uint32_t step;
    uint32_t lower;
  };
  // The step is the whole part of frequency / rate × 2^30, and the lower word is the remaining
  // fraction scaled by 2^32 - 1 and truncated. 1000 Hz at 125 MHz gives 8589.934592: 8589 is
  // 0x218D, and 0.934592 becomes 0xEF416BDA. Half the rate is exactly 2^29 with no fraction.
  // Negative and NaN frequencies must give zero words, since converting them to an unsigned
  // integer is undefined.
  const Case cases[] = {
      {1000, 125e6f, 0x218D, 0xEF416BDA},         {1000, 122.88e6f, 0x2222, 0x22222221},
      {0, 125e6f, 0, 0},                          {62.5e6f, 125e6f, 0x20000000, 0},
      {10e6f, 125e6f, 0x051EB851, 0xEB851EBF},    {-5, 125e6f, 0, 0},
      {std::nanf(""), 125e6f, 0, 0},
  };
  for (const auto& c : cases) {
    const PhaseStep phase = generate_phaseStep(c.frequency, c.rate);
    EXPECT_EQ(phase.step, c.step) << c.frequency << " Hz at " << c.rate;
    EXPECT_EQ(phase.lower, c.lower) << c.frequency << " Hz at " << c.rate;
  }
}

}  // namespace
