#pragma once
// The analog side of the simulated board, written once for every model and test:
// what the cable carries to each fast input, the front end (range, coupling), the
// converter (clipping, bits, sign, board errors), the relays' positions and the
// external trigger input. Everything is read from the state directory, so a tool
// run sees what the test configured.
//
// Configuration keys (inputs and outputs numbered from 1):
//   input<N>.source      generator | none | dc | sine | square | triangle
//                        (default: generator where output N exists, else none)
//   input<N>.amplitude / .frequency / .offset / .phase   volts, Hz, volts, degrees
//   input<N>.range       lv | hv: the jumper of boards without attenuator relays
//   noise.seed           any number (default 1)
//   noise.amplitude      peak volts at the converter (default 0.0002)
//   adc<N>.<lv|hv>.<dc|ac>.gain / .offset      the converter's error (default 0)
//   dac<N>.<x1|x5>.<hiz|50ohm>.gain / .offset  the output's error (default 0)
//   ext_trigger.edges    instants (ns) where the external trigger input toggles,
//                        ascending, separated by commas; it starts low
//   ext_trigger.period   ns after which the edge list repeats (default 0: once)

#include "sim/signal.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

struct FpgaBoard;

// Volts and codes: volts_to_code() and its companions in sim/signal.h are the one
// rule every model and test converts with.

// --- Instants ------------------------------------------------------------------------
// Sample `index` at `rate` Hz: the instant index / rate seconds, exact.
struct Instant {
  std::uint64_t index;
  std::uint64_t rate;
};

// --- The DAC side: what the generator drives ------------------------------------
class DacOutput {
 public:
  virtual ~DacOutput() = default;
  // Called before a run of volts() calls at one moment of the board (a capture, a
  // test's look): what the outputs depend on beyond their block, such as the
  // latched gain relays, is read now and holds for the run.
  virtual void begin_sampling() {}
  // The voltage at the connector of output `channel` (0-based) at `when`.
  virtual double volts(int channel, Instant when) = 0;
  // Its mean over time (its DC part), which an AC-coupled input removes.
  virtual double mean_volts(int channel) = 0;
};

// --- Board errors ----------------------------------------------------------------------
ConverterError adc_error(int input, bool hv, bool ac);
ConverterError dac_error(int output, bool x5, bool fifty_ohm);

// --- One fast input -----------------------------------------------------------------
// A fast input as its converter sees it. Everything that shapes it (board, source,
// relays or jumper, errors, noise) is read once, when the path is made, so a
// capture is one consistent evaluation.
class InputPath {
 public:
  // `input` 0-based; an input the board lacks reads 0 V.
  explicit InputPath(int input);

  // The voltage at the connector at `when`, before the front end.
  double connector_volts(Instant when) const;
  // The code of ADC sample `index` at the board's ADC rate.
  std::int32_t code(std::uint64_t index) const;
  // The mean of `taps` ADC samples spread evenly over the `span` samples from
  // `first` on (sample first + t·span/taps for t < taps), rounded toward minus
  // infinity; with taps == span every sample of the span counts, with one tap the
  // first alone.
  std::int32_t mean(std::uint64_t first, std::uint32_t span, std::uint32_t taps) const;
  // codes[i] from the `decimation` ADC samples starting at first + i·decimation:
  // with `average` their mean, else the first one.
  void batch(std::uint64_t first, std::uint32_t decimation, bool average, std::span<std::int32_t> codes) const;

  bool hv() const { return hv_; }
  bool ac() const { return ac_; }

 private:
  double noise_volts(std::uint64_t index) const;

  const FpgaBoard* board_;
  int input_;
  Signal signal_;
  DacOutput* dac_ = nullptr;
  bool hv_ = false;
  bool ac_ = false;
  double mean_ = 0;    // removed by AC coupling
  double divide_ = 1;  // connector volts per converter volt
  ConverterError error_;
  std::uint64_t noise_key_ = 0;  // the seed mixed with the input
  double noise_ = 0;
  std::uint64_t rate_ = 0;
};

// --- The external trigger input -------------------------------------------------
// Its level at `t_ns` (true = high).
bool ext_trigger_level(std::uint64_t t_ns);
// The first rising (or falling) edge at or after `from_ns`, if there is one.
std::optional<std::uint64_t> next_ext_trigger_edge(std::uint64_t from_ns, bool rising);

// --- Configuration keys ---------------------------------------------------------------
std::string input_key(int input, std::string_view field);  // input 0-based
std::string adc_error_key(int input, bool hv, bool ac, std::string_view field);
std::string dac_error_key(int output, bool x5, bool fifty_ohm, std::string_view field);
inline constexpr const char* kNoiseSeed = "noise.seed";
inline constexpr const char* kNoiseAmplitude = "noise.amplitude";
inline constexpr const char* kExtTriggerEdges = "ext_trigger.edges";
inline constexpr const char* kExtTriggerPeriod = "ext_trigger.period";
inline constexpr double kDefaultNoise = 0.0002;
// The configuration entries of each setting, as the test kit stores them.
using ConfigEntries = std::vector<std::pair<std::string, std::string>>;
ConfigEntries input_config(int input, const Signal& signal);
ConfigEntries noise_config(std::uint64_t seed, double amplitude);
ConfigEntries jumper_config(int input, Range range);
ConfigEntries adc_error_config(int input, Range range, bool ac, const ConverterError& error);
ConfigEntries dac_error_config(int output, bool x5, bool fifty_ohm, const ConverterError& error);
ConfigEntries ext_trigger_config(const std::vector<std::uint64_t>& edges, std::uint64_t period);
// The text of a shape in input<N>.source, and back.
const char* shape_name(Shape shape);
std::optional<Shape> parse_shape(std::string_view text);

}  // namespace sim
