// The generator's reset: the order of its steps as the register trace shows it,
// the settings it leaves, and what it does on boards it cannot fully serve.
#include "gen_handler.h"
#include "gen_kit.h"
#include "hl_api.h"
#include "hl_hw_calib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using genkit::kMap;

// Returns void because ASSERT_EQ needs that in its enclosing function. The calibration is loaded
// only after the library has started. The tests run this inside a child process, so what the
// library caches in memory does not pass from one scenario to the next.
void start() {
  ASSERT_EQ(hl_InitReset(false), 0);
  hl_CalibInit();
}

// Builds an expected log line in the masked shape the tests compare with, where asterisks stand
// for the parts that vary between runs. The return type "int " is added here, so callers pass the
// signature without it.
std::string line(const char* function, const char* message) {
  return std::string("[W] {*:int ") + function + "}(*) " + message + "\n";
}

// The text is used as the printf format itself and may hold at most one %d, filled with the
// channel number. Output beyond 159 characters is cut off. Board values are therefore appended to
// the result afterwards and do not pass through the format.
std::string format(const char* text, int ch) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, text, ch);
  return buffer;
}

constexpr const char* kWrap = "generate_setWrapCounter(hl_channel_t, uint32_t)";
constexpr const char* kSetAmplitude = "generate_setAmplitude(hl_channel_t, hl_gen_gain_t, hl_gen_load_mode_t, float)";
constexpr const char* kSetOffset = "generate_setDCOffset(hl_channel_t, hl_gen_gain_t, hl_gen_load_mode_t, float)";

// The wrap value 0x3FFFFFFF is 16384 * 65536 - 1: a table of 16384 samples, addressed with 16
// fractional bits. The count says how many times in a row a step of the reset writes it.
std::string synthesis(int ch, int times) {
  std::string lines;
  for (int i = 0; i < times; ++i) lines += line(kWrap, format("[Ch%d] generate->properties_ch_.counterWrap <- 0x3FFFFFFF", ch).c_str());
  return lines;
}

std::string offset_line(int ch) { return line(kSetOffset, format("[Ch%d] ch_properties->amplitudeOffset <- 0x0", ch).c_str()); }

// One channel's part of the reset trace, from DMA off to the initial value; the
// amplitude line and what follows the initial value are the board's.
struct BoardTrace {
  const char* step;       // the phase step of 1 kHz at the board's rate
  const char* lower;
  const char* amplitude;  // 0.8 of the output full scale as a chip code
};
// The step is 1000 / 125000000 * 2^30 = 8589.93. The whole part 8589 is 0x218D, and the fraction
// 0.934592 times 2^32 gives the lower word 0xEF416BDA. At twice the rate the step halves to
// 4294.97, hence 0x10C6 on the 250 MHz board.
constexpr BoardTrace k125MHz1V{"0x218D", "0xEF416BDA", "0x199A"};

