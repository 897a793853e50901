/*
 * Keeps the settings of both generator channels in process memory and turns them into waveform
 * tables and register writes. A typical setter checks the channel, the value and that the register
 * block is mapped, then caches the value and hands it to the generate_ functions. Settings that
 * shape the wave go on to synthesize_signal, which builds a table of unit amplitude; amplitude and
 * offset are written apart from it. The burst period depends on frequency and count, so it is
 * applied again after either changes. DMA playback uses a window from the reserved-memory manager,
 * whose size then replaces the table period in the burst arithmetic.
 */
#include "gen_handler.h"

#include "axi_manager.h"
#include "common.h"
#include "convert.h"
#include "generate.h"
#include "hl-i2c-max7311-c.h"
#include "hl_hw_profiles.h"
#include "hl_log.h"
#include "status.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <source_location>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr uint16_t kN = static_cast<uint16_t>(kGenTableSize);
constexpr uint32_t kMaxBurstPeriod = 500000000;

// Indexed directly by the channel, with no bounds check of its own, so channel_check has to come
// before an access.
template <typename T>
using PerChannel = std::array<T, 2>;

// The cached settings of both channels, from program load on.
PerChannel<float> ch_amplitude{1.0f, 1.0f};
PerChannel<float> ch_offset{0, 0};
PerChannel<float> ch_frequency{0, 0};
PerChannel<float> ch_phase{0, 0};
PerChannel<float> ch_dutyCycle{0, 0};
PerChannel<float> ch_riseTime{1.0f, 1.0f};
PerChannel<float> ch_fallTime{1.0f, 1.0f};
// Edge limits in µs, derived anew from the period whenever the frequency is stored; set_edge
// clamps to them.
PerChannel<float> ch_riseFallMin{0.1f, 0.1f};
PerChannel<float> ch_riseFallMax{1000.0f, 1000.0f};
PerChannel<float> ch_sweepStartFrequency{0, 0};
PerChannel<float> ch_sweepEndFrequency{0, 0};
PerChannel<hl_waveform_t> ch_waveform{HL_GEN_WAVE_SINE, HL_GEN_WAVE_SINE};
// Samples from ch_arb_size on are held at 0 by gen_setArbWaveform.
float ch_arbitraryData[2][kGenTableSize] = {};
PerChannel<uint32_t> ch_arb_size{kGenTableSize, kGenTableSize};
PerChannel<hl_gen_sweep_mode_t> ch_sweepMode{HL_GEN_SWEEP_LINEAR, HL_GEN_SWEEP_LINEAR};
PerChannel<hl_gen_sweep_dir_t> ch_sweepDir{HL_GEN_SWEEP_DIR_NORMAL, HL_GEN_SWEEP_DIR_NORMAL};
PerChannel<hl_gen_mode_t> ch_mode{HL_GEN_MODE_CONTINUOUS, HL_GEN_MODE_CONTINUOUS};
// The burst settings outlive a switch to continuous mode, which zeroes registers but not these, so
// burst mode can restore them.
PerChannel<int32_t> ch_burstCount{1, 1};
PerChannel<int32_t> ch_burstRepetition{1, 1};
// 0 means no period has been set yet: gen_setBurstPeriod refuses it, so re-applying it changes
// nothing.
PerChannel<uint32_t> ch_burstPeriod{0, 0};
PerChannel<float> ch_burstLastValue{0, 0};
PerChannel<float> ch_initValue{0, 0};
PerChannel<hl_gen_gain_t> ch_gain{HL_GEN_GAIN_X1, HL_GEN_GAIN_X1};
PerChannel<hl_gen_load_mode_t> ch_load_mode{HL_GEN_LOAD_HI_Z, HL_GEN_LOAD_HI_Z};

// DMA playback: the channel's window in the reserved-memory manager (0: none) and
// the samples it holds.
std::array<uint64_t, 4> asg_axi_mem_reserved_index{};
std::array<uint32_t, 4> asg_axi_reserved_samples_count{};

