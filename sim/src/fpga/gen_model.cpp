// The generator block of the simulated FPGA: from its registers, its tables and
// the DMA windows it gives the voltage of each output at any instant of the
// board's clock.
//
// A channel runs from the instant its trigger selector turns from 0 to a source
// (the two writes of a software trigger do that); rewriting the selector unchanged
// does not restart it, and a rising state-machine reset stops it until the next
// start. The start instant lives in block words the FPGA keeps for itself, so an
// output left running by one process is still running, in phase, for the next.
#include "gen_model.h"

#include "sim/generator.h"
#include "board_table/fpga_board.h"
#include "i2c/i2c_chip.h"
#include "state/board_files.h"
#include "state/sim_clock.h"
#include "state/state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace sim {

namespace {

constexpr int kDacBits = 14;
constexpr std::uint32_t kTablePositions = 16384;

// Register offsets, channel 1 and channel 2.
constexpr std::uint32_t kConfig = 0x000;
constexpr std::array<std::uint32_t, 2> kAmplitude{0x04, 0x24};
constexpr std::array<std::uint32_t, 2> kWrap{0x08, 0x28};
constexpr std::array<std::uint32_t, 2> kStep{0x10, 0x30};
constexpr std::array<std::uint32_t, 2> kStepLower{0x14, 0x34};
constexpr std::array<std::uint32_t, 2> kBurstCount{0x18, 0x38};
constexpr std::array<std::uint32_t, 2> kBurstRepetitions{0x1C, 0x3C};
constexpr std::array<std::uint32_t, 2> kBurstDelay{0x20, 0x40};
constexpr std::array<std::uint32_t, 2> kFinalValue{0x44, 0x48};
constexpr std::uint32_t kDebouncer = 0x54;
constexpr std::array<std::uint32_t, 2> kInitValue{0x68, 0x6C};
constexpr std::array<std::uint32_t, 2> kSeed{0x78, 0x7C};
constexpr std::array<std::uint32_t, 2> kNoise{0x80, 0x84};
constexpr std::uint32_t kAxiState = 0x100;
constexpr std::array<std::uint32_t, 2> kAxiEnable{0x104, 0x114};
constexpr std::array<std::uint32_t, 2> kAxiStart{0x108, 0x118};
constexpr std::array<std::uint32_t, 2> kAxiEnd{0x10C, 0x11C};
constexpr std::uint32_t kAxiCounters = 0x120;  // to 0x12C
constexpr std::array<std::uint32_t, 2> kAxiDecimation{0x130, 0x134};
constexpr std::array<std::uint32_t, 2> kTable{0x10000, 0x20000};

// The run state of each channel, in words the product never uses: running flag,
// then the start instant's nanoseconds, low and high word.
constexpr std::array<std::uint32_t, 2> kRunState{0xE0, 0xEC};
constexpr std::uint32_t kRunStateEnd = 0xF8;

// Fields of each 16-bit half of config.
constexpr std::uint32_t kSelector = 0xF;
constexpr std::uint32_t kSmReset = 1u << 6;
constexpr std::uint32_t kOutputTo0 = 1u << 7;
constexpr std::uint32_t kRuntimeAlarms = (1u << 11) | (1u << 27);

constexpr std::uint32_t kInternal = 1;
constexpr std::uint32_t kExternalRising = 2;
constexpr std::uint32_t kExternalFalling = 3;

std::uint32_t half(std::uint32_t config, int ch) { return config >> (16 * ch); }

// One deterministic noise code per sample and seed, spread over the whole range.
std::int32_t noise_code(std::uint32_t seed, std::uint64_t n) {
  std::uint64_t z = (static_cast<std::uint64_t>(seed) << 32 ^ n) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<std::int32_t>(z >> 50) - 8192;
}

// The phase accumulator after n steps of `step` (2^-48 positions) when it wraps
// at `wrap` × 2^32 of them: n × step modulo the span, in 64-bit arithmetic (the
// board is a 32-bit machine without a 128-bit type).
std::uint64_t accumulated(std::uint64_t n, std::uint64_t step, std::uint64_t wrap) {
  // A span of 2^64 is the natural wrap of the 64-bit product.
  if (wrap >= (std::uint64_t{1} << 32)) return n * step;
  const std::uint64_t span = wrap << 32;
  const auto add = [span](std::uint64_t x, std::uint64_t y) { return x >= span - y ? x - (span - y) : x + y; };
  std::uint64_t a = n % span;
  std::uint64_t b = step % span;
  std::uint64_t sum = 0;
  while (b != 0) {
    if (b & 1) sum = add(sum, a);
    a = add(a, a);
    b >>= 1;
  }
  return sum;
}

// What an output shows at one instant, before the output stage.
struct Shown {
  bool amplitude = false;  // a table, noise or DMA code through the amplitude word
  std::int32_t code = 0;   // else a level code of the output's full scale (or 0 V)
};

// What the board's configuration says of an output: its load and its errors at
// x1 and x5. A change of configuration builds the models anew, so it is read once.
// (At namespace scope: a nested type with member initialisers is not yet default-
// constructible inside its enclosing class for every compiler.)
struct ChannelSetup {
  bool fifty_ohm = false;
  std::array<ConverterError, 2> error{};
};

class Generator final : public GeneratorModel {
 public:
  explicit Generator(const FpgaBoard& board) : board_(board) {}
  ~Generator() override {
    if (memory_ >= 0) ::close(memory_);
  }