// The result is compared as one string, so an added, missing or swapped register write fails the
// test. With offset_first false the single offset line moves behind the amplitude line; it is not
// repeated. Text in after is for writes that follow the initial value but still precede the next
// channel.
std::string channel_trace(int ch, const BoardTrace& b, const std::string& after = "", bool offset_first = true) {
  const auto f = [ch](const char* text) { return format(text, ch); };
  std::string t;
  t += line("generate_axi_SetEnable(hl_channel_t, bool)", f("[Ch%d] generate->enableAXI_Ch <- 0x0").c_str());
  t += line("generate_setOutputDisable(hl_channel_t, bool)", f("generate->config[%d]->setOutputTo0 <- 0x1").c_str());
  t += line("generate_setFrequency(hl_channel_t, float, float)", (f("[Ch%d] ch_properties->counterStep <- ") + b.step).c_str());
  t += line("generate_setFrequency(hl_channel_t, float, float)",
            (f("[Ch%d] ch_properties->counterStepLower <- ") + b.lower).c_str());
  t += line("generate_setFrequency(hl_channel_t, float, float)", f("[Ch%d] generate->_SM_WrapPointer <- 0x1").c_str());
  // Together with the later calls this makes 5 + 3 + 1 + 1 = 10 wrap lines per channel. A setter
  // that starts or stops rewriting the wrap counter changes one of these counts, so adjust the
  // group it belongs to and not the total.
  t += synthesis(ch, 5);  // frequency, rise, fall, sweep start and end
  t += line("generate_setEnableRandom(hl_channel_t, bool)", f("[Ch%d] generate->enableNoise_ch <- 0x0").c_str());
  t += synthesis(ch, 3);  // waveform, sweep law and direction
  if (offset_first) t += offset_line(ch);
  t += line(kSetAmplitude, (f("[Ch%d] ch_properties->amplitudeScale <- ") + b.amplitude).c_str());
  if (!offset_first) t += offset_line(ch);
  t += synthesis(ch, 1);  // duty cycle
  t += line("generate_setBurstLastValue(hl_channel_t, hl_gen_gain_t, hl_gen_load_mode_t, float)",
            f("[Ch%d] generate->BurstFinalValue_ch <- 0x0").c_str());
  t += line("generate_setTriggerSource(hl_channel_t, uint16_t)", f("[Ch%d] generate->_triggerSelector <- 0x1").c_str());
  t += synthesis(ch, 1);  // phase
  t += line("generate_setGatedBurst(hl_channel_t, uint32_t)", f("[Ch%d] generate->_gatedBursts <- 0x0").c_str());
  t += line("generate_setBurstDelay(hl_channel_t, uint32_t)",
            f("[Ch%d] ch_properties->delayBetweenBurstRepetitions <- 0x0").c_str());
  t += line("generate_setBurstRepetitions(hl_channel_t, uint32_t)",
            f("[Ch%d] ch_properties->burstRepetitions <- 0x0").c_str());
  t += line("generate_setBurstCount(hl_channel_t, uint32_t)", f("[Ch%d] ch_properties->cyclesInOneBurs <- 0x0").c_str());
  t += line("generate_setInitGenValue(hl_channel_t, hl_gen_gain_t, hl_gen_load_mode_t, float)",
            f("[Ch%d] generate->initGenValue_ch <- 0x0").c_str());
  return t + after;
}

// The mask has bit 6 set in each 16-bit half, one half per channel, so a single set and clear pair
// serves both channels. That is why the tests append it once, after both channel traces, and not
// inside channel_trace.
const std::string kResetPulse =
    line("generate_ResetSM()", "cmn_SetBits((uint32_t *) generate) mask 0x00400040 <- 0x400040") +
    line("generate_ResetSM()", "cmn_UnsetBits((uint32_t *) generate) mask 0x00400040 <- 0x400040");

// Register tracing is switched on after start(), which keeps the writes of the library's own
// start-up out of the captured text. The return code is checked inside the child; the outcome
// carries its standard error back for comparison.
hltest::Outcome traced_reset(int expected = 0) {
  return genkit::in_child([expected] {
    start();
    hl_EnableDebugReg();
    EXPECT_EQ(hl_GenReset(), expected);
  });
}

TEST(GenReset, TracesEveryStepOfBothChannelsInOrder) {
  auto board = sim::board().model("BRISCA_KA_v1.0").nominal_calibration().build();
  const auto child = traced_reset();
  // 0.8 V of the 1 V outputs: 6554 of 8192.
  EXPECT_EQ(hltest::mask_log(child.err), channel_trace(0, k125MHz1V) + channel_trace(1, k125MHz1V) + kResetPulse);
}