// Logged with the signature of the operation that asks.
int channel_check(hl_channel_t ch, const std::source_location& where = std::source_location::current()) {
  uint8_t count = 0;
  if (hl_HPGetFastDACChannelsCount(&count) != 0) {
    hl_log::error({"Can't get fast DAC channels count", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  // The count comes from the board profile, so on a board with one fast output channel index 1 is
  // refused, though the caches have room for it.
  if (ch < 0 || ch >= count) {
    hl_log::error({"Channel is larger than allowed", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  return HL_OK;
}

// Setters ask this before they store, so that a setting refused with HL_ERR_API_NOT_INIT leaves
// the cache as it was.
bool block_down() { return !generate_isMapped(); }

// Body of the plain getters: they answer from the cache and touch no register of the block, so
// they work while it is not mapped. A refused channel leaves *out unchanged.
template <typename T, typename Out>
int cached(hl_channel_t ch, const PerChannel<T>& state, Out* out,
           const std::source_location& where = std::source_location::current()) {
  if (const int status = channel_check(ch, where); status != HL_OK) return status;
  *out = static_cast<Out>(state[ch]);
  return HL_OK;
}

int dac_rate(uint32_t& rate, const std::source_location& where) {
  if (hl_HPGetBaseFastDACSpeedHz(&rate) != 0) {
    hl_log::error({"Can't get fast ADC base rate", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  return HL_OK;
}

int out_full_scale(hl_channel_t ch, float& full_scale, const std::source_location& where) {
  if (hl_HPGetFastDACOutFullScale(static_cast<uint32_t>(convertCh(ch)), &full_scale) != 0) {
    hl_log::error({"Can't get fast DAC out full scale", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  return HL_OK;
}

int dac_signed(bool& is_signed, const std::source_location& where) {
  if (hl_HPGetFastDACIsSigned(&is_signed) != 0) {
    hl_log::error({"Can't get fast DAC sign value", where});
    return HL_ERR_NOT_SUPPORTED;
  }
  return HL_OK;
}

// 0 to R / 2 (integer half) inclusive; NaN is out.
bool frequency_in_range(float frequency, uint32_t rate) {
  return !std::isnan(frequency) && frequency >= 0 && frequency <= static_cast<float>(rate / 2);
}

// The common path of the setters that shape the table: checks done, store, resynthesise.
template <typename T>
int store_and_synthesize(hl_channel_t ch, PerChannel<T>& state, T value) {
  if (block_down()) return HL_ERR_API_NOT_INIT;
  // From here a failure of the synthesis no longer undoes the store: the new value stays cached
  // and goes into the next table.
  state[ch] = value;
  return synthesize_signal(ch);
}

// A sweep limit: the frequency's range, then stored and synthesised.
int set_sweep_limit(hl_channel_t ch, PerChannel<float>& state, float frequency, const std::source_location& where) {
  if (const int status = channel_check(ch, where); status != HL_OK) return status;
  uint32_t rate = 0;
  if (const int status = dac_rate(rate, where); status != HL_OK) return status;
  if (!frequency_in_range(frequency, rate)) return HL_ERR_OUT_OF_RANGE;
  return store_and_synthesize(ch, state, frequency);
}

// A stored period re-applied after the frequency, the count or the mode changed.
// A period raised past the largest one the setter accepts (a burst longer than
// 500 s, frequency 0 among them) is re-applied as that largest one, so that the
// burst delay keeps following.
uint32_t reapplied_period(hl_channel_t ch) { return std::min(ch_burstPeriod[ch], kMaxBurstPeriod); }

// A time outside the limits is moved to the nearest one, not refused: with the limits of 1000 Hz,
// 0.1 and 100 µs, a request for 500 µs stores 100.
int set_edge(hl_channel_t ch, PerChannel<float>& edge, float us, const std::source_location& where) {
  if (const int status = channel_check(ch, where); status != HL_OK) return status;
  // The upper limit wins when the limits cross.
  if (us < ch_riseFallMin[ch]) us = ch_riseFallMin[ch];
  if (us > ch_riseFallMax[ch]) us = ch_riseFallMax[ch];
  return store_and_synthesize(ch, edge, us);
}

int temp_protection_check(hl_channel_t ch, const std::source_location& where) {
  if (const int status = channel_check(ch, where); status != HL_OK) return status;
  return hl_HPGetFastDACIsTempProtectionOrDefault() ? HL_OK : HL_ERR_NOT_SUPPORTED;
}

// A generator formula evaluated in double from the float index, rounded once.
template <typename F>
void fill(float a, float* buffer, uint16_t N, F f) {
  for (uint16_t i = 0; i < N; ++i) {
    buffer[i] = static_cast<float>(f(static_cast<double>(static_cast<float>(i)))) * a;
  }
}

}  // namespace

// --- Synthesis ---------------------------------------------------------------

int synthesis_sin(float a, float* buffer, uint16_t N) {
  fill(a, buffer, N, [N](double i) { return std::sin(i * 2 * kPi / N); });
  return HL_OK;
}

// The triangle is 2·asin(sin(2πi/N))/π and the ramps 1 - acos(cos(πi/N))/π: over
// one table both are exactly piecewise linear in i, so they are computed as such,
// which gives the same codes without a pair of transcendental calls per sample.

int synthesis_triangle(float a, float* buffer, uint16_t N) {
  fill(a, buffer, N, [N](double i) {
    const double x = i / N;
    // Three straight pieces meeting at a quarter and three quarters of the table: for N = 16384, i
    // = 2048 gives 0.5, 4096 gives 1, 8192 gives 0 and 12288 gives -1.
    return x < 0.25 ? 4 * x : x < 0.75 ? 2 - 4 * x : 4 * x - 4;
  });
  return HL_OK;
}

int synthesis_rampDown(float a, float* buffer, uint16_t N) {
  fill(a, buffer, N, [N](double i) { return 1 - i / N; });
  return HL_OK;
}

int synthesis_rampUp(float a, float* buffer, uint16_t N) {
  // Without this the write to N - 1 would land before the buffer.
  if (N == 0) return HL_OK;
  // The ramp runs backwards from the second-to-last sample; the last is 0.
  buffer[N - 1] = 0;
  // N = 4 gives 0.5, 0.75, 1, 0. The bound k + 1 < N keeps N - 2 - k from going below 0.
  for (uint16_t k = 0; k + 1 < N; ++k) {
    buffer[N - 2 - k] = static_cast<float>(1 - static_cast<double>(k) / N) * a;
  }
  return HL_OK;
}

int synthesis_DC(float a, float* buffer, uint16_t N) {
  std::fill(buffer, buffer + N, a);
  return HL_OK;
}

int synthesis_DC_NEG(float a, float* buffer, uint16_t N) {
  std::fill(buffer, buffer + N, -a);
  return HL_OK;
}

// High for the first N * duty samples and low for the rest: 16384 samples at 0.25 give 4096 high
// ones. A duty of 1 or more fills the table high, and NaN gives threshold 0, all low.
int synthesis_PWM(float a, float duty, float* buffer, uint16_t N) {
  const int32_t threshold = cmn_saturatingCast<int32_t>(static_cast<float>(N) * duty);
  for (int32_t i = 0; i < N; ++i) buffer[i] = i < threshold ? a : -a;
  return HL_OK;
}

// One period starting in the middle of the rising edge, so that the table begins at 0: half a
// rise, the high level, a fall centred on the middle, the low level, and the other half of the
// rise. At 1000 Hz, an edge of 1 µs over 16384 samples is 16.384, cut to 16, and the borders b1 to
// b4 are 8, 8184, 8200 and 16376.
int synthesis_square(float a, float frequency, float rise, float fall, float* buffer, uint16_t N) {
  const float period = 1000000.0f / frequency;
  // Edge lengths in samples, cut to 16 bits; an infinite edge over an infinite
  // period (frequency 0) has no sample count and counts as 0.
  const auto samples = [&](float edge) {
    return static_cast<uint16_t>(cmn_saturatingCast<uint32_t>(edge / period * static_cast<float>(N)));
  };
  const uint16_t tr_raw = samples(rise);
  const uint16_t tf_raw = samples(fall);
  // At least one sample, so that neither edge formula divides by zero. A rise of one gives b1 = 0
  // and b4 = n, which removes both half edges.
  const int tr = std::max<int>(tr_raw, 1);
  const int tf = std::max<int>(tf_raw, 1);
  const int n = N;
  const int b1 = tr >> 1;
  const int b2 = (n - tf) / 2;
  const int b3 = (n + tf) >> 1;
  const int b4 = n - (tr >> 1);
  const float half_rise = static_cast<float>(tr) * 0.5f;
  for (int i = 0; i < n; ++i) {
    const auto x = static_cast<float>(i);
    float value;
    if (i < b1) {
      value = x / half_rise;
    } else if (i < b2) {
      value = 1;
    } else if (i < b3) {
      // A fall of one sample is a single 0 between the levels. For an odd fall in an even table,
      // b2 lies half a sample before the fall starts, where the line would exceed 1: with N =
      // 16384 a fall of 3 gives 1.33 at i = 8190, cut to 1 by the min.
      value = tf_raw <= 1 ? 0.0f
                          : std::min(1.0f, 1 - 2 * (x - static_cast<float>(n - tf) * 0.5f) / static_cast<float>(tf));
    } else if (i < b4) {
      value = -1;
    } else {
      // Runs from -1 up towards 0, the value of the table's first sample: with a rise of 16 the
      // last sample is -0.125.
      value = (x - (static_cast<float>(n) - half_rise)) / half_rise - 1;
    }
    buffer[i] = value * a;
  }
  return HL_OK;
}

int synthesis_sweep(float a, float frequency, float startFrequency, float endFrequency, float phaseRad,
                    hl_gen_sweep_mode_t mode, hl_gen_sweep_dir_t dir, float* buffer, uint16_t N) {
  const float f0 = startFrequency;
  const float f1 = endFrequency;
  // The ratio's logarithm is the same for every sample.
  const double log_ratio = static_cast<double>(std::log(f1 / f0));
  // Kept across samples: in an up-and-down sweep t passes 1 once, and from there on the sign stays
  // negative. Of 16384 samples, i = 12288 gives t = 1.5, folded to 0.5.
  double sign = 1;
  for (uint16_t i = 0; i < N; ++i) {
    double t = static_cast<double>(i) / static_cast<double>(N);
    if (dir == HL_GEN_SWEEP_DIR_UP_DOWN) {
      t = 2 * t;
      // Past the top the sweep runs back, negated for the rest of the table.
      if (t > 1) {
        t = 2 - t;
        sign = -1;
      }
    }
    double w = 0;
    if (mode == HL_GEN_SWEEP_LINEAR) {
      w = 4 * (f0 + static_cast<double>(f1 - f0) * t);
    } else if (mode == HL_GEN_SWEEP_LOG) {
      // Geometric interpolation: with f0 = 100 and f1 = 10000, t = 0.5 gives w = 2 * 1000.
      w = 2 * static_cast<double>(f0) * std::exp(log_ratio * t);
    }
    // Comes after w, which has already been taken from the t before this reversal.
    if (f1 < f0) t = 1 - t;
    buffer[i] = static_cast<float>(sign * std::sin(w * kPi * t / frequency + phaseRad)) * a;
  }
  return HL_OK;
}

int synthesis_arbitrary(float a, hl_channel_t ch, float* buffer, uint32_t* size) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  // Copies the full table, so buffer needs room for kGenTableSize samples even when *size comes
  // back smaller.
  for (std::size_t i = 0; i < kGenTableSize; ++i) buffer[i] = ch_arbitraryData[ch][i] * a;
  *size = ch_arb_size[ch];
  return HL_OK;
}

namespace {

// The shapes without parameters give the same table on every call, and the
// channel logic resynthesises after every setting, about ten times per channel in
// a reset: each is computed once, on first use, straight into static storage (the
// initialisation of a function-local static is thread-safe).
template <int (*Generator)(float, float*, uint16_t)>
const float* computed_once() {
  struct Computed {
    float samples[kGenTableSize];
    Computed() { Generator(1.0f, samples, kN); }
  };
  // One table per Generator instantiation; it lives until the process ends, so the returned
  // pointer can be kept.
  static const Computed table;
  return table.samples;
}

}  // namespace

// Null marks a waveform whose table depends on settings or that has none, and sends
// synthesize_signal on to its own switch. The tables have unit amplitude and are shared by both
// channels, hence const.
const float* synthesis_fixedTable(hl_waveform_t waveform) {
  switch (waveform) {
    case HL_GEN_WAVE_SINE: return computed_once<synthesis_sin>();
    case HL_GEN_WAVE_TRIANGLE: return computed_once<synthesis_triangle>();
    case HL_GEN_WAVE_RAMP_UP: return computed_once<synthesis_rampUp>();
    case HL_GEN_WAVE_RAMP_DOWN: return computed_once<synthesis_rampDown>();
    case HL_GEN_WAVE_DC: return computed_once<synthesis_DC>();
    case HL_GEN_WAVE_DC_NEG: return computed_once<synthesis_DC_NEG>();
    default: return nullptr;
  }
}

// Rebuilds the channel's table from the cache and writes it out. The phase is applied in three
// ways: fixed shapes, square and PWM pass a start position, arbitrary samples are rotated in the
// buffer, and a sweep takes the phase into its sine, the last two with start 0.
int synthesize_signal(hl_channel_t ch) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  // A phase of 90 degrees gives start 90 * 16384 / 360 = 4096, and -90 gives -4096, handed on
  // signed.
  const float phase = ch_phase[ch];
  // The product in single precision, the quotient in double, as the board computes it.
  int32_t start = cmn_saturatingCast<int32_t>(static_cast<double>(phase * 16384.0f) / 360.0);
  // The register layer only reads the samples, so a fixed table goes as it is.
  if (const float* fixed = synthesis_fixedTable(ch_waveform[ch])) {
    return generate_writeData(ch, fixed, start, kGenTableSize);
  }
  float buffer[kGenTableSize];
  uint32_t length = kGenTableSize;
  switch (ch_waveform[ch]) {
    case HL_GEN_WAVE_SQUARE:
      synthesis_square(1.0f, ch_frequency[ch], ch_riseTime[ch], ch_fallTime[ch], buffer, kN);
      break;
    case HL_GEN_WAVE_PWM: synthesis_PWM(1.0f, ch_dutyCycle[ch], buffer, kN); break;
    case HL_GEN_WAVE_ARBITRARY: {
      if (const int status = synthesis_arbitrary(1.0f, ch, buffer, &length); status != HL_OK) return status;
      // A table of n samples plays positions 0 to n - 1 only, so the phase turns
      // the n samples among themselves; the zeros after them stay where they are.
      if (length > 0) {
        const auto n = static_cast<int64_t>(length);
        const auto shift = static_cast<int64_t>(
            cmn_saturatingCast<int32_t>(static_cast<double>(phase * static_cast<float>(length)) / 360.0));
        // The remainder takes the sign of shift in C++, so n is added and the remainder taken
        // again: for n = 1000, -90 degrees gives shift -250 and first 750.
        const int64_t first = ((shift % n) + n) % n;
        // Moves sample 0 to position first: with n = 1000 and first = 250, the rotation starts at
        // old sample 750, and old sample 0 lands at 250.
        std::rotate(buffer, buffer + (n - first) % n, buffer + n);
      }
      start = 0;
      break;
    }
    case HL_GEN_WAVE_SWEEP: {
      const auto phi = static_cast<float>(static_cast<double>(phase) / 180.0 * kPi);
      synthesis_sweep(1.0f, ch_frequency[ch], ch_sweepStartFrequency[ch], ch_sweepEndFrequency[ch], phi,
                      ch_sweepMode[ch], ch_sweepDir[ch], buffer, kN);
      start = 0;
      break;
    }
    default: return HL_ERR_PARAMETER;
  }
  return generate_writeData(ch, buffer, start, length);
}

// --- Output enable, amplitude and offset -------------------------------------

int gen_Enable(hl_channel_t ch) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  return generate_setOutputDisable(ch, false);
}

int gen_Disable(hl_channel_t ch) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  return generate_setOutputDisable(ch, true);
}

int gen_EnableSync(bool enable) { return generate_setOutputEnableSync(enable); }

int gen_IsEnable(hl_channel_t ch, bool* enabled) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  return generate_getOutputEnabled(ch, enabled);
}

// Expects a checked channel and volts already multiplied by the load factor. Signs are ignored, as
// the two add up at the peak: with a full scale of 1 V, 0.8 and -0.3 V sum to 1.1 and are refused.
int gen_checkAmplitudeAndOffset(hl_channel_t ch, float amplitude, float offset) {
  float full_scale = 0;
  if (const int status = out_full_scale(ch, full_scale, std::source_location::current()); status != HL_OK) {
    return status;
  }
  // In whole units of 10 µV.
  const int32_t sum = cmn_saturatingCast<int32_t>((std::fabs(amplitude) + std::fabs(offset)) * 100000.0f);
  const int32_t limit = cmn_saturatingCast<int32_t>(full_scale * 100000.0f);
  return sum > limit ? HL_ERR_OUT_OF_RANGE : HL_OK;
}

namespace {

// The doubling of amplitude and offset into 50 Ohm.
float load_factor(hl_channel_t ch) { return ch_load_mode[ch] == HL_GEN_LOAD_50_OHM ? 2.0f : 1.0f; }

}  // namespace

// The caller's volts are cached undoubled, while the check and the register get k * volts: into 50
// Ohm, 0.4 V is checked and written as 0.8 V. The cached offset counts in the check, so the offset
// may have to be lowered before the amplitude can be raised.
int gen_setAmplitude(hl_channel_t ch, float volts) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  // The scale is an unsigned factor: a negative amplitude has no code.
  if (std::isnan(volts) || volts < 0) return HL_ERR_OUT_OF_RANGE;
  const float k = load_factor(ch);
  if (gen_checkAmplitudeAndOffset(ch, k * volts, k * ch_offset[ch]) != HL_OK) return HL_ERR_OUT_OF_RANGE;
  if (block_down()) return HL_ERR_API_NOT_INIT;
  ch_amplitude[ch] = volts;
  return generate_setAmplitude(ch, ch_gain[ch], ch_load_mode[ch], k * volts);
}

int gen_getAmplitude(hl_channel_t ch, float* volts) { return cached(ch, ch_amplitude, volts); }

int gen_setOffset(hl_channel_t ch, float volts) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  if (std::isnan(volts)) return HL_ERR_OUT_OF_RANGE;
  const float k = load_factor(ch);
  if (gen_checkAmplitudeAndOffset(ch, k * ch_amplitude[ch], k * volts) != HL_OK) return HL_ERR_OUT_OF_RANGE;
  if (block_down()) return HL_ERR_API_NOT_INIT;
  ch_offset[ch] = volts;
  return generate_setDCOffset(ch, ch_gain[ch], ch_load_mode[ch], k * volts);
}

int gen_getOffset(hl_channel_t ch, float* volts) { return cached(ch, ch_offset, volts); }

int gen_setAmplitudeAndOffsetOrigin(hl_channel_t ch) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  return generate_setAmplitudeAndOffsetOrigin(ch, ch_gain[ch], ch_load_mode[ch]);
}

// --- Frequency, rise and fall ------------------------------------------------

namespace {

// The checks both frequency setters share; the DAC rate comes back in rate.
int check_frequency(hl_channel_t ch, float frequency, uint32_t& rate, const std::source_location& where) {
  if (const int status = channel_check(ch, where); status != HL_OK) return status;
  if (const int status = dac_rate(rate, where); status != HL_OK) return status;
  if (!frequency_in_range(frequency, rate)) return HL_ERR_OUT_OF_RANGE;
  return block_down() ? HL_ERR_API_NOT_INIT : HL_OK;
}

// Stores the frequency, derives the rise and fall limits (a tenth of a per mille
// and a tenth of the period) and writes the phase step: its status.
int store_frequency(hl_channel_t ch, float frequency, uint32_t rate, bool reapply_burst) {
  // Stored first, because gen_setBurstPeriod takes the burst's length from the cached frequency.
  ch_frequency[ch] = frequency;
  if (reapply_burst) gen_setBurstPeriod(ch, reapplied_period(ch));
  const double period_us = 1e6 / static_cast<double>(frequency);
  // At 1000 Hz the period is 1000 µs and the limits 0.1 and 100 µs. At 0 Hz they are infinite, and
  // so become the cached edges until a later frequency pulls them down to its upper limit.
  gen_setRiseFallMin(ch, static_cast<float>(period_us * 0.0001));
  gen_setRiseFallMax(ch, static_cast<float>(period_us * 0.1));
  return generate_setFrequency(ch, frequency, static_cast<float>(rate));
}

}  // namespace

// Both edges and the burst follow the new frequency before the single synthesis at the end. The
// phase step's own status is dropped; the answer is that of the table write.
int gen_setFrequency(hl_channel_t ch, float frequency) {
  uint32_t rate = 0;
  if (const int status = check_frequency(ch, frequency, rate, std::source_location::current()); status != HL_OK) {
    return status;
  }
  store_frequency(ch, frequency, rate, true);
  return synthesize_signal(ch);
}

// Writes the phase step but leaves the table and the burst period alone, so a square or sweep
// table still has the shape computed for the earlier frequency.
int gen_setFrequencyDirect(hl_channel_t ch, float frequency) {
  uint32_t rate = 0;
  if (const int status = check_frequency(ch, frequency, rate, std::source_location::current()); status != HL_OK) {
    return status;
  }
  return store_frequency(ch, frequency, rate, false);
}

int gen_getFrequency(hl_channel_t ch, float* frequency) { return cached(ch, ch_frequency, frequency); }

// Moves cached edges up to the new limit without rebuilding the table, which shows the change at
// the next synthesis. gen_setFrequency can therefore set both limits and synthesise once.
int gen_setRiseFallMin(hl_channel_t ch, float us) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  if (block_down()) return HL_ERR_API_NOT_INIT;
  ch_riseFallMin[ch] = us;
  if (ch_riseTime[ch] < us) ch_riseTime[ch] = us;
  if (ch_fallTime[ch] < us) ch_fallTime[ch] = us;
  return HL_OK;
}

int gen_setRiseFallMax(hl_channel_t ch, float us) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  if (block_down()) return HL_ERR_API_NOT_INIT;
  ch_riseFallMax[ch] = us;
  if (ch_riseTime[ch] > us) ch_riseTime[ch] = us;
  if (ch_fallTime[ch] > us) ch_fallTime[ch] = us;
  return HL_OK;
}

int gen_getRiseFallMin(hl_channel_t ch, float* us) { return cached(ch, ch_riseFallMin, us); }
int gen_getRiseFallMax(hl_channel_t ch, float* us) { return cached(ch, ch_riseFallMax, us); }

int gen_setRiseTime(hl_channel_t ch, float us) {
  return set_edge(ch, ch_riseTime, us, std::source_location::current());
}

int gen_setFallTime(hl_channel_t ch, float us) {
  return set_edge(ch, ch_fallTime, us, std::source_location::current());
}

int gen_getRiseTime(hl_channel_t ch, float* us) { return cached(ch, ch_riseTime, us); }
int gen_getFallTime(hl_channel_t ch, float* us) { return cached(ch, ch_fallTime, us); }

// --- Sweep limits, phase, waveform, arbitrary table, duty cycle ---------------

int gen_setSweepStartFrequency(hl_channel_t ch, float frequency) {
  return set_sweep_limit(ch, ch_sweepStartFrequency, frequency, std::source_location::current());
}

int gen_setSweepEndFrequency(hl_channel_t ch, float frequency) {
  return set_sweep_limit(ch, ch_sweepEndFrequency, frequency, std::source_location::current());
}

int gen_getSweepStartFrequency(hl_channel_t ch, float* frequency) {
  return cached(ch, ch_sweepStartFrequency, frequency);
}

int gen_getSweepEndFrequency(hl_channel_t ch, float* frequency) { return cached(ch, ch_sweepEndFrequency, frequency); }

int gen_setPhase(hl_channel_t ch, float degrees) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  if (std::isnan(degrees) || degrees < -360 || degrees > 360) return HL_ERR_OUT_OF_RANGE;
  return store_and_synthesize(ch, ch_phase, degrees);
}

