// The generator's register layer as the board sees it: the words each setting
// leaves in block 2, the read-modify-writes of the shared control word, the trace
// lines and the dump.
#include "gen_kit.h"
#include "generate.h"
#include "hl_api.h"
#include "hl_hw_calib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using genkit::kMap;

// The default board: 125 MHz, a 14-bit signed DAC, 1 V chip and outputs, nominal calibration.
sim::Board default_board() { return sim::board().nominal_calibration().build(); }

// Brings up the API and does not call hl_GenReset, so a test that compares a whole control word
// first sets that word itself.
void start() { ASSERT_EQ(hl_InitReset(false), 0); }

TEST(GenRegisters, FrequencyWritesTheStepWordsAndMarksTheWrapPointer) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    // Cleared first, so that the comparison below shows exactly which bits the frequency call
    // sets.
    board.set_reg(kMap, 0x0, 0);
    ASSERT_EQ(hl_GenFreq(HL_CH_2, 1000), 0);
    // The step is 1000 × 2^30 / 125e6 = 8589.934592. This word takes the integer part, 8589 or
    // 0x218D, and the next one takes the fraction times 2^32.
    EXPECT_EQ(board.reg(kMap, 0x30), 0x218Du);
    EXPECT_EQ(board.reg(kMap, 0x34), 0xEF416BDAu);
    EXPECT_EQ(board.reg(kMap, 0x0), 0x00100000u) << "SM_WrapPointer of channel 2 only";
    float back = 0;
    EXPECT_EQ(generate_getFrequency(HL_CH_2, &back, 125e6f), 0);
    EXPECT_EQ(back, 1000.0f) << "read back from the step alone";
  });
}

TEST(GenRegisters, FrequencyRangeEndsAtHalfTheRate) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    EXPECT_EQ(hl_GenFreq(HL_CH_1, 62.5e6f), 0);
    // Half the rate advances the counter by half its 2^30 span for each DAC sample: 2^29, with no
    // fraction.
    EXPECT_EQ(board.reg(kMap, 0x10), 0x20000000u);
    EXPECT_EQ(board.reg(kMap, 0x14), 0u);
    // The next float above the limit is 62500004 Hz, so this checks that the limit itself is the
    // last value accepted.
    EXPECT_EQ(hl_GenFreq(HL_CH_1, std::nextafter(62.5e6f, 1e9f)), 6);
    EXPECT_EQ(hl_GenFreq(HL_CH_1, -0.001f), 6);
    // Comparisons with NaN are false, so a check that only looks for values too low or too high
    // would let it through.
    EXPECT_EQ(hl_GenFreq(HL_CH_1, std::nanf("")), 6);
    float stored = 0;
    hl_GenGetFreq(HL_CH_1, &stored);
    EXPECT_EQ(stored, 62.5e6f) << "refusals store nothing";
    // Zero lies inside the range: both step words become 0 and the counter stands still.
    EXPECT_EQ(hl_GenFreq(HL_CH_1, 0), 0);
    EXPECT_EQ(board.reg(kMap, 0x10), 0u);
    EXPECT_EQ(board.reg(kMap, 0x14), 0u);
  });
}

TEST(GenRegisters, TheRateOfTheBoardSetsTheStep) {
  auto board = sim::board().model("BRISCA_KC_v1.0").build();
  genkit::in_child([&board] {
    start();
    ASSERT_EQ(hl_GenFreq(HL_CH_1, 1000), 0);
    // This board runs at 122.88 MHz, so the same 1000 Hz needs a larger step: 1000 × 2^30 /
    // 122.88e6 = 8738.13, whose integer part is 0x2222.
    EXPECT_EQ(board.reg(kMap, 0x10), 0x2222u);
    EXPECT_EQ(board.reg(kMap, 0x14), 0x22222221u);
  });
}

TEST(GenRegisters, TheWrapCountsTablePositionsInUnitsOf65536) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    EXPECT_EQ(generate_setWrapCounter(HL_CH_1, 16384), 0);
    // The word holds the last counter value, not the length: 16384 × 65536 - 1. For 1000
    // positions, 0x3E8, the same rule gives 0x03E7FFFF.
    EXPECT_EQ(board.reg(kMap, 0x08), 0x3FFFFFFFu);
    EXPECT_EQ(generate_setWrapCounter(HL_CH_2, 1000), 0);
    EXPECT_EQ(board.reg(kMap, 0x28), 0x03E7FFFFu);
  });
}