// The relay traffic of step 27 is read from the I2C log, into which the child's
// standard error also goes, so trace lines and transfers keep their order.
TEST(GenReset, OnABoardWithTheX5StageSwitchesTheRelayBackAndReappliesTheLevels) {
  auto board = sim::board().model("BRISCA_KD_v1.0").build();
  genkit::in_child([&board] {
    start();
    hl_EnableDebugReg();
    // Both steps must come after start() and before the reset: clearing drops the start-up
    // transfers, and the redirection then interleaves the trace lines with the bus traffic in one
    // log.
    board.clear_log("i2c");
    genkit::stderr_into_log(board, "i2c");
    EXPECT_EQ(hl_GenReset(), 0);
    // Starts at a value that is not the expected gain, so a getter that returns 0 without storing
    // anything is still noticed.
    hl_gen_gain_t gain = -1;
    EXPECT_EQ(hl_GenGetGainOut(HL_CH_2, &gain), 0);
    EXPECT_EQ(gain, HL_GEN_GAIN_X1);
  });
  // 250 MHz; 1.6 V of the 2 V outputs.
  constexpr BoardTrace kd{"0x10C6", "0xF7A0B5EC", "0x199A"};
  // The latched relay of the channel is pulsed to x1 through one bit of the
  // expander's output port, then the levels are applied again.
  const auto after = [](int ch, unsigned coil) {
    // Two read-modify-write rounds on the output port: it reads 0x00, the coil bit is written, it
    // reads back as the coil bit, and 0x00 is written. For channel 0 the coil is 0x08, for channel
    // 1 it is 0x02.
    char pulse[200];
    std::snprintf(pulse, sizeof pulse,
                  "0x20 read-byte-data 0x03 -> 0x00\n0x20 write-byte-data 0x03 0x%02x\n"
                  "0x20 read-byte-data 0x03 -> 0x%02x\n0x20 write-byte-data 0x03 0x00\n",
                  coil, coil);
    // The reapplied levels come as amplitude, then offset, the reverse of their order in the main
    // part of this board's trace.
    return pulse + line(kSetAmplitude, format("[Ch%d] ch_properties->amplitudeScale <- 0x199A", ch).c_str()) +
           offset_line(ch);
  };
  std::string log;
  for (const auto& l : board.log("i2c")) log += l + "\n";
  EXPECT_EQ(hltest::mask_log(log),
            channel_trace(0, kd, after(0, 0x08)) + channel_trace(1, kd, after(1, 0x02)) + kResetPulse);
}

// Every setting away from its default, different on the two channels.
void dirty(hl_channel_t ch, bool load_and_gain) {
  // With channels counted from 0, k is 1 and 2, so the second channel gets doubled values and a
  // mix-up between channels shows. The factors must keep the levels in range: on the second
  // channel 0.6 V amplitude plus 0.2 V offset is 0.8 V, still inside the 1 V outputs.
  const float k = static_cast<float>(ch + 1);
  if (load_and_gain) {
    ASSERT_EQ(hl_GenSetLoadMode(ch, HL_GEN_LOAD_50_OHM), 0);
    ASSERT_EQ(hl_GenSetGainOut(ch, HL_GEN_GAIN_X5), 0);
  }
  ASSERT_EQ(hl_GenFreq(ch, 2000 * k), 0);
  ASSERT_EQ(hl_GenAmp(ch, 0.3f * k), 0);
  ASSERT_EQ(hl_GenOffset(ch, 0.1f * k), 0);
  ASSERT_EQ(hl_GenPhase(ch, 45 * k), 0);
  ASSERT_EQ(hl_GenDutyCycle(ch, 0.3f * k), 0);
  ASSERT_EQ(hl_GenRiseTime(ch, 3 * k), 0);
  ASSERT_EQ(hl_GenFallTime(ch, 4 * k), 0);
  ASSERT_EQ(hl_GenSweepStartFreq(ch, 123 * k), 0);
  ASSERT_EQ(hl_GenSweepEndFreq(ch, 456 * k), 0);
  ASSERT_EQ(hl_GenSweepMode(ch, HL_GEN_SWEEP_LOG), 0);
  ASSERT_EQ(hl_GenSweepDir(ch, HL_GEN_SWEEP_DIR_UP_DOWN), 0);
  ASSERT_EQ(hl_GenWaveform(ch, HL_GEN_WAVE_SQUARE + ch), 0);
  ASSERT_EQ(hl_GenBurstLastValue(ch, 0.2f * k), 0);
  ASSERT_EQ(hl_GenSetInitGenValue(ch, -0.2f * k), 0);
  ASSERT_EQ(hl_GenMode(ch, HL_GEN_MODE_BURST), 0);
  ASSERT_EQ(hl_GenBurstCount(ch, 3 + ch), 0);
  ASSERT_EQ(hl_GenBurstRepetitions(ch, 5 + ch), 0);
  ASSERT_EQ(hl_GenBurstPeriod(ch, 90000 + ch), 0);
  ASSERT_EQ(hl_GenTriggerSource(ch, HL_GEN_TRIG_SRC_EXT_RISING + ch), 0);
}