int gen_getPhase(hl_channel_t ch, float* degrees) { return cached(ch, ch_phase, degrees); }

// Noise uses the random source instead of a table, seeded before it is switched on; other
// waveforms switch that source off and then write their table.
int gen_setWaveform(hl_channel_t ch, hl_waveform_t waveform) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  if (block_down()) return HL_ERR_API_NOT_INIT;
  // Stored before it is examined: a refused code reads back as given.
  ch_waveform[ch] = waveform;
  if (waveform == HL_GEN_WAVE_NOISE) {
    generate_setRandomSeed(ch, static_cast<uint32_t>(std::clock()));
    generate_setEnableRandom(ch, true);
    return HL_OK;
  }
  generate_setEnableRandom(ch, false);
  return synthesize_signal(ch);
}

int gen_getWaveform(hl_channel_t ch, hl_waveform_t* waveform) { return cached(ch, ch_waveform, waveform); }

// Validates the whole input before copying, so a refused table leaves the stored one in place. The
// new samples are written out at once when the arbitrary waveform is selected, otherwise when
// gen_setWaveform selects it.
int gen_setArbWaveform(hl_channel_t ch, const float* samples, uint32_t length) {
  const auto here = std::source_location::current();
  if (const int status = channel_check(ch, here); status != HL_OK) return status;
  // The channel's table holds 16384 samples.
  if (length > kGenTableSize) return HL_ERR_OUT_OF_RANGE;
  float full_scale = 0;
  if (const int status = out_full_scale(ch, full_scale, here); status != HL_OK) return status;
  bool is_signed = false;
  if (const int status = dac_signed(is_signed, here); status != HL_OK) return status;
  // With no samples these start values stay and pass both bounds, so a length of 0 stores an empty
  // table of zeros.
  float lowest = FLT_MAX;
  float highest = -FLT_MAX;
  bool any_nan = false;
  for (uint32_t i = 0; i < length; ++i) {
    // std::min and std::max keep their first argument when the second is NaN, so the bounds alone
    // would let one through.
    any_nan = any_nan || std::isnan(samples[i]);
    lowest = std::min(lowest, samples[i]);
    highest = std::max(highest, samples[i]);
  }
  const float bottom = is_signed ? -full_scale : 0.0f;
  if (any_nan || lowest < bottom || highest > full_scale) {
    hl_log::error("The signal is greater than acceptable.");
    return HL_ERR_NOT_NORMALIZED;
  }
  if (block_down()) return HL_ERR_API_NOT_INIT;
  std::copy(samples, samples + length, ch_arbitraryData[ch]);
  std::fill(ch_arbitraryData[ch] + length, ch_arbitraryData[ch] + kGenTableSize, 0.0f);
  ch_arb_size[ch] = length;
  return ch_waveform[ch] == HL_GEN_WAVE_ARBITRARY ? synthesize_signal(ch) : HL_OK;
}