TEST(GenRegisters, TableCodesAreFourteenBitTwosComplement) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    std::vector<float> samples(genkit::kN, 0);
    samples[0] = 1.0f;
    samples[1] = -1.0f;
    samples[2] = 0.5f;
    samples[3] = -0.5f;
    samples[4] = 7.0f;
    // Sample i goes to position (start + i) modulo 16384, so a negative start wraps to the end of
    // the table. The 7.0 at index 4 therefore ends up at position 3.
    ASSERT_EQ(generate_writeData(HL_CH_1, samples.data(), -1, 16384), 0);
    // Start -1: sample 0 lands on the last position, sample 1 on the first.
    EXPECT_EQ(genkit::table_word(board, 0, 16383), 0x1FFFu);
    EXPECT_EQ(genkit::table_word(board, 0, 0), 0x2000u);
    EXPECT_EQ(genkit::table_word(board, 0, 1), 0x1000u);
    EXPECT_EQ(genkit::table_word(board, 0, 2), 0x3000u);
    EXPECT_EQ(genkit::table_word(board, 0, 3), 0x1FFFu) << "saturated";
    // Without the wrap, sample 0 would go to offset 0x30000, past the end of channel 2's table,
    // which begins at 0x20000 and takes 0x10000 bytes.
    ASSERT_EQ(generate_writeData(HL_CH_2, samples.data(), 16384, 16384), 0);
    EXPECT_EQ(genkit::table_word(board, 1, 0), 0x1FFFu) << "start 16384 is start 0";
    EXPECT_EQ(genkit::table_word(board, 0, 16383), 0x1FFFu) << "channel 1 untouched";
  });
}

TEST(GenRegisters, AmplitudeAndOffsetShareOneWordAndKeepItsOtherBits) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    // The two 14-bit fields leave bits 14 and 15 of each half unused. Setting them beforehand
    // shows whether a write to one field keeps everything outside it.
    board.set_reg(kMap, 0x04, 0xC000C000);
    ASSERT_EQ(generate_setAmplitude(HL_CH_1, HL_GEN_GAIN_X1, HL_GEN_LOAD_HI_Z, 1.0f), 0);
    EXPECT_EQ(board.reg(kMap, 0x04), 0xC000DFFFu) << "saturated at 0x1FFF";
    ASSERT_EQ(generate_setDCOffset(HL_CH_1, HL_GEN_GAIN_X1, HL_GEN_LOAD_HI_Z, -0.5f), 0);
    // -0.5 is code -4096, or 0x3000 in 14 bits; with the two kept bits the upper half reads
    // 0xF000, while the amplitude half stays as it was.
    EXPECT_EQ(board.reg(kMap, 0x04), 0xF000DFFFu);
    // The origin puts the plain gain 0x2000 in the amplitude field, one more than the 0x1FFF at
    // which generate_setAmplitude saturates, and a zero offset. It writes both fields of the
    // channel's word at once.
    ASSERT_EQ(generate_setAmplitudeAndOffsetOrigin(HL_CH_2, HL_GEN_GAIN_X1, HL_GEN_LOAD_HI_Z), 0);
    EXPECT_EQ(board.reg(kMap, 0x24), 0x00002000u) << "the origin is the calibration alone";
    EXPECT_EQ(board.reg(kMap, 0x04), 0xF000DFFFu);
  });
}

TEST(GenRegisters, TheCalibrationOffsetMovesTheOffsetWordButNeverTheAmplitude) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    // Programs the same levels each time, so any difference between two results comes from the
    // calibration record. It uses EXPECT because an ASSERT cannot return from a lambda that yields
    // a value.
    const auto program = [&board] {
      EXPECT_EQ(generate_setAmplitude(HL_CH_1, HL_GEN_GAIN_X1, HL_GEN_LOAD_HI_Z, 0.5f), 0);
      EXPECT_EQ(generate_setDCOffset(HL_CH_1, HL_GEN_GAIN_X1, HL_GEN_LOAD_HI_Z, 0.0f), 0);
      return board.reg(kMap, 0x04);
    };
    const std::uint32_t nominal = program();
    hl_calib_params_t record = hl_GetCalibrationSettings();
    record.fast_dac_x1_HiZ[0].offset = 100;
    // The edited copy has no effect until it is handed back here; the second program() call then
    // converts with it.
    hl_CalibrationSetParams(record);
    const std::uint32_t shifted = program();
    EXPECT_EQ(shifted & 0x3FFF, nominal & 0x3FFF) << "the amplitude takes the calibration's gain alone";
    // An offset of 0 V leaves only the calibration's part in the upper half. A positive 100 stays
    // well inside the 14 bits, so the plain addition holds.
    EXPECT_EQ(shifted >> 16, (nominal >> 16) + 100) << "the offset carries the calibration offset in codes";
  });
}