// On a 1 V board and on a 2 V board with the x5 stage and the load switch, both
// channels dirty before the reset.
TEST(GenReset, LeavesEverySettingAtItsDefault) {
  struct Model {
    // A plain function pointer, so the lambdas in the table below cannot capture. Each round of
    // the loop builds its own board and runs in its own child.
    sim::Board (*build)();
    float full_scale;
    bool load_and_gain;
  };
  const Model models[] = {{[] { return sim::board().nominal_calibration().build(); }, 1, false},
                          {[] { return sim::board().model("BRISCA_KD_v1.0").build(); }, 2, true}};
  for (const auto& m : models) {
    auto board = m.build();
    genkit::in_child([&board, &m] {
      start();
      for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) dirty(ch, m.load_and_gain);
      ASSERT_EQ(hl_GenReset(), 0);
      // The getters return floats, integers, enumerations and a bool; the read adapter gives them
      // one signature with a double result, so a single loop can check them all. A new setting
      // needs a row here and a call in dirty().
      struct Getter {
        const char* what;
        int (*get)(hl_channel_t, double*);
        double value;
      };
      using genkit::read;
      const Getter getters[] = {
          {"frequency", read<float, hl_GenGetFreq>, 1000},
          {"amplitude", read<float, hl_GenGetAmp>, 0.8 * m.full_scale},
          {"offset", read<float, hl_GenGetOffset>, 0},
          {"phase", read<float, hl_GenGetPhase>, 0},
          {"duty", read<float, hl_GenGetDutyCycle>, 0.5},
          {"rise", read<float, hl_GenGetRiseTime>, 1},
          {"fall", read<float, hl_GenGetFallTime>, 1},
          {"lower limit", read<float, gen_getRiseFallMin>, 0.1},
          {"upper limit", read<float, gen_getRiseFallMax>, 1000},
          {"sweep start", read<float, hl_GenGetSweepStartFreq>, 1000},
          {"sweep end", read<float, hl_GenGetSweepEndFreq>, 1000},
          {"sweep law", read<hl_gen_sweep_mode_t, hl_GenGetSweepMode>, HL_GEN_SWEEP_LINEAR},
          {"sweep direction", read<hl_gen_sweep_dir_t, hl_GenGetSweepDir>, HL_GEN_SWEEP_DIR_NORMAL},
          {"waveform", read<hl_waveform_t, hl_GenGetWaveform>, HL_GEN_WAVE_SINE},
          {"burst final value", read<float, hl_GenGetBurstLastValue>, 0},
          {"initial value", read<float, hl_GenGetInitGenValue>, 0},
          {"mode", read<hl_gen_mode_t, hl_GenGetMode>, HL_GEN_MODE_CONTINUOUS},
          {"burst count", read<int, hl_GenGetBurstCount>, 1},
          {"repetitions", read<int, hl_GenGetBurstRepetitions>, 1},
          // One 1 ms period does not fit in 1 µs.
          {"burst period", read<uint32_t, hl_GenGetBurstPeriod>, 1001},
          {"trigger source", read<hl_trig_src_t, hl_GenGetTriggerSource>, HL_GEN_TRIG_SRC_INTERNAL},
          {"gain", read<hl_gen_gain_t, hl_GenGetGainOut>, HL_GEN_GAIN_X1},
          {"output", read<bool, hl_GenOutIsEnabled>, 0},
      };
      for (int ch : {HL_CH_1, HL_CH_2}) {
        for (const auto& g : getters) {
          // Reset to -1 for each getter, so one that reports success but stores nothing cannot
          // pass on the previous getter's value or on a default of 0.
          double value = -1;
          EXPECT_EQ(g.get(ch, &value), 0) << g.what << " of channel " << ch;
          // Compared in float precision: the expected 0.8 and 0.1 are double constants and would
          // not equal the widened floats exactly.
          EXPECT_FLOAT_EQ(value, g.value) << g.what << " of channel " << ch << ", full scale " << m.full_scale;
        }
        if (m.load_and_gain) {
          hl_gen_load_mode_t load = -1;
          EXPECT_EQ(hl_GenGetLoadMode(ch, &load), 0);
          EXPECT_EQ(load, HL_GEN_LOAD_HI_Z) << "channel " << ch;
          // Looks at the simulated relay itself, in addition to the gain the library reports in
          // the table above.
          EXPECT_FALSE(board.relays().x5[ch]) << "channel " << ch;
        }
      }
      // Outputs off, sources internal, the state machines released.
      EXPECT_EQ(board.reg(kMap, 0x0), 0x00910091u);
      // Continuous, levels at 0 V.
      for (uint32_t offset : {0x18u, 0x1Cu, 0x20u, 0x38u, 0x3Cu, 0x40u, 0x44u, 0x48u, 0x68u, 0x6Cu}) {
        // Offsets 0x18 to 0x20 and 0x38 to 0x40 are the same three burst registers of the two
        // channels, 0x20 apart.
        EXPECT_EQ(board.reg(kMap, offset), 0u) << std::hex << offset;
      }
      // Sample 4096 is a quarter of the 16384-sample table, the positive peak of a sine at phase
      // 0: 0x1FFF is 8191. Sample 12288 is the negative peak, 0x2000, which is -8192 in 14-bit
      // two's complement.
      EXPECT_EQ(genkit::table_word(board, 0, 4096), 0x1FFFu);
      EXPECT_EQ(genkit::table_word(board, 1, 12288), 0x2000u);
    });
  }
}