  RegisterBits bits(const RegisterSite& site) const override {
    if (site.offset == kConfig) return {kRuntimeAlarms, 0};
    if (site.offset == kAxiState || (site.offset >= kAxiCounters && site.offset < kAxiDecimation[0])) {
      return {0xFFFFFFFF, 0};
    }
    if (site.offset >= kRunState[0] && site.offset < kRunStateEnd) return {0xFFFFFFFF, 0};
    return {};
  }

  void write(const RegisterSite& site, std::uint32_t value) override {
    const std::uint32_t before = site.block[site.offset / 4];
    const std::uint32_t after = store(site, value);
    if (site.offset != kConfig) return;
    for (int ch = 0; ch < 2; ++ch) {
      const std::uint32_t was = half(before, ch);
      const std::uint32_t now = half(after, ch);
      if (!(was & kSmReset) && (now & kSmReset)) {
        set_run(site.block, ch, std::nullopt);
      } else if ((was & kSelector) == 0 && (now & kSelector) != 0) {
        set_run(site.block, ch, now_ns());
      }
    }
  }

  double volts(int channel, Instant when) override {
    const volatile std::uint32_t* g = block();
    if (!g || channel < 0 || channel >= board_.dac_channels || channel > 1) return 0;
    const std::uint64_t t_ns = mul_div(when.index, 1'000'000'000ull, when.rate);
    return stage(g, channel, shown(g, channel, t_ns));
  }

  // The relays cannot move while samples are taken: a capture runs inside one
  // register write.
  void begin_sampling() override { relays_.reset(); }

  double mean_volts(int channel) override {
    const volatile std::uint32_t* g = block();
    if (!g || channel < 0 || channel >= board_.dac_channels || channel > 1) return 0;
    const Shown now = shown(g, channel, now_ns());
    if (!now.amplitude) return stage(g, channel, now);
    // A running output's DC part: its offset and the mean of what it plays.
    return through_amplitude(g, channel, mean_code(g, channel));
  }

 private:
  volatile std::uint32_t* block() const { return fpga().block(2); }

  static void set_run(volatile std::uint32_t* g, int ch, std::optional<std::uint64_t> start) {
    const std::uint32_t at = kRunState[ch] / 4;
    g[at + 1] = static_cast<std::uint32_t>(start.value_or(0));
    g[at + 2] = static_cast<std::uint32_t>(start.value_or(0) >> 32);
    g[at] = start ? 1 : 0;
  }

  static std::optional<std::uint64_t> run_start(const volatile std::uint32_t* g, int ch) {
    const std::uint32_t at = kRunState[ch] / 4;
    if (!(g[at] & 1)) return std::nullopt;
    return static_cast<std::uint64_t>(g[at + 1]) | static_cast<std::uint64_t>(g[at + 2]) << 32;
  }

  // The instant the channel's source starts it: at once for the internal source,
  // else the first edge of the external input that then holds its level for the
  // debouncer's time.
  std::optional<std::uint64_t> start_instant(const volatile std::uint32_t* g, int ch, std::uint64_t armed) const {
    const std::uint32_t source = half(g[kConfig / 4], ch) & kSelector;
    if (source == kInternal) return armed;
    if (source != kExternalRising && source != kExternalFalling) return std::nullopt;
    const std::uint64_t hold = mul_div(g[kDebouncer / 4] & 0xFFFFF, 1'000'000'000ull, board_.dac_rate);
    std::optional<std::uint64_t> edge = next_ext_trigger_edge(armed, source == kExternalRising);
    while (edge) {
      const auto next_rising = next_ext_trigger_edge(*edge + 1, true);
      const auto next_falling = next_ext_trigger_edge(*edge + 1, false);
      const std::uint64_t next = std::min(next_rising.value_or(std::numeric_limits<std::uint64_t>::max()),
                                          next_falling.value_or(std::numeric_limits<std::uint64_t>::max()));
      if (next - *edge >= hold) return *edge + hold;
      edge = next_ext_trigger_edge(next, source == kExternalRising);
    }
    return std::nullopt;
  }

  Shown shown(const volatile std::uint32_t* g, int ch, std::uint64_t t_ns) const {
    const std::uint32_t config = half(g[kConfig / 4], ch);
    if (config & kOutputTo0) return {};
    const Shown idle{false, word_code(g[kInitValue[ch] / 4], kDacBits)};
    const auto armed = run_start(g, ch);
    if (!armed) return idle;
    const auto start = start_instant(g, ch, *armed);
    if (!start || t_ns < *start) return idle;
    std::uint64_t n = sample_index(t_ns - *start, board_.dac_rate);

    const std::uint32_t count = g[kBurstCount[ch] / 4];
    if (count != 0) {
      const std::uint64_t burst = count * pass_samples(g, ch);
      const std::uint64_t period = burst + mul_div(g[kBurstDelay[ch] / 4], board_.dac_rate, 1'000'000);
      const Shown final_value{false, word_code(g[kFinalValue[ch] / 4], kDacBits)};
      if (period == 0 || n / period > g[kBurstRepetitions[ch] / 4]) return final_value;
      n %= period;
      if (n >= burst) return final_value;
    }
    return {true, played(g, ch, n)};
  }

  // DAC samples of one pass: a table period at the phase step, or the DMA window
  // at its decimation.
  std::uint64_t pass_samples(const volatile std::uint32_t* g, int ch) const {
    if (g[kAxiEnable[ch] / 4] != 0) return dma_samples(g, ch) * decimation(g, ch);
    const std::uint64_t step = step48(g, ch);
    if (step == 0) return std::numeric_limits<std::uint32_t>::max();
    return std::max<std::uint64_t>(mul_div(wrap_positions(g, ch), std::uint64_t{1} << 32, step), 1);
  }

  // The accumulator's span in 2^-16 table positions: the wrap word plus one.
  static std::uint64_t wrap_positions(const volatile std::uint32_t* g, int ch) {
    return static_cast<std::uint64_t>(g[kWrap[ch] / 4]) + 1;
  }

  // The phase step in 2^-48 table positions per DAC sample.
  static std::uint64_t step48(const volatile std::uint32_t* g, int ch) {
    return static_cast<std::uint64_t>(g[kStep[ch] / 4]) << 32 | g[kStepLower[ch] / 4];
  }

  std::int32_t played(const volatile std::uint32_t* g, int ch, std::uint64_t n) const {
    if (g[kNoise[ch] / 4] != 0) return noise_code(g[kSeed[ch] / 4], n);
    if (g[kAxiEnable[ch] / 4] != 0) {
      const std::uint64_t samples = dma_samples(g, ch);
      if (samples == 0) return 0;
      return dma_code(g[kAxiStart[ch] / 4] + 2 * ((n / decimation(g, ch)) % samples));
    }
    // The accumulator wraps after (wrap + 1) / 65536 positions; a wrap beyond the
    // table still reads inside it.
    const std::uint64_t phase = accumulated(n, step48(g, ch), wrap_positions(g, ch));
    const auto position = static_cast<std::uint32_t>(phase >> 48) % kTablePositions;
    return word_code(g[(kTable[ch] + 4 * position) / 4], kDacBits);
  }

  double mean_code(const volatile std::uint32_t* g, int ch) const {
    if (g[kNoise[ch] / 4] != 0) return 0;
    std::int64_t sum = 0;
    std::uint64_t count = 0;
    if (g[kAxiEnable[ch] / 4] != 0) {
      count = dma_samples(g, ch);
      for (std::uint64_t i = 0; i < count; ++i) sum += dma_code(g[kAxiStart[ch] / 4] + 2 * i);
    } else {
      count = std::clamp<std::uint64_t>((static_cast<std::uint64_t>(g[kWrap[ch] / 4]) + 1) >> 16, 1, kTablePositions);
      for (std::uint64_t i = 0; i < count; ++i) sum += word_code(g[(kTable[ch] + 4 * i) / 4], kDacBits);
    }
    return count ? static_cast<double>(sum) / static_cast<double>(count) : 0;
  }

  // Each DMA sample plays for `decimation` DAC samples; 0 plays as 1.
  static std::uint32_t decimation(const volatile std::uint32_t* g, int ch) {
    const std::uint32_t factor = g[kAxiDecimation[ch] / 4];
    return factor == 0 ? 1 : factor;
  }

  // The window reaches to the end word's 8 bytes.
  static std::uint64_t dma_samples(const volatile std::uint32_t* g, int ch) {
    const std::uint64_t start = g[kAxiStart[ch] / 4];
    const std::uint64_t end = static_cast<std::uint64_t>(g[kAxiEnd[ch] / 4]) + 8;
    return end > start ? (end - start) / 2 : 0;
  }

  std::int32_t dma_code(std::uint64_t address) const {
    if (memory_ < 0) memory_ = ::openat(State::get().dir_fd(), files::kDevMem, O_RDONLY | O_CLOEXEC);
    std::uint8_t bytes[2] = {0, 0};
    if (memory_ < 0 || ::pread(memory_, bytes, 2, static_cast<off_t>(address)) != 2) return 0;
    return word_code(static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8), kDacBits);
  }

  double stage(const volatile std::uint32_t* g, int ch, const Shown& s) const {
    if (half(g[kConfig / 4], ch) & kOutputTo0) return 0;
    if (s.amplitude) return through_amplitude(g, ch, s.code);
    return connector(ch, level_volts(s.code, board_.dac_out_full_scale));
  }

  double through_amplitude(const volatile std::uint32_t* g, int ch, double code) const {
    const std::uint32_t amplitude = g[kAmplitude[ch] / 4];
    return connector(ch, amplitude_volts(code, amplitude & 0x3FFF, word_code(amplitude >> 16, kDacBits),
                                         board_.dac_chip_full_scale));
  }

  double connector(int ch, double volts) const {
    const bool gain_x5 = x5(ch);
    const ChannelSetup& setup = this->setup(ch);
    return output_stage(volts, setup.error[gain_x5 ? 1 : 0], gain_x5, setup.fifty_ohm, board_.dac_chip_full_scale,
                        board_.dac_out_full_scale);
  }

  const ChannelSetup& setup(int ch) const {
    if (!setups_) {
      setups_.emplace();
      for (int c = 0; c < 2; ++c) {
        auto& setup = (*setups_)[static_cast<std::size_t>(c)];
        setup.fifty_ohm = State::get().config(output_load_key(c)).value_or("") == "50ohm";
        for (int gain = 0; gain < 2; ++gain) setup.error[static_cast<std::size_t>(gain)] = dac_error(c, gain == 1, setup.fifty_ohm);
      }
    }
    return (*setups_)[static_cast<std::size_t>(ch)];
  }

  // The latched gain relay as the current run of samples found it.
  bool x5(int ch) const {
    if (!board_.relays) return false;
    if (!relays_) relays_ = relay_positions();
    return relays_->x5[static_cast<std::size_t>(ch)];
  }

  const FpgaBoard& board_;
  mutable int memory_ = -1;
  mutable std::optional<RelayPositions> relays_;
  mutable std::optional<std::array<ChannelSetup, 2>> setups_;
};

}  // namespace

std::shared_ptr<GeneratorModel> make_generator_model(const FpgaBoard& board) {
  return std::make_shared<Generator>(board);
}

}  // namespace sim