// *length goes in as the capacity and comes out as the stored count: with room for 100 and 16384
// stored, 100 samples are copied, *length becomes 16384 and the answer is HL_ERR_BUFFER_SMALL.
int gen_getArbWaveform(hl_channel_t ch, float* samples, uint32_t* length) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  const uint32_t capacity = *length;
  const uint32_t stored = ch_arb_size[ch];
  *length = stored;
  std::copy(ch_arbitraryData[ch], ch_arbitraryData[ch] + std::min(capacity, stored), samples);
  // A caller that loops over *length learns that its buffer was short.
  return stored > capacity ? HL_ERR_BUFFER_SMALL : HL_OK;
}

int gen_setDutyCycle(hl_channel_t ch, float fraction) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  if (std::isnan(fraction) || fraction < 0 || fraction > 100) return HL_ERR_OUT_OF_RANGE;
  return store_and_synthesize(ch, ch_dutyCycle, fraction);
}

int gen_getDutyCycle(hl_channel_t ch, float* fraction) { return cached(ch, ch_dutyCycle, fraction); }

// --- Modes and bursts --------------------------------------------------------

int gen_setGenMode(hl_channel_t ch, hl_gen_mode_t mode) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  if (block_down()) return HL_ERR_API_NOT_INIT;
  // Before the switch, because the burst setters called below write their registers only while
  // ch_mode is burst.
  ch_mode[ch] = mode;
  switch (mode) {
    case HL_GEN_MODE_CONTINUOUS:
      generate_setGatedBurst(ch, 0);
      generate_setBurstDelay(ch, 0);
      generate_setBurstRepetitions(ch, 0);
      generate_setBurstCount(ch, 0);
      return HL_OK;
    case HL_GEN_MODE_BURST:
      gen_setBurstCount(ch, ch_burstCount[ch]);
      gen_setBurstRepetitions(ch, ch_burstRepetition[ch]);
      gen_setBurstPeriod(ch, reapplied_period(ch));
      return HL_OK;
    case HL_GEN_MODE_UNSUPPORTED: return HL_ERR_UNSUPPORTED_FEATURE;
    default: return HL_ERR_PARAMETER;
  }
}