TEST(GenReset, BringsADirtyChannelBack) {
  auto board = sim::board().model("BRISCA_KD_v1.0").build();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_BURST), 0);
    ASSERT_EQ(hl_GenBurstCount(HL_CH_1, 5), 0);
    ASSERT_EQ(hl_GenPhase(HL_CH_1, 90), 0);
    ASSERT_EQ(hl_GenWaveform(HL_CH_1, HL_GEN_WAVE_NOISE), 0);
    ASSERT_EQ(hl_GenSetLoadMode(HL_CH_1, HL_GEN_LOAD_50_OHM), 0);
    ASSERT_EQ(hl_GenSetGainOut(HL_CH_1, HL_GEN_GAIN_X5), 0);
    ASSERT_EQ(hl_GenOutEnable(HL_CH_1), 0);
    // Playback is switched on directly in the register, so the zero expected after the reset has
    // to come from a write by the reset.
    board.set_reg(kMap, 0x104, 1);
    ASSERT_EQ(hl_GenReset(), 0);
    EXPECT_EQ(board.reg(kMap, 0x80), 0u) << "noise off";
    EXPECT_EQ(board.reg(kMap, 0x104), 0u) << "DMA playback off";
    EXPECT_EQ(board.reg(kMap, 0x18) | board.reg(kMap, 0x1C) | board.reg(kMap, 0x20), 0u) << "continuous";
    // The mask keeps the first channel's half of the shared register. Bit 6, pulsed by the reset,
    // must be clear again in 0x0091.
    EXPECT_EQ(board.reg(kMap, 0x0) & 0xFFFF, 0x0091u);
    EXPECT_EQ(genkit::table_word(board, 0, 4096), 0x1FFFu) << "phase 0";
    // The low half is the scale, 1.6 / 2 * 8192 = 6553.6, rounded to 0x199A; the high half is the
    // offset, 0. A scale still computed for 50 ohm or x5 would differ.
    EXPECT_EQ(board.reg(kMap, 0x04), 0x0000199Au) << "1.6 V into Hi-Z at x1";
    hl_gen_load_mode_t load = -1;
    hl_GenGetLoadMode(HL_CH_1, &load);
    EXPECT_EQ(load, HL_GEN_LOAD_HI_Z);
    hl_gen_gain_t gain = -1;
    hl_GenGetGainOut(HL_CH_1, &gain);
    EXPECT_EQ(gain, HL_GEN_GAIN_X1);
    hl_gen_mode_t mode = -1;
    hl_GenGetMode(HL_CH_1, &mode);
    EXPECT_EQ(mode, HL_GEN_MODE_CONTINUOUS);
  });
}

