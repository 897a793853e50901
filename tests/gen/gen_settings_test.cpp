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
  // A failed ASSERT returns only from start(), not from the calling test body, so later checks
  // would then run on an API that is not ready. The tests call this inside the child, after the
  // board is built.
  ASSERT_EQ(hl_InitReset(false), 0);
  hl_CalibInit();
}

// A board with 1 V full scale and nominal calibration, so DAC codes follow directly from volts:
// 0.5 V is 0.5 × 8192 = 4096, or 0x1000. Codes are 14-bit two's complement, with 0x1FFF at the top
// and 0x2000 at the bottom.
sim::Board default_board() { return sim::board().nominal_calibration().build(); }
// 250 MHz, 2 V outputs, x5 stage, 50 Ohm switch, temperature protection.
sim::Board kd_board() { return sim::board().model("BRISCA_KD_v1.0").build(); }

using genkit::read;

// Each channel keeps its own value of every setting, and every getter reads its
// own setting: the two channels hold different values, and no two settings that
// a getter could mistake for each other hold the same.
TEST(GenSettings, EachChannelReadsBackItsOwnValueOfEverySetting) {
  // One row per setting. Values travel as double so that enumerations, flags, integers and floats
  // fit the same table; the lambdas cast back to the type the API takes.
  struct Setting {
    const char* what;
    // Plain function pointers suffice because the lambdas capture nothing.
    int (*set)(hl_channel_t, double);
    // The genkit read template gives typed getters this common signature, with the result as a
    // double.
    int (*get)(hl_channel_t, double*);
    // Indexed by the channel constant itself, so HL_CH_1 and HL_CH_2 must stay 0 and 1.
    double value[2];
  };
  // In this order: the load before the levels it doubles, the frequency before the
  // edges its limits clamp and the burst its period must hold.
  const Setting settings[] = {
      {"load", [](hl_channel_t c, double v) { return hl_GenSetLoadMode(c, static_cast<int>(v)); },
       read<hl_gen_load_mode_t, hl_GenGetLoadMode>, {HL_GEN_LOAD_HI_Z, HL_GEN_LOAD_50_OHM}},
      {"frequency", [](hl_channel_t c, double v) { return hl_GenFreq(c, static_cast<float>(v)); },
       read<float, hl_GenGetFreq>, {1000, 2000}},
      {"amplitude", [](hl_channel_t c, double v) { return hl_GenAmp(c, static_cast<float>(v)); },
       read<float, hl_GenGetAmp>, {0.7, 0.6}},
      {"offset", [](hl_channel_t c, double v) { return hl_GenOffset(c, static_cast<float>(v)); },
       read<float, hl_GenGetOffset>, {0.2, -0.3}},
      {"gain", [](hl_channel_t c, double v) { return hl_GenSetGainOut(c, static_cast<int>(v)); },
       read<hl_gen_gain_t, hl_GenGetGainOut>, {HL_GEN_GAIN_X5, HL_GEN_GAIN_X1}},
      {"rise", [](hl_channel_t c, double v) { return hl_GenRiseTime(c, static_cast<float>(v)); },
       read<float, hl_GenGetRiseTime>, {2.5, 3.5}},
      {"fall", [](hl_channel_t c, double v) { return hl_GenFallTime(c, static_cast<float>(v)); },
       read<float, hl_GenGetFallTime>, {4.5, 5.5}},
      {"sweep start", [](hl_channel_t c, double v) { return hl_GenSweepStartFreq(c, static_cast<float>(v)); },
       read<float, hl_GenGetSweepStartFreq>, {100, 200}},
      {"sweep end", [](hl_channel_t c, double v) { return hl_GenSweepEndFreq(c, static_cast<float>(v)); },
       read<float, hl_GenGetSweepEndFreq>, {300, 400}},
      {"phase", [](hl_channel_t c, double v) { return hl_GenPhase(c, static_cast<float>(v)); },
       read<float, hl_GenGetPhase>, {30, -45}},
      {"duty", [](hl_channel_t c, double v) { return hl_GenDutyCycle(c, static_cast<float>(v)); },
       read<float, hl_GenGetDutyCycle>, {0.2, 0.7}},
      {"waveform", [](hl_channel_t c, double v) { return hl_GenWaveform(c, static_cast<int>(v)); },
       read<hl_waveform_t, hl_GenGetWaveform>, {HL_GEN_WAVE_TRIANGLE, HL_GEN_WAVE_PWM}},
      {"sweep law", [](hl_channel_t c, double v) { return hl_GenSweepMode(c, static_cast<int>(v)); },
       read<hl_gen_sweep_mode_t, hl_GenGetSweepMode>, {HL_GEN_SWEEP_LOG, HL_GEN_SWEEP_LINEAR}},
      {"sweep direction", [](hl_channel_t c, double v) { return hl_GenSweepDir(c, static_cast<int>(v)); },
       read<hl_gen_sweep_dir_t, hl_GenGetSweepDir>, {HL_GEN_SWEEP_DIR_NORMAL, HL_GEN_SWEEP_DIR_UP_DOWN}},
      {"burst final value", [](hl_channel_t c, double v) { return hl_GenBurstLastValue(c, static_cast<float>(v)); },
       read<float, hl_GenGetBurstLastValue>, {0.15, -0.25}},
      {"initial value", [](hl_channel_t c, double v) { return hl_GenSetInitGenValue(c, static_cast<float>(v)); },
       read<float, hl_GenGetInitGenValue>, {0.35, -0.45}},
      {"mode", [](hl_channel_t c, double v) { return hl_GenMode(c, static_cast<int>(v)); },
       read<hl_gen_mode_t, hl_GenGetMode>, {HL_GEN_MODE_BURST, HL_GEN_MODE_CONTINUOUS}},
      {"burst count", [](hl_channel_t c, double v) { return hl_GenBurstCount(c, static_cast<int>(v)); },
       read<int, hl_GenGetBurstCount>, {2, 3}},
      {"repetitions", [](hl_channel_t c, double v) { return hl_GenBurstRepetitions(c, static_cast<int>(v)); },
       read<int, hl_GenGetBurstRepetitions>, {4, 5}},
      {"burst period", [](hl_channel_t c, double v) { return hl_GenBurstPeriod(c, static_cast<uint32_t>(v)); },
       read<uint32_t, hl_GenGetBurstPeriod>, {70001, 80002}},
      {"trigger source", [](hl_channel_t c, double v) { return hl_GenTriggerSource(c, static_cast<int>(v)); },
       read<hl_trig_src_t, hl_GenGetTriggerSource>, {HL_GEN_TRIG_SRC_EXT_RISING, HL_GEN_TRIG_SRC_EXT_FALLING}},
      {"output", [](hl_channel_t c, double v) { return v != 0 ? hl_GenOutEnable(c) : hl_GenOutDisable(c); },
       read<bool, hl_GenOutIsEnabled>, {1, 0}},
      {"temperature protection",
       [](hl_channel_t c, double v) { return hl_SetEnableTempProtection(c, v != 0); },
       read<bool, hl_GetEnableTempProtection>, {0, 1}},
      {"latched alarm", [](hl_channel_t c, double v) { return hl_SetLatchTempAlarm(c, v != 0); },
       read<bool, hl_GetLatchTempAlarm>, {1, 0}},
      {"dma decimation",
       [](hl_channel_t c, double v) { return hl_GenAxiSetDecimationFactor(c, static_cast<uint32_t>(v)); },
       read<uint32_t, hl_GenAxiGetDecimationFactor>, {5, 7}},
  };
  // The levels must fit this board's 2 V after doubling: channel 2 drives 50 Ohm with 0.6 V and
  // -0.3 V, which makes 1.8 V in total.
  auto board = kd_board();
  genkit::in_child([&settings] {
    start();
    // Both channels receive every setting before anything is read. A setter that spills into the
    // other channel or into another setting therefore shows up in the second loop, which a read
    // straight after each write would miss.
    for (const auto& s : settings) {
      for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) ASSERT_EQ(s.set(ch, s.value[ch]), 0) << s.what << ", channel " << ch;
    }
    for (const auto& s : settings) {
      for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) {
        // No row holds -99, so a getter that answers 0 without writing its result still fails.
        double got = -99;
        EXPECT_EQ(s.get(ch, &got), 0) << s.what << ", channel " << ch;
        // The expected value takes the same trip through float as most setters: 0.7 as a double
        // differs from 0.7f. The integers in the table, up to 80002, are exact in a float and pass
        // unchanged.
        EXPECT_EQ(got, static_cast<double>(static_cast<float>(s.value[ch]))) << s.what << ", channel " << ch;
      }
    }
  });
}