TEST(GenRegisters, TheLayerRefusesSelectorsTheCalibrationHasNoEntryFor) {
  auto board = default_board();
  const auto child = genkit::in_child([&board] {
    start();
    // A snapshot of the whole register block, so that the check after the four refusals also
    // catches a write to a register the calls have no business with.
    const auto before = genkit::registers(board);
    EXPECT_EQ(generate_setAmplitude(HL_CH_1, HL_GEN_GAIN_X5, HL_GEN_LOAD_HI_Z, 0.5f), 24);
    EXPECT_EQ(generate_setDCOffset(HL_CH_1, HL_GEN_GAIN_X1, 2, 0.5f), 6);
    EXPECT_EQ(generate_setAmplitude(HL_CH_1, 3, HL_GEN_LOAD_HI_Z, 0.5f), 6);
    // The board has no 50 Ohm switch, so its calibration has no entry for one.
    EXPECT_EQ(generate_setAmplitudeAndOffsetOrigin(HL_CH_2, HL_GEN_GAIN_X1, HL_GEN_LOAD_50_OHM), 6);
    EXPECT_EQ(genkit::registers(board), before);
  });
  // One line for each refusal, in call order. The last one prints the calibration lookup's own
  // result, 5, although the caller gets 6.
  EXPECT_EQ(genkit::generator_lines(child.err),
            "[E] {*:int generate_setAmplitude(hl_channel_t, hl_gen_gain_t, hl_gen_load_mode_t, float)}(*) "
            "Can't set gain on unsupported board\n"
            "[E] {*:int generate_setDCOffset(hl_channel_t, hl_gen_gain_t, hl_gen_load_mode_t, float)}(*) "
            "Unknown load mode: 2\n"
            "[E] {*:int generate_setAmplitude(hl_channel_t, hl_gen_gain_t, hl_gen_load_mode_t, float)}(*) "
            "Unknown gain: 3\n"
            "[E] {*:int generate_setAmplitudeAndOffsetOrigin(hl_channel_t, hl_gen_gain_t, hl_gen_load_mode_t)}(*) "
            "Get calibaration: 5\n");
}

// Without a profile every conversion stops at its first query; the table write's
// messages end in a newline of their own.
TEST(GenRegisters, ConversionsStopAtTheProfileQueryThatFails) {
  auto board = sim::board().no_eeprom().build();
  // The body does not call start(): these functions fail while converting their values, with the
  // API not brought up.
  const auto child = genkit::in_child([] {
    const std::vector<float> samples(genkit::kN, 0.5f);
    // Each function returns at the first query that fails, so the three different messages below
    // show what each one asks for first: the DAC bits, the DAC full scale and the output full
    // scale.
    EXPECT_EQ(generate_writeData(HL_CH_1, samples.data(), 0, 16384), 24);
    EXPECT_EQ(generate_setAmplitude(HL_CH_1, HL_GEN_GAIN_X1, HL_GEN_LOAD_HI_Z, 0.5f), 24);
    EXPECT_EQ(generate_setInitGenValue(HL_CH_2, HL_GEN_GAIN_X1, HL_GEN_LOAD_HI_Z, 0.5f), 24);
  });
  const std::string write_data = "[E] {*:int generate_writeData(hl_channel_t, const float*, int32_t, uint32_t)}(*) ";
  EXPECT_EQ(genkit::generator_lines(child.err),
            write_data + "Can't get fast DAC bits\n"
            "[E] {*:int generate_setAmplitude(hl_channel_t, hl_gen_gain_t, hl_gen_load_mode_t, float)}(*) "
            "Can't get fast HW DAC full scale\n"
            "[E] {*:int generate_setInitGenValue(hl_channel_t, hl_gen_gain_t, hl_gen_load_mode_t, float)}(*) "
            "Can't get fast HW DAC out full scale\n");
  // generator_lines drops empty lines, so the extra newline at the end of the message can only be
  // seen in the unfiltered log.
  EXPECT_NE(hltest::mask_log(child.err).find(write_data + "Can't get fast DAC bits\n\n"), std::string::npos);
}

TEST(GenRegisters, ABitOfOneChannelRewritesTheOtherHalfAsRead) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    // Channel 2's half gets a mixed pattern, 0x0E5A, which every step on channel 1 has to write
    // back unchanged.
    board.set_reg(kMap, 0x0, 0x0E5A0000);
    ASSERT_EQ(hl_GenOutDisable(HL_CH_1), 0);
    EXPECT_EQ(board.reg(kMap, 0x0), 0x0E5A0080u);
    ASSERT_EQ(hl_GenTriggerSource(HL_CH_1, HL_GEN_TRIG_SRC_EXT_FALLING), 0);
    // Bit 7, the disable bit, stays set while the selector in the low four bits becomes 3: 0x80 +
    // 0x3 = 0x83.
    EXPECT_EQ(board.reg(kMap, 0x0), 0x0E5A0083u);
    ASSERT_EQ(hl_GenOutEnable(HL_CH_2), 0);
    // Bit 23 is channel 2's disable bit. It is already clear in 0x0E5A, so enabling the channel
    // leaves the word as it was.
    EXPECT_EQ(board.reg(kMap, 0x0), 0x0E5A0083u & ~0x00800000u);
    bool enabled = true;
    EXPECT_EQ(hl_GenOutIsEnabled(HL_CH_1, &enabled), 0);
    EXPECT_FALSE(enabled);
    hl_trig_src_t source = 0;
    EXPECT_EQ(hl_GenGetTriggerSource(HL_CH_2, &source), 0);
    // The getter hands back the four selector bits as they stand in the register, here the low
    // digit of 0x0E5A.
    EXPECT_EQ(source, 0xA);
  });
}