// Outputs that span 0.5 V meet the amplitude of 1 V still cached at program load:
// the offset step is refused, so the offset is set once more after the amplitude.
TEST(GenReset, TheFirstResetOfASmallOutputBoardStillWritesTheOffset) {
  for (const char* model : {"BRISCA_KC_v1.0", "BRISCA_KC_v1.1"}) {
    auto board = sim::board().model(model).build();
    // The high half holds the offset. Filling it with 0x1234 beforehand makes a skipped offset
    // write visible, since the amplitude alone would leave it in place.
    board.set_reg(kMap, 0x04, 0x12340000);
    board.set_reg(kMap, 0x24, 0x12340000);
    const auto first = traced_reset();
    EXPECT_EQ(board.reg(kMap, 0x04), 0x00000CCDu) << model << ": 0.4 V of the 1 V chip, offset 0";
    EXPECT_EQ(board.reg(kMap, 0x24), 0x00000CCDu) << model;
    // The step 0x2222 is 8738, the whole part of 1000 / 122880000 * 2^30 = 8738.13. The scale is
    // 0.4 * 8192 = 3276.8, rounded to 0xCCD.
    constexpr BoardTrace kc{"0x2222", "0x22222221", "0xCCD"};
    const auto f = [&kc](int ch) { return channel_trace(ch, kc, "", false); };
    EXPECT_EQ(genkit::generator_lines(first.err), f(0) + f(1) + kResetPulse) << model;

    // A new child starts again from the amplitude cached at program load. The first, untraced
    // reset brings it down to 0.4 V, which fits the 0.5 V span, so in the traced one the offset is
    // accepted at its usual place before the amplitude.
    const auto second = genkit::in_child([] {
      start();
      ASSERT_EQ(hl_GenReset(), 0);
      hl_EnableDebugReg();
      ASSERT_EQ(hl_GenReset(), 0);
    });
    EXPECT_EQ(genkit::generator_lines(second.err),
              channel_trace(0, kc) + channel_trace(1, kc) + kResetPulse)
        << model << ": a later reset keeps its order";
  }
}

TEST(GenReset, AnUnknownModelHasNoChannelToReset) {
  auto board = sim::board().model("BRISCA_ZZ_v9").build();
  const auto child = genkit::in_child([&board] {
    ASSERT_EQ(hl_InitReset(false), 0);
    // Set after the start, so the marker can only be disturbed by the reset. With no channels to
    // visit the reset still answers 0, while a setter for a given channel is refused with 24.
    board.set_reg(kMap, 0x10, 0x5555);
    EXPECT_EQ(hl_GenReset(), 0);
    EXPECT_EQ(board.reg(kMap, 0x10), 0x5555u);
    EXPECT_EQ(hl_GenFreq(HL_CH_1, 1000), 24);
  });
  EXPECT_NE(child.err.find("Channel is larger than allowed"), std::string::npos) << child.err;
}

TEST(GenReset, AFailedDetectionAnswers24BeforeAnyChannel) {
  auto board = sim::board().no_eeprom().build();
  // The reset is called without a prior start, so it meets the failed detection itself. The exact
  // comparison below allows a single generator line, the error about the channel count.
  const auto child = genkit::in_child([] { EXPECT_EQ(hl_GenReset(), 24); });
  EXPECT_EQ(genkit::generator_lines(child.err),
            "[E] {*:int gen_SetDefaultValues()}(*) Can't get fast DAC channels count\n");
  // Started with reset, the board stops earlier, at the slow analog outputs.
  const auto started = hltest::in_child([] { return hl_InitReset(true); });
  EXPECT_NE(started.status, 0);
  EXPECT_NE(started.err.find("hl_AOpinReset() returned"), std::string::npos) << started.err;
  // Empty because the start gave up before the generator logged anything, unlike the direct call
  // above.
  EXPECT_EQ(genkit::generator_lines(started.err), "");
}

}  // namespace
