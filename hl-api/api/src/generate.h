#pragma once
// The fast DAC generator's register block: its mapping, one operation per field,
// the arithmetic from values to register contents, the table writes and the dump.
//
// Callers check channels and values; this layer refuses only what it lists. Every
// operation that reaches a register answers 27 while the block is not mapped.

#include "hl_api.h"

#include <cstddef>
#include <cstdint>

// Block 2, 0x30000 bytes: registers in the first 64 KiB, then one 16384-word
// waveform table per channel.
inline constexpr uint32_t kGenBlockOffset = 0x200000;
inline constexpr uint32_t kGenBlockSize = 0x30000;
inline constexpr uint32_t kGenBlockPhysical = 0x40200000;
inline constexpr std::size_t kGenTableSize = 16384;
inline constexpr uint32_t kGenTableOffset[2] = {0x10000, 0x20000};

// One channel's amplitude word: bits 0-13 the scale (0x2000 is x1), bits 16-29 the
// offset code; the other bits are kept as read.
struct asg_ch_amp_scale_t {
  uint32_t word;
  static constexpr uint32_t kScaleMask = 0x3FFF;
  static constexpr uint32_t kOffsetShift = 16;
  constexpr uint32_t amplitudeScale() const { return word & kScaleMask; }
  constexpr uint32_t amplitudeOffset() const { return (word >> kOffsetShift) & kScaleMask; }
  constexpr asg_ch_amp_scale_t withScale(uint32_t scale) const {
    return {(word & ~kScaleMask) | (scale & kScaleMask)};
  }
  constexpr asg_ch_amp_scale_t withOffset(uint32_t offset) const {
    return {(word & ~(kScaleMask << kOffsetShift)) | ((offset & kScaleMask) << kOffsetShift)};
  }
  // The two dump lines of the fields.
  void print() const;
};

// The words of one channel that follow each other in the block.
struct asg_ch_properties_t {
  uint32_t amplitude;
  uint32_t counterWrap;
  uint32_t startOffset;
  uint32_t counterStep;
  uint32_t counterStepLower;
  uint32_t cyclesInOneBurs;
  uint32_t burstRepetitions;
  uint32_t delayBetweenBurstRepetitions;
};

struct asg_axi_ch_t {
  uint32_t enableAXI;
  uint32_t axi_start_address;
  uint32_t axi_end_address;
};

struct asg_regset_t {
  uint32_t config;                          // 0x000: channel 1 bits 0-15, channel 2 bits 16-31
  asg_ch_properties_t properties_ch[2];     // 0x004, 0x024
  uint32_t BurstFinalValue_ch[2];           // 0x044
  uint32_t unused_4c[2];
  uint32_t triggerDebouncer;                // 0x054
  uint32_t unused_58[4];
  uint32_t initGenValue_ch[2];              // 0x068
  uint32_t lengthLastValueState[2];         // 0x070
  uint32_t randomSeed_ch[2];                // 0x078
  uint32_t enableNoise_ch[2];               // 0x080
  uint32_t unused_88[30];
  uint32_t axiState;                        // 0x100
  asg_axi_ch_t axi_ch1;                     // 0x104
  uint32_t unused_110;
  asg_axi_ch_t axi_ch2;                     // 0x114
  uint32_t axiErrorReadCount_ch1;           // 0x120
  uint32_t axiTransferCount_ch1;
  uint32_t axiErrorReadCount_ch2;           // 0x128
  uint32_t axiTransferCount_ch2;
  uint32_t axi_decimation_ch[2];            // 0x130
};

static_assert(offsetof(asg_regset_t, properties_ch[1]) == 0x24);
static_assert(offsetof(asg_regset_t, triggerDebouncer) == 0x54);
static_assert(offsetof(asg_regset_t, initGenValue_ch) == 0x68);
static_assert(offsetof(asg_regset_t, axiState) == 0x100);
static_assert(offsetof(asg_regset_t, axi_ch2) == 0x114);
static_assert(offsetof(asg_regset_t, axi_decimation_ch) == 0x130);

// Fields of each 16-bit half of config.
namespace asg_config {
inline constexpr uint32_t kTriggerSelector = 0xF;
inline constexpr uint32_t kWrapPointer = 1u << 4;
inline constexpr uint32_t kSmReset = 1u << 6;
inline constexpr uint32_t kOutputTo0 = 1u << 7;
inline constexpr uint32_t kGatedBursts = 1u << 8;
inline constexpr uint32_t kTempProtected = 1u << 9;
inline constexpr uint32_t kLatchedTempAlarm = 1u << 10;
inline constexpr uint32_t kRuntimeTempAlarm = 1u << 11;
constexpr uint32_t shift(hl_channel_t ch) { return ch == 0 ? 0 : 16; }
}  // namespace asg_config