TEST(GenRegisters, EachChannelHasItsOwnNoiseSeedAndSwitch) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    board.set_reg(kMap, 0x78, 0x5EED);
    ASSERT_EQ(generate_setRandomSeed(HL_CH_2, 0x1234), 0);
    EXPECT_EQ(board.reg(kMap, 0x7C), 0x1234u);
    EXPECT_EQ(board.reg(kMap, 0x78), 0x5EEDu);
    uint32_t seed = 0;
    ASSERT_EQ(generate_getRandomSeed(HL_CH_1, &seed), 0);
    EXPECT_EQ(seed, 0x5EEDu);
    ASSERT_EQ(hl_GenWaveform(HL_CH_2, HL_GEN_WAVE_NOISE), 0);
    EXPECT_EQ(board.reg(kMap, 0x84), 1u);
    EXPECT_EQ(board.reg(kMap, 0x80), 0u);
    EXPECT_EQ(board.reg(kMap, 0x78), 0x5EEDu) << "the seed of channel 1 stays";
    bool on[2] = {true, false};
    for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) ASSERT_EQ(generate_getEnableRandom(ch, &on[ch]), 0);
    EXPECT_FALSE(on[0]);
    EXPECT_TRUE(on[1]);
  });
}

// Both outputs in one register update, the rest of the word as read.
TEST(GenRegisters, BothOutputsAreSwitchedTogether) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    board.set_reg(kMap, 0x0, 0x0A120A12);
    ASSERT_EQ(hl_GenOutEnableSync(false), 0);
    EXPECT_EQ(board.reg(kMap, 0x0), 0x0A920A92u);
    ASSERT_EQ(hl_GenOutEnableSync(true), 0);
    EXPECT_EQ(board.reg(kMap, 0x0), 0x0A120A12u);
    bool enabled[2] = {false, false};
    for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) ASSERT_EQ(hl_GenOutIsEnabled(ch, &enabled[ch]), 0);
    EXPECT_TRUE(enabled[0]);
    EXPECT_TRUE(enabled[1]);
  });
}

// A reset trigger pulses the channel's state-machine reset, then its selector; a
// plain trigger pulses the selector alone.
TEST(GenRegisters, AResetTriggerPulsesTheChannelsStateMachineThenItsSelector) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    board.log_registers({kMap});
    struct Case {
      hl_channel_t ch;
      int (*trigger)(hl_channel_t);
      std::vector<std::string> writes;
    };
    const auto write = [](uint32_t value) {
      char line[64];
      std::snprintf(line, sizeof line, "write map=2 offset=0x00000 value=0x%08X", value);
      return std::string(line);
    };
    const Case cases[] = {
        {HL_CH_1, hl_GenResetTrigger, {write(0x00030042), write(0x00030002), write(0x00030000), write(0x00030002)}},
        {HL_CH_2, hl_GenResetTrigger, {write(0x00430002), write(0x00030002), write(0x00000002), write(0x00030002)}},
        {HL_CH_2, hl_GenTriggerOnly, {write(0x00000002), write(0x00030002)}},
    };
    for (const auto& c : cases) {
      board.set_reg(kMap, 0x0, 0x00030002);
      board.clear_log("reg");
      ASSERT_EQ(c.trigger(c.ch), 0);
      EXPECT_EQ(hltest::starting_with(board.log("reg"), "write"), c.writes) << "channel " << c.ch;
    }
    board.log_registers({});
  });
}

// Continuous mode clears the gated bursts of its own channel only.
TEST(GenRegisters, ContinuousModeClearsItsOwnChannelsGatedBursts) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    board.set_reg(kMap, 0x0, 0x01000100);
    ASSERT_EQ(hl_GenMode(HL_CH_2, HL_GEN_MODE_CONTINUOUS), 0);
    EXPECT_EQ(board.reg(kMap, 0x0), 0x00000100u);
    uint32_t gated = 9;
    EXPECT_EQ(generate_getGatedBurst(HL_CH_1, &gated), 0);
    EXPECT_EQ(gated, 1u);
    ASSERT_EQ(hl_GenMode(HL_CH_1, HL_GEN_MODE_CONTINUOUS), 0);
    EXPECT_EQ(board.reg(kMap, 0x0), 0u);
  });
}

