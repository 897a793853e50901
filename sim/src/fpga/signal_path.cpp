/*
 * Turns a sample index into the code an ADC input would read, and gives the level and edges of the
 * external trigger. The InputPath constructor gathers everything that stays fixed during a capture
 * (signal, coupling, range, errors, noise key), and the const sampling methods then work from
 * those values alone: batch calls mean, mean calls code, and code takes the connector's voltage
 * through coupling, divider, noise and converter errors. The builders ending in _config write the
 * same keys that the constructor and the trigger functions read back, so a key or number format
 * must change on both sides together.
 */
#include "signal_path.h"

#include "fpga.h"
#include "i2c/i2c_chip.h"
#include "state/sim_clock.h"
#include "state/state.h"
#include "state/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace sim {

namespace {

// The whole text must be a number: "1.5" is taken, while "1.5V" leaves end on the V and gives the
// fallback, as a missing or empty entry does.
double config_double(std::string_view key, double fallback) {
  const auto text = State::get().config(key);
  if (!text || text->empty()) return fallback;
  char* end = nullptr;
  const double value = std::strtod(text->c_str(), &end);
  return end && *end == '\0' ? value : fallback;
}

// The shape's value at a phase of `cycles` periods.
double shape_at(Shape shape, double cycles) {
  // Using floor also wraps negative phases forward: -0.25 periods becomes 0.75.
  const double f = cycles - std::floor(cycles);
  switch (shape) {
    case Shape::sine: return std::sin(2 * std::numbers::pi * f);
    case Shape::square: return f < 0.5 ? 1.0 : -1.0;
    // The triangle starts at its lowest point: -1 at f = 0, 0 at 0.25, 1 at 0.5, and back through
    // 0 at 0.75.
    case Shape::triangle: return f < 0.5 ? -1.0 + 4 * f : 3.0 - 4 * f;
    default: return 0;
  }
}

// Periods of `frequency` elapsed at `when`, kept exact for whole seconds.
double cycles_at(double frequency, Instant when) {
  if (when.rate == 0) return 0;
  // Whole seconds and the rest are multiplied apart, and full periods are dropped before the sum,
  // so a late index loses no phase resolution. At 2.5 Hz, rate 100, index 350: 3 s give 7.5, kept
  // as 0.5, plus 2.5 × 0.5 = 1.25, together 1.75 periods.
  const double seconds = static_cast<double>(when.index / when.rate);
  const double rest = static_cast<double>(when.index % when.rate) / static_cast<double>(when.rate);
  const double whole = frequency * seconds;
  return (whole - std::floor(whole)) + frequency * rest;
}

// The SplitMix64 step: neighbouring inputs give unrelated outputs and different inputs never
// collide. It keeps no state, so noise can be computed for samples in any order.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

const char* range_name(bool hv) { return hv ? "hv" : "lv"; }

std::vector<std::uint64_t> trigger_edges() {
  std::vector<std::uint64_t> edges;
  const std::string list = State::get().config(kExtTriggerEdges).value_or("");
  for (auto word : split_words(list, " ,")) {
    if (const auto value = parse_number(word); value && *value >= 0) edges.push_back(static_cast<std::uint64_t>(*value));
  }
  // The callers need this order: one does a binary search, and the other tells rising from falling
  // by an entry's position. Equal entries stay and count as two edges.
  std::sort(edges.begin(), edges.end());
  return edges;
}

// A result of 0 means the list does not repeat; callers test for it before they divide by the
// period.
std::uint64_t trigger_period() {
  const long long period = State::get().config_number(kExtTriggerPeriod, 0);
  return period > 0 ? static_cast<std::uint64_t>(period) : 0;
}

}  // namespace

namespace {

// Half away from zero, exact: x is at most 2^15 in size here, so the truncation and
// the fraction left are exact (a library call per sample would dominate a capture).
long long round_half_away(double x) {
  const auto whole = static_cast<long long>(x);
  const double fraction = x - static_cast<double>(whole);
  if (fraction >= 0.5) return whole + 1;
  if (fraction <= -0.5) return whole - 1;
  return whole;
}

}  // namespace