// The check counts whole steps of 10 µV, so 1.000009 V still counts as 100000 steps and passes,
// while 1.00001 V makes 100001 and is answered with 6. At 0.6 V amplitude an offset of 0.4 V just
// fills the 1 V range and 0.41 V exceeds it.
TEST(GenAmplitude, TheSumOfAmplitudeAndOffsetStaysWithinTheFullScaleIn10MicrovoltSteps) {
  auto board = default_board();
  genkit::in_child([] {
    start();
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 0.6f), 0);
    EXPECT_EQ(hl_GenOffset(HL_CH_1, 0.4f), 0);
    EXPECT_EQ(hl_GenOffset(HL_CH_1, 0.41f), 6);
    // The offset must go back to 0 first; with 0.4 V still stored, an amplitude near 1 V would be
    // refused for the sum and not for its own size.
    EXPECT_EQ(hl_GenOffset(HL_CH_1, 0), 0);
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 1.000009f), 0) << "less than a step over passes";
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 1.00001f), 6);
    // The cache holds the accepted value exactly as given, not rounded to a step, and the refused
    // call after it has not replaced it.
    float amplitude = 0;
    hl_GenGetAmp(HL_CH_1, &amplitude);
    EXPECT_EQ(amplitude, 1.000009f);
  });
}

// Not-a-number needs its own case because every ordered comparison with it is false: a check that
// only asks whether a level is above the limit would let it through.
TEST(GenAmplitude, NegativeAndNotANumberAmplitudesAreRefusedAndStoreNothing) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenAmp(HL_CH_1, 0.5f), 0);
    // This one register word carries both levels, amplitude in bits 0-13 and offset from bit 16.
    // Comparing it whole later shows that neither the refused amplitudes nor the refused offsets
    // reached the hardware.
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

// The cache keeps the volts the caller asked for, and the doubling is applied when a level is
// checked and programmed. A getter therefore returns 1.0 although 2 V are programmed.
TEST(GenLoad, FiftyOhmDoublesWhatIsProgrammedNotWhatIsCached) {
  auto board = kd_board();
  genkit::in_child([&board] {
    start();
    // With the offset at 0 the amplitude has the whole range to itself, so the limit tested below
    // is exactly 1 V into 50 Ohm.
    ASSERT_EQ(hl_GenOffset(HL_CH_1, 0), 0);
    ASSERT_EQ(hl_GenAmp(HL_CH_1, 0.5f), 0);
    const uint32_t before = board.reg(kMap, 0x04);
    EXPECT_EQ(hl_GenSetLoadMode(HL_CH_1, HL_GEN_LOAD_50_OHM), 0);
    EXPECT_EQ(board.reg(kMap, 0x04), before) << "the load takes effect at the next setting";
    // 1.0 V doubled is exactly the 2 V full scale and passes; 1.0001 V becomes 2.0002 V and is
    // refused.
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 1.0f), 0);
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 1.0001f), 6);
    EXPECT_EQ(hl_GenOffset(HL_CH_1, 0.2f), 6) << "1 V doubled with 0.2 V doubled exceed 2 V";
    float amplitude = 0;
    hl_GenGetAmp(HL_CH_1, &amplitude);
    EXPECT_EQ(amplitude, 1.0f);
    // The stored offset is doubled in the amplitude's check as well.
    ASSERT_EQ(hl_GenAmp(HL_CH_1, 0.5f), 0);
    ASSERT_EQ(hl_GenOffset(HL_CH_1, 0.2f), 0);
    // The sum is doubled as a whole: (0.8 + 0.2) × 2 = 2.0 V just fits, and (0.81 + 0.2) × 2 =
    // 2.02 V does not.
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 0.8f), 0);
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 0.81f), 6);
  });
}

TEST(GenLoad, EachChannelDoublesForItsOwnLoad) {
  auto board = kd_board();
  genkit::in_child([&board] {
    start();
    // Only channel 2 changes its load; the same requests on both channels must then give different
    // codes and different limits.
    ASSERT_EQ(hl_GenSetLoadMode(HL_CH_2, HL_GEN_LOAD_50_OHM), 0);
    for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) {
      ASSERT_EQ(hl_GenOffset(ch, 0), 0);
      ASSERT_EQ(hl_GenAmp(ch, 0.5f), 0);
    }
    // Channel 1 programs 0.5 / 2 × 8192 = 2048, or 0x0800. Channel 2 doubles to 1 V and programs
    // 4096, or 0x1000. The channel 2 word lies 0x20 above that of channel 1.
    EXPECT_EQ(board.reg(kMap, 0x04) & 0x3FFF, 0x0800u) << "0.5 V of the 2 V chip";
    EXPECT_EQ(board.reg(kMap, 0x24) & 0x3FFF, 0x1000u) << "programmed at 1 V";
    // The same 1.5 V fits channel 1, but becomes 3 V on channel 2 and exceeds the 2 V chip.
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 1.5f), 0);
    EXPECT_EQ(hl_GenAmp(HL_CH_2, 1.5f), 6);
  });
}