int gen_getGenMode(hl_channel_t ch, hl_gen_mode_t* mode) { return cached(ch, ch_mode, mode); }

int gen_setBurstCount(hl_channel_t ch, int periods) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  if (periods < 1 || periods > 50000) return HL_ERR_OUT_OF_RANGE;
  if (block_down()) return HL_ERR_API_NOT_INIT;
  ch_burstCount[ch] = periods;
  // A longer burst may outgrow the period: at 1000 Hz, 5 periods last 5000 µs, so a stored 1001
  // becomes 5001. Going back to 1 period keeps 5001, since the period is raised but not lowered
  // here.
  gen_setBurstPeriod(ch, reapplied_period(ch));
  if (ch_mode[ch] != HL_GEN_MODE_BURST) return HL_OK;
  return generate_setBurstCount(ch, static_cast<uint32_t>(periods));
}

int gen_getBurstCount(hl_channel_t ch, int* periods) { return cached(ch, ch_burstCount, periods); }

int gen_setBurstRepetitions(hl_channel_t ch, int bursts) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  if (bursts < 1 || bursts > 65536) return HL_ERR_OUT_OF_RANGE;
  if (block_down()) return HL_ERR_API_NOT_INIT;
  ch_burstRepetition[ch] = bursts;
  if (ch_mode[ch] != HL_GEN_MODE_BURST) return HL_OK;
  // The register counts the repetitions after the first burst.
  return generate_setBurstRepetitions(ch, static_cast<uint32_t>(bursts - 1));
}

