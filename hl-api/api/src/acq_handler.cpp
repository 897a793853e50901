/*
 * Translates acquisition requests in volts, nanoseconds and samples into register values of the
 * oscilloscope block, and its sample memories back into counts or volts. Range, coupling, levels,
 * hysteresis, offsets and DMA window lengths live in arrays here, indexed by channel; decimation,
 * trigger delay and pointers are read back from the block through the osc_ calls. The stored range
 * and coupling select the calibration, so they decide both what a read-out returns and which
 * counts a level becomes. A ring read-out passes through prepare, which gathers memory, scale and
 * calibration once, and then through an acq_readout loop; a DMA read-out takes its window from
 * dma_window and walks it with each_sample.
 */
#include "acq_handler.h"

#include "axi_manager.h"
#include "common.h"
#include "convert.h"
#include "hl-i2c-max7311-c.h"
#include "hl_hw_calib.h"
#include "hl_hw_profiles.h"
#include "hl_log.h"
#include "hl_platform.h"
#include "acq_readout.h"
#include "oscilloscope.h"
#include "status.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <source_location>

namespace {

using Where = std::source_location;
using acq_readout::Counts;
using acq_readout::Volts;

// Masking replaces a modulo, which works only while the ring length is a power of two. With a ring
// of 16384 samples the mask is 16383, so position 16384 becomes 0 and 16390 becomes 6.
constexpr uint32_t kRingMask = OSC_RING_SAMPLES - 1;
// The trigger delay register holds the delay in samples plus half the ring.
constexpr int64_t kDelayOffset = 8192;

// Module state; entries of channels the board lacks are never used.
std::array<int, 4> gain_ch{0, 0, 0, 0};
// Selects the calibration together with gain_ch. acq_SetAC_DC stores a new coupling after the
// relay has taken it, and falls back to HL_DC when the relay cannot be switched.
std::array<int, 4> power_mode_ch{HL_DC, HL_DC, HL_DC, HL_DC};
// The level in volts as last applied, after clamping. The register holds counts that depend on the
// range, so acq_SetGain needs the volts to compute the counts anew; the same goes for ch_hyst.
std::array<float, 4> ch_trash{0.005f, 0.005f, 0.005f, 0.005f};
std::array<float, 4> ch_hyst{0.005f, 0.005f, 0.005f, 0.005f};
std::array<float, 4> ch_offset_input{};
// The DMA read-outs add their own offset, apart from ch_offset_input. acq_SetDefault resets
// neither of the two.
std::array<float, 4> ch_offset_input_axi{};
// Length of the DMA window, recorded by acq_axi_SetBufferSamples. A length of 0 means that no
// window is set, and dma_window then refuses the read-out.
std::array<uint32_t, 4> axi_ch_buffer_size_in_samples{};
// One flag for the whole module: the delay setter called last, for whichever channel and for ring
// or DMA, decides whether a change of decimation preserves the time or the sample count.
bool triggerDelayInNs = false;

// Does no range check. The channel must have passed check_channel before, or the array access
// behind it is out of bounds.
std::size_t at(hl_channel_t channel) { return static_cast<std::size_t>(channel); }

// Where::current() as a default argument is evaluated at the call, so the log line names the
// function that asked and not this helper. Helpers that call it on behalf of a public function
// must hand their own `where` through.
int check_channel(hl_channel_t channel, const Where& where = Where::current()) {
  uint8_t count = 0;
  if (hl_HPGetFastADCChannelsCount(&count) != 0) {
    hl_log::error({"Can't get fast ADC channels count", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  // The cast turns a negative channel into a huge number, -1 into 4294967295, so one comparison
  // refuses both ends. The state arrays have four entries, so the count must not exceed 4.
  if (static_cast<unsigned>(channel) >= count) {
    hl_log::error({"Channel is larger than allowed", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  return HL_OK;
}

// Block 1 holds every lane register; nothing of the acquisition works without it.
int check_mapped() { return osc_IsMapped() ? HL_OK : HL_ERR_API_NOT_INIT; }

// The channel is judged before the mapping, so a wrong channel answers HL_ERR_NOT_SUPPORTED even
// while the block is not mapped.
int check_channel_mapped(hl_channel_t channel, const Where& where = Where::current()) {
  if (const int status = check_channel(channel, where); status != HL_OK) return status;
  return check_mapped();
}

// Below 16 just the powers of two pass, from 16 on every whole number up to 65536: 3 and 12 are
// refused, 17 is accepted. acq_ConvertFactorToDecimation is stricter and takes powers of two
// throughout.
constexpr bool accepted_factor(uint32_t factor) {
  return factor == 1 || factor == 2 || factor == 4 || factor == 8 || (factor >= 16 && factor <= 65536);
}

// The relays name input 1 or 2.
int relay_input(hl_channel_t channel) { return channel == 0 ? 1 : 2; }

}  // namespace

// Capture control.

int acq_Start(hl_channel_t channel) {
  // HL_OK tells that the block is mapped; the results of the two steps below are not part of the
  // answer. acq_Stop, in contrast, returns what the register call says.
  if (const int status = check_mapped(); status != HL_OK) return status;
  osc_WriteDataIntoMemory(channel, true);
  acq_SetUnlockTrigger(channel);
  return HL_OK;
}

int acq_Stop(hl_channel_t channel) {
  if (const int status = check_mapped(); status != HL_OK) return status;
  return osc_WriteDataIntoMemory(channel, false);
}

int acq_SetUnlockTrigger(hl_channel_t channel) { return osc_SetUnlockTrigger(channel); }
int acq_GetUnlockTrigger(hl_channel_t channel, bool* state) { return osc_GetUnlockTrigger(channel, state); }
int acq_SetArmKeep(hl_channel_t channel, bool enable) { return osc_SetArmKeep(channel, enable); }
int acq_GetArmKeep(hl_channel_t channel, bool* state) { return osc_GetArmKeep(channel, state); }
int acq_GetBufferFillState(hl_channel_t channel, bool* state) { return osc_GetBufferFillState(channel, state); }
int acq_SetAveraging(hl_channel_t channel, bool enable) { return osc_SetAveraging(channel, enable); }
int acq_GetAveraging(hl_channel_t channel, bool* enable) { return osc_GetAveraging(channel, enable); }
int acq_SetSplitTriggerMode(bool enable) { return osc_SetSplitTriggerMode(enable); }
int acq_GetSplitTriggerMode(bool* enable) { return osc_GetSplitTriggerMode(enable); }

int acq_SetTriggerSrc(hl_channel_t channel, hl_acq_trig_src_t source) {
  // The enumerator is written as the register code itself, and acq_GetTriggerSrc casts it back.
  // The values of hl_acq_trig_src_t must therefore stay equal to the codes of the register.
  return osc_SetTriggerSource(channel, static_cast<uint32_t>(source));
}

int acq_GetTriggerSrc(hl_channel_t channel, hl_acq_trig_src_t* source) {
  uint32_t code = 0;
  const int status = osc_GetTriggerSource(channel, &code);
  if (status == HL_OK) *source = static_cast<hl_acq_trig_src_t>(code);
  return status;
}

int acq_GetTriggerState(hl_channel_t channel, hl_acq_trig_state_t* state) {
  bool triggered = false;
  // Just the unmapped block ends the call. After another refusal `triggered` keeps its false and
  // the state reads as waiting.
  if (const int status = osc_GetTriggerState(channel, &triggered); status == HL_ERR_API_NOT_INIT) return status;
  *state = triggered ? HL_TRIG_STATE_TRIGGERED : HL_TRIG_STATE_WAITING;
  return HL_OK;
}

// Leaves the stored ranges, levels, offsets and the delay flag alone; acq_Reset is the call that
// restores defaults as well.
int acq_ResetFpga() { return osc_ResetWriteStateMachine(0); }

// Timing, decimation and trigger delay.

int acq_GetADCSamplePeriod(double* period) {
  *period = 0.0;
  uint32_t rate = 0;
  // The period is in nanoseconds: a rate of 125000000 Hz gives 1e9 / 125000000 = 8. On failure the
  // 0.0 written above stays, and cnvSmplsToTime relies on it to answer 0.
  if (const int status = hl_HPGetBaseFastADCSpeedHz(&rate); status != 0) return status;
  *period = 1e9 / static_cast<double>(rate);
  return HL_OK;
}

int acq_GetSamplingRateHz(hl_channel_t channel, float* rate) {
  uint32_t base = 0;
  if (hl_HPGetBaseFastADCSpeedHz(&base) != 0) return HL_ERR_OUT_OF_RANGE;
  // A refused read leaves the undecimated rate.
  uint32_t factor = 1;
  if (const int status = acq_GetDecimationFactor(channel, &factor); status == HL_ERR_API_NOT_INIT) return status;
  *rate = static_cast<float>(base) / static_cast<float>(factor);
  return HL_OK;
}

int acq_ConvertFactorToDecimation(uint32_t factor, hl_acq_decimation_t* decimation) {
  // A power of two shares no bit with its predecessor: 16 & 15 is 0 and passes, 12 & 11 is 8 and
  // is refused. Zero needs its own test, since 0 & 0xFFFFFFFF is 0 too.
  if (factor == 0 || factor > 65536 || (factor & (factor - 1)) != 0) return HL_ERR_OUT_OF_RANGE;
  *decimation = static_cast<hl_acq_decimation_t>(factor);
  return HL_OK;
}

namespace {

// A delay given in nanoseconds keeps its time across a change of decimation.
template <typename Write>
int keeping_delay_in_ns(hl_channel_t channel, Write write_factor) {
  int64_t ns = 0;
  // The time must be read before the factor is written, because the conversion uses the factor in
  // force. At an 8 ns period and factor 1, a delay of 1000 samples is 8000 ns; after a change to
  // factor 8 the step is 64 ns, and the same time is written back as 125 samples. A refused factor
  // leaves the delay register untouched.
  if (triggerDelayInNs) acq_GetTriggerDelayNs(channel, &ns);
  if (write_factor() != HL_OK) return HL_ERR_OUT_OF_RANGE;
  if (triggerDelayInNs) acq_SetTriggerDelayNs(channel, ns);
  return HL_OK;
}

}  // namespace

int acq_SetDecimation(hl_channel_t channel, hl_acq_decimation_t decimation) {
  if (const int status = check_mapped(); status != HL_OK) return status;
  return keeping_delay_in_ns(channel,
                             [&] { return osc_SetDecimation(channel, static_cast<uint32_t>(decimation)); });
}

int acq_GetDecimation(hl_channel_t channel, hl_acq_decimation_t* decimation) {
  // A refused read answers 0 all the same, so its output must not be left undefined.
  uint32_t factor = 0;
  if (osc_GetDecimation(channel, &factor) == HL_ERR_API_NOT_INIT) return HL_ERR_API_NOT_INIT;
  *decimation = static_cast<hl_acq_decimation_t>(factor);
  return HL_OK;
}

int acq_SetDecimationFactor(hl_channel_t channel, uint32_t factor) {
  if (const int status = check_mapped(); status != HL_OK) return status;
  // The factor is judged inside the write step, so a refused one takes the same path as a refused
  // register write and ends before the delay is written back.
  return keeping_delay_in_ns(channel, [&] {
    return accepted_factor(factor) ? osc_SetDecimation(channel, factor) : HL_ERR_OUT_OF_RANGE;
  });
}

int acq_GetDecimationFactor(hl_channel_t channel, uint32_t* factor) { return osc_GetDecimation(channel, factor); }

namespace {

// The decimated sample period in whole nanoseconds, 0 when it cannot be had
// (the rate query fails, or decimation 0, which the register takes unchecked).
int64_t sample_step_ns(hl_channel_t channel, double* period, uint32_t* factor) {
  *factor = 0;
  // The status is not needed: with the factor preset to 0, a read that yields nothing makes the
  // step 0, which cnvTimeToSmpls turns into 0 samples.
  acq_GetDecimationFactor(channel, factor);
  if (acq_GetADCSamplePeriod(period) != HL_OK) return 0;
  // Cut to whole nanoseconds: a period of 8.138 ns at factor 16 is 130.2 and gives 130. A product
  // below 1 gives 0 and counts as no step.
  return static_cast<int64_t>(static_cast<double>(*factor) * *period);
}

}  // namespace

int32_t cnvTimeToSmpls(hl_channel_t channel, int64_t ns) {
  double period = 0;
  uint32_t factor = 0;
  const int64_t step = sample_step_ns(channel, &period, &factor);
  // Guards the division below. The caller cannot tell this 0 from a genuine delay of 0 samples.
  if (step == 0) return 0;
  // Rounds to the nearest sample, halves away from zero: at a step of 8 ns, 100 ns is 12.5 and
  // becomes 13, and -100 ns becomes -13.
  const double samples = std::round(static_cast<double>(ns) / static_cast<double>(step));
  // The clamp has to come before the cast, since converting a double outside the int32_t range is
  // undefined behaviour.
  return static_cast<int32_t>(std::clamp(samples, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

int64_t cnvSmplsToTime(hl_channel_t channel, int32_t samples) {
  double period = 0;
  uint32_t factor = 0;
  // Here the step itself is not used: the result is built from the unrounded period and the
  // factor, then cut toward zero. A period or factor of 0 makes it 0.
  sample_step_ns(channel, &period, &factor);
  return static_cast<int64_t>(static_cast<double>(samples) * period * static_cast<double>(factor));
}

int acq_SetTriggerDelay(hl_channel_t channel, int32_t samples) {
  if (const int status = check_mapped(); status != HL_OK) return status;
  // Delay 0 is stored as 8192, -8192 as 0, and anything earlier is held at 0. The sum is made in
  // 64 bits because 2147483647 + 8192 overflows int32_t, while the result 2147491839 still fits
  // the unsigned register value.
  const int64_t value = samples < -kDelayOffset ? 0 : int64_t{samples} + kDelayOffset;
  osc_SetTriggerDelay(channel, static_cast<uint32_t>(value));
  triggerDelayInNs = false;
  return HL_OK;
}

int acq_SetTriggerDelayDirect(hl_channel_t channel, uint32_t value) {
  if (const int status = check_mapped(); status != HL_OK) return status;
  // The value goes in without kDelayOffset: 8192 written here reads back as 0 through
  // acq_GetTriggerDelay, and 0 reads back as -8192.
  osc_SetTriggerDelay(channel, value);
  triggerDelayInNs = false;
  return HL_OK;
}

int acq_SetTriggerDelayNs(hl_channel_t channel, int64_t ns) {
  if (const int status = check_mapped(); status != HL_OK) return status;
  acq_SetTriggerDelay(channel, cnvTimeToSmpls(channel, ns));
  // Must follow the call above, because acq_SetTriggerDelay clears the flag.
  triggerDelayInNs = true;
  return HL_OK;
}

int acq_SetTriggerDelayNsDirect(hl_channel_t channel, uint64_t ns) {
  if (const int status = check_mapped(); status != HL_OK) return status;
  // The time counts from register value 0, not from the trigger: at a step of 8 ns, 65536 ns
  // becomes 8192, which acq_GetTriggerDelay reports as 0 samples.
  acq_SetTriggerDelayDirect(channel, static_cast<uint32_t>(cnvTimeToSmpls(channel, static_cast<int64_t>(ns))));
  triggerDelayInNs = true;
  return HL_OK;
}

int acq_GetTriggerDelay(hl_channel_t channel, int32_t* samples) {
  uint32_t value = 0;
  const int status = osc_GetTriggerDelay(channel, &value);
  // The unsigned subtraction wraps and the cast makes it negative again: register 0 gives
  // 4294959104, which is -8192. On failure *samples stays as the caller left it.
  if (status == HL_OK) *samples = static_cast<int32_t>(value - static_cast<uint32_t>(kDelayOffset));
  return status;
}

int acq_GetTriggerDelayDirect(hl_channel_t channel, uint32_t* value) { return osc_GetTriggerDelay(channel, value); }

int acq_GetTriggerDelayNs(hl_channel_t channel, int64_t* ns) {
  int32_t samples = 0;
  // A refusal other than the unmapped block leaves samples at 0, so the time answered is 0 ns.
  if (const int status = acq_GetTriggerDelay(channel, &samples); status == HL_ERR_API_NOT_INIT) return status;
  *ns = cnvSmplsToTime(channel, samples);
  return HL_OK;
}

int acq_GetTriggerDelayNsDirect(hl_channel_t channel, uint64_t* ns) {
  uint32_t value = 0;
  if (const int status = acq_GetTriggerDelayDirect(channel, &value); status == HL_ERR_API_NOT_INIT) return status;
  *ns = static_cast<uint64_t>(cnvSmplsToTime(channel, static_cast<int32_t>(value)));
  return HL_OK;
}

int acq_SetExtTriggerDebouncerUs(double us) {
  if (const int status = check_mapped(); status != HL_OK) return status;
  // NaN needs its own test: it is not below 0, it would pass through std::min, and its cast to
  // uint32_t is undefined.
  if (std::isnan(us) || us < 0) return HL_ERR_PARAMETER;
  double period = 0;
  if (const int status = acq_GetADCSamplePeriod(&period); status != HL_OK) return status;
  // Saturated, so that a value beyond the register is refused there, not wrapped.
  const double periods = std::min(us * 1000.0 / period, static_cast<double>(std::numeric_limits<uint32_t>::max()));
  // The register counts whole undecimated sample periods. At 8 ns, 1 us is 125; 0.5 us is 62.5 and
  // is cut to 62, which acq_GetExtTriggerDebouncerUs reports as 0.496 us.
  return osc_SetExtTriggerDebouncer(static_cast<uint32_t>(periods));
}

int acq_GetExtTriggerDebouncerUs(double* us) {
  double period = 0;
  if (const int status = acq_GetADCSamplePeriod(&period); status != HL_OK) return status;
  uint32_t value = 0;
  if (const int status = osc_GetExtTriggerDebouncer(&value); status == HL_ERR_API_NOT_INIT) return status;
  *us = static_cast<double>(value) * period / 1000.0;
  return HL_OK;
}

// Read-out.

namespace {

// Given to the conversions in place of the channel's calibration when plain values are wanted, so
// the same loops serve both cases.
constexpr uint_gain_calib_t kNoCalibration{1, 1, 0, 0};

// What one read-out needs, fetched once before its loop.
struct ReadOut {
  // Points into the mapped ring, not to a copy. The volatile qualifier makes every access a real
  // read of the memory.
  const volatile uint32_t* ring = nullptr;
  // offset, gain_v and full_scale are filled for Units::volts alone; a read-out in counts leaves
  // them at these neutral values.
  float offset = 0;
  float gain_v = 1;
  float full_scale = 1;
  uint8_t bits = 0;
  bool is_signed = true;
  uint_gain_calib_t calibration = kNoCalibration;
};

// The integer calibration of the channel for a stored range and coupling.
int integer_calibration(hl_channel_t channel, int range, int coupling, uint_gain_calib_t* calibration, int* status,
                        const Where& where) {
  // Two results are kept apart: the return value refuses a range that has no table, and *status
  // carries the answer of the calibration lookup, so that callers can merge it with their other
  // statuses into one log line.
  if (range == 0) {
    *status = hl_CalibGetFastADCCalibValueI(convertCh(channel), convertPower(coupling), calibration);
  } else if (range == 1) {
    *status = hl_CalibGetFastADCCalibValue_1_20I(convertCh(channel), convertPower(coupling), calibration);
  } else {
    hl_log::error({"Unknown mode: %d", where}, range);
    return HL_ERR_OUT_OF_RANGE;
  }
  return HL_OK;
}

enum class Units { counts, volts };

int prepare(hl_channel_t channel, uint32_t* size, Units units, ReadOut* out, const Where& where) {
  // Lowers *size to the ring length, so callers must take their loop count from *size after this
  // call. The lowered value also stays when a later step fails.
  if (const int status = check_channel_mapped(channel, where); status != HL_OK) return status;
  *size = std::min(*size, OSC_RING_SAMPLES);
  out->ring = osc_GetDataBufferCh(channel);
  if (out->ring == nullptr) return HL_ERR_OUT_OF_RANGE;
  if (units == Units::volts) {
    if (acq_GetOffset(channel, &out->offset) != HL_OK || acq_GetGainV(channel, &out->gain_v) != HL_OK ||
        hl_HPGetHWADCFullScale(&out->full_scale) != 0) {
      return HL_ERR_OUT_OF_RANGE;
    }
  }
  int range = 0;
  int coupling = 0;
  if (acq_GetGain(channel, &range) != HL_OK || acq_GetAC_DC(channel, &coupling) != HL_OK) {
    return HL_ERR_OUT_OF_RANGE;
  }
  const int bits_status = hl_HPGetFastADCBits(&out->bits);
  const int sign_status = hl_HPGetFastADCIsSigned(&out->is_signed);
  int calib_status = 0;
  if (integer_calibration(channel, range, coupling, &out->calibration, &calib_status, where) != HL_OK) {
    return HL_ERR_OUT_OF_RANGE;
  }
  // The statuses are merged bitwise, so one test catches a failure of any of the three. The logged
  // number can be a mixture: 1 and 2 together show as 3.
  if ((calib_status | bits_status | sign_status) != 0) {
    hl_log::error({"Get calibaration: %d", where}, calib_status | bits_status | sign_status);
    return HL_ERR_OUT_OF_RANGE;
  }
  return HL_OK;
}

// Takes the calibration as a separate argument because one ReadOut can serve two choices at once:
// acq_GetDataInBuffer may want calibrated volts next to uncalibrated counts.
Counts counts_of(const ReadOut& r, const uint_gain_calib_t& calibration) {
  return {convert_detail::code_mask(r.bits), r.bits, calibration};
}

Volts volts_of(const ReadOut& r, const uint_gain_calib_t& calibration) {
  return {convert_detail::code_mask(r.bits), r.bits, r.full_scale, r.gain_v, r.offset, calibration};
}

}  // namespace

uint32_t acq_GetNormalizedDataPos(uint32_t pos) { return pos & kRingMask; }

int acq_GetBufferSize(uint32_t* size) {
  *size = OSC_RING_SAMPLES;
  return HL_OK;
}

namespace {

// Without split trigger every channel follows channel A's pointers.
hl_channel_t pointer_channel(hl_channel_t channel) {
  // The preset false stands if the mode cannot be read, and the pointers of channel 0 are then
  // used.
  bool split = false;
  acq_GetSplitTriggerMode(&split);
  return split ? channel : 0;
}

}  // namespace

int acq_GetWritePointer(hl_channel_t channel, uint32_t* pos) {
  return osc_GetWritePointer(pointer_channel(channel), pos);
}

int acq_GetWritePointerAtTrig(hl_channel_t channel, uint32_t* pos) {
  return osc_GetWritePointerAtTrig(pointer_channel(channel), pos);
}

int acq_GetPreTriggerCounter(hl_channel_t channel, uint32_t* value) {
  return osc_GetPreTriggerCounter(pointer_channel(channel), value);
}

int acq_SetOffset(hl_channel_t channel, float value) {
  if (const int status = check_channel(channel); status != HL_OK) return status;
  ch_offset_input[at(channel)] = value;
  return HL_OK;
}

int acq_GetOffset(hl_channel_t channel, float* value) {
  if (const int status = check_channel(channel); status != HL_OK) return status;
  *value = ch_offset_input[at(channel)];
  return HL_OK;
}

int acq_GetDataRaw(hl_channel_t channel, uint32_t pos, uint32_t* size, int16_t* buffer, bool calibrate) {
  // *size is the room in the buffer on entry and the number of samples delivered on return. `pos`
  // is handed on unreduced, which is why acq_GetOldestDataRaw can pass wp + 1 without masking it.
  ReadOut r;
  if (const int status = prepare(channel, size, Units::counts, &r, Where::current()); status != HL_OK) {
    return status;
  }
  acq_readout::counts(r.ring, pos, *size, r.is_signed, counts_of(r, calibrate ? r.calibration : kNoCalibration),
                      buffer);
  return HL_OK;
}

namespace {

// Both ends included; the window may wrap, and end = start - 1 is the whole ring.
uint32_t window_length(uint32_t start, uint32_t end) {
  const uint32_t s = start & kRingMask;
  const uint32_t e = end & kRingMask;
  // Start 100 and end 109 give 10; start 16380 and end 3 give 3 - 16380 + 1 + 16384 = 8. The
  // intermediate result may go below zero, but unsigned arithmetic brings it back. Equal ends give
  // 1, so the length is never 0.
  return e - s + 1 + (e < s ? OSC_RING_SAMPLES : 0);
}

template <typename Read>
int read_window(hl_channel_t channel, uint32_t start, uint32_t end, uint32_t* size, Read read,
                const Where& where) {
  if (const int status = check_channel_mapped(channel, where); status != HL_OK) return status;
  const uint32_t n = window_length(start, end);
  // The whole window or nothing: a buffer that is too small gets no samples, and *size keeps the
  // caller's value.
  if (*size < n) return HL_ERR_BUFFER_SMALL;
  *size = n;
  return read(start, size);
}

// The write pointer that the oldest and latest reads start from; the block is
// tested before it is read.
int write_pointer_for_read(hl_channel_t channel, uint32_t* wp, const Where& where) {
  if (const int status = check_channel_mapped(channel, where); status != HL_OK) return status;
  *wp = 0;
  acq_GetWritePointer(channel, wp);
  return HL_OK;
}

// The write pointer counts as the newest sample and is included: pointer 10 and size 4 start at 7
// and cover 7 to 10. Pointer 1 and size 4 start at 16382, across the end of the ring.
uint32_t latest_start(uint32_t wp, uint32_t size) { return (wp + 1 - size) & kRingMask; }

}  // namespace

int acq_GetDataPosRaw(hl_channel_t channel, uint32_t start, uint32_t end, int16_t* buffer, uint32_t* size) {
  return read_window(
      channel, start, end, size,
      [&](uint32_t pos, uint32_t* n) { return acq_GetDataRaw(channel, pos, n, buffer, false); }, Where::current());
}

int acq_GetOldestDataRaw(hl_channel_t channel, uint32_t* size, int16_t* buffer) {
  uint32_t wp = 0;
  if (const int status = write_pointer_for_read(channel, &wp, Where::current()); status != HL_OK) return status;
  // The position after the newest sample is the next one to be overwritten, so in a ring that has
  // been filled it holds the oldest sample.
  return acq_GetDataRaw(channel, wp + 1, size, buffer, false);
}

int acq_GetLatestDataRaw(hl_channel_t channel, uint32_t* size, int16_t* buffer) {
  uint32_t wp = 0;
  if (const int status = write_pointer_for_read(channel, &wp, Where::current()); status != HL_OK) return status;
  *size = std::min(*size, OSC_RING_SAMPLES);
  // *size has to be cut to the ring before the start is computed. prepare would cut it too, but
  // after the start had been derived from the larger value, and the samples would then no longer
  // end at the write pointer.
  return acq_GetDataRaw(channel, latest_start(wp, *size), size, buffer, false);
}

int acq_GetDataVEx(hl_channel_t channel, uint32_t pos, uint32_t* size, void* buffer, bool is_float) {
  ReadOut r;
  if (const int status = prepare(channel, size, Units::volts, &r, Where::current()); status != HL_OK) return status;
  const Volts volts = volts_of(r, r.calibration);
  // The flag is the sole description of the buffer: true takes an array of float, false an array
  // of double, with room for *size elements. A flag that does not match the array writes with the
  // wrong element width.
  if (is_float) {
    acq_readout::volts(r.ring, pos, *size, volts, static_cast<float*>(buffer));
  } else {
    acq_readout::volts(r.ring, pos, *size, volts, static_cast<double*>(buffer));
  }
  return HL_OK;
}

int acq_GetDataV(hl_channel_t channel, uint32_t pos, uint32_t* size, float* buffer) {
  return acq_GetDataVEx(channel, pos, size, buffer, true);
}

int acq_GetDataPosV(hl_channel_t channel, uint32_t start, uint32_t end, float* buffer, uint32_t* size) {
  return read_window(
      channel, start, end, size, [&](uint32_t pos, uint32_t* n) { return acq_GetDataV(channel, pos, n, buffer); },
      Where::current());
}

int acq_GetOldestDataV(hl_channel_t channel, uint32_t* size, float* buffer) {
  uint32_t wp = 0;
  if (const int status = write_pointer_for_read(channel, &wp, Where::current()); status != HL_OK) return status;
  return acq_GetDataV(channel, wp + 1, size, buffer);
}

int acq_GetLatestDataV(hl_channel_t channel, uint32_t* size, float* buffer) {
  uint32_t wp = 0;
  if (const int status = write_pointer_for_read(channel, &wp, Where::current()); status != HL_OK) return status;
  *size = std::min(*size, OSC_RING_SAMPLES);
  return acq_GetDataV(channel, latest_start(wp, *size), size, buffer);
}

int acq_GetDataInBuffer(hl_channel_t channel, uint32_t pos, uint32_t* size, int32_t offset, buffers_t* out) {
  ReadOut r;
  if (const int status = prepare(channel, size, Units::volts, &r, Where::current()); status != HL_OK) return status;
  const uint32_t length = out->buffer_length;
  // An empty set (one just deleted, or made with length 0) takes nothing.
  if (*size == 0) return HL_OK;
  // The modulo operations below divide by the length, so it must not be 0 once there are samples
  // to store.
  if (length == 0) return HL_ERR_OUT_OF_RANGE;
  // The set carries one calibration switch for counts and one for volts, so a single pass can fill
  // both kinds differently. A null array in the set means that this form is not wanted.
  const Counts counts = counts_of(r, out->calib_counts ? r.calibration : kNoCalibration);
  const Volts volts = volts_of(r, out->calib_volts ? r.calibration : kNoCalibration);
  int16_t* raw = out->counts_int16[at(channel)];
  float* as_float = out->volts_float[at(channel)];
  double* as_double = out->volts_double[at(channel)];
  const bool want_volts = as_float != nullptr || as_double != nullptr;
  // The set's index k holds ring position pos + k (modulo the set length), so a
  // shift brings samples in at the other end of the arrays.
  const int64_t first = (int64_t{offset} % length + length) % length;
  // Reading starts at pos + offset, storing at `first`. With length 1000 and offset -3, `first` is
  // 997: the word at pos - 3 goes to index 997, and the word at pos goes to index 0. A negative
  // offset wraps the unsigned sum, which does no harm in a ring whose length is a power of two.
  acq_readout::each_word(r.ring, pos + static_cast<uint32_t>(offset), *size, [&](uint32_t i, uint32_t word) {
    const auto k = static_cast<std::size_t>((first + i) % length);
    if (raw != nullptr) {
      raw[k] = r.is_signed ? counts.signed_count(word) : static_cast<int16_t>(counts.unsigned_count(word));
    }
    // One conversion serves both arrays; the double array receives the float result widened.
    if (want_volts) {
      const float v = r.is_signed ? volts.signed_volts(word) : volts.unsigned_volts(word);
      if (as_float != nullptr) as_float[k] = v;
      if (as_double != nullptr) as_double[k] = v;
    }
  });
  return HL_OK;
}

namespace {

int read_set(uint32_t pos, uint32_t* size, int32_t offset, buffers_t* out, bool fixed_size) {
  uint8_t channels = 0;
  // With the count at 0 the loop is skipped and the last line turns the failed query into
  // HL_ERR_OUT_OF_RANGE.
  if (hl_HPGetFastADCChannelsCount(&channels) != 0) channels = 0;
  // The set's own length is lowered, not a copy, and it stays lowered after the call. The index
  // arithmetic of acq_GetDataInBuffer then works with the same length.
  out->buffer_length = std::min(out->buffer_length, OSC_RING_SAMPLES);
  if (fixed_size) *size = std::min(*size, out->buffer_length);
  for (uint8_t channel = 0; channel < channels; ++channel) {
    // A fresh copy per channel, because the read-out may write its size argument. A failing
    // channel ends the loop, and the arrays of the channels before it are already filled.
    uint32_t count = fixed_size ? *size : out->buffer_length;
    if (const int status = acq_GetDataInBuffer(channel, pos, &count, offset, out); status != HL_OK) return status;
  }
  return channels == 0 ? HL_ERR_OUT_OF_RANGE : HL_OK;
}

}  // namespace

int acq_GetData(uint32_t pos, buffers_t* out) {
  // Without fixed_size the whole set length is read and this value is not consulted.
  uint32_t unused = 0;
  return read_set(pos, &unused, 0, out, false);
}

int acq_GetDataWithCorrection(uint32_t pos, uint32_t* size, int32_t offset, buffers_t* out) {
  return read_set(pos, size, offset, out, true);
}

// Input range, coupling, trigger levels and filters.

int acq_GetGain(hl_channel_t channel, hl_pinState_t* state) {
  if (const int status = check_channel(channel); status != HL_OK) return status;
  *state = gain_ch[at(channel)];
  return HL_OK;
}

int acq_GetGainV(hl_channel_t channel, float* gain) {
  if (const int status = check_channel(channel); status != HL_OK) return status;
  const int range = gain_ch[at(channel)];
  // Another stored range leaves *gain as the caller preset it. LevelScale presets 0, which
  // gain_factor then refuses.
  if (range != 0 && range != 1) return HL_OK;
  return hl_HPGetFastADCGain(static_cast<uint32_t>(channel), range, gain);
}

int acq_GetAC_DC(hl_channel_t channel, hl_acq_ac_dc_mode_t* mode) {
  if (const int status = check_channel(channel); status != HL_OK) return status;
  *mode = power_mode_ch[at(channel)];
  return HL_OK;
}

int acq_SetAC_DC(hl_channel_t channel, hl_acq_ac_dc_mode_t mode) {
  if (const int status = check_channel(channel); status != HL_OK) return status;
  // Without the coupling relay even a request for DC answers HL_ERR_NOT_SUPPORTED, so
  // acq_SetDefault asks for the relay before it calls.
  if (!hl_HPGetFastADCIsAC_DCOrDefault()) {
    power_mode_ch[at(channel)] = HL_DC;
    return HL_ERR_NOT_SUPPORTED;
  }
  // Only DC and AC have a calibration; anything else would end the next conversion.
  if (mode != HL_DC && mode != HL_AC) return HL_ERR_OUT_OF_RANGE;
  // The relay is switched before the coupling is recorded, so that the calibration does not follow
  // a position the relay never took.
  if (const int status = hl_setAC_DC_C(relay_input(channel), mode == HL_DC ? 0 : 1); status != 0) {
    power_mode_ch[at(channel)] = HL_DC;
    return status;
  }
  power_mode_ch[at(channel)] = mode;
  return HL_OK;
}

namespace {

// What a level or hysteresis in volts becomes in counts.
struct LevelScale {
  // Starts at 0, not at 1, so that a gain which was not delivered is refused by gain_factor
  // instead of being used as a divisor.
  float gain_v = 0;
  float full_scale = 0;
  uint8_t bits = 0;
  bool is_signed = true;
  double gain = 1.0;
  int offset = 0;
};

int gain_factor(hl_channel_t channel, float* gain_v) {
  if (acq_GetGainV(channel, gain_v) != HL_OK || *gain_v == 0) return HL_ERR_OUT_OF_RANGE;
  return HL_OK;
}

// Bits, signedness and the channel's calibration for its stored range and coupling.
int level_calibration(hl_channel_t channel, LevelScale* s, const Where& where) {
  int coupling = 0;
  if (acq_GetAC_DC(channel, &coupling) != HL_OK) return HL_ERR_OUT_OF_RANGE;
  hl_HPGetFastADCBits(&s->bits);
  hl_HPGetFastADCIsSigned(&s->is_signed);
  const int range = gain_ch[at(channel)];
  int status = 0;
  // Levels use the floating-point gain and offset, read-outs the integer set of
  // integer_calibration. Both choose by the same range and coupling, so a further range has to be
  // added in both places.
  if (range == 0) {
    status = hl_CalibGetFastADCCalibValue(convertCh(channel), convertPower(coupling), &s->gain, &s->offset);
  } else if (range == 1) {
    status = hl_CalibGetFastADCCalibValue_1_20(convertCh(channel), convertPower(coupling), &s->gain, &s->offset);
  } else {
    hl_log::error({"Unknown mode: %d", where}, range);
    return HL_ERR_OUT_OF_RANGE;
  }
  if (status != 0) {
    hl_log::error({"Get calibaration: %d", where}, status);
    return HL_ERR_OUT_OF_RANGE;
  }
  return HL_OK;
}

}  // namespace

int acq_SetChannelThreshold(hl_channel_t channel, float voltage) {
  const auto here = Where::current();
  if (const int status = check_channel_mapped(channel, here); status != HL_OK) return status;
  // NaN compares false with everything, so it would slip through the limits below unchanged.
  if (std::isnan(voltage)) return HL_ERR_OUT_OF_RANGE;
  LevelScale s;
  if (gain_factor(channel, &s.gain_v) != HL_OK) return HL_ERR_OUT_OF_RANGE;
  if (hl_HPGetHWADCFullScale(&s.full_scale) != 0) return HL_ERR_OUT_OF_RANGE;
  int range = 0;
  if (acq_GetGain(channel, &range) != HL_OK) return HL_ERR_OUT_OF_RANGE;
  if (const int status = level_calibration(channel, &s, here); status != HL_OK) return status;
  // Dividing by the range gain brings the level to the converter input. With full scale 1 and gain
  // 20, 25 V is 1.25 there and is held at 20 V. Signed converters get the same limit below zero,
  // unsigned ones stop at 0.
  if (voltage / s.gain_v > s.full_scale) voltage = s.full_scale * s.gain_v;
  if (s.is_signed) {
    if (voltage / s.gain_v < -s.full_scale) voltage = -s.full_scale * s.gain_v;
  } else if (voltage < 0) {
    voltage = 0;
  }
  const uint32_t count = cmn_convertToCnt(voltage / s.gain_v, s.bits, s.full_scale, s.is_signed, s.gain, s.offset);
  // The clamped level is recorded, so acq_GetChannelThreshold may answer less than was asked for.
  // It is recorded before the register call and stays even if that call is refused.
  ch_trash[at(channel)] = voltage;
  return osc_SetThresholdCh(channel, count);
}

int acq_GetChannelThreshold(hl_channel_t channel, float* voltage) {
  if (const int status = check_channel(channel); status != HL_OK) return status;
  *voltage = ch_trash[at(channel)];
  return HL_OK;
}

int acq_SetChannelThresholdHyst(hl_channel_t channel, float voltage) {
  const auto here = Where::current();
  if (const int status = check_channel_mapped(channel, here); status != HL_OK) return status;
  if (std::isnan(voltage)) return HL_ERR_OUT_OF_RANGE;
  LevelScale s;
  if (gain_factor(channel, &s.gain_v) != HL_OK) return HL_ERR_OUT_OF_RANGE;
  int range = 0;
  if (acq_GetGain(channel, &range) != HL_OK) return HL_ERR_OUT_OF_RANGE;
  if (hl_HPGetHWADCFullScale(&s.full_scale) != 0) return HL_ERR_OUT_OF_RANGE;
  // A width too large is refused, not clamped as a level is. The margin absorbs float rounding:
  // with full scale 1 and gain 20, 20.0001 V is 1.000005 and passes, 20.1 V is 1.005 and does not.
  if (std::fabs(voltage / s.gain_v) - std::fabs(s.full_scale) > 0.00001f) return HL_ERR_OUT_OF_RANGE;
  if (const int status = level_calibration(channel, &s, here); status != HL_OK) return status;
  // A width: the calibration offset does not apply.
  const uint32_t count = cmn_convertToCnt(voltage / s.gain_v, s.bits, s.full_scale, s.is_signed, s.gain, 0);
  ch_hyst[at(channel)] = voltage;
  return osc_SetHysteresisCh(channel, count);
}

int acq_GetChannelThresholdHyst(hl_channel_t channel, float* voltage) {
  if (const int status = check_channel(channel); status != HL_OK) return status;
  *voltage = ch_hyst[at(channel)];
  return HL_OK;
}

int acq_SetTriggerLevel(hl_channel_trigger_t channel, float voltage) {
  // Admits the four trigger channels; acq_SetChannelThreshold then refuses those beyond the
  // board's own channel count.
  if (static_cast<unsigned>(channel) > 3) {
    hl_log::error("Channel is larger than allowed: %d", channel);
    return HL_ERR_NOT_SUPPORTED;
  }
  return acq_SetChannelThreshold(channel, voltage);
}

int acq_GetTriggerLevel(hl_channel_trigger_t channel, float* voltage) {
  if (static_cast<unsigned>(channel) > 3) {
    hl_log::error("Channel is larger than allowed: %d", channel);
    return HL_ERR_NOT_SUPPORTED;
  }
  return acq_GetChannelThreshold(channel, voltage);
}

int acq_SetTriggerHyst(float voltage) {
  if (const int status = check_mapped(); status != HL_OK) return status;
  uint8_t channels = 0;
  if (hl_HPGetFastADCChannelsCount(&channels) != 0) channels = 0;
  // Goes on past a channel that refuses, and its status is not reported. Whether the width was
  // accepted depends on each channel's range; acq_GetTriggerHyst reads back channel 0.
  for (uint8_t channel = 0; channel < channels; ++channel) acq_SetChannelThresholdHyst(channel, voltage);
  return HL_OK;
}

int acq_GetTriggerHyst(float* voltage) { return acq_GetChannelThresholdHyst(0, voltage); }

int setEqFilters(hl_channel_t channel) {
  bool present = false;
  if (hl_HPGetFastADCIsFilterPresent(&present) != 0 || !present) return HL_ERR_OUT_OF_RANGE;
  int range = 0;
  if (acq_GetGain(channel, &range) != HL_OK) return HL_ERR_OUT_OF_RANGE;
  if (const int status = check_channel(channel); status != HL_OK) return status;
  channel_filter_t filter{};
  int status = 0;
  // The coefficients depend on the range but not on the coupling, so a change of range has to load
  // them again, which acq_SetGain does as its last step.
  if (range == 0) {
    status = hl_CalibGetFastADCFilter(convertCh(channel), &filter);
  } else if (range == 1) {
    status = hl_CalibGetFastADCFilter_1_20(convertCh(channel), &filter);
  } else {
    return HL_ERR_OUT_OF_RANGE;
  }
  if (status != 0) return HL_ERR_OUT_OF_RANGE;
  return osc_SetEqFiltersCh(channel, filter.AA, filter.BB, filter.KK, filter.PP);
}

int acq_SetGain(hl_channel_t channel, hl_pinState_t state) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  if (state != 0 && state != 1) {
    hl_log::error("Unknown mode: %d", state);
    return HL_ERR_OUT_OF_RANGE;
  }
  // The old range, level and hysteresis are kept in locals for the way back:
  // acq_SetChannelThreshold overwrites the stored level with a clamped one, so the array no longer
  // holds the original when the rollback needs it.
  const int old_range = gain_ch[at(channel)];
  float level = 0;
  if (const int status = acq_GetChannelThreshold(channel, &level); status != HL_OK) {
    hl_log::error("Error get threshhold err: %d", status);
    return status;
  }
  float hyst = 0;
  if (const int status = acq_GetChannelThresholdHyst(channel, &hyst); status != HL_OK) {
    std::fprintf(stderr, "[Error:acq_SetGain] Error get threshhold hysteresis err: %d", status);
    return status;
  }
  bool attenuator = false;
  if (hl_HPGetIsAttenuatorControllerPresent(&attenuator) != 0) {
    hl_log::error("Error getting attenuator presence");
    return HL_ERR_OUT_OF_RANGE;
  }
  // The relay's 1 is the direct (1:1) position.
  const auto switch_relay = [&](int range) { return hl_setAttenuator_C(relay_input(channel), range == 0 ? 1 : 0); };
  // Before this point nothing has changed, so a relay that fails needs no rollback. A board
  // without the relay skips the step and changes just the stored range.
  if (attenuator && switch_relay(state) != 0) return -1;
  // Has to precede the two setters below: they take the gain and calibration from gain_ch, and
  // with the old range they would compute the old counts.
  gain_ch[at(channel)] = state;

  int status = acq_SetChannelThreshold(channel, level);
  // This step can fail on an ordinary change of range: a hysteresis of 5 V fits range 1 with gain
  // 20 and full scale 1, but exceeds range 0 with gain 1. The level would merely be clamped.
  if (status == HL_OK) status = acq_SetChannelThresholdHyst(channel, hyst);
  // From here on nothing is rolled back: the caller gets the filter's status, while the new range,
  // relay position and levels stay in force.
  if (status == HL_OK) return setEqFilters(channel);

  // Back to the old range, relay included, so that counts and volts agree again.
  gain_ch[at(channel)] = old_range;
  if (attenuator) switch_relay(old_range);
  if (acq_SetChannelThreshold(channel, level) != HL_OK) hl_log::error("Error setting threshold");
  if (acq_SetChannelThresholdHyst(channel, hyst) != HL_OK) hl_log::error("Error setting threshold hysteresis");
  // Returns the failure that caused the rollback; failures during the rollback are just logged.
  return status;
}

int acq_UpdateAcqFilter(hl_channel_t channel) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  return setEqFilters(channel);
}

int acq_SetEqFilterBypass(hl_channel_t channel, bool enable) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  return osc_SetEqFilterBypass(channel, enable);
}

int acq_GetEqFilterBypass(hl_channel_t channel, bool* enable) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  return osc_GetEqFilterBypass(channel, enable);
}

int acq_GetFilterCalibValue(hl_channel_t channel, uint32_t* aa, uint32_t* bb, uint32_t* kk, uint32_t* pp) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  return osc_GetEqFiltersCh(channel, aa, bb, kk, pp);
}

// DMA capture.

int acq_axi_GetMemoryRegion(uint32_t* start, uint32_t* size) { return axi_getOSReservedRegion(start, size); }

int acq_axi_SetBufferSamples(hl_channel_t channel, uint32_t address, uint32_t samples) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  uint32_t start = 0;
  uint32_t size = 0;
  axi_getOSReservedRegion(&start, &size);
  // With 0 samples the end register gets address - 8, which must not fall below zero.
  if (address < 8) {
    hl_log::error("The address must be greater than 8 bytes. Address: 0x%X", address);
    return HL_ERR_OUT_OF_RANGE;
  }
  if (address < start) {
    hl_log::error("Start address lower than reserved. Address: 0x%X reserved 0x%X", address, start);
    return HL_ERR_OUT_OF_RANGE;
  }
  // In 64 bits: a window must end inside the region, whatever the 32-bit sums say.
  const uint64_t window_end = uint64_t{address} + 2 * uint64_t{samples};
  const uint64_t region_end = uint64_t{start} + size;
  // A sample takes 2 bytes: address 0x1000000 with 1024 samples ends at 0x1000800, and the end
  // register gets 0x10007F8. In 32 bits, 0x80000000 samples would double to 0 and pass the test.
  if (window_end > region_end) {
    hl_log::error(
        "The specified buffer size is greater than the reserved memory - 8 bytes. End address: 0x%X End reserved "
        "0x%X",
        static_cast<uint32_t>(window_end), static_cast<uint32_t>(region_end));
    return HL_ERR_OUT_OF_RANGE;
  }
  // Eight samples are 16 bytes, the same grain that acq_axi_SetBufferBytes demands of a byte
  // count.
  if (samples % 8 != 0) {
    hl_log::error("Buffer samples must be a multiple of 8");
    return HL_ERR_OUT_OF_RANGE;
  }
  osc_axi_SetAddressStartCh(channel, address);
  // The end register holds the window's last 8-byte word.
  osc_axi_SetAddressEndCh(channel, static_cast<uint32_t>(window_end - 8));
  // Recorded after the checks, so a refused window leaves the previous length in place. The length
  // is the modulus by which each_sample wraps.
  axi_ch_buffer_size_in_samples[at(channel)] = samples;
  return HL_OK;
}

int acq_axi_SetBufferBytes(hl_channel_t channel, uint32_t address, uint32_t bytes) {
  if (bytes % 16 != 0) {
    hl_log::error("Buffer size must be a multiple of 16");
    return HL_ERR_OUT_OF_RANGE;
  }
  return acq_axi_SetBufferSamples(channel, address, bytes / 2);
}

int acq_axi_Enable(hl_channel_t channel, bool enable) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  return osc_axi_EnableCh(channel, enable);
}

namespace {

// The channel's mapped window and its length in samples: 6 while it has none, is
// empty, or is longer than what the last switch-on reserved.
int dma_window(hl_channel_t channel, const volatile uint16_t** window, uint32_t* samples) {
  uint32_t reserved = 0;
  *window = osc_axi_GetDataBufferCh(channel, &reserved);
  *samples = axi_ch_buffer_size_in_samples[at(channel)];
  // `reserved` is compared in bytes, so 1024 samples need 2048; the product is made in 64 bits so
  // that it cannot wrap. Refusing 0 samples also protects the modulo in each_sample.
  if (*window == nullptr || *samples == 0 || uint64_t{*samples} * 2 > reserved) return HL_ERR_OUT_OF_RANGE;
  return HL_OK;
}

template <typename Store>
void each_sample(const volatile uint16_t* window, uint32_t samples, uint32_t pos, uint32_t size, Store store) {
  // A DMA window can be any multiple of 8 samples long, so a bit mask will not do: position 1030
  // in a window of 1024 is 6. `size` is not limited to the window; a larger one reads the window
  // over again, and the output must have room for it.
  uint64_t at_window = pos % samples;
  for (uint32_t i = 0; i < size; ++i) {
    store(i, window[at_window]);
    if (++at_window == samples) at_window = 0;
  }
}

}  // namespace

int acq_axi_GetDataRaw(hl_channel_t channel, uint32_t pos, uint32_t* size, int16_t* buffer) {
  const auto here = Where::current();
  if (const int status = check_channel_mapped(channel, here); status != HL_OK) return status;
  const volatile uint16_t* window = nullptr;
  uint32_t samples = 0;
  if (const int status = dma_window(channel, &window, &samples); status != HL_OK) return status;
  int range = 0;
  if (acq_GetGain(channel, &range) != HL_OK) return HL_ERR_OUT_OF_RANGE;
  uint8_t bits = 0;
  bool is_signed = true;
  const int bits_status = hl_HPGetFastADCBits(&bits);
  const int sign_status = hl_HPGetFastADCIsSigned(&is_signed);
  if ((bits_status | sign_status) != 0) {
    hl_log::error({"Get calibaration: %d", here}, bits_status | sign_status);
    return HL_ERR_OUT_OF_RANGE;
  }
  // DMA counts are never calibrated.
  const Counts counts{convert_detail::code_mask(bits), bits, kNoCalibration};
  each_sample(window, samples, pos, *size, [&](uint32_t i, uint32_t word) {
    // `i` counts output elements from 0 whatever the start position, so the oldest requested
    // sample lands at buffer[0]. Signed codes go through signed_count, unsigned ones need just the
    // mask.
    buffer[i] = is_signed ? counts.signed_count(word) : static_cast<int16_t>(word & counts.mask);
  });
  return HL_OK;
}

int acq_axi_GetDataVEx(hl_channel_t channel, uint32_t pos, uint32_t* size, void* buffer, bool is_float) {
  const auto here = Where::current();
  if (const int status = check_channel_mapped(channel, here); status != HL_OK) return status;
  const volatile uint16_t* window = nullptr;
  uint32_t samples = 0;
  // Held back until the settings have been fetched, so a failure among them is answered ahead of a
  // missing window.
  const int window_status = dma_window(channel, &window, &samples);
  ReadOut r;
  int range = 0;
  int coupling = 0;
  if (acq_axi_GetOffset(channel, &r.offset) != HL_OK || acq_GetGainV(channel, &r.gain_v) != HL_OK ||
      hl_HPGetHWADCFullScale(&r.full_scale) != 0 || acq_GetGain(channel, &range) != HL_OK ||
      acq_GetAC_DC(channel, &coupling) != HL_OK) {
    return HL_ERR_OUT_OF_RANGE;
  }
  if (window_status != HL_OK) return window_status;
  const int bits_status = hl_HPGetFastADCBits(&r.bits);
  const int sign_status = hl_HPGetFastADCIsSigned(&r.is_signed);
  int calib_status = 0;
  if (integer_calibration(channel, range, coupling, &r.calibration, &calib_status, here) != HL_OK) {
    return HL_ERR_OUT_OF_RANGE;
  }
  if ((calib_status | bits_status | sign_status) != 0) {
    hl_log::error({"Get calibaration: %d", here}, calib_status | bits_status | sign_status);
    return HL_ERR_OUT_OF_RANGE;
  }
  const Volts volts = volts_of(r, r.calibration);
  if (is_float) {
    auto* out = static_cast<float*>(buffer);
    each_sample(window, samples, pos, *size, [&](uint32_t i, uint32_t word) { out[i] = volts.signed_volts(word); });
  } else {
    auto* out = static_cast<double*>(buffer);
    each_sample(window, samples, pos, *size, [&](uint32_t i, uint32_t word) { out[i] = volts.signed_volts(word); });
  }
  return HL_OK;
}

int acq_axi_GetDataV(hl_channel_t channel, uint32_t pos, uint32_t* size, float* buffer) {
  return acq_axi_GetDataVEx(channel, pos, size, buffer, true);
}

int acq_axi_SetTriggerDelay(hl_channel_t channel, int32_t samples) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  // Unlike the ring's delay this one has no kDelayOffset: the sample count is written as it is,
  // and a negative one survives as its unsigned pattern, -1 as 0xFFFFFFFF, which the getter casts
  // back.
  osc_axi_SetTriggerDelayCh(channel, static_cast<uint32_t>(samples));
  triggerDelayInNs = false;
  return HL_OK;
}

int acq_axi_SetTriggerDelayNs(hl_channel_t channel, int64_t ns) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  acq_axi_SetTriggerDelay(channel, cnvTimeToSmpls(channel, ns));
  // Set after the call above, which clears it.
  triggerDelayInNs = true;
  return HL_OK;
}