// The load enters every later level check, so a bad code must be turned away before it is stored.
// The getter still answering high impedance and an ordinary amplitude still being accepted show
// that it was.
TEST(GenLoad, AnUnknownLoadIsRefusedBeforeTheCache) {
  auto board = kd_board();
  const auto child = genkit::in_child([] {
    start();
    EXPECT_EQ(hl_GenSetLoadMode(HL_CH_2, 2), 6);
    // Starts at a value that is no load code, so the comparison cannot pass on an untouched
    // variable.
    hl_gen_load_mode_t load = -1;
    hl_GenGetLoadMode(HL_CH_2, &load);
    EXPECT_EQ(load, HL_GEN_LOAD_HI_Z);
    EXPECT_EQ(hl_GenAmp(HL_CH_2, 0.5f), 0) << "later amplitudes are not poisoned";
  });
  // The refusal must leave exactly one generator line on the child's error output, naming the
  // function and the rejected code.
  EXPECT_EQ(genkit::generator_lines(child.err),
            "[E] {*:int gen_setLoadMode(hl_channel_t, hl_gen_load_mode_t)}(*) Unknown load mode: 2\n");
}

// Calibrations away from gain 1 and offset 0, different for each channel, gain and
// load; each word below is worked out by hand from the entry it must use. A switch
// of the gain applies the cached levels again with the new entry.
TEST(GenCalibration, EveryGainAndLoadOfEachChannelProgramsItsOwnEntry) {
  // The gain is a plain factor; the offset is in DAC codes and is added after scaling.
  struct Entry {
    double gain;
    int offset;
  };
  struct Case {
    hl_gen_gain_t gain;
    hl_gen_load_mode_t load;
    Entry entry[2];
    // Amplitude 0.6 V and offset -0.3 V, doubled into 50 Ohm, on the 2 V chip:
    // bits 0-13 round(4096 × volts × gain), bits 16-29 that of the offset plus the
    // entry's offset.
    uint32_t levels[2];
    // The origin: bits 0-13 the gain × 8192 truncated, bits 16-29 the entry's offset.
    uint32_t origin[2];
  };
  // Row one, channel 1: the amplitude is 0.6 × 1.05 × 4096 = 2580.48, so 2580 or 0x0A14. The
  // offset is -0.3 × 1.05 × 4096 = -1290.24, so -1290, plus 37 gives -1253, or 0x3B1B in 14 bits.
  // The origin gain is 1.05 × 8192 = 8601.6, truncated to 8601 or 0x2199, beside the offset 37 or
  // 0x25. Into 50 Ohm the volts double first: row three starts from 1.2 V.
  const Case cases[] = {
      {HL_GEN_GAIN_X1, HL_GEN_LOAD_HI_Z, {{1.05, 37}, {0.93, -21}}, {0x3B1B0A14, 0x3B7408EE}, {0x00252199, 0x3FEB1DC2}},
      {HL_GEN_GAIN_X5, HL_GEN_LOAD_HI_Z, {{1.02, -5}, {1.07, 29}}, {0x3B1609CB, 0x3AFA0A46}, {0x3FFB20A3, 0x001D223D}},
      {HL_GEN_GAIN_X5, HL_GEN_LOAD_50_OHM, {{0.95, 3}, {1.03, -60}}, {0x36E4123D, 0x35E113C7}, {0x00031E66, 0x3FC420F5}},
      {HL_GEN_GAIN_X1, HL_GEN_LOAD_50_OHM, {{1.1, 12}, {0.97, -44}}, {0x357D151F, 0x368412A0}, {0x000C2333, 0x3FD41F0A}},
  };
  auto board = kd_board();
  genkit::in_child([&board, &cases] {
    start();
    // The record is changed as a local copy and handed back once, after all four tables are
    // filled. Until then the generator still works with the old entries.
    hl_calib_params_t record = hl_GetCalibrationSettings();
    for (const auto& c : cases) {
      // Picks one of the four tables inside the local record. The pointer refers to that record,
      // so the writes below land in what is handed back.
      channel_calib_t* table = c.gain == HL_GEN_GAIN_X1 ? (c.load == HL_GEN_LOAD_HI_Z ? record.fast_dac_x1_HiZ
                                                                                      : record.fast_dac_x1_50Ohm)
                                                        : (c.load == HL_GEN_LOAD_HI_Z ? record.fast_dac_x5_HiZ
                                                                                      : record.fast_dac_x5_50Ohm);
      for (int ch : {0, 1}) {
        table[ch].gainCalc = c.entry[ch].gain;
        table[ch].offset = c.entry[ch].offset;
      }
    }
    hl_CalibrationSetParams(record);
    // The levels are set once and then live in the cache for all four cases. Doubled into 50 Ohm
    // they need (0.6 + 0.3) × 2 = 1.8 V, which stays inside 2 V, so no case is refused for its
    // range.
    for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) {
      ASSERT_EQ(hl_GenOffset(ch, 0), 0);
      ASSERT_EQ(hl_GenAmp(ch, 0.6f), 0);
      ASSERT_EQ(hl_GenOffset(ch, -0.3f), 0);
    }
    const uint32_t word[2] = {0x04, 0x24};
    for (const auto& c : cases) {
      for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) {
        // The load goes first because changing it alone writes no register; the gain call then
        // applies the cached levels with both choices in force. That also holds in the third case,
        // where the gain is x5 already and only the load differs.
        ASSERT_EQ(hl_GenSetLoadMode(ch, c.load), 0);
        ASSERT_EQ(hl_GenSetGainOut(ch, c.gain), 0);
      }
      // Read only after both channels are set, so that a write for channel 2 landing in channel
      // 1's word would be noticed.
      for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) {
        EXPECT_EQ(board.reg(kMap, word[ch]), c.levels[ch])
            << "gain " << c.gain << ", load " << c.load << ", channel " << ch;
      }
      // The origin overwrites the same register word but not the cached levels, which is why the
      // gain call of the next case can bring the levels back.
      for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) ASSERT_EQ(hl_GenSetAmplitudeAndOffsetOrigin(ch), 0);
      for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) {
        EXPECT_EQ(board.reg(kMap, word[ch]), c.origin[ch])
            << "origin, gain " << c.gain << ", load " << c.load << ", channel " << ch;
      }
    }
  });
}