int gen_getBurstRepetitions(hl_channel_t ch, int* bursts) { return cached(ch, ch_burstRepetition, bursts); }

// Stores the time from one burst's start to the next, raised when the burst itself needs more, and
// in burst mode writes the gap left after the burst. It reads the cached frequency and count, so
// it has to run again after either changes.
int gen_setBurstPeriod(hl_channel_t ch, uint32_t us) {
  const auto here = std::source_location::current();
  if (const int status = channel_check(ch, here); status != HL_OK) return status;
  if (block_down()) return HL_ERR_API_NOT_INIT;
  bool axi = false;
  uint32_t decimation = 0;
  generate_axi_GetEnable(ch, &axi);
  generate_axi_GetDecimation(ch, &decimation);
  if (us < 1 || us > kMaxBurstPeriod) return HL_ERR_OUT_OF_RANGE;
  if (axi && decimation == 0) {
    hl_log::error({"Decimation is not set for AXI mode", here});
    return HL_ERR_OUT_OF_RANGE;
  }
  if (axi && asg_axi_reserved_samples_count[ch] == 0) {
    hl_log::error({"Memory size not set for AXI mode", here});
    return HL_ERR_OUT_OF_RANGE;
  }
  // One pass: a table period, or the whole DMA window at its decimated rate.
  const double samples = axi ? asg_axi_reserved_samples_count[ch] : 1.0;
  const double pass_rate = axi ? static_cast<float>(hl_HPGetBaseFastDACSpeedHzOrDefault() / decimation)
                               : static_cast<double>(ch_frequency[ch]);
  // At 1000 Hz and a count of 1 this is 1000 µs; a frequency of 0 gives infinity, which saturates
  // at 2^31 - 1.
  const int32_t length = cmn_saturatingCast<int32_t>((samples / pass_rate) * ch_burstCount[ch] * 1e6);
  // The period exceeds the burst by at least 1 µs; a burst of 2^31 - 1 µs makes it 2^31.
  uint32_t period = us;
  if (static_cast<int64_t>(period) <= length) period = static_cast<uint32_t>(static_cast<int64_t>(length) + 1);
  ch_burstPeriod[ch] = period;
  if (ch_mode[ch] != HL_GEN_MODE_BURST) return HL_OK;
  // At least 1, because the period exceeds the burst: us = 1000 for a 1000 µs burst stores 1001
  // and writes a delay of 1.
  return generate_setBurstDelay(ch, period - static_cast<uint32_t>(length));
}

int gen_getBurstPeriod(hl_channel_t ch, uint32_t* us) { return cached(ch, ch_burstPeriod, us); }

int gen_setBurstLastValue(hl_channel_t ch, float volts) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  // Cached after a successful write here, so a refused value leaves the old one to be read back.
  const int status = generate_setBurstLastValue(ch, ch_gain[ch], ch_load_mode[ch], volts);
  if (status == HL_OK) ch_burstLastValue[ch] = volts;
  return status;
}

int gen_getBurstLastValue(hl_channel_t ch, float* volts) { return cached(ch, ch_burstLastValue, volts); }

int gen_setInitGenValue(hl_channel_t ch, float volts) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  const int status = generate_setInitGenValue(ch, ch_gain[ch], ch_load_mode[ch], volts);
  if (status == HL_OK) ch_initValue[ch] = volts;
  return status;
}

int gen_getInitGenValue(hl_channel_t ch, float* volts) { return cached(ch, ch_initValue, volts); }

// --- Triggers and state machines ---------------------------------------------

int gen_setTriggerSource(hl_channel_t ch, hl_trig_src_t source) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  if (source < HL_GEN_TRIG_SRC_INTERNAL || source > HL_GEN_TRIG_SRC_EXT_FALLING) return HL_ERR_PARAMETER;
  return generate_setTriggerSource(ch, static_cast<uint16_t>(source));
}

int gen_getTriggerSource(hl_channel_t ch, hl_trig_src_t* source) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  uint32_t selector = 0;
  const int status = generate_getTriggerSource(ch, &selector);
  if (status == HL_OK) *source = static_cast<hl_trig_src_t>(selector);
  return status;
}

// Fires without resetting the state machine first, which gen_Trigger does. The index is unsigned,
// so one comparison covers both bounds.
int gen_TriggerOnly(uint32_t ch) {
  if (ch > 1) return HL_ERR_OUT_OF_RANGE;
  return generate_Trigger(static_cast<hl_channel_t>(ch));
}

int gen_TriggerOnlyBoth() { return generate_TriggerBoth(); }

int gen_TriggerSync() {
  generate_ResetSM();
  return generate_simultaneousTrigger();
}

int gen_Trigger(uint32_t ch) {
  if (ch > 1) return HL_ERR_OUT_OF_RANGE;
  gen_ResetChannelSM(static_cast<hl_channel_t>(ch));
  return generate_Trigger(static_cast<hl_channel_t>(ch));
}

int gen_ResetChannelSM(hl_channel_t ch) { return generate_ResetChannelSM(ch); }

int gen_SynchroniseSM() { return generate_ResetSM(); }

// Writes the internal selector again when it is the one already selected, so a channel waiting on
// an external source is not switched over. Both register statuses are dropped and the answer is
// HL_OK.
int triggerIfInternal(hl_channel_t ch) {
  uint32_t source = 0;
  generate_getTriggerSource(ch, &source);
  if (source == HL_GEN_TRIG_SRC_INTERNAL) generate_setTriggerSource(ch, HL_GEN_TRIG_SRC_INTERNAL);
  return HL_OK;
}

// A rate of 125000000 Hz gives 8 ns. On failure *ns is 0 and the profile's own status comes back,
// so callers have to test the status before dividing by the period.
int gen_GetDACSamplePeriod(double* ns) {
  *ns = 0;
  uint32_t rate = 0;
  if (const int status = hl_HPGetBaseFastDACSpeedHz(&rate); status != 0) return status;
  *ns = 1e9 / rate;
  return HL_OK;
}

int gen_SetExtTriggerDebouncerUs(double us) {
  if (std::isnan(us) || us < 0) return HL_ERR_PARAMETER;
  double period_ns = 0;
  if (const int status = gen_GetDACSamplePeriod(&period_ns); status != HL_OK) return status;
  // At 8 ns per sample 1 µs becomes 125 cycles; the fraction is dropped, so 1.005 µs is also 125
  // and reads back as 1. Times too long for 32 bits saturate.
  return generate_SetTriggerDebouncer(cmn_saturatingCast<uint32_t>(us * 1000 / period_ns));
}

int gen_GetExtTriggerDebouncerUs(double* us) {
  double period_ns = 0;
  if (const int status = gen_GetDACSamplePeriod(&period_ns); status != HL_OK) return status;
  uint32_t cycles = 0;
  if (const int status = generate_GetTriggerDebouncer(&cycles); status != HL_OK) return status;
  *us = cycles * period_ns / 1000;
  return HL_OK;
}