TEST(GenRegisters, TheDebouncerCountsDacCyclesBelowTwoToTheTwenty) {
  auto board = default_board();
  const auto child = genkit::in_child([&board] {
    start();
    // 8388.6 µs × 125 cycles = 1048575 = 2^20 - 1, the largest count accepted. The first refused
    // value below, 8388.608 µs, comes to exactly 2^20.
    EXPECT_EQ(hl_GenSetExtTriggerDebouncerUs(8388.6), 0);
    EXPECT_EQ(board.reg(kMap, 0x54), 1048575u);
    double back = 0;
    EXPECT_EQ(hl_GenGetExtTriggerDebouncerUs(&back), 0);
    EXPECT_NEAR(back, 8388.6, 1e-9);
    // NaN and 1e30 have no 32-bit count, and converting such a double to an integer is undefined
    // in C++, so the range must be judged while the value is still a double.
    for (double refused : {8388.608, -1.0, std::nan(""), 1e30}) {
      EXPECT_EQ(hl_GenSetExtTriggerDebouncerUs(refused), 15) << refused;
    }
    // The refusals leave the last accepted count in the register.
    EXPECT_EQ(board.reg(kMap, 0x54), 1048575u);
    EXPECT_EQ(hl_GenSetExtTriggerDebouncerUs(1), 0);
    EXPECT_EQ(board.reg(kMap, 0x54), 125u);
  });
  EXPECT_EQ(genkit::generator_lines(child.err), "") << "refusals are traced only with the trace on";
}

TEST(GenRegisters, TheDebouncerAtTheSlowerRateTruncatesItsCycles) {
  auto board = sim::board().model("BRISCA_KC_v1.0").build();
  genkit::in_child([&board] {
    start();
    EXPECT_EQ(hl_GenSetExtTriggerDebouncerUs(1), 0);
    // One microsecond is 122.88 cycles here and the fraction is dropped. Reading back gives what
    // the hardware really waits, 122 / 122.88 = 0.99283854 µs, not the value asked for.
    EXPECT_EQ(board.reg(kMap, 0x54), 122u);
    double back = 0;
    hl_GenGetExtTriggerDebouncerUs(&back);
    EXPECT_NEAR(back, 0.99283854, 1e-8);
  });
}

// Bit 6 of each half resets that channel's state machine; the mask covers both channels, and the
// pulse sets the bits and then clears them. hl_GenSynchronise leaves this pair in the trace even
// when it triggers nothing.
const std::string kResetPulse =
    "[W] {*:int generate_ResetSM()}(*) cmn_SetBits((uint32_t *) generate) mask 0x00400040 <- 0x400040\n"
    "[W] {*:int generate_ResetSM()}(*) cmn_UnsetBits((uint32_t *) generate) mask 0x00400040 <- 0x400040\n";

// The pulses leave the word as it was; the trace shows what each one did.
TEST(GenRegisters, TriggerAndResetPulsesAreTracedWithTheirFixedMasks) {
  auto board = default_board();
  const auto child = genkit::in_child([&board] {
    start();
    hl_EnableDebugReg();
    board.set_reg(kMap, 0x0, 0x00020001);
    // A trigger clears the channel's selector and writes the same value back. With selector 2 on
    // channel 2 the traced value is 0x20000, and the word ends as it began.
    EXPECT_EQ(hl_GenTriggerOnly(HL_CH_2), 0);
    // The reset treats a channel number above HL_CH_2 as channel 2, hence 0x400000 in the trace,
    // while the trigger calls below refuse channel 2 as a number with 6 and leave no trace line.
    EXPECT_EQ(hl_GenResetChannelSM(5), 0);
    EXPECT_EQ(hl_GenResetChannelSM(HL_CH_1), 0);
    EXPECT_EQ(hl_GenTriggerOnly(2), 6);
    EXPECT_EQ(hl_GenResetTrigger(2), 6);
    EXPECT_EQ(hl_GenTriggerOnlyBoth(), 0);
    // Only channel 2 enabled: its selector alone is pulsed.
    board.set_reg(kMap, 0x0, 0x00020081);
    // Synchronising resets both state machines first and then pulses the selectors of the enabled
    // channels in one write, so that they start together. Bit 7 disables channel 1 here, which
    // leaves 0x20000.
    EXPECT_EQ(hl_GenSynchronise(), 0);
    EXPECT_EQ(board.reg(kMap, 0x0), 0x00020081u);
    // Both outputs disabled: nothing to trigger together.
    board.set_reg(kMap, 0x0, 0x00820081);
    EXPECT_EQ(hl_GenSynchronise(), 0);
    EXPECT_EQ(board.reg(kMap, 0x0), 0x00820081u);
  });
  EXPECT_EQ(hltest::mask_log(child.err),
            "[W] {*:int generate_Trigger(hl_channel_t)}(*) [Ch1] cmn_UnsetBits((uint32_t *) generate) mask "
            "0x000F000F <- 0x20000\n"
            "[W] {*:int generate_Trigger(hl_channel_t)}(*) [Ch1] cmn_SetBits((uint32_t *) generate) mask "
            "0x000F000F <- 0x20000\n"
            "[W] {*:int generate_ResetChannelSM(hl_channel_t)}(*) cmn_SetBits((uint32_t *) generate) mask "
            "0x00400040 <- 0x400000\n"
            "[W] {*:int generate_ResetChannelSM(hl_channel_t)}(*) cmn_UnsetBits((uint32_t *) generate) mask "
            "0x00400040 <- 0x400000\n"
            "[W] {*:int generate_ResetChannelSM(hl_channel_t)}(*) cmn_SetBits((uint32_t *) generate) mask "
            "0x00400040 <- 0x40\n"
            "[W] {*:int generate_ResetChannelSM(hl_channel_t)}(*) cmn_UnsetBits((uint32_t *) generate) mask "
            "0x00400040 <- 0x40\n"
            "[W] {*:int generate_TriggerBoth()}(*) cmn_UnsetBits((uint32_t *) generate) mask 0x000F000F <- 0x20001\n"
            "[W] {*:int generate_TriggerBoth()}(*) cmn_SetBits((uint32_t *) generate) mask 0x000F000F <- 0x20001\n" +
                kResetPulse +
                "[W] {*:int generate_simultaneousTrigger()}(*) cmn_UnsetBits((uint32_t *) generate) mask 0x000F000F "
                "<- 0x20000\n"
                "[W] {*:int generate_simultaneousTrigger()}(*) cmn_SetBits((uint32_t *) generate) mask 0x000F000F <- "
                "0x20000\n" +
                kResetPulse);
}