TEST(GenGain, TheRelayMovesAndAmplitudeAndOffsetFollowWithTheNewCalibration) {
  auto board = kd_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenAmp(HL_CH_2, 0.8f), 0);
    // Start-up may have used the bus already; after clearing, whatever is in the log comes from
    // the gain change.
    board.clear_log("i2c");
    EXPECT_EQ(hl_GenSetGainOut(HL_CH_2, HL_GEN_GAIN_X5), 0);
    EXPECT_FALSE(board.log("i2c").empty()) << "the output relay was switched";
    hl_gen_gain_t gain = -1;
    hl_GenGetGainOut(HL_CH_2, &gain);
    EXPECT_EQ(gain, HL_GEN_GAIN_X5);
    float amplitude = 0;
    hl_GenGetAmp(HL_CH_2, &amplitude);
    // The cached amplitude stays as requested: the new gain changes how it is programmed, not what
    // the getter reports.
    EXPECT_EQ(amplitude, 0.8f);
  });
}

TEST(GenGain, AGainOtherThanX1AndX5IsRefusedBeforeTheRelay) {
  auto board = kd_board();
  const auto child = genkit::in_child([&board] {
    start();
    // An empty log after this point shows that the code was rejected before any bus access, so the
    // relay and the cached gain still agree.
    board.clear_log("i2c");
    EXPECT_EQ(hl_GenSetGainOut(HL_CH_1, 2), 6);
    EXPECT_TRUE(board.log("i2c").empty());
    hl_gen_gain_t gain = -1;
    hl_GenGetGainOut(HL_CH_1, &gain);
    EXPECT_EQ(gain, HL_GEN_GAIN_X1);
    // The amplitude setter uses the stored gain, so its success shows that the refused code has
    // not reached the cache.
    EXPECT_EQ(hl_GenAmp(HL_CH_1, 0.5f), 0);
  });
  EXPECT_EQ(genkit::generator_lines(child.err),
            "[E] {*:int gen_setGainOut(hl_channel_t, hl_gen_gain_t)}(*) Unknown gain: 2\n");
}

// The gain may be cached only after the relay has moved. Stored earlier, a failed switch would
// leave later levels scaled with the calibration of a stage that is not in the path.
TEST(GenGain, ARelayFailureIsAnsweredAndKeepsThePreviousGain) {
  auto board = kd_board();
  genkit::in_child([&board] {
    start();
    // The fault is added after start() so that it hits the relay switch and not the
    // initialisation.
    board.add_fault("i2c open errno=2");
    EXPECT_EQ(hl_GenSetGainOut(HL_CH_1, HL_GEN_GAIN_X5), -1);
    hl_gen_gain_t gain = -1;
    hl_GenGetGainOut(HL_CH_1, &gain);
    EXPECT_EQ(gain, HL_GEN_GAIN_X1);
  });
}

// Both channels share this word, channel 1 in the low half and channel 2 in the high half. A
// setter must change its own bit and keep the others, including the alarm bits it does not own.
TEST(GenTemperature, AlarmsAndProtectionLiveInTheControlWord) {
  auto board = kd_board();
  genkit::in_child([&board] {
    start();
    // Overwrites the whole word, so nothing that start() left there enters the expected value. The
    // single bit set, bit 27, is the running alarm of channel 2.
    board.set_reg(kMap, 0x0, 0x08000000);
    bool value = false;
    EXPECT_EQ(hl_GetRuntimeTempAlarm(HL_CH_2, &value), 0);
    EXPECT_TRUE(value);
    EXPECT_EQ(hl_GetRuntimeTempAlarm(HL_CH_1, &value), 0);
    EXPECT_FALSE(value);
    EXPECT_EQ(hl_SetEnableTempProtection(HL_CH_1, true), 0);
    EXPECT_EQ(hl_SetLatchTempAlarm(HL_CH_2, true), 0);
    // Bit 27 is the alarm set by hand and must survive both setters; bit 9 is the protection of
    // channel 1 and bit 26 the latch of channel 2.
    EXPECT_EQ(board.reg(kMap, 0x0), 0x0C000200u);
    EXPECT_EQ(hl_GetLatchTempAlarm(HL_CH_2, &value), 0);
    EXPECT_TRUE(value);
  });
}

// The period is kept at least 1 µs longer than the burst. A shorter one is raised without an
// error, so a caller learns the real value only by reading it back.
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
    // One period at 1000 Hz lasts 1000 µs, so 1000 is raised to 1001, while 1001 and 1002 stay as
    // they are.
    for (const auto& [requested, stored] : {Case{1000, 1001}, Case{1001, 1001}, Case{1002, 1002}}) {
      EXPECT_EQ(hl_GenBurstPeriod(HL_CH_1, requested), 0);
      uint32_t period = 0;
      hl_GenGetBurstPeriod(HL_CH_1, &period);
      EXPECT_EQ(period, stored) << requested;
    }
    ASSERT_EQ(hl_GenBurstPeriod(HL_CH_1, 1001), 0);
    // The frequency change alone must lift the stored period: one cycle at 100 Hz lasts 10000 µs,
    // so 1001 becomes 10001.
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 100), 0);
    uint32_t period = 0;
    hl_GenGetBurstPeriod(HL_CH_1, &period);
    EXPECT_EQ(period, 10001u);
    // Limits from the period of 10 ms: 1 µs and 1000 µs; the edges follow them.
    ASSERT_EQ(hl_GenRiseTime(HL_CH_1, 0.5f), 0);
    float rise = 0;
    hl_GenGetRiseTime(HL_CH_1, &rise);
    EXPECT_FLOAT_EQ(rise, 1.0f);
    // The edge limits are fixed fractions of the period, a ten-thousandth and a tenth. An infinite
    // period makes the lower limit infinite too, and the stored rise time is raised to it.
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
    // Both ends of the range, 0 and 62.5 MHz, are accepted. The first refused value is the next
    // float above the limit, 62500004 Hz, so the comparison is tested without any tolerance.
    for (const auto& [set, get] : {Limit{hl_GenSweepStartFreq, hl_GenGetSweepStartFreq},
                                   Limit{hl_GenSweepEndFreq, hl_GenGetSweepEndFreq}}) {
      EXPECT_EQ(set(HL_CH_2, 0), 0);
      EXPECT_EQ(set(HL_CH_2, 62.5e6f), 0);
      for (float refused : {std::nextafter(62.5e6f, 1e9f), -0.001f, std::nanf("")}) {
        EXPECT_EQ(set(HL_CH_2, refused), 6) << refused;
      }
      float stored = 0;
      get(HL_CH_2, &stored);
      // The last accepted value is still stored after the three refusals.
      EXPECT_EQ(stored, 62.5e6f);
    }
  });
}