std::int32_t volts_to_code(double volts, double full_scale, int bits, std::int32_t offset) {
  // With 14 bits top is 8192, so full scale would be 8192 and ends at 8191, while minus full scale
  // reaches -8192. The voltage is clamped first to keep the rounding in its exact range, and the
  // code again because the offset can push it out.
  const long long top = 1ll << (bits - 1);
  const double v = std::clamp(volts, -full_scale, full_scale);
  const long long code = round_half_away(static_cast<double>(top) * v / full_scale) + offset;
  return static_cast<std::int32_t>(std::clamp(code, -top, top - 1));
}

std::uint32_t code_word(std::int32_t code, int bits) {
  return static_cast<std::uint32_t>(code) & ((1u << bits) - 1);
}

std::int32_t word_code(std::uint32_t word, int bits) {
  const std::uint32_t mask = (1u << bits) - 1;
  const std::uint32_t sign = 1u << (bits - 1);
  // Flipping the sign bit and subtracting it extends the sign: for 14 bits 0x3FFF becomes 0x1FFF,
  // less 0x2000 is -1. Higher bits of the word are masked off, so a whole register word may be
  // passed.
  return static_cast<std::int32_t>(((word & mask) ^ sign) - sign);
}

double code_to_volts(std::int32_t code, double full_scale, int bits) {
  return code * full_scale / static_cast<double>(1ll << (bits - 1));
}

// Inputs count from 0 in the code and from 1 in the keys: input 0 with "phase" is "input1.phase".
std::string input_key(int input, std::string_view field) {
  return "input" + std::to_string(input + 1) + "." + std::string(field);
}

// Input 1 on the high range, DC coupled, has its gain under "adc2.hv.dc.gain".
std::string adc_error_key(int input, bool hv, bool ac, std::string_view field) {
  return "adc" + std::to_string(input + 1) + "." + range_name(hv) + "." + (ac ? "ac" : "dc") + "." +
         std::string(field);
}

std::string dac_error_key(int output, bool x5, bool fifty_ohm, std::string_view field) {
  return "dac" + std::to_string(output + 1) + "." + (x5 ? "x5" : "x1") + "." + (fifty_ohm ? "50ohm" : "hiz") +
         "." + std::string(field);
}