// --- Sweep law and direction -------------------------------------------------

int gen_setSweepMode(hl_channel_t ch, hl_gen_sweep_mode_t mode) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  return store_and_synthesize(ch, ch_sweepMode, mode);
}

int gen_getSweepMode(hl_channel_t ch, hl_gen_sweep_mode_t* mode) { return cached(ch, ch_sweepMode, mode); }

int gen_setSweepDir(hl_channel_t ch, hl_gen_sweep_dir_t dir) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  return store_and_synthesize(ch, ch_sweepDir, dir);
}

int gen_getSweepDir(hl_channel_t ch, hl_gen_sweep_dir_t* dir) { return cached(ch, ch_sweepDir, dir); }

// --- Output gain, load, temperature protection --------------------------------

int gen_setGainOut(hl_channel_t ch, hl_gen_gain_t gain) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  if (!hl_HPGetIsGainDACx5OrDefault()) return HL_ERR_NOT_SUPPORTED;
  // Refused before the relay moves: a gain the calibration has no entry for would
  // otherwise stay cached and fail every later amplitude and offset.
  if (gain != HL_GEN_GAIN_X1 && gain != HL_GEN_GAIN_X5) {
    hl_log::error("Unknown gain: %d", gain);
    return HL_ERR_OUT_OF_RANGE;
  }
  if (block_down()) return HL_ERR_API_NOT_INIT;
  // Channels are numbered 1 and 2 for this call. The gain is cached after it succeeds, so a failed
  // switch leaves the old gain in the cache.
  if (const int status = hl_setGainOut_C(ch == 0 ? 1 : 2, gain != HL_GEN_GAIN_X1); status != 0) return status;
  ch_gain[ch] = gain;
  // The amplitude and offset registers are written for a given gain, so both are written again
  // from the cached volts.
  if (const int status = gen_setAmplitude(ch, ch_amplitude[ch]); status != HL_OK) return status;
  return gen_setOffset(ch, ch_offset[ch]);
}

int gen_getGainOut(hl_channel_t ch, hl_gen_gain_t* gain) { return cached(ch, ch_gain, gain); }

int gen_setLoadMode(hl_channel_t ch, hl_gen_load_mode_t mode) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  // Refused before the cache, for the same reason as an unknown gain.
  if (mode != HL_GEN_LOAD_HI_Z && mode != HL_GEN_LOAD_50_OHM) {
    hl_log::error("Unknown load mode: %d", mode);
    return HL_ERR_OUT_OF_RANGE;
  }
  if (block_down()) return HL_ERR_API_NOT_INIT;
  // Cached alone: the amplitude and offset registers take up the new factor the next time those
  // are set, so the load belongs before them, as in gen_SetDefaultValues.
  ch_load_mode[ch] = mode;
  return HL_OK;
}

int gen_getLoadMode(hl_channel_t ch, hl_gen_load_mode_t* mode) { return cached(ch, ch_load_mode, mode); }

int gen_setEnableTempProtection(hl_channel_t ch, bool enable) {
  if (const int status = temp_protection_check(ch, std::source_location::current()); status != HL_OK) return status;
  return generate_setEnableTempProtection(ch, enable);
}

int gen_getEnableTempProtection(hl_channel_t ch, bool* enabled) {
  if (const int status = temp_protection_check(ch, std::source_location::current()); status != HL_OK) return status;
  return generate_getEnableTempProtection(ch, enabled);
}

int gen_setLatchTempAlarm(hl_channel_t ch, bool value) {
  if (const int status = temp_protection_check(ch, std::source_location::current()); status != HL_OK) return status;
  return generate_setLatchTempAlarm(ch, value);
}

int gen_getLatchTempAlarm(hl_channel_t ch, bool* value) {
  if (const int status = temp_protection_check(ch, std::source_location::current()); status != HL_OK) return status;
  return generate_getLatchTempAlarm(ch, value);
}

int gen_getRuntimeTempAlarm(hl_channel_t ch, bool* value) {
  if (const int status = temp_protection_check(ch, std::source_location::current()); status != HL_OK) return status;
  return generate_getRuntimeTempAlarm(ch, value);
}

// --- DMA playback ------------------------------------------------------------

int gen_axi_SetEnable(hl_channel_t ch, bool enable) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  // Index 0 stands for no window, which works because the manager numbers from 1. Switching off
  // needs none.
  if (enable && asg_axi_mem_reserved_index[ch] == 0) {
    hl_log::error("Memory not reserved.");
    return HL_ERR_OUT_OF_RANGE;
  }
  return generate_axi_SetEnable(ch, enable);
}

// Gives the channel the window from start up to, not including, end. For 0x1000000 to 0x1000080
// that is 128 bytes: 64 samples, and an end address of 0x1000078 for the block. The index and
// addresses are set last, once the manager has mapped the window.
int gen_axi_ReserveMemory(hl_channel_t ch, uint32_t start, uint32_t end) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  if (const int status = axi_initManager(); status != HL_OK) {
    hl_status::log_failed("axi_initManager()", status);
    return status;
  }
  if (block_down()) return HL_ERR_API_NOT_INIT;
  // A new request gives up the old window first, whatever becomes of the request.
  axi_releaseMemory(asg_axi_mem_reserved_index[ch]);
  // Cleared before the checks below, so a refused request leaves the channel without a window.
  // Releasing with index 0 matches no window and answers -1, which is ignored.
  asg_axi_mem_reserved_index[ch] = 0;
  if (start + 8 >= end) {
    hl_log::error("The start address may be greater than the end address.");
    return HL_ERR_OUT_OF_RANGE;
  }
  if ((end - start) % 0x80 != 0) {
    hl_log::error("Memory size must be a multiple of 0x80.");
    return HL_ERR_OUT_OF_RANGE;
  }
  uint64_t index = 0;
  if (const int status = axi_reserveMemory(start, end - start, &index); status != HL_OK) {
    hl_status::log_failed("axi_reserveMemory(start, end - start, &index)", status);
    return status;
  }
  asg_axi_mem_reserved_index[ch] = index;
  asg_axi_reserved_samples_count[ch] = (end - start) / 2;
  generate_axi_SetStartAddress(ch, start);
  // The block takes the address of the window's last 8-byte word.
  generate_axi_SetEndAddress(ch, end - 8);
  return HL_OK;
}

int gen_axi_ReleaseMemory(hl_channel_t ch) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  if (block_down()) return HL_ERR_API_NOT_INIT;
  axi_releaseMemory(asg_axi_mem_reserved_index[ch]);
  asg_axi_mem_reserved_index[ch] = 0;
  return HL_OK;
}