// At frequency 0 the period and the stored edges are infinite, so edge lengths in samples cannot
// be worked out from them in the usual way. The table must still hold a usable square: top code at
// the start, 0 at sample 8191 and the bottom code from the next one.
TEST(GenFrequency, ASquareAtFrequencyZeroHasStepsForEdges) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_SQUARE), 0);
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 0), 0);
    EXPECT_EQ(genkit::table_word(board, 0, 0), 0x1FFFu);
    EXPECT_EQ(genkit::table_word(board, 0, 8191), 0u);
    EXPECT_EQ(genkit::table_word(board, 0, 8192), 0x2000u);
    // The frequency is still 0 here, and the sweep must give plain zeros at the sampled positions,
    // not codes made from infinite or undefined numbers.
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_SWEEP), 0);
    for (int i : {0, 100, 8192, 16383}) EXPECT_EQ(genkit::table_word(board, 0, i), 0u) << "sweep at 0 Hz, " << i;
  });
}

TEST(GenFrequency, DirectFrequencyChangesTheStepButNotTheTable) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 1000), 0);
    // A square makes a new synthesis visible, since its edges are stored in microseconds: 1 µs
    // covers about 16 of the 16384 samples at 1000 Hz and about 33 at 2000 Hz. A table rebuilt for
    // the new frequency would differ from the saved one.
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_SQUARE), 0);
    const auto table = genkit::table(board, 0);
    EXPECT_EQ(hl_GenFreqDirect(HL_CH_1, 2000), 0);
    // The step is the share of the table passed per clock, in 1/65536 of a sample: 2000 /
    // 125000000 × 2^30 = 17179.87, truncated to 17179 or 0x431B.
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
    // The start is phase / 360 × 16384, cut to a whole sample and wrapped into the table: 90 gives
    // 4096, -90 gives 12288, a full turn either way gives 0, and 1 degree gives 45.5 and thus 45.
    for (const auto& [phase, first] : {Case{90, 4096}, Case{-90, 12288}, Case{360, 0}, Case{-360, 0}, Case{1, 45}}) {
      ASSERT_EQ(hl_GenPhase(HL_CH_2, phase), 0) << phase;
      EXPECT_EQ(genkit::table_word(board, 1, first), 0u) << "sample 0 at the start position, phase " << phase;
      // The peak may lie past the end of the table and then wraps: for -90 degrees, 12288 + 4096
      // comes back to position 0.
      const int quarter = (first + 4096) % genkit::kN;
      EXPECT_EQ(genkit::table_word(board, 1, quarter), 0x1FFFu) << "sample 4096 a quarter on, phase " << phase;
    }
    EXPECT_EQ(hl_GenPhase(HL_CH_2, 360.001f), 6);
    EXPECT_EQ(hl_GenPhase(HL_CH_2, std::nanf("")), 6);
    // After both refusals the phase of the last accepted case, 1 degree, is still stored.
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
    // Equal start and end frequencies leave nothing to sweep, so the table is a pure wave whose
    // phase can be read from a few samples.
    ASSERT_EQ(hl_GenSweepStartFreq(HL_CH_1, 500), 0);
    ASSERT_EQ(hl_GenSweepEndFreq(HL_CH_1, 500), 0);
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_SWEEP), 0);
    ASSERT_EQ(hl_GenPhase(HL_CH_1, 90), 0);
    // One period of a cosine.
    EXPECT_EQ(genkit::table_word(board, 0, 0), 0x1FFFu);
    // This position tells the two treatments apart: if the table were rotated by 90 degrees as
    // well, sample 0 with the top code would land here.
    EXPECT_EQ(genkit::table_word(board, 0, 4096), 0u);
    EXPECT_EQ(genkit::table_word(board, 0, 8192), 0x2000u);
  });
}

// A kept table of a shape without parameters must not stand in for a shape whose
// parameters changed since its first synthesis.
TEST(GenWaveform, ShapesWithParametersFollowTheirLatestParametersAfterAKeptShape) {
  auto board = default_board();
  // 2000 samples leave most of the table unused, and the values from -0.375 to 0.375 in steps of
  // an eighth are exact in a float. Neighbouring samples differ, so a shifted or older table does
  // not match.
  std::vector<float> arbitrary(2000);
  for (std::size_t i = 0; i < arbitrary.size(); ++i) arbitrary[i] = static_cast<float>(i % 7) / 8 - 0.375f;
  // The first call sets the parameters before the shape is synthesised, the latest changes them
  // while it is selected, and expected builds the table the latest ones should give, directly and
  // past the API.
  struct Case {
    const char* what;
    hl_waveform_t waveform;
    std::function<void()> first;
    std::function<void()> latest;
    std::function<void(float*)> expected;
  };
  // Parameters that the latest call leaves alone must persist: the sweep row changes only the end
  // frequency, yet expects the start of 100 Hz from the first call. The edges of 2 and 3 µs lie
  // inside the limits at 1000 Hz, 0.1 and 100 µs, so no clamping disturbs the comparison.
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
      // Every round goes back to the sine, a shape without parameters, so that its table is the
      // one in place when the tested shape is selected.
      ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_SINE), 0);
      c.first();
      ASSERT_EQ(hl_GenWaveform(HL_CH_1, c.waveform), 0) << c.what;
      // The waveform is not selected again: the parameter change itself has to renew the table.
      c.latest();
      // The zeros matter for the arbitrary row, which fills only 2000 positions; the rest of the
      // hardware table must read 0.
      std::vector<float> samples(genkit::kN, 0.0f);
      c.expected(samples.data());
      // The codes of the 14-bit DAC, as the register layer converts every table.
      std::vector<uint32_t> codes;
      for (const float sample : samples) codes.push_back(cmn_convertToCnt(sample, 14, 1.0f, true, 1.0, 0));
      EXPECT_EQ(genkit::table(board, 0), codes) << c.what;
    }
  });
}