int acq_axi_GetTriggerDelay(hl_channel_t channel, int32_t* samples) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  uint32_t value = 0;
  const int status = osc_axi_GetTriggerDelayCh(channel, &value);
  if (status == HL_OK) *samples = static_cast<int32_t>(value);
  return status;
}

int acq_axi_GetTriggerDelayNs(hl_channel_t channel, int64_t* ns) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  int32_t samples = 0;
  acq_axi_GetTriggerDelay(channel, &samples);
  *ns = cnvSmplsToTime(channel, samples);
  return HL_OK;
}

int acq_axi_SetDecimationFactor(hl_channel_t channel, uint32_t factor) {
  uint8_t channels = 0;
  if (hl_HPGetFastADCChannelsCount(&channels) != 0) {
    hl_log::error("Can't get fast ADC channels count");
    return HL_ERR_NOT_SUPPORTED;
  }
  if (const int status = check_mapped(); status != HL_OK) return status;
  int64_t ns = 0;
  // The same order as in keeping_delay_in_ns, but for the DMA delay: the time is read under the
  // old factor and written back under the new one. The ring's delay register is not rewritten
  // here.
  if (triggerDelayInNs) acq_axi_GetTriggerDelayNs(channel, &ns);
  if (!accepted_factor(factor)) return HL_ERR_OUT_OF_RANGE;
  if (osc_SetDecimation(channel, factor) != HL_OK) return HL_ERR_OUT_OF_RANGE;
  if (triggerDelayInNs) acq_axi_SetTriggerDelayNs(channel, ns);
  return HL_OK;
}