TEST(GenRegisters, TraceLinesShowTheValuePassed) {
  auto board = default_board();
  const auto child = genkit::in_child([] {
    start();
    hl_EnableDebugReg();
    hl_GenTriggerSource(HL_CH_2, HL_GEN_TRIG_SRC_EXT_RISING);
    generate_setTriggerSource(HL_CH_1, 0x1A);
    generate_setRandomSeed(3, 7);
    hl_GenSetExtTriggerDebouncerUs(1e4);
  });
  EXPECT_EQ(hltest::mask_log(child.err),
            "[W] {*:int generate_setTriggerSource(hl_channel_t, uint16_t)}(*) [Ch1] generate->_triggerSelector <- "
            "0x2\n"
            "[W] {*:int generate_setTriggerSource(hl_channel_t, uint16_t)}(*) [Ch0] generate->_triggerSelector <- "
            "0x1A\n"
            "[W] {*:int generate_setRandomSeed(hl_channel_t, uint32_t)}(*) [Ch3] generate->randomSeed_ch <- 0x7\n"
            "[W] {*:int generate_SetTriggerDebouncer(uint32_t)}(*) [generate_SetTriggerDebouncer] Error: "
            "osc_reg.trig_dbc_t <- 0x1312D0\n");
  EXPECT_EQ(board.reg(kMap, 0x0) & 0xF, 0xAu) << "the selector takes the low four bits";
}

