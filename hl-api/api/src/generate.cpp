/*
 * Drives the registers and waveform tables of a two-channel signal generator through one shared
 * memory mapping. generate_Init creates the mapping, and the setters and getters touch no register
 * until it exists; the register dump maps the block for itself. Fields of the shared config word
 * are changed by read-modify-write, while per-channel words go through small helpers that differ
 * in how they treat an index other than 0 or 1. Voltages become DAC codes using the board profile,
 * and the amplitude and offset also use the calibration. Waveform samples are converted without
 * calibration and stored in the channel's table.
 */
#include "generate.h"

#include "common.h"
#include "convert.h"
#include "hl_hw_calib.h"
#include "hl_hw_profiles.h"
#include "hl_log.h"
#include "hl_platform.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdio>

namespace {

// Null until generate_Init succeeds. Code that dereferences it must check generate_isMapped first.
volatile asg_regset_t* generate = nullptr;
// Both pointers lie inside the mapping held by generate, so they become invalid together with it
// and must never outlive it.
volatile uint32_t* data_ch[2] = {nullptr, nullptr};

// Register traces are logged at warning level, and only while register debugging is switched on.
template <typename... Args>
void trace(hl_log::Site site, Args... args) {
  if (cmn_isEnableDebugReg()) hl_log::warning(site, args...);
}

uint32_t rd(const volatile uint32_t& reg) { return platform::reg_read(&reg); }
void wr(volatile uint32_t& reg, uint32_t value) { platform::reg_write(&reg, value); }

bool is_channel(hl_channel_t ch) { return ch == 0 || ch == 1; }

// The channel's run of words, or null for an index the block has no field for.
volatile asg_ch_properties_t* properties(hl_channel_t ch) {
  // Taking the address already goes through generate, so the mapping must have been checked before
  // this is called.
  return is_channel(ch) ? &generate->properties_ch[ch] : nullptr;
}

// Any index other than 0 selects the second block, so a bad channel has to be refused before this
// is reached, as set_channel_word and get_channel_word do.
volatile asg_axi_ch_t& axi(hl_channel_t ch) { return ch == 0 ? generate->axi_ch1 : generate->axi_ch2; }

// Replaces one field of the channel's half of config, rewriting the other half as
// it was just read.
void set_config_field(hl_channel_t ch, uint32_t field, uint32_t value) {
  // Both field and value are given as they sit in the low half of the word, before the channel
  // shift. A one-bit flag is therefore switched on by passing its own mask as value, not 1; a 1
  // would be masked away unless the flag is bit 0.
  const uint32_t shift = asg_config::shift(ch);
  const uint32_t word = rd(generate->config);
  wr(generate->config, (word & ~(field << shift)) | ((value & field) << shift));
}

uint32_t get_config_field(hl_channel_t ch, uint32_t field) {
  return (rd(generate->config) >> asg_config::shift(ch)) & field;
}

int set_config_flag(hl_channel_t ch, uint32_t field, bool on) {
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  set_config_field(ch, field, on ? field : 0);
  return HL_OK;
}

int get_config_flag(hl_channel_t ch, uint32_t field, bool* on) {
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  *on = get_config_field(ch, field) != 0;
  return HL_OK;
}

// A word register of the channel's run: traced, then written for channels 0 and 1 only.
int set_property(hl_channel_t ch, uint32_t asg_ch_properties_t::*field, uint32_t value, hl_log::Site traced) {
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  trace(traced, ch, value);
  // For another channel nothing is written and the call still answers HL_OK, unlike
  // set_channel_word, which refuses it.
  if (auto* p = properties(ch)) wr(p->*field, value);
  return HL_OK;
}

int get_property(hl_channel_t ch, uint32_t asg_ch_properties_t::*field, uint32_t* value) {
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  // For another channel *value keeps what the caller put there although the status is HL_OK, so a
  // caller that goes on to use the value should preset it, as generate_getFrequency does with 0.
  if (auto* p = properties(ch)) *value = rd(p->*field);
  return HL_OK;
}

// A per-channel word of the layer that refuses other channels with 10, after the
// trace line.
int set_channel_word(hl_channel_t ch, volatile uint32_t& (*field)(hl_channel_t), uint32_t value,
                     hl_log::Site traced) {
  trace(traced, ch, value);
  if (!is_channel(ch)) return HL_ERR_PIN_NUMBER;
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  // The register is passed as a function and not as a reference because forming the reference
  // dereferences generate. Calling it here, after both checks, keeps an unmapped block from being
  // touched.
  wr(field(ch), value);
  return HL_OK;
}

int get_channel_word(hl_channel_t ch, volatile uint32_t& (*field)(hl_channel_t), uint32_t* value) {
  // The channel is judged before the mapping, so a bad index answers HL_ERR_PIN_NUMBER even while
  // the block is unmapped.
  if (!is_channel(ch)) return HL_ERR_PIN_NUMBER;
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  *value = rd(field(ch));
  return HL_OK;
}

// A per-channel word that is only ever 0 or 1.
int get_channel_flag(hl_channel_t ch, volatile uint32_t& (*field)(hl_channel_t), bool* flag) {
  uint32_t word = 0;
  const int status = get_channel_word(ch, field, &word);
  // The caller's flag changes only on success; after a refusal it keeps its old content.
  if (status == HL_OK) *flag = word != 0;
  return status;
}

volatile uint32_t& seed_word(hl_channel_t ch) { return generate->randomSeed_ch[ch]; }
volatile uint32_t& noise_word(hl_channel_t ch) { return generate->enableNoise_ch[ch]; }
volatile uint32_t& axi_enable_word(hl_channel_t ch) { return axi(ch).enableAXI; }
volatile uint32_t& axi_start_word(hl_channel_t ch) { return axi(ch).axi_start_address; }
volatile uint32_t& axi_end_word(hl_channel_t ch) { return axi(ch).axi_end_address; }
volatile uint32_t& axi_decimation_word(hl_channel_t ch) { return generate->axi_decimation_ch[ch]; }
volatile uint32_t& final_value_word(hl_channel_t ch) { return generate->BurstFinalValue_ch[ch]; }
volatile uint32_t& init_value_word(hl_channel_t ch) { return generate->initGenValue_ch[ch]; }

// The chip-side format of the DAC codes, from the profile.
struct DacChip {
  float full_scale = 0;
  uint8_t bits = 0;
  bool is_signed = false;
};

// The source location comes from the public function, so that the log line points there and not at
// this shared helper.
int dac_bits_and_sign(DacChip& chip, const std::source_location& where) {
  if (hl_HPGetFastDACBits(&chip.bits) != 0) {
    hl_log::error({"Can't get fast DAC bits", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  if (hl_HPGetFastDACIsSigned(&chip.is_signed) != 0) {
    hl_log::error({"Can't get fast DAC sign value", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  return HL_OK;
}

int dac_chip(DacChip& chip, const std::source_location& where) {
  if (hl_HPGetHWDACFullScale(&chip.full_scale) != 0) {
    hl_log::error({"Can't get fast HW DAC full scale", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  // A zero full scale counts as an unusable profile and is refused before it can enter the code
  // conversion.
  if (chip.full_scale == 0) {
    hl_log::error({"HW DAC Full Scale is zero", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  return dac_bits_and_sign(chip, where);
}

struct Calibration {
  double gain = 1;
  int offset = 0;
};

// The gain stage, the selectors and the calibration entry they pick.
int dac_calibration(hl_channel_t ch, hl_gen_gain_t gain, hl_gen_load_mode_t load, Calibration& cal,
                    const std::source_location& where) {
  bool x5 = false;
  if (hl_HPGetIsGainDACx5(&x5) != 0) {
    hl_log::error({"Can't get fast DAC x5 gain", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  // This refusal precedes the range checks, so x5 on a board without that stage answers
  // HL_ERR_NOT_SUPPORTED, while a value that is neither x1 nor x5 passes here and ends in
  // HL_ERR_OUT_OF_RANGE below.
  if (!x5 && gain == HL_GEN_GAIN_X5) {
    hl_log::error({"Can't set gain on unsupported board", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  if (load != HL_GEN_LOAD_HI_Z && load != HL_GEN_LOAD_50_OHM) {
    hl_log::error({"Unknown load mode: %d", where}, load);
    return HL_ERR_OUT_OF_RANGE;
  }
  if (gain != HL_GEN_GAIN_X1 && gain != HL_GEN_GAIN_X5) {
    hl_log::error({"Unknown gain: %d", where}, gain);
    return HL_ERR_OUT_OF_RANGE;
  }
  // The casts carry the numeric values over unchanged, so the gain and load enums must stay
  // numbered like their calibration counterparts.
  const int status = hl_CalibGetFastDACCalibValue(convertCh(ch), static_cast<hl_gen_gain_calib_t>(gain),
                                                  static_cast<hl_gen_load_calib_t>(load), &cal.gain, &cal.offset);
  if (status != 0) {
    hl_log::error({"Get calibaration: %d", where}, status);
    return HL_ERR_OUT_OF_RANGE;
  }
  return HL_OK;
}

// A level at the channel's output as a chip code, for the burst's final and
// initial values; no calibration applies.
int write_level(hl_channel_t ch, float volts, volatile uint32_t& (*field)(hl_channel_t), const char* message,
                const std::source_location& where) {
  // The channel itself is not checked until set_channel_word at the end, so profile errors are
  // reported ahead of a bad index or an unmapped block.
  float out_full_scale = 0;
  if (hl_HPGetFastDACOutFullScale(static_cast<uint32_t>(ch), &out_full_scale) != 0) {
    hl_log::error({"Can't get fast HW DAC out full scale", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  DacChip chip;
  if (hl_HPGetHWDACFullScale(&chip.full_scale) != 0) {
    hl_log::error({"Can't get fast HW DAC full scale", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  // This value is the divisor in the scaling below, so zero has to be refused first.
  if (out_full_scale == 0) {
    hl_log::error({"HW DAC Out Full Scale is zero", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  if (chip.full_scale == 0) {
    hl_log::error({"HW DAC Full Scale is zero", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  if (const int status = dac_bits_and_sign(chip, where); status != HL_OK) return status;
  // The requested level is taken as a share of the output's full scale and applied to the chip's
  // full scale. With an output full scale of 5 V and a chip full scale of 1 V, 2.5 V becomes 0.5 V
  // at the chip, which is then converted to a code.
  const uint32_t code =
      cmn_convertToCnt(chip.full_scale * (volts / out_full_scale), chip.bits, chip.full_scale, chip.is_signed, 1.0, 0);
  return set_channel_word(ch, field, code, {message, where});
}

void print_register(const char* label, uint32_t offset, uint32_t value) {
  // The address shown is the physical one, the block's base plus the register's offset, and not
  // the address in this process.
  std::printf("%-25s\t0x%X = 0x%08X (%d)\n", label, kGenBlockPhysical + offset, value, static_cast<int>(value));
}

void print_field(const char* name, uint32_t value) {
  std::printf(" - %-39s = 0x%08X (%d)\n", name, value, static_cast<int>(value));
}

}  // namespace

void asg_ch_amp_scale_t::print() const {
  print_field("amplitudeScale", amplitudeScale());
  print_field("amplitudeOffset", amplitudeOffset());
}

int generate_Init() {
  const int status = cmn_Map(kGenBlockSize, kGenBlockOffset, generate);
  if (status != HL_OK) return status;
  auto* base = reinterpret_cast<volatile uint8_t*>(generate);
  // The table offsets are in bytes, which is why they are added to a byte pointer before the cast
  // to words. Both tables lie in the one mapping, so they need no mapping of their own.
  for (int ch = 0; ch < 2; ++ch) data_ch[ch] = reinterpret_cast<volatile uint32_t*>(base + kGenTableOffset[ch]);
  return HL_OK;
}

int generate_Release() {
  // The table pointers are dropped before the unmap, since they point into the region that is
  // about to go away.
  data_ch[0] = data_ch[1] = nullptr;
  // A release while the API is down has nothing to unmap and nothing to report.
  if (!generate_isMapped()) return HL_OK;
  return cmn_UnmapAndForget(kGenBlockSize, generate);
}

// Both the null start value and the failure value of mmap count as unmapped, so a failed mapping
// is never dereferenced.
bool generate_isMapped() { return generate != nullptr && generate != MAP_FAILED; }

int generate_setOutputDisable(hl_channel_t ch, bool disable) {
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  trace("generate->config[%d]->setOutputTo0 <- 0x%X", ch, disable ? 1 : 0);
  set_config_field(ch, asg_config::kOutputTo0, disable ? asg_config::kOutputTo0 : 0);
  return HL_OK;
}

int generate_getOutputEnabled(hl_channel_t ch, bool* enabled) {
  bool disabled = false;
  const int status = get_config_flag(ch, asg_config::kOutputTo0, &disabled);
  // The register bit means that the output is held at 0, so its sense is inverted here.
  if (status == HL_OK) *enabled = !disabled;
  return status;
}

int generate_setTriggerSource(hl_channel_t ch, uint16_t source) {
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  trace("[Ch%d] generate->_triggerSelector <- 0x%X", ch, source);
  // Only the low four bits are kept, so that a larger number cannot spill into neighbouring
  // fields: 0x12 is stored as 2.
  set_config_field(ch, asg_config::kTriggerSelector, source & 0xFu);
  return HL_OK;
}

int generate_getTriggerSource(hl_channel_t ch, uint32_t* source) {
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  *source = get_config_field(ch, asg_config::kTriggerSelector);
  return HL_OK;
}

int generate_setGatedBurst(hl_channel_t ch, uint32_t gated) {
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  trace("[Ch%d] generate->_gatedBursts <- 0x%X", ch, gated);
  // Only bit 0 of the argument counts: 1 and 3 switch gating on, 0 and 2 switch it off.
  set_config_field(ch, asg_config::kGatedBursts, (gated & 1u) ? asg_config::kGatedBursts : 0);
  return HL_OK;
}

int generate_getGatedBurst(hl_channel_t ch, uint32_t* gated) {
  bool on = false;
  const int status = get_config_flag(ch, asg_config::kGatedBursts, &on);
  if (status == HL_OK) *gated = on ? 1 : 0;
  return status;
}

int generate_setEnableTempProtection(hl_channel_t ch, bool enable) {
  return set_config_flag(ch, asg_config::kTempProtected, enable);
}

int generate_getEnableTempProtection(hl_channel_t ch, bool* enabled) {
  return get_config_flag(ch, asg_config::kTempProtected, enabled);
}

int generate_setLatchTempAlarm(hl_channel_t ch, bool value) {
  return set_config_flag(ch, asg_config::kLatchedTempAlarm, value);
}

int generate_getLatchTempAlarm(hl_channel_t ch, bool* value) {
  return get_config_flag(ch, asg_config::kLatchedTempAlarm, value);
}

int generate_getRuntimeTempAlarm(hl_channel_t ch, bool* value) {
  // The runtime alarm is only read in this layer; there is no setter beside it, unlike the latched
  // alarm.
  return get_config_flag(ch, asg_config::kRuntimeTempAlarm, value);
}

namespace {

// The four selector bits of each channel, already at their place in the config word: the first
// channel in the low half, the second in the high half.
constexpr uint32_t kSelectorMask[2] = {0x0000000F, 0x000F0000};
constexpr uint32_t kBothSelectors = 0x000F000F;

// Clears the selectors under mask and restores them: each channel whose selector
// was non-zero sees a fresh start of its trigger source.
int pulse_selectors(uint32_t mask, int ch, const std::source_location& where) {
  // The current selectors are saved first because the next step wipes them. With sources 1 and 2
  // on the two channels, the value is 0x00020001, and the same word is put back at the end.
  uint32_t value = 0;
  cmn_GetValue(&generate->config, &value, mask);
  // A negative ch means that the pulse is not tied to one channel; it only selects the trace text
  // and has no effect on the registers.
  if (ch >= 0) {
    trace({"[Ch%d] cmn_UnsetBits((uint32_t *) generate) mask 0x000F000F <- 0x%X", where}, ch, value);
  } else {
    trace({"cmn_UnsetBits((uint32_t *) generate) mask 0x000F000F <- 0x%X", where}, value);
  }
  cmn_UnsetBits(&generate->config, value, mask);
  if (ch >= 0) {
    trace({"[Ch%d] cmn_SetBits((uint32_t *) generate) mask 0x000F000F <- 0x%X", where}, ch, value);
  } else {
    trace({"cmn_SetBits((uint32_t *) generate) mask 0x000F000F <- 0x%X", where}, value);
  }
  return cmn_SetBits(&generate->config, value, mask);
}

int pulse_reset(uint32_t bits, const std::source_location& where) {
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  trace({"cmn_SetBits((uint32_t *) generate) mask 0x00400040 <- 0x%X", where}, bits);
  // The reset bits are raised and then dropped again. Leaving out the second step would keep the
  // state machines' reset bits set.
  cmn_SetBits(&generate->config, bits, bits);
  trace({"cmn_UnsetBits((uint32_t *) generate) mask 0x00400040 <- 0x%X", where}, bits);
  return cmn_UnsetBits(&generate->config, bits, bits);
}

}  // namespace

int generate_Trigger(hl_channel_t ch) {
  // This check has to come first, because ch is used as an index into kSelectorMask.
  if (!is_channel(ch)) return HL_ERR_OUT_OF_RANGE;
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  return pulse_selectors(kSelectorMask[ch], ch, std::source_location::current());
}

int generate_TriggerBoth() {
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  // Both selectors share one register word, so a single pulse with the combined mask covers both
  // channels instead of one after the other.
  return pulse_selectors(kBothSelectors, -1, std::source_location::current());
}

int generate_simultaneousTrigger() {
  bool enabled[2] = {false, false};
  for (int ch = 0; ch < 2; ++ch) {
    if (const int status = generate_getOutputEnabled(ch, &enabled[ch]); status != HL_OK) return status;
  }
  // Only channels whose output is on take part. With just the second one on, the mask is
  // 0x000F0000 and the first channel's selector is left alone.
  const uint32_t mask = (enabled[0] ? kSelectorMask[0] : 0) | (enabled[1] ? kSelectorMask[1] : 0);
  // With both outputs off there is nothing to restart, which counts as success and writes nothing.
  if (mask == 0) return HL_OK;
  return pulse_selectors(mask, -1, std::source_location::current());
}

int generate_setOutputEnableSync(bool enable) {
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  constexpr uint32_t kBoth = 0x00800080;
  // The sense is inverted: enabling clears the two bits and disabling sets them. Using one mask
  // for both channels changes the outputs together, where two calls of generate_setOutputDisable
  // would change them one by one.
  if (enable) {
    trace("cmn_UnsetBits((uint32_t *) generate) mask 0x00800080 <- 0x%X", kBoth);
    return cmn_UnsetBits(&generate->config, kBoth, kBoth);
  }
  trace("cmn_SetBits((uint32_t *) generate) mask 0x00800080 <- 0x%X", kBoth);
  return cmn_SetBits(&generate->config, kBoth, kBoth);
}

int generate_ResetSM() { return pulse_reset(0x00400040, std::source_location::current()); }

int generate_ResetChannelSM(hl_channel_t ch) {
  // Any index other than 0 resets the second channel; the value is not checked here.
  return pulse_reset(ch == 0 ? 0x00000040 : 0x00400000, std::source_location::current());
}

PhaseStep generate_phaseStep(float frequency, float baseFrequency) {
  // One table period is 2^30 phase units, the product of 65536 and 16384, so the step is frequency
  // / baseFrequency * 2^30. With a base of 125 MHz, 1000 Hz gives 8589.934592. The arithmetic is
  // in double because a float could not hold the fraction this finely.
  const double x = (static_cast<double>(frequency) * 65536.0 / static_cast<double>(baseFrequency)) * 16384.0;
  const uint32_t step = cmn_saturatingCast<uint32_t>(std::floor(x));
  // The fraction left after the whole step is spread over 32 bits. In the example above, 0.934592
  // becomes about 4.014e9; without it the output would run slightly slow, at about 999.89 Hz.
  const uint32_t lower = cmn_saturatingCast<uint32_t>((x - step) * 4294967295.0);
  return {step, lower};
}

int generate_setFrequency(hl_channel_t ch, float frequency, float baseFrequency) {
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  const PhaseStep phase = generate_phaseStep(frequency, baseFrequency);
  if (auto* p = properties(ch)) {
    trace("[Ch%d] ch_properties->counterStep <- 0x%X", ch, phase.step);
    wr(p->counterStep, phase.step);
    trace("[Ch%d] ch_properties->counterStepLower <- 0x%X", ch, phase.lower);
    wr(p->counterStepLower, phase.lower);
  }
  trace("[Ch%d] generate->_SM_WrapPointer <- 0x%X", ch, 1);
  // The wrap pointer bit is set on every frequency change, after both step words are written;
  // nothing in this function clears it again.
  set_config_field(ch, asg_config::kWrapPointer, asg_config::kWrapPointer);
  return HL_OK;
}

int generate_getFrequency(hl_channel_t ch, float* frequency, float baseFrequency) {
  uint32_t step = 0;
  const int status = get_property(ch, &asg_ch_properties_t::counterStep, &step);
  // Only the whole step is read back, and the result is rounded to whole hertz, which hides the
  // missing fraction: step 8589 at 125 MHz gives about 999.89 and returns 1000. A setting of 2.5
  // Hz comes back as 2.
  if (status == HL_OK) *frequency = std::roundf(static_cast<float>(step) * baseFrequency * 0x1p-30f);
  return status;
}

int generate_setWrapCounter(hl_channel_t ch, uint32_t size) {
  // The size is in samples, with 16 fraction bits below it, and the counter holds the last
  // position before the wrap. 16384 samples give 0x3FFFFFFF, which matches the 2^30 units of
  // generate_phaseStep. A size of 0 underflows to 0xFFFFFFFF.
  return set_property(ch, &asg_ch_properties_t::counterWrap, (size << 16) - 1,
                      "[Ch%d] generate->properties_ch_.counterWrap <- 0x%X");
}

int generate_setBurstCount(hl_channel_t ch, uint32_t value) {
  return set_property(ch, &asg_ch_properties_t::cyclesInOneBurs, value, "[Ch%d] ch_properties->cyclesInOneBurs <- 0x%X");
}

int generate_getBurstCount(hl_channel_t ch, uint32_t* value) {
  return get_property(ch, &asg_ch_properties_t::cyclesInOneBurs, value);
}

int generate_setBurstRepetitions(hl_channel_t ch, uint32_t value) {
  return set_property(ch, &asg_ch_properties_t::burstRepetitions, value, "[Ch%d] ch_properties->burstRepetitions <- 0x%X");
}

int generate_getBurstRepetitions(hl_channel_t ch, uint32_t* value) {
  return get_property(ch, &asg_ch_properties_t::burstRepetitions, value);
}

int generate_setBurstDelay(hl_channel_t ch, uint32_t value) {
  return set_property(ch, &asg_ch_properties_t::delayBetweenBurstRepetitions, value, "[Ch%d] ch_properties->delayBetweenBurstRepetitions <- 0x%X");
}

int generate_getBurstDelay(hl_channel_t ch, uint32_t* value) {
  return get_property(ch, &asg_ch_properties_t::delayBetweenBurstRepetitions, value);
}

int generate_SetTriggerDebouncer(uint32_t cycles) {
  // The largest accepted count is 0xFFFFF, that is 20 bits. The check precedes the mapping check,
  // so a count above it answers HL_ERR_PARAMETER even while the block is unmapped.
  if (cycles >= 0x100000) {
    trace("[generate_SetTriggerDebouncer] Error: osc_reg.trig_dbc_t <- 0x%X", cycles);
    return HL_ERR_PARAMETER;
  }
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  trace("[generate_SetTriggerDebouncer] osc_reg.trig_dbc_t <- 0x%X", cycles);
  wr(generate->triggerDebouncer, cycles);
  return HL_OK;
}

int generate_GetTriggerDebouncer(uint32_t* cycles) {
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  *cycles = rd(generate->triggerDebouncer);
  trace("[generate_GetTriggerDebouncer] osc_reg.trig_dbc_t -> 0x%X", *cycles);
  return HL_OK;
}

int generate_setRandomSeed(hl_channel_t ch, uint32_t seed) {
  return set_channel_word(ch, seed_word, seed, "[Ch%d] generate->randomSeed_ch <- 0x%X");
}

int generate_getRandomSeed(hl_channel_t ch, uint32_t* seed) { return get_channel_word(ch, seed_word, seed); }

int generate_setEnableRandom(hl_channel_t ch, bool enable) {
  return set_channel_word(ch, noise_word, enable ? 1 : 0, "[Ch%d] generate->enableNoise_ch <- 0x%X");
}

int generate_getEnableRandom(hl_channel_t ch, bool* enable) { return get_channel_flag(ch, noise_word, enable); }

int generate_axi_SetEnable(hl_channel_t ch, bool enable) {
  return set_channel_word(ch, axi_enable_word, enable ? 1 : 0, "[Ch%d] generate->enableAXI_Ch <- 0x%X");
}

int generate_axi_GetEnable(hl_channel_t ch, bool* enable) { return get_channel_flag(ch, axi_enable_word, enable); }

// The address goes into the register exactly as given; alignment, order against the end address
// and ownership of the memory are left to the caller.
int generate_axi_SetStartAddress(hl_channel_t ch, uint32_t address) {
  return set_channel_word(ch, axi_start_word, address, "[Ch%d] generate->axi_start_address_Ch <- 0x%X");
}

int generate_axi_SetEndAddress(hl_channel_t ch, uint32_t address) {
  return set_channel_word(ch, axi_end_word, address, "[Ch%d] generate->axi_end_address_Ch <- 0x%X");
}

int generate_axi_SetDecimation(hl_channel_t ch, uint32_t factor) {
  return set_channel_word(ch, axi_decimation_word, factor, "[Ch%d] generate->axi_decimation_Ch <- 0x%X");
}

int generate_axi_GetDecimation(hl_channel_t ch, uint32_t* factor) {
  return get_channel_word(ch, axi_decimation_word, factor);
}

// samples must hold kGenTableSize values whatever size says, because the whole table is always
// written; size only decides where the playback wraps.
int generate_writeData(hl_channel_t ch, const float* samples, int32_t start, uint32_t size) {
  uint8_t bits = 0;
  bool is_signed = false;
  // These two messages end in a newline of their own.
  if (hl_HPGetFastDACBits(&bits) != 0) {
    hl_log::error("Can't get fast DAC bits\n");
    return HL_ERR_NOT_SUPPORTED;
  }
  if (hl_HPGetFastDACIsSigned(&is_signed) != 0) {
    hl_log::error("Can't get fast DAC sign value\n");
    return HL_ERR_NOT_SUPPORTED;
  }
  // Besides setting the wrap, this call refuses an unmapped block, so the table pointers below are
  // valid once it has succeeded.
  if (const int status = generate_setWrapCounter(ch, size); status != HL_OK) return status;
  // Needed before data_ch is indexed. Another channel ends here with HL_OK, having written neither
  // the wrap counter nor the table.
  if (!is_channel(ch)) return HL_OK;
  constexpr auto n = static_cast<int32_t>(kGenTableSize);
  // Brings any start, negative ones included, into the range 0 to n - 1, since % keeps the sign in
  // C++. A start of -1 gives n - 1: the first sample goes to the last slot and the second to slot
  // 0.
  const int32_t first = ((start % n) + n) % n;
  volatile uint32_t* table = data_ch[ch];
  for (int32_t j = 0; j < n; ++j) {
    // Samples are fractions of a full scale of 1.0. Gain, offset and calibration are left out here
    // because they live in the channel's amplitude word.
    platform::reg_write(&table[(first + j) % n], cmn_convertToCnt(samples[j], bits, 1.0f, is_signed, 1.0, 0));
  }
  return HL_OK;
}

namespace {

// A level in volts as the calibrated code of the DAC chip; the calibration offset
// goes in (in codes, before the saturation) only for the offset word. The caller's
// name is on the profile and calibration lines.
int calibrated_code(hl_channel_t ch, hl_gen_gain_t gain, hl_gen_load_mode_t load, float volts, bool with_offset,
                    uint32_t& code, const std::source_location& here) {
  DacChip chip;
  Calibration cal;
  if (const int status = dac_chip(chip, here); status != HL_OK) return status;
  if (const int status = dac_calibration(ch, gain, load, cal, here); status != HL_OK) return status;
  // The mapping is checked last, so an unsupported gain or a missing profile value is reported
  // even while the block is down.
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  // The calibration gain is multiplied into the voltage beforehand, in double, which is why the
  // conversion gets a gain of 1.0. With a gain of 1.02, 0.5 V is converted as 0.51 V.
  code = cmn_convertToCnt(static_cast<float>(static_cast<double>(volts) * cal.gain), chip.bits, chip.full_scale,
                          chip.is_signed, 1.0, with_offset ? cal.offset : 0);
  return HL_OK;
}

}  // namespace

int generate_setAmplitude(hl_channel_t ch, hl_gen_gain_t gain, hl_gen_load_mode_t load, float volts) {
  uint32_t code = 0;
  if (const int status = calibrated_code(ch, gain, load, volts, false, code, std::source_location::current());
      status != HL_OK) {
    return status;
  }
  auto* p = properties(ch);
  if (!p) return HL_OK;
  trace("[Ch%d] ch_properties->amplitudeScale <- 0x%X", ch, code);
  // Scale and offset share this word, so it is read back and only the scale replaced; writing the
  // code alone would wipe the channel's offset.
  wr(p->amplitude, asg_ch_amp_scale_t{rd(p->amplitude)}.withScale(code).word);
  return HL_OK;
}

int generate_setDCOffset(hl_channel_t ch, hl_gen_gain_t gain, hl_gen_load_mode_t load, float volts) {
  uint32_t code = 0;
  if (const int status = calibrated_code(ch, gain, load, volts, true, code, std::source_location::current());
      status != HL_OK) {
    return status;
  }
  auto* p = properties(ch);
  if (!p) return HL_OK;
  trace("[Ch%d] ch_properties->amplitudeOffset <- 0x%X", ch, code);
  // The mirror of generate_setAmplitude: the offset is replaced and the scale kept as it was read.
  wr(p->amplitude, asg_ch_amp_scale_t{rd(p->amplitude)}.withOffset(code).word);
  return HL_OK;
}

int generate_setAmplitudeAndOffsetOrigin(hl_channel_t ch, hl_gen_gain_t gain, hl_gen_load_mode_t load) {
  Calibration cal;
  if (const int status = dac_calibration(ch, gain, load, cal, std::source_location::current()); status != HL_OK) {
    return status;
  }
  if (!generate_isMapped()) return HL_ERR_API_NOT_INIT;
  // A calibration gain of 1.0 gives 8192. The detour through a signed type keeps the bit pattern
  // of a negative value, which a direct conversion from double to unsigned would not guarantee.
  const auto scale = static_cast<uint32_t>(cmn_saturatingCast<int32_t>(cal.gain * 8192.0));
  const auto offset = static_cast<uint32_t>(cal.offset);
  auto* p = properties(ch);
  if (!p) return HL_OK;
  const asg_ch_amp_scale_t word{rd(p->amplitude)};
  trace("[Ch%d] ch_properties->amplitudeScale <- 0x%X", ch, scale);
  trace("[Ch%d] ch_properties->amplitudeOffset <- 0x%X", ch, offset);
  // Both halves go out in one write, so the hardware never runs with the new scale and the old
  // offset.
  wr(p->amplitude, word.withScale(scale).withOffset(offset).word);
  return HL_OK;
}

// Gain and load are accepted but unnamed, because write_level works from the output's full scale
// alone.
int generate_setBurstLastValue(hl_channel_t ch, hl_gen_gain_t, hl_gen_load_mode_t, float volts) {
  return write_level(ch, volts, final_value_word, "[Ch%d] generate->BurstFinalValue_ch <- 0x%X",
                     std::source_location::current());
}

int generate_setInitGenValue(hl_channel_t ch, hl_gen_gain_t, hl_gen_load_mode_t, float volts) {
  return write_level(ch, volts, init_value_word, "[Ch%d] generate->initGenValue_ch <- 0x%X",
                     std::source_location::current());
}

int generate_printRegset() {
  if (!hl_HPIsFastDAC_PresentOrDefault()) return HL_ERR_NOT_SUPPORTED;
  // The dump uses its own mapping and descriptor, so it works before generate_Init and leaves the
  // shared pointers untouched.
  void* mapped = nullptr;
  int descriptor = -1;
  if (const int status = cmn_InitMap(kGenBlockSize, kGenBlockOffset, &mapped, &descriptor); status != HL_OK) {
    return status;
  }
  const auto* view = static_cast<const volatile asg_regset_t*>(mapped);
  const auto base = reinterpret_cast<uintptr_t>(view);
  // The offset is worked out from the register's own address, so the printed address follows the
  // struct layout. The value is returned so that the caller can decode the very word that was
  // printed, instead of reading a register that may have changed.
  auto show = [&](const char* label, const volatile uint32_t& reg) {
    const uint32_t value = rd(reg);
    print_register(label, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&reg) - base), value);
    return value;
  };

  const uint32_t config = show("Config", view->config);
  static constexpr std::pair<const char*, uint32_t> kConfigFields[] = {
      {"triggerSelector", asg_config::kTriggerSelector}, {"SM_WrapPointer", asg_config::kWrapPointer},
      {"SM_reset", asg_config::kSmReset},                {"setOutputTo0", asg_config::kOutputTo0},
      {"gatedBursts", asg_config::kGatedBursts},         {"tempProtected", asg_config::kTempProtected},
      {"latchedTempAlarm", asg_config::kLatchedTempAlarm}};
  for (int ch = 0; ch < 2; ++ch) {
    std::printf("Channel %d\n", ch + 1);
    const uint32_t half = config >> asg_config::shift(ch);
    // The field is moved down to bit 0 by the number of zeros below its mask, so a flag prints as
    // 0 or 1 and the selector as its plain number.
    for (const auto& [name, field] : kConfigFields) print_field(name, (half & field) >> std::countr_zero(field));
  }

  static constexpr const char* kPropertyLabels[2][8] = {
      {"Ch1 Amplitude scale & offset", "Ch1 Counter Wrap", "Ch1 Start offset", "Ch1 Counter step",
       "Ch1 Counter step lower", "Ch1 Cycles In One Burst", "Ch1 Burst Repetitions", "Ch1 Delay Burst Repetitions"},
      {"Ch2 Amplitude scale & offset", "Ch2 Counter Wrap", "Ch2 Start offset", "Ch2 Counter step",
       "Ch2 Counter step lower", "Ch2 Cycles In One Burst", "Ch2 Burst Repetitions", "Ch2 Delay Burst Repetitions"}};
  for (int ch = 0; ch < 2; ++ch) {
    const volatile auto& p = view->properties_ch[ch];
    asg_ch_amp_scale_t{show(kPropertyLabels[ch][0], p.amplitude)}.print();
    show(kPropertyLabels[ch][1], p.counterWrap);
    show(kPropertyLabels[ch][2], p.startOffset);
    show(kPropertyLabels[ch][3], p.counterStep);
    show(kPropertyLabels[ch][4], p.counterStepLower);
    show(kPropertyLabels[ch][5], p.cyclesInOneBurs);
    show(kPropertyLabels[ch][6], p.burstRepetitions);
    show(kPropertyLabels[ch][7], p.delayBetweenBurstRepetitions);
  }
  show("Ch1 Burst Final Value", view->BurstFinalValue_ch[0]);
  show("Ch2 Burst Final Value", view->BurstFinalValue_ch[1]);
  show("Trigger debuncer", view->triggerDebouncer);
  show("Ch1 Init Gen Value", view->initGenValue_ch[0]);
  show("Ch2 Init Gen Value", view->initGenValue_ch[1]);
  show("Ch1 Length Last Value State", view->lengthLastValueState[0]);
  show("Ch2 Length Last Value State", view->lengthLastValueState[1]);
  show("Ch1 Random Seed", view->randomSeed_ch[0]);
  show("Ch2 Random Seed", view->randomSeed_ch[1]);
  show("Ch1 Enable Noise", view->enableNoise_ch[0]);
  show("Ch2 Enable Noise", view->enableNoise_ch[1]);
  const uint32_t state = show("AXI state", view->axiState);
  static constexpr std::pair<const char*, int> kAxiStateBits[] = {
      {"trig_recive_read_req_ChA", 0}, {"first_read_out_ChA", 1},  {"fifo_read_enable_ChA", 2},
      {"fifo_being_reset_ChA", 3},     {"trig_recive_read_req_ChB", 16}, {"first_read_out_ChB", 17},
      {"fifo_read_enable_ChB", 18},    {"fifo_being_reset_ChB", 19}};
  // The second channel's four flags sit 16 bits above the first one's, in the same order.
  for (const auto& [name, bit] : kAxiStateBits) print_field(name, (state >> bit) & 1u);
  show("Ch1 Enable AXI", view->axi_ch1.enableAXI);
  show("Ch1 Axi Start Address", view->axi_ch1.axi_start_address);
  show("Ch1 Axi End Address", view->axi_ch1.axi_end_address);
  show("Ch2 Enable AXI", view->axi_ch2.enableAXI);
  show("Ch2 Axi Start Address", view->axi_ch2.axi_start_address);
  show("Ch2 Axi End Address", view->axi_ch2.axi_end_address);
  show("Ch1 Axi Error Read Count", view->axiErrorReadCount_ch1);
  show("Ch1 Axi Transfer Count", view->axiTransferCount_ch1);
  show("Ch2 Axi Error Read Count", view->axiErrorReadCount_ch2);
  show("Ch2 Axi Transfer Count", view->axiTransferCount_ch2);
  show("Ch1 Axi Decimation", view->axi_decimation_ch[0]);
  show("Ch2 Axi Decimation", view->axi_decimation_ch[1]);
  // Flushes here so that the dump comes out complete even when stdout is buffered, for example
  // into a pipe.
  std::fflush(stdout);
  // Gives back both the mapping and the descriptor opened above; any return added between the two
  // would have to do the same.
  return cmn_ReleaseClose(descriptor, kGenBlockSize, &mapped);
}