int acq_axi_GetDecimationFactor(hl_channel_t channel, uint32_t* factor) { return osc_GetDecimation(channel, factor); }

int acq_axi_GetWritePointer(hl_channel_t channel, uint32_t* pos) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  return osc_axi_GetWritePointerCh(channel, pos);
}

int acq_axi_GetWritePointerAtTrig(hl_channel_t channel, uint32_t* pos) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  return osc_axi_GetWritePointerAtTrigCh(channel, pos);
}

int acq_axi_GetBufferFillState(hl_channel_t channel, bool* state) {
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  return osc_axi_GetBufferFillStateCh(channel, state);
}

int acq_axi_SetOffset(hl_channel_t channel, float value) {
  if (const int status = check_channel(channel); status != HL_OK) return status;
  ch_offset_input_axi[at(channel)] = value;
  return HL_OK;
}

int acq_axi_GetOffset(hl_channel_t channel, float* value) {
  if (const int status = check_channel(channel); status != HL_OK) return status;
  *value = ch_offset_input_axi[at(channel)];
  return HL_OK;
}

// Defaults and reset.

int acq_SetDefault(hl_channel_t channel) {
  // Past this check the results of the single steps are not collected: HL_OK means that the
  // channel exists and the block is mapped.
  if (const int status = check_channel_mapped(channel); status != HL_OK) return status;
  uint32_t region_start = 0;
  uint32_t region_size = 0;
  // With a start of 0 the DMA buffer call below is refused by its address test, and the window
  // stays as it was.
  if (axi_getOSReservedRegion(&region_start, &region_size) != 0) region_start = 0;
  acq_SetAveraging(channel, true);
  acq_SetTriggerSrc(channel, HL_TRIG_SRC_DISABLED);
  acq_SetArmKeep(channel, false);
  acq_SetDecimation(channel, HL_DEC_1);
  acq_SetTriggerDelay(channel, 0);
  // Writes the same zero delay again but sets the flag, so that after the defaults a delay is
  // preserved as a time. It has to come after the sample version, which clears the flag.
  acq_SetTriggerDelayNs(channel, 0);
  // Level and hysteresis come before the range, because acq_SetGain carries the stored values
  // over. A wide hysteresis left from range 1 could otherwise be refused in range 0 and keep the
  // channel in its old range.
  acq_SetChannelThreshold(channel, 0.0f);
  acq_SetChannelThresholdHyst(channel, 0.005f);
  acq_SetGain(channel, 0);
  acq_axi_Enable(channel, false);
  // A length of 0 marks the window as absent, so DMA read-outs are refused until a new buffer is
  // set.
  acq_axi_SetBufferBytes(channel, region_start, 0);
  acq_axi_SetTriggerDelay(channel, 0);
  acq_axi_SetTriggerDelayNs(channel, 0);
  // Boards without the relay are left out because acq_SetAC_DC would refuse; their stored coupling
  // is HL_DC from the start.
  if (hl_HPGetFastADCIsAC_DCOrDefault()) acq_SetAC_DC(channel, HL_DC);
  return HL_OK;
}

int acq_Reset(hl_channel_t channel) {
  // The answer comes from the state machine reset alone; whether the defaults could be applied is
  // not part of it.
  acq_SetDefault(channel);
  return osc_ResetWriteStateMachine(channel);
}

int acq_SetDefaultAll() {
  uint8_t channels = 0;
  if (hl_HPGetFastADCChannelsCount(&channels) != 0) {
    hl_log::error("Can't get fast ADC channels count");
    return HL_ERR_NOT_SUPPORTED;
  }
  for (uint8_t i = 0; i < channels; ++i) {
    // Stops at the first channel that fails; the channels before it already have their defaults,
    // those after it are untouched.
    if (const int status = acq_SetDefault(static_cast<hl_channel_t>(i)); status != HL_OK) {
      hl_status::log_failed("acq_SetDefault((hl_channel_t)i)", status);
      return status;
    }
  }
  return HL_OK;
}