// The register log and standard error in one file show each trace line ahead of
// the access it reports.
TEST(GenRegisters, TraceLinesComeBeforeTheAccessTheyReport) {
  auto board = default_board();
  genkit::in_child([&board] {
    start();
    hl_EnableDebugReg();
    // Set before the register log is switched on, so this access is not among the lines compared.
    board.set_reg(kMap, 0x0, 0x00010001);
    board.log_registers({kMap});
    board.clear_log("reg");
    // Redirects only the child's own standard error, after the log has been cleared. From here the
    // trace lines and the register accesses land in one file in the order they happen.
    genkit::stderr_into_log(board, "reg");
    generate_setFrequency(HL_CH_2, 1000, 125e6f);
    generate_setAmplitudeAndOffsetOrigin(HL_CH_1, HL_GEN_GAIN_X1, HL_GEN_LOAD_HI_Z);
    // Takes one read to learn the selector, then two read-modify-writes: the word goes from
    // 0x00110001 to 0x00110000 and back. Bit 20 was set by the frequency call above.
    generate_Trigger(HL_CH_1);
    generate_setEnableRandom(2, true);
    // Switches the register log off again, so that nothing done while the child ends is added to
    // it.
    board.log_registers({});
  });
  std::string log;
  for (const auto& l : board.log("reg")) log += l + "\n";
  const std::string frequency = "[W] {*:int generate_setFrequency(hl_channel_t, float, float)}(*) [Ch1] ";
  const std::string origin =
      "[W] {*:int generate_setAmplitudeAndOffsetOrigin(hl_channel_t, hl_gen_gain_t, hl_gen_load_mode_t)}(*) [Ch0] ";
  const std::string trigger = "[W] {*:int generate_Trigger(hl_channel_t)}(*) [Ch0] ";
  // The step words are written without a read, since each fills its register. The control word and
  // the amplitude word are shared, so they are read first; both fields of the amplitude word are
  // traced before the single write that carries them.
  EXPECT_EQ(hltest::mask_log(log),
            frequency + "ch_properties->counterStep <- 0x218D\n"
            "write map=2 offset=0x00030 value=0x0000218D\n" +
            frequency + "ch_properties->counterStepLower <- 0xEF416BDA\n"
            "write map=2 offset=0x00034 value=0xEF416BDA\n" +
            frequency + "generate->_SM_WrapPointer <- 0x1\n"
            "read map=2 offset=0x00000 value=0x00010001\n"
            "write map=2 offset=0x00000 value=0x00110001\n"
            "read map=2 offset=0x00004 value=0x00000000\n" +
            origin + "ch_properties->amplitudeScale <- 0x2000\n" +
            origin + "ch_properties->amplitudeOffset <- 0x0\n"
            "write map=2 offset=0x00004 value=0x00002000\n"
            "read map=2 offset=0x00000 value=0x00110001\n" +
            trigger + "cmn_UnsetBits((uint32_t *) generate) mask 0x000F000F <- 0x1\n"
            "read map=2 offset=0x00000 value=0x00110001\n"
            "write map=2 offset=0x00000 value=0x00110000\n" +
            trigger + "cmn_SetBits((uint32_t *) generate) mask 0x000F000F <- 0x1\n"
            "read map=2 offset=0x00000 value=0x00110000\n"
            "write map=2 offset=0x00000 value=0x00110001\n"
            // Traced before the channel is refused with 10: no access follows.
            "[W] {*:int generate_setEnableRandom(hl_channel_t, bool)}(*) [Ch2] generate->enableNoise_ch <- 0x1\n");
}