// A waveform code is stored even when it cannot be synthesised, unlike a bad load or gain. Each
// later setter that needs a new table then stores its own value and still answers 15, so this
// answer does not mean that the setting was dropped.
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
    // The constant shape filled the table with the top code, and selecting noise has not rewritten
    // it.
    EXPECT_EQ(genkit::table_word(board, 0, 1234), 0x1FFFu);
    // Noise has no table to compute, so a setter that asks for a new synthesis gets the same 15 as
    // with an unknown code.
    EXPECT_EQ(hl_GenDutyCycle(HL_CH_1, 0.3f), 15);
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_SINE), 0);
    // Any value left here would keep the noise source on the output, whatever the table holds;
    // going back to a table shape must clear it.
    EXPECT_EQ(board.reg(kMap, 0x80), 0u);
  });
}

TEST(GenWaveform, DutyCycleAdmitsZeroToOneHundred) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_PWM), 0);
    // The order matters: 100 comes last and stays stored through the refusals, which the table
    // check at the end relies on.
    for (float accepted : {0.0f, 0.25f, 100.0f}) EXPECT_EQ(hl_GenDutyCycle(HL_CH_1, accepted), 0) << accepted;
    for (float refused : {-0.01f, 100.5f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
      EXPECT_EQ(hl_GenDutyCycle(HL_CH_1, refused), 6) << refused;
    }
    EXPECT_EQ(genkit::table_word(board, 0, 16383), 0x1FFFu) << "duty 100 is high throughout";
  });
}

// A frequency change moves the limits, and the limits move both stored edges; with
// the limits crossed the upper one wins.
TEST(GenWaveform, TheLimitsMoveBothEdgesAndTheUpperOneWinsWhenTheyCross) {
  auto board = default_board();
  genkit::in_child([] {
    start();
    // Reads both edges together, so that one comparison covers the pair.
    const auto edges = [] {
      float rise = 0;
      float fall = 0;
      hl_GenGetRiseTime(HL_CH_2, &rise);
      hl_GenGetFallTime(HL_CH_2, &fall);
      return std::vector<float>{rise, fall};
    };
    ASSERT_EQ(hl_GenFreq(HL_CH_2, 1000), 0);  // limits 0.1 and 100 µs
    ASSERT_EQ(hl_GenRiseTime(HL_CH_2, 50), 0);
    ASSERT_EQ(hl_GenFallTime(HL_CH_2, 60), 0);
    ASSERT_EQ(hl_GenFreq(HL_CH_2, 10000), 0);  // 0.01 and 10 µs
    // 50 and 60 µs both exceed the new upper limit of 10 µs.
    EXPECT_EQ(edges(), (std::vector<float>{10, 10})) << "lowered to the upper limit";
    // Going back to 1000 Hz does not bring the old edges back, because the clamped values have
    // replaced them. They are therefore set again, to values under the coming lower limit.
    ASSERT_EQ(hl_GenFreq(HL_CH_2, 1000), 0);
    ASSERT_EQ(hl_GenRiseTime(HL_CH_2, 2), 0);
    ASSERT_EQ(hl_GenFallTime(HL_CH_2, 3), 0);
    ASSERT_EQ(hl_GenFreq(HL_CH_2, 10), 0);  // 10 and 10000 µs
    EXPECT_EQ(edges(), (std::vector<float>{10, 10})) << "raised to the lower limit";
    // Sets the limits directly, past the frequency, to a pair no frequency would give. This has to
    // follow the last frequency change, which would derive both limits anew.
    ASSERT_EQ(gen_setRiseFallMin(HL_CH_2, 50), 0);
    ASSERT_EQ(gen_setRiseFallMax(HL_CH_2, 20), 0);
    ASSERT_EQ(hl_GenRiseTime(HL_CH_2, 1), 0);
    ASSERT_EQ(hl_GenFallTime(HL_CH_2, 100), 0);
    // The lower limit is applied first and the upper one last: 1 µs is raised to 50 and then
    // lowered to 20, and 100 µs is lowered to 20 at once.
    EXPECT_EQ(edges(), (std::vector<float>{20, 20}));
  });
}

// Edges differ from the levels and frequencies, which are refused with 6 when out of range: the
// call answers 0 and stores the nearest limit. Only the getter reveals the value in use.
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
    // Kept to show that loading samples while another shape is selected leaves the playing table
    // alone.
    const auto sine = genkit::table(board, 0);
    std::vector<float> samples(1000, 0.5f);
    samples[0] = -1.0f;
    EXPECT_EQ(hl_GenArbWaveform(HL_CH_1, samples.data(), 1000), 0);
    EXPECT_EQ(genkit::table(board, 0), sine) << "not selected: the table stays";
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_ARBITRARY), 0);
    // Sample 0 at -1 V gives the bottom code, sample 999 at 0.5 V gives 4096, and position 1000,
    // just behind the samples, is filled with 0.
    EXPECT_EQ(genkit::table_word(board, 0, 0), 0x2000u);
    EXPECT_EQ(genkit::table_word(board, 0, 999), 0x1000u);
    EXPECT_EQ(genkit::table_word(board, 0, 1000), 0u);
    // The register holds the last position of the table in 1/65536 of a sample: 1000 × 65536 - 1 =
    // 0x03E7FFFF.
    EXPECT_EQ(board.reg(kMap, 0x08), 0x03E7FFFFu);
    samples[1] = 1.001f;
    EXPECT_EQ(hl_GenArbWaveform(HL_CH_1, samples.data(), 1000), 17);
    samples[1] = std::nanf("");
    EXPECT_EQ(hl_GenArbWaveform(HL_CH_1, samples.data(), 1000), 17);
    // Samples are checked before any is taken over. The channel is playing this table, so a
    // half-copied one would show at once.
    EXPECT_EQ(genkit::table_word(board, 0, 1), 0x1000u) << "the refused table changed nothing";
    // Too long is refused before the samples are looked at.
    std::vector<float> longer(16385, 0);
    // This sample is out of range as well and would be answered with 17 by the sample check; the
    // answer 6 shows that the length is checked first.
    longer[16384] = 5;
    EXPECT_EQ(hl_GenArbWaveform(HL_CH_1, longer.data(), 16385), 6);
    // Length 0 is allowed and then the pointer may be null. The table becomes all zeros at the
    // positions read, and the size register wraps, since 0 × 65536 - 1 is 0xFFFFFFFF in 32 bits.
    EXPECT_EQ(hl_GenArbWaveform(HL_CH_1, nullptr, 0), 0);
    EXPECT_EQ(genkit::table_word(board, 0, 0), 0u);
    EXPECT_EQ(board.reg(kMap, 0x08), 0xFFFFFFFFu);
  });
  // The two refusals with 17 log one line each; the refusal for length is answered without a log
  // line.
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
    // A ramp gives every position its own value, so the place of a sample identifies it: sample 0
    // is 0 and sample 500 is 0.5 V.
    for (int i = 0; i < 1000; ++i) samples[static_cast<std::size_t>(i)] = static_cast<float>(i) / 1000.0f;
    ASSERT_EQ(hl_GenArbWaveform(HL_CH_2, samples.data(), 1000), 0);
    ASSERT_EQ(hl_GenWaveform(HL_CH_2, HL_GEN_WAVE_ARBITRARY), 0);
    struct Case {
      float phase;
      int start;
    };
    // The start is the phase as a share of the 1000 samples, not of the full table: -90 degrees
    // gives 750, and 359 gives 997.2, cut to 997.
    for (const auto& [phase, first] : {Case{-90, 750}, Case{90, 250}, Case{360, 0}, Case{359, 997}}) {
      ASSERT_EQ(hl_GenPhase(HL_CH_2, phase), 0);
      EXPECT_EQ(genkit::table_word(board, 1, first), 0u) << phase;
      // Sample 0 has the code 0, the same as the filling, and could not prove its place alone.
      // Sample 500 with the code 4096 does, wrapping at 1000 where needed.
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
    // The -9 lies outside the sample range and marks places that the copy has not touched.
    std::vector<float> out(4, -9);
    uint32_t length = 0;
    EXPECT_EQ(hl_GenGetArbWaveform(HL_CH_1, out.data(), 2, &length), 14);
    // The length reported is that of the stored table, not the number copied, so a caller can
    // allocate enough and read again.
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(out, (std::vector<float>{0.1f, 0.2f, -9, -9}));
    EXPECT_EQ(hl_GenGetArbWaveformNP(HL_CH_1, out.data(), 4, &length), 0);
    EXPECT_EQ(out, samples);
  });
}