int generate_Init();
// Unmaps and forgets the block when it is mapped; 0 when it is not.
int generate_Release();
// Null and all ones (a failed mapping) both mean not mapped.
bool generate_isMapped();
int generate_printRegset();

int generate_setOutputDisable(hl_channel_t ch, bool disable);
int generate_getOutputEnabled(hl_channel_t ch, bool* enabled);
int generate_setTriggerSource(hl_channel_t ch, uint16_t source);
int generate_getTriggerSource(hl_channel_t ch, uint32_t* source);
int generate_setGatedBurst(hl_channel_t ch, uint32_t gated);
int generate_getGatedBurst(hl_channel_t ch, uint32_t* gated);
int generate_setEnableTempProtection(hl_channel_t ch, bool enable);
int generate_getEnableTempProtection(hl_channel_t ch, bool* enabled);
int generate_setLatchTempAlarm(hl_channel_t ch, bool value);
int generate_getLatchTempAlarm(hl_channel_t ch, bool* value);
int generate_getRuntimeTempAlarm(hl_channel_t ch, bool* value);

int generate_Trigger(hl_channel_t ch);
int generate_TriggerBoth();
int generate_simultaneousTrigger();
int generate_setOutputEnableSync(bool enable);
int generate_ResetSM();
int generate_ResetChannelSM(hl_channel_t ch);

// The phase step of a frequency at a DAC rate, and its lower fraction word.
struct PhaseStep {
  uint32_t step;
  uint32_t lower;
};
PhaseStep generate_phaseStep(float frequency, float baseFrequency);

int generate_setFrequency(hl_channel_t ch, float frequency, float baseFrequency);
int generate_getFrequency(hl_channel_t ch, float* frequency, float baseFrequency);
int generate_setWrapCounter(hl_channel_t ch, uint32_t size);
int generate_setBurstCount(hl_channel_t ch, uint32_t value);
int generate_getBurstCount(hl_channel_t ch, uint32_t* value);
int generate_setBurstRepetitions(hl_channel_t ch, uint32_t value);
int generate_getBurstRepetitions(hl_channel_t ch, uint32_t* value);
int generate_setBurstDelay(hl_channel_t ch, uint32_t value);
int generate_getBurstDelay(hl_channel_t ch, uint32_t* value);
int generate_SetTriggerDebouncer(uint32_t cycles);
int generate_GetTriggerDebouncer(uint32_t* cycles);
int generate_setRandomSeed(hl_channel_t ch, uint32_t seed);
int generate_getRandomSeed(hl_channel_t ch, uint32_t* seed);
int generate_setEnableRandom(hl_channel_t ch, bool enable);
int generate_getEnableRandom(hl_channel_t ch, bool* enable);
int generate_axi_SetEnable(hl_channel_t ch, bool enable);
int generate_axi_GetEnable(hl_channel_t ch, bool* enable);
int generate_axi_SetStartAddress(hl_channel_t ch, uint32_t address);
int generate_axi_SetEndAddress(hl_channel_t ch, uint32_t address);
int generate_axi_SetDecimation(hl_channel_t ch, uint32_t factor);
int generate_axi_GetDecimation(hl_channel_t ch, uint32_t* factor);

// Writes the wrap for `size` positions and all 16384 table words, sample 0 at
// position start (start + 16384 when negative).
int generate_writeData(hl_channel_t ch, const float* samples, int32_t start, uint32_t size);
int generate_setAmplitude(hl_channel_t ch, hl_gen_gain_t gain, hl_gen_load_mode_t load, float volts);
int generate_setDCOffset(hl_channel_t ch, hl_gen_gain_t gain, hl_gen_load_mode_t load, float volts);
int generate_setAmplitudeAndOffsetOrigin(hl_channel_t ch, hl_gen_gain_t gain, hl_gen_load_mode_t load);
int generate_setBurstLastValue(hl_channel_t ch, hl_gen_gain_t gain, hl_gen_load_mode_t load, float volts);
int generate_setInitGenValue(hl_channel_t ch, hl_gen_gain_t gain, hl_gen_load_mode_t load, float volts);