TEST(GenRegisters, TheDumpPrintsEveryRegisterWithItsPhysicalAddress) {
  auto board = default_board();
  // Each register holds its own offset, so a dump line that read the wrong register would show a
  // value that does not match its address. The three words with bit fields are overwritten
  // afterwards, which is why this loop comes first.
  for (uint32_t offset = 0; offset < 0x138; offset += 4) board.set_reg(kMap, offset, offset);
  // Channel 1's half is all ones and channel 2's is 0x06C3, so the two halves print different
  // flags: bits 6, 7, 9 and 10 are set, bits 4 and 8 are clear, and the selector is 3.
  board.set_reg(kMap, 0x0, 0x06C3FFFF);
  board.set_reg(kMap, 0x04, 0x3FFF2001);
  // The low half belongs to ChA and the high half to ChB: 9 sets bits 0 and 3, 5 sets bits 0 and
  // 2.
  board.set_reg(kMap, 0x100, 0x00050009);
  const auto child = genkit::in_child([] { EXPECT_EQ(hl_PrintAsgRegset(), 0); });
  // Compared byte for byte, so the padding, the tabs and the spelling of the labels all count. An
  // address is 0x40200000 plus the register's offset.
  const char* expected = R"(Config                   	0x40200000 = 0x06C3FFFF (113508351)
Channel 1
 - triggerSelector                         = 0x0000000F (15)
 - SM_WrapPointer                          = 0x00000001 (1)
 - SM_reset                                = 0x00000001 (1)
 - setOutputTo0                            = 0x00000001 (1)
 - gatedBursts                             = 0x00000001 (1)
 - tempProtected                           = 0x00000001 (1)
 - latchedTempAlarm                        = 0x00000001 (1)
Channel 2
 - triggerSelector                         = 0x00000003 (3)
 - SM_WrapPointer                          = 0x00000000 (0)
 - SM_reset                                = 0x00000001 (1)
 - setOutputTo0                            = 0x00000001 (1)
 - gatedBursts                             = 0x00000000 (0)
 - tempProtected                           = 0x00000001 (1)
 - latchedTempAlarm                        = 0x00000001 (1)
Ch1 Amplitude scale & offset	0x40200004 = 0x3FFF2001 (1073684481)
 - amplitudeScale                          = 0x00002001 (8193)
 - amplitudeOffset                         = 0x00003FFF (16383)
Ch1 Counter Wrap         	0x40200008 = 0x00000008 (8)
Ch1 Start offset         	0x4020000C = 0x0000000C (12)
Ch1 Counter step         	0x40200010 = 0x00000010 (16)
Ch1 Counter step lower   	0x40200014 = 0x00000014 (20)
Ch1 Cycles In One Burst  	0x40200018 = 0x00000018 (24)
Ch1 Burst Repetitions    	0x4020001C = 0x0000001C (28)
Ch1 Delay Burst Repetitions	0x40200020 = 0x00000020 (32)
Ch2 Amplitude scale & offset	0x40200024 = 0x00000024 (36)
 - amplitudeScale                          = 0x00000024 (36)
 - amplitudeOffset                         = 0x00000000 (0)
Ch2 Counter Wrap         	0x40200028 = 0x00000028 (40)
Ch2 Start offset         	0x4020002C = 0x0000002C (44)
Ch2 Counter step         	0x40200030 = 0x00000030 (48)
Ch2 Counter step lower   	0x40200034 = 0x00000034 (52)
Ch2 Cycles In One Burst  	0x40200038 = 0x00000038 (56)
Ch2 Burst Repetitions    	0x4020003C = 0x0000003C (60)
Ch2 Delay Burst Repetitions	0x40200040 = 0x00000040 (64)
Ch1 Burst Final Value    	0x40200044 = 0x00000044 (68)
Ch2 Burst Final Value    	0x40200048 = 0x00000048 (72)
Trigger debuncer         	0x40200054 = 0x00000054 (84)
Ch1 Init Gen Value       	0x40200068 = 0x00000068 (104)
Ch2 Init Gen Value       	0x4020006C = 0x0000006C (108)
Ch1 Length Last Value State	0x40200070 = 0x00000070 (112)
Ch2 Length Last Value State	0x40200074 = 0x00000074 (116)
Ch1 Random Seed          	0x40200078 = 0x00000078 (120)
Ch2 Random Seed          	0x4020007C = 0x0000007C (124)
Ch1 Enable Noise         	0x40200080 = 0x00000080 (128)
Ch2 Enable Noise         	0x40200084 = 0x00000084 (132)
AXI state                	0x40200100 = 0x00050009 (327689)
 - trig_recive_read_req_ChA                = 0x00000001 (1)
 - first_read_out_ChA                      = 0x00000000 (0)
 - fifo_read_enable_ChA                    = 0x00000000 (0)
 - fifo_being_reset_ChA                    = 0x00000001 (1)
 - trig_recive_read_req_ChB                = 0x00000001 (1)
 - first_read_out_ChB                      = 0x00000000 (0)
 - fifo_read_enable_ChB                    = 0x00000001 (1)
 - fifo_being_reset_ChB                    = 0x00000000 (0)
Ch1 Enable AXI           	0x40200104 = 0x00000104 (260)
Ch1 Axi Start Address    	0x40200108 = 0x00000108 (264)
Ch1 Axi End Address      	0x4020010C = 0x0000010C (268)
Ch2 Enable AXI           	0x40200114 = 0x00000114 (276)
Ch2 Axi Start Address    	0x40200118 = 0x00000118 (280)
Ch2 Axi End Address      	0x4020011C = 0x0000011C (284)
Ch1 Axi Error Read Count 	0x40200120 = 0x00000120 (288)
Ch1 Axi Transfer Count   	0x40200124 = 0x00000124 (292)
Ch2 Axi Error Read Count 	0x40200128 = 0x00000128 (296)
Ch2 Axi Transfer Count   	0x4020012C = 0x0000012C (300)
Ch1 Axi Decimation       	0x40200130 = 0x00000130 (304)
Ch2 Axi Decimation       	0x40200134 = 0x00000134 (308)
)";
  EXPECT_EQ(child.out, expected);
  EXPECT_EQ(child.err, "") << "the dump works with the API down";
}

TEST(GenRegisters, TheDumpOfABoardWithoutAGeneratorPrintsNothing) {
  auto board = sim::board().model("BRISCA_KA_Z7020_4CH_v1.0").build();
  // The call reports 24 and must do so before printing anything, so not even the first heading
  // reaches standard output.
  const auto child = genkit::in_child([] { EXPECT_EQ(hl_PrintAsgRegset(), 24); });
  EXPECT_EQ(child.out, "");
}

}  // namespace

namespace {

TEST(GenRegisters, AChannelResetBeyondChannelOnePulsesChannelTwo) {
  auto board = sim::board().nominal_calibration().build();
  genkit::in_child([&board] {
    ASSERT_EQ(hl_InitReset(false), 0);
    board.set_reg(kMap, 0x0, 0x00010001);
    // Logging starts after the control word is set, so the only writes recorded are those of the
    // reset.
    board.log_registers({kMap});
    EXPECT_EQ(hl_GenResetChannelSM(5), 0);
    // Only the writes are compared; the reads of the read-modify-writes are filtered out. Bit 22,
    // channel 2's reset, goes up and down again, while bit 6 of channel 1 and both selectors keep
    // their values.
    EXPECT_EQ(hltest::starting_with(board.log("reg"), "write"), (std::vector<std::string>{"write map=2 offset=0x00000 value=0x00410001",
                                                "write map=2 offset=0x00000 value=0x00010001"}));
  });
}

}  // namespace