// Each loader with each reader, on both channels with tables of their own.
TEST(GenArbitrary, EachEntryPointAndItsTwinLoadAndReadTheChannelsOwnTable) {
  auto board = default_board();
  genkit::in_child([] {
    start();
    using Load = int (*)(hl_channel_t, float*, uint32_t);
    using Read = int (*)(hl_channel_t, float*, uint32_t, uint32_t*);
    // The braces fix the function pointer type, so the pairs of entry points must share one
    // signature to be used in turn.
    for (Load load : {Load{hl_GenArbWaveform}, Load{hl_GenArbWaveformNP}}) {
      for (Read read : {Read{hl_GenGetArbWaveform}, Read{hl_GenGetArbWaveformNP}}) {
        // Different lengths and values for the channels, so that a mix-up shows in the length as
        // well as in the samples.
        std::vector<float> tables[2] = {{0.1f, -0.2f, 0.3f}, {-0.5f, 0.6f, -0.7f, 0.8f, -0.9f}};
        for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) {
          ASSERT_EQ(load(ch, tables[ch].data(), static_cast<uint32_t>(tables[ch].size())), 0);
        }
        // Read back after both loads; a table shared between the channels would hold the second
        // one's samples by now.
        for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) {
          std::vector<float> out(8, -9);
          uint32_t length = 0;
          EXPECT_EQ(read(ch, out.data(), 8, &length), 0);
          EXPECT_EQ(length, tables[ch].size()) << "channel " << ch;
          // The buffer is larger than either table and is cut to the reported length, so the
          // comparison covers length and content together.
          out.resize(length);
          EXPECT_EQ(out, tables[ch]) << "channel " << ch;
        }
      }
    }
  });
}

// Outside burst mode the setters only fill the cache and the three registers stay 0. Entering
// burst mode writes them from the cache, and returning to continuous mode clears them.
TEST(GenBurst, RegistersFollowTheCacheOnlyInBurstMode) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 1000), 0);
    ASSERT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_CONTINUOUS), 0);
    EXPECT_EQ(hl_GenBurstCount(HL_CH_1, 3), 0);
    // 65536 is the largest count; the register holds one less, so it just fits 16 bits.
    EXPECT_EQ(hl_GenBurstRepetitions(HL_CH_1, 65536), 0);
    EXPECT_EQ(hl_GenBurstPeriod(HL_CH_1, 5000), 0);
    EXPECT_EQ(board.reg(kMap, 0x18), 0u);
    EXPECT_EQ(board.reg(kMap, 0x1C), 0u);
    EXPECT_EQ(board.reg(kMap, 0x20), 0u);
    ASSERT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_BURST), 0);
    EXPECT_EQ(board.reg(kMap, 0x18), 3u);
    EXPECT_EQ(board.reg(kMap, 0x1C), 65535u) << "repetitions after the first";
    EXPECT_EQ(board.reg(kMap, 0x20), 2000u) << "period less the burst of three 1 ms periods";
    // The ranges start at 1 and end at 50000 bursts, 65536 repetitions and 500000000 µs; the tests
    // take the first value outside at both ends.
    for (int refused : {0, 50001}) EXPECT_EQ(hl_GenBurstCount(HL_CH_1, refused), 6);
    for (int refused : {0, 65537}) EXPECT_EQ(hl_GenBurstRepetitions(HL_CH_1, refused), 6);
    for (uint32_t refused : {0u, 500000001u}) EXPECT_EQ(hl_GenBurstPeriod(HL_CH_1, refused), 6);
    EXPECT_EQ(hl_GenBurstPeriod(HL_CH_1, 500000000), 0);
    // The refused calls have left the count at 3, so the delay is 500000000 - 3000.
    EXPECT_EQ(board.reg(kMap, 0x20), 499997000u);
    // Puts the gated burst bit of channel 1 in place by hand, to see that continuous mode clears
    // it.
    board.set_reg(kMap, 0x0, 0x100);
    ASSERT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_CONTINUOUS), 0);
    EXPECT_EQ(board.reg(kMap, 0x0), 0u) << "gated bursts off";
    EXPECT_EQ(board.reg(kMap, 0x18) | board.reg(kMap, 0x1C) | board.reg(kMap, 0x20), 0u);
    EXPECT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_UNSUPPORTED), 16);
    // An unknown mode is refused and yet stored, as with waveforms. Since 7 is not burst mode, the
    // count set below is cached but does not reach the register.
    EXPECT_EQ(hl_GenMode(HL_CH_1, 7), 15);
    hl_gen_mode_t mode = 0;
    hl_GenGetMode(HL_CH_1, &mode);
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(hl_GenBurstCount(HL_CH_1, 4), 0);
    EXPECT_EQ(board.reg(kMap, 0x18), 0u);
  });
}