namespace {

// A sample as the DMA engine reads it: relative to 1.0, in the DAC's code form.
uint16_t dma_code(float v, uint8_t bits, bool is_signed) {
  v = std::clamp(v, -1.0f, 1.0f);
  if (!is_signed && v < 0) v = 0;
  const int32_t m = is_signed ? (1 << (bits - 1)) : (1 << bits);
  int32_t c = cmn_saturatingCast<int32_t>(std::roundf(static_cast<float>(m) * v));
  // 1.0 itself has no code: 8192 becomes 8191 in 14-bit signed form, while -1.0 keeps -8192.
  if (c >= m) c = m - 1;
  if (c < -m) c = -m;
  // Keeps the low bits of the two's complement: in 14 bits, -0.5 gives -4096, stored as 12288. The
  // bits above the code are 0.
  if (c < 0) c &= (1 << bits) - 1;
  return static_cast<uint16_t>(c);
}

}  // namespace

int gen_axi_WriteWaveform(hl_channel_t ch, const float* samples, uint32_t count) {
  const auto here = std::source_location::current();
  if (const int status = channel_check(ch, here); status != HL_OK) return status;
  const uint64_t index = asg_axi_mem_reserved_index[ch];
  if (index == 0) {
    hl_log::error("Memory not reserved.");
    return HL_ERR_OUT_OF_RANGE;
  }
  float full_scale = 0;
  if (const int status = out_full_scale(ch, full_scale, here); status != HL_OK) return status;
  bool is_signed = false;
  if (const int status = dac_signed(is_signed, here); status != HL_OK) return status;
  uint8_t bits = 0;
  if (hl_HPGetFastDACBits(&bits) != 0) {
    hl_log::error("Can't get fast DAC bits\n");
    return HL_ERR_NOT_SUPPORTED;
  }
  uint16_t* window = nullptr;
  uint32_t bytes = 0;
  if (axi_getMapped(index, &window, &bytes) != 0) {
    hl_log::error("Error getting memory region.");
    return HL_ERR_OUT_OF_RANGE;
  }
  const uint32_t capacity = bytes / 2;
  // Fewer samples than the window holds is a warning, not an error: the write goes on, and the
  // rest of the window keeps its earlier contents.
  if (count != capacity) hl_log::warning("Input buffer size does not match memory size");
  if (count > capacity) {
    hl_log::error("The input buffer is larger than the reserved memory.");
    return HL_ERR_OUT_OF_RANGE;
  }
  // Every sample is checked before the first is stored, so a refused write leaves
  // the window as it was.
  const float bottom = is_signed ? -full_scale : 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const float v = samples[i];
    if (std::isnan(v) || v < bottom || v > full_scale) {
      hl_log::error("The signal is greater than acceptable. Min %f Max %f", static_cast<double>(bottom),
                    static_cast<double>(full_scale));
      return HL_ERR_NOT_NORMALIZED;
    }
  }
  if (block_down()) return HL_ERR_API_NOT_INIT;
  for (uint32_t i = 0; i < count; ++i) window[i] = dma_code(samples[i], bits, is_signed);
  return HL_OK;
}

int gen_axi_GetEnable(hl_channel_t ch, bool* enabled) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  return generate_axi_GetEnable(ch, enabled);
}

int gen_axi_SetDecimation(hl_channel_t ch, uint32_t factor) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  // The subtraction is unsigned, so 0 wraps to 4294967295 and is refused by the same test; 1 to
  // 65535 pass.
  if (factor - 1 > 65534u) return HL_ERR_OUT_OF_RANGE;
  return generate_axi_SetDecimation(ch, factor);
}

int gen_axi_GetDecimation(hl_channel_t ch, uint32_t* factor) {
  if (const int status = channel_check(ch); status != HL_OK) return status;
  return generate_axi_GetDecimation(ch, factor);
}

// --- Defaults ----------------------------------------------------------------

int gen_SetDefaultValues() {
  uint8_t count = 0;
  if (hl_HPGetFastDACChannelsCount(&count) != 0) {
    hl_log::error("Can't get fast DAC channels count");
    return HL_ERR_NOT_SUPPORTED;
  }
  bool x5 = false;
  if (hl_HPGetIsGainDACx5(&x5) != 0) {
    hl_log::error("Can't get fast DAC gain mode");
    return HL_ERR_NOT_SUPPORTED;
  }
  if (block_down()) return HL_ERR_API_NOT_INIT;
  // Most statuses in this loop are ignored, so one refused default does not stop the rest; a
  // failed full-scale lookup does end the reset.
  for (uint8_t i = 0; i < count; ++i) {
    const hl_channel_t ch = convertChFromIndex(i);
    // DMA goes off first, so the burst periods set below are measured against the table's period
    // instead of a window.
    gen_axi_SetEnable(ch, false);
    gen_Disable(ch);
    // Frequency comes before the edge limits, because storing it derives its own, 0.1 and 100 µs
    // at 1000 Hz; the next calls widen the upper one to 1000.
    gen_setFrequency(ch, 1000);
    gen_setRiseFallMin(ch, 0.1f);
    gen_setRiseFallMax(ch, 1000);
    gen_setRiseTime(ch, 1);
    gen_setFallTime(ch, 1);
    gen_setSweepStartFrequency(ch, 1000);
    gen_setSweepEndFrequency(ch, 1000);
    gen_setBurstRepetitions(ch, 1);
    gen_setBurstPeriod(ch, 1000);
    gen_setWaveform(ch, HL_GEN_WAVE_SINE);
    gen_setSweepMode(ch, HL_GEN_SWEEP_LINEAR);
    gen_setSweepDir(ch, HL_GEN_SWEEP_DIR_NORMAL);
    // Ahead of offset and amplitude, whose checks and register values depend on the load.
    gen_setLoadMode(ch, HL_GEN_LOAD_HI_Z);
    // Refused when the amplitude still cached exceeds the full scale with it (the
    // first reset of a board whose outputs span less than 1 V).
    const int offset_status = gen_setOffset(ch, 0);
    float full_scale = 0;
    if (out_full_scale(ch, full_scale, std::source_location::current()) != HL_OK) return HL_ERR_NOT_SUPPORTED;
    gen_setAmplitude(ch, static_cast<float>(static_cast<double>(full_scale) * 0.8));
    // Then the offset register would keep whatever an earlier process left in it.
    if (offset_status != HL_OK) gen_setOffset(ch, 0);
    gen_setDutyCycle(ch, 0.5f);
    gen_setBurstCount(ch, 1);
    // Asks for less than the burst lasts: at 1000 Hz with one period the stored value comes out as
    // 1001.
    gen_setBurstPeriod(ch, 1);
    gen_setBurstLastValue(ch, 0);
    gen_setTriggerSource(ch, HL_GEN_TRIG_SRC_INTERNAL);
    gen_setPhase(ch, 0);
    // Late in the sequence, so that it zeroes burst registers which the calls above have written
    // if the cached mode was still burst.
    gen_setGenMode(ch, HL_GEN_MODE_CONTINUOUS);
    gen_setInitGenValue(ch, 0);
    // Rewrites amplitude and offset for the gain of 1, as the calls above used whatever gain was
    // cached.
    if (x5) gen_setGainOut(ch, HL_GEN_GAIN_X1);
  }
  // After the loop, so the reset finds the settings of the last channel in place too.
  generate_ResetSM();
  return HL_OK;
}