namespace {

std::string number_text(double value) {
  char text[32];
  // 17 significant digits bring a double back unchanged through strtod.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

ConfigEntries input_config(int input, const Signal& signal) {
  return {{input_key(input, "source"), shape_name(signal.shape)},
          {input_key(input, "amplitude"), number_text(signal.amplitude)},
          {input_key(input, "frequency"), number_text(signal.frequency)},
          {input_key(input, "offset"), number_text(signal.offset)},
          {input_key(input, "phase"), number_text(signal.phase)}};
}

ConfigEntries noise_config(std::uint64_t seed, double amplitude) {
  return {{kNoiseSeed, std::to_string(seed)}, {kNoiseAmplitude, number_text(amplitude)}};
}

ConfigEntries jumper_config(int input, Range range) {
  return {{input_key(input, "range"), range_name(range == Range::hv)}};
}

ConfigEntries adc_error_config(int input, Range range, bool ac, const ConverterError& error) {
  const bool hv = range == Range::hv;
  return {{adc_error_key(input, hv, ac, "gain"), number_text(error.gain)},
          {adc_error_key(input, hv, ac, "offset"), std::to_string(error.offset)}};
}

ConfigEntries dac_error_config(int output, bool x5, bool fifty_ohm, const ConverterError& error) {
  return {{dac_error_key(output, x5, fifty_ohm, "gain"), number_text(error.gain)},
          {dac_error_key(output, x5, fifty_ohm, "offset"), std::to_string(error.offset)}};
}

ConfigEntries ext_trigger_config(const std::vector<std::uint64_t>& edges, std::uint64_t period) {
  std::string list;
  // Edges are written in the order given, since the reader sorts them. No edges give an empty
  // list, which reads as an input that stays low.
  for (const auto edge : edges) list += (list.empty() ? "" : ",") + std::to_string(edge);
  return {{kExtTriggerEdges, list}, {kExtTriggerPeriod, std::to_string(period)}};
}

const char* shape_name(Shape shape) {
  switch (shape) {
    case Shape::generator: return "generator";
    case Shape::none: return "none";
    case Shape::dc: return "dc";
    case Shape::sine: return "sine";
    case Shape::square: return "square";
    case Shape::triangle: return "triangle";
  }
  return "none";
}

std::optional<Shape> parse_shape(std::string_view text) {
  // Matching against shape_name keeps one spelling for both directions; a new shape must also join
  // this list to be readable.
  for (const Shape shape : {Shape::generator, Shape::none, Shape::dc, Shape::sine, Shape::square, Shape::triangle}) {
    if (text == shape_name(shape)) return shape;
  }
  return std::nullopt;
}

ConverterError adc_error(int input, bool hv, bool ac) {
  return {config_double(adc_error_key(input, hv, ac, "gain"), 0),
          static_cast<std::int32_t>(State::get().config_number(adc_error_key(input, hv, ac, "offset"), 0))};
}

ConverterError dac_error(int output, bool x5, bool fifty_ohm) {
  return {config_double(dac_error_key(output, x5, fifty_ohm, "gain"), 0),
          static_cast<std::int32_t>(State::get().config_number(dac_error_key(output, x5, fifty_ohm, "offset"), 0))};
}

InputPath::InputPath(int input) : board_(fpga().board()), input_(input) {
  signal_.shape = Shape::none;
  // An unknown board or an input it does not have stops here with no signal; code() then checks
  // board and rate before it uses them.
  if (!board_ || input < 0 || input >= board_->adc_channels) return;
  rate_ = board_->adc_rate;
  const auto& state = State::get();
  // Without a valid source entry, an input that has an output of the same number is looped back to
  // it.
  const Shape fallback = input < board_->dac_channels ? Shape::generator : Shape::none;
  signal_.shape = parse_shape(state.config(input_key(input, "source")).value_or("")).value_or(fallback);
  signal_.amplitude = config_double(input_key(input, "amplitude"), 0);
  signal_.frequency = config_double(input_key(input, "frequency"), 0);
  signal_.offset = config_double(input_key(input, "offset"), 0);
  signal_.phase = config_double(input_key(input, "phase"), 0);
  if (signal_.shape == Shape::generator) {
    dac_ = input < board_->dac_channels ? fpga().dac() : nullptr;
    // This must come before mean_volts: it drops the generator's remembered relay positions, so
    // the mean and the samples after it use the positions found now.
    if (dac_) dac_->begin_sampling();
    mean_ = dac_ ? dac_->mean_volts(input) : 0;
  } else if (signal_.shape != Shape::none) {
    // The periodic shapes average to zero over a period, so their mean is the offset alone.
    mean_ = signal_.offset;
  }
  if (board_->relays) {
    const RelayPositions relays = relay_positions();
    // Inputs from 2 upwards share entry 1.
    const auto pair = static_cast<std::size_t>(std::min(input, 1));
    hv_ = !relays.lv[pair];
    ac_ = relays.ac[pair];
  } else if (board_->has_hv_range()) {
    hv_ = state.config(input_key(input, "range")).value_or("lv") == "hv";
  }
  divide_ = hv_ ? board_->hv_gain : board_->lv_gain;
  // The errors are kept per range and coupling, so both must be settled before this lookup.
  error_ = adc_error(input, hv_, ac_);
  const auto seed = static_cast<std::uint64_t>(state.config_number(kNoiseSeed, 1));
  // The input number sits in the top byte, which gives inputs different noise under one seed.
  noise_key_ = mix(seed ^ (static_cast<std::uint64_t>(input) << 56));
  noise_ = config_double(kNoiseAmplitude, kDefaultNoise);
}

double InputPath::connector_volts(Instant when) const {
  switch (signal_.shape) {
    case Shape::none: return 0;
    case Shape::generator: return dac_ ? dac_->volts(input_, when) : 0;
    case Shape::dc: return signal_.offset;
    default:
      // The phase is in degrees: 90 adds a quarter period, so a sine starts at its peak.
      return signal_.offset +
             signal_.amplitude * shape_at(signal_.shape, cycles_at(signal_.frequency, when) + signal_.phase / 360.0);
  }
}

double InputPath::noise_volts(std::uint64_t index) const {
  if (noise_ == 0) return 0;
  const std::uint64_t h = mix(noise_key_ ^ index);
  // 53 random bits as a fraction in [0, 1), then centred.
  const double unit = static_cast<double>(h >> 11) * 0x1.0p-53;
  // Maps the fraction to -noise_ up to, but not including, noise_.
  return noise_ * (2 * unit - 1);
}

std::int32_t InputPath::code(std::uint64_t index) const {
  if (!board_ || rate_ == 0) return 0;
  double volts = connector_volts({index, rate_});
  if (ac_) volts -= mean_;
  // Noise joins after the divider, so its size at the converter does not depend on the range, but
  // the gain error scales it too. With 10 V, a divider of 20, no noise and a gain error of 0.02,
  // the converter sees 0.51 V.
  const double converter = (volts / divide_ + noise_volts(index)) * (1 + error_.gain);
  return volts_to_code(converter, board_->adc_full_scale, board_->adc_bits, error_.offset);
}

std::int32_t InputPath::mean(std::uint64_t first, std::uint32_t span, std::uint32_t taps) const {
  if (taps == 1) return code(first);
  long long sum = 0;
  // Spreads the taps evenly over the span: span 8 with 4 taps reads first + 0, 2, 4 and 6. The
  // product is 64 bits wide so that it cannot overflow. taps must be at least 1.
  for (std::uint32_t t = 0; t < taps; ++t) sum += code(first + std::uint64_t{t} * span / taps);
  const long long n = taps;
  // Rounds down for negative sums too, where plain division would round towards zero: -5 over 4
  // gives -2, not -1.
  return static_cast<std::int32_t>(sum >= 0 ? sum / n : -((-sum + n - 1) / n));
}

void InputPath::batch(std::uint64_t first, std::uint32_t decimation, bool average,
                      std::span<std::int32_t> codes) const {
  const std::uint32_t step = std::max<std::uint32_t>(decimation, 1);
  std::uint64_t index = first;
  for (auto& out : codes) {
    // Averaging reads every sample of the step; otherwise only its first is read. From 100 with
    // decimation 8, the plain codes come from samples 100, 108, 116.
    out = mean(index, step, average ? step : 1);
    index += step;
  }
}

bool ext_trigger_level(std::uint64_t t_ns) {
  const auto edges = trigger_edges();
  const std::uint64_t period = trigger_period();
  const std::uint64_t t = period ? t_ns % period : t_ns;
  // Counts the edges at or before t, so an edge's own instant already has the new level. With
  // edges 100 and 300 the input is high from 100 to 299.
  const auto passed = std::upper_bound(edges.begin(), edges.end(), t) - edges.begin();
  return passed % 2 == 1;
}

std::optional<std::uint64_t> next_ext_trigger_edge(std::uint64_t from_ns, bool rising) {
  auto edges = trigger_edges();
  const std::uint64_t period = trigger_period();
  // The input starts low, so rising edges are the list's even entries and falling
  // ones its odd entries; a repeating list ends at its period, where an input left
  // high falls back to low.
  if (period) {
    edges.erase(std::lower_bound(edges.begin(), edges.end(), period), edges.end());
    // With edges 100, 300, 700 and period 1000, a falling edge is added at 1000, matching
    // ext_trigger_level, which starts each period low.
    if (edges.size() % 2 == 1) edges.push_back(period);
  }
  const auto first_from = [&](std::uint64_t list_start) -> std::optional<std::uint64_t> {
    for (std::size_t i = rising ? 0 : 1; i < edges.size(); i += 2) {
      if (list_start + edges[i] >= from_ns) return list_start + edges[i];
    }
    return std::nullopt;
  };
  if (!period) return first_from(0);
  // The list of this period, else that of the next one.
  const std::uint64_t base = from_ns / period * period;
  if (const auto edge = first_from(base)) return edge;
  // Entries of the next period all lie after from_ns, so this is empty only when the list has no
  // edge of the wanted direction. With edges 100 and 300, period 1000 and from_ns 750, the next
  // rising edge is 1100.
  return first_from(base + period);
}

}  // namespace sim