// The burst length is the channel's own count of its own periods.
TEST(GenBurst, EachChannelsBurstIsItsOwnCountOfItsOwnPeriods) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    struct Case {
      float frequency;
      int count;
      uint32_t period;
    };
    // Two cycles of 1000 µs make a burst of 2000 µs, five of 2000 µs make 10000; the shortest
    // period is 1 µs more. Taking the count or the frequency from the other channel would give
    // different sums.
    const Case cases[2] = {{1000, 2, 2001}, {500, 5, 10001}};
    for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) {
      ASSERT_EQ(hl_GenFreq(ch, cases[ch].frequency), 0);
      ASSERT_EQ(hl_GenMode(ch, HL_GEN_MODE_BURST), 0);
      ASSERT_EQ(hl_GenBurstCount(ch, cases[ch].count), 0);
      ASSERT_EQ(hl_GenBurstRepetitions(ch, cases[ch].count + 1), 0);
    }
    // Runs after both channels are complete, so that each burst length is worked out while the
    // other channel holds different values.
    for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) {
      // Asks for far too little, so the stored period becomes the minimum and exposes the burst
      // length used.
      ASSERT_EQ(hl_GenBurstPeriod(ch, 1), 0);
      uint32_t period = 0;
      hl_GenGetBurstPeriod(ch, &period);
      EXPECT_EQ(period, cases[ch].period) << "channel " << ch;
    }
    // Burst registers of channel 2 lie 0x20 above those of channel 1. The repetitions set were 3
    // and 6, hence 2 and 5.
    EXPECT_EQ(board.reg(kMap, 0x18), 2u);
    EXPECT_EQ(board.reg(kMap, 0x38), 5u);
    EXPECT_EQ(board.reg(kMap, 0x1C), 2u) << "repetitions after the first";
    EXPECT_EQ(board.reg(kMap, 0x3C), 5u);
    EXPECT_EQ(board.reg(kMap, 0x20), 1u) << "the delay is the period less the burst";
    EXPECT_EQ(board.reg(kMap, 0x40), 1u);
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
    // 50000 cycles of one second are 5 × 10^10 µs, held at 2^31 - 1; adding the minimum gap of 1
    // µs gives 2^31, more than four times what the setter accepts.
    EXPECT_EQ(period, 2147483648u);
    ASSERT_EQ(hl_GenBurstCount(HL_CH_1, 1), 0);
    // Frequency 0 makes the burst infinitely long, which saturates the same way and keeps the
    // stored period beyond the range.
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 0), 0);
    // A marker that no expected delay equals: if the mode change skipped the write, it would still
    // be there.
    board.set_reg(kMap, 0x20, 0xDEAD);
    ASSERT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_BURST), 0);
    // The period is passed on as 500000000, raised again to 2^31 for the saturated burst, and
    // leaves a delay of 2^31 - (2^31 - 1) = 1.
    EXPECT_EQ(board.reg(kMap, 0x20), 1u);
    // Now the burst lasts only 1000 µs, so the largest period holds and is not raised. It also
    // replaces the oversized one in the cache.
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
    // One cycle at 1 Hz lasts 1000000 µs, so the delay is the largest period less that. Without
    // the limit, the setter would refuse 2^31 and the old delay of 1 would stay beside the new
    // count.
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
    // -0.5 V is -4096 codes, or 0x3000 in 14 bits. These level registers lie 4 bytes apart for the
    // two channels, not 0x20 like the burst registers.
    EXPECT_EQ(board.reg(kMap, 0x48), 0x3000u);
    EXPECT_EQ(hl_GenSetInitGenValue(HL_CH_1, 0.25f), 0);
    EXPECT_EQ(board.reg(kMap, 0x68), 0x0800u);
    float level = 0;
    hl_GenGetInitGenValue(HL_CH_1, &level);
    EXPECT_EQ(level, 0.25f);
  });
}

// A level is a voltage at the output: on outputs of 0.5 V over a 1 V chip it takes
// twice the chip's codes, and the calibration does not enter it.
TEST(GenBurst, LevelsAreScaledFromTheOutputToTheChipWithoutCalibration) {
  auto board = sim::board().model("BRISCA_KC_v1.0").build();
  genkit::in_child([&board] {
    start();
    hl_calib_params_t record = hl_GetCalibrationSettings();
    // Changes the entries of both channels, so that the calibration would show if it entered any
    // of the four words.
    for (auto& entry : record.fast_dac_x1_HiZ) {
      entry.gainCalc = 1.05;
      entry.offset = 37;
    }
    hl_CalibrationSetParams(record);
    ASSERT_EQ(hl_GenBurstLastValue(HL_CH_1, 0.25f), 0);
    ASSERT_EQ(hl_GenBurstLastValue(HL_CH_2, -0.125f), 0);
    ASSERT_EQ(hl_GenSetInitGenValue(HL_CH_1, -0.5f), 0);
    ASSERT_EQ(hl_GenSetInitGenValue(HL_CH_2, 0.1f), 0);
    // 0.25 V of a 0.5 V output is half of the range, or 4096 codes. With the calibration it would
    // be about 4338.
    EXPECT_EQ(board.reg(kMap, 0x44), 0x1000u);
    // -0.125 V is a quarter of the range downwards: -2048, or 0x3800 in 14 bits.
    EXPECT_EQ(board.reg(kMap, 0x48), 0x3800u);
    EXPECT_EQ(board.reg(kMap, 0x68), 0x2000u) << "the bottom code";
    EXPECT_EQ(board.reg(kMap, 0x6C), 0x0666u) << "1638.4 codes, rounded";
  });
}

TEST(GenTrigger, SourcesOneToThreeReachTheSelector) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    // The word is cleared first, so that the refused sources can be seen to write nothing and the
    // accepted one stands alone.
    board.set_reg(kMap, 0x0, 0);
    for (hl_trig_src_t refused : {0, 4, -1}) EXPECT_EQ(hl_GenTriggerSource(HL_CH_2, refused), 15);
    EXPECT_EQ(board.reg(kMap, 0x0), 0u);
    EXPECT_EQ(hl_GenTriggerSource(HL_CH_2, HL_GEN_TRIG_SRC_EXT_RISING), 0);
    // The selector of channel 2 starts at bit 16, and the rising external edge has the code 2
    // there.
    EXPECT_EQ(board.reg(kMap, 0x0), 0x00020000u);
  });
}

}  // namespace
