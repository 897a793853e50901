#include "acq_model.h"

#include "board_table/fpga_board.h"
#include "state/board_files.h"
#include "state/sim_clock.h"
#include "state/state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace sim {

namespace {

constexpr std::uint32_t kRingSamples = 16384;
constexpr std::uint32_t kRingMask = kRingSamples - 1;

// Block 1's lane registers.
constexpr std::uint32_t kConfig = 0x00;
constexpr std::uint32_t kTrigSource = 0x04;
constexpr std::uint32_t kAverage = 0x28;
constexpr std::uint32_t kLockControl = 0x94;

constexpr std::uint32_t kStartWrite = 0x01;
constexpr std::uint32_t kResetStateMachine = 0x02;
constexpr std::uint32_t kTriggerStatus = 0x04;
constexpr std::uint32_t kAllDataWritten = 0x10;
constexpr std::uint32_t kSplitTrigger = 0x20;
constexpr std::uint32_t kTrigLock = 0x10;
constexpr std::uint32_t kSourceBits = 0x0F;

constexpr std::uint32_t all_lanes(std::uint32_t bits) { return bits * 0x01010101u; }

// A channel's registers in its block: first channel of the pair, second channel.
struct PairRegisters {
  std::uint32_t threshold, hysteresis, delay, decimation, write_pointer, trigger_pointer, pre_trigger;
  std::uint32_t axi_start, axi_end, axi_delay, axi_enable, axi_trigger_pointer, axi_write_pointer;
  std::uint32_t ring;
  unsigned axi_state_shift;
};

constexpr std::array<PairRegisters, 2> kPair{{
    {0x08, 0x20, 0x10, 0x14, 0x18, 0x1C, 0x2C, 0x50, 0x54, 0x58, 0x5C, 0x60, 0x64, 0x10000, 0},
    {0x0C, 0x24, 0x110, 0x114, 0x118, 0x11C, 0x12C, 0x70, 0x74, 0x78, 0x7C, 0x80, 0x84, 0x20000, 16},
}};
constexpr std::uint32_t kAxiState = 0x88;
// trig_armed, trig_has_arrived and acq_delay_passed of a channel.
constexpr std::uint32_t kAxiCaptured = 0x15;

// Averaging uses at most this many converter samples per decimated sample, spread
// evenly over it, so that large decimations stay quick; below it every one counts.
constexpr std::uint32_t kMaxTaps = 64;
// How far a level or edge is looked for before the trigger counts as never coming:
// a bounded number of converter samples evaluated, and at least four rings.
constexpr std::uint64_t kSearchEvaluations = std::uint64_t{1} << 21;
constexpr std::uint64_t kMinSearchSamples = 4 * kRingSamples;

constexpr const char* kTriggersMade = "acq/triggers";
// The instant (ns) each lane was last armed, one line per lane.
constexpr const char* kArmed = "acq/armed";

// One input as the capture of one lane samples it.
struct Sampler {
  InputPath path;
  std::uint64_t first;  // converter index of decimated sample 0
  std::uint32_t decimation;
  bool average;

  // Converter samples evaluated per decimated sample.
  std::uint32_t taps() const { return average ? std::min(decimation, kMaxTaps) : 1; }

  std::uint64_t search_samples() const { return std::max(kMinSearchSamples, kSearchEvaluations / taps()); }

  std::int32_t at(std::uint64_t k) const { return path.mean(first + k * decimation, decimation, taps()); }
};

struct LevelTrigger {
  int input;
  bool rising;
};

std::optional<LevelTrigger> level_source(std::uint32_t code) {
  switch (code) {
    case 2: return LevelTrigger{0, true};
    case 3: return LevelTrigger{0, false};
    case 4: return LevelTrigger{1, true};
    case 5: return LevelTrigger{1, false};
    case 10: return LevelTrigger{2, true};
    case 11: return LevelTrigger{2, false};
    case 12: return LevelTrigger{3, true};
    case 13: return LevelTrigger{3, false};
    default: return std::nullopt;
  }
}

class AcquisitionModel : public BlockModel {
 public:
  explicit AcquisitionModel(const FpgaBoard& board) : board_(board) {}

  RegisterBits bits(const RegisterSite& site) const override {
    if (site.map == 1) {
      switch (site.offset) {
        case kConfig: return {all_lanes(kTriggerStatus | kAllDataWritten), all_lanes(kResetStateMachine)};
        case kTrigSource: return {all_lanes(kTrigLock), 0};
        case kLockControl: return {0, all_lanes(0x01)};
        default: break;
      }
    }
    if (site.offset == kAxiState) return {0xFFFFFFFF, 0};
    for (const auto& pair : kPair) {
      for (std::uint32_t owned : {pair.write_pointer, pair.trigger_pointer, pair.pre_trigger, pair.axi_write_pointer,
                                  pair.axi_trigger_pointer}) {
        if (site.offset == owned) return {0xFFFFFFFF, 0};
      }
    }
    return {};
  }

  void write(const RegisterSite& site, std::uint32_t value) override {
    const std::uint32_t before = site.block[site.offset / 4];
    store(site, value);
    if (site.map != 1) return;
    switch (site.offset) {
      case kConfig: {
        for (int lane = 0; lane < 4; ++lane) {
          const unsigned shift = 8u * static_cast<unsigned>(lane);
          const bool reset = (value >> shift) & kResetStateMachine;
          const bool armed_now = !((before >> shift) & kStartWrite) && ((value >> shift) & kStartWrite);
          // Re-arming starts a fresh capture; so does the state machine's reset.
          if (reset || armed_now) clear_lane(lane);
          if (armed_now) set_armed(lane, now_ns());
        }
        resolve();
        break;
      }
      case kTrigSource: resolve(); break;
      case kLockControl:
        for (int lane = 0; lane < 4; ++lane) {
          if ((value >> (8 * lane)) & 0x01) clear_bits(1, kTrigSource, kTrigLock << (8 * lane));
        }
        break;
      default: break;
    }
  }

 private:
  volatile std::uint32_t& word(int map, std::uint32_t offset) const { return fpga().block(map)[offset / 4]; }
  void clear_bits(int map, std::uint32_t offset, std::uint32_t bits) const { word(map, offset) = word(map, offset) & ~bits; }
  void set_bits(int map, std::uint32_t offset, std::uint32_t bits) const { word(map, offset) = word(map, offset) | bits; }

  static int map_of(int channel) { return channel < 2 ? 1 : 2; }
  static const PairRegisters& pair_of(int channel) { return kPair[static_cast<std::size_t>(channel % 2)]; }
  std::uint32_t reg(int channel, std::uint32_t PairRegisters::*field) const {
    return word(map_of(channel), pair_of(channel).*field);
  }
  void set_reg(int channel, std::uint32_t PairRegisters::*field, std::uint32_t value) const {
    word(map_of(channel), pair_of(channel).*field) = value;
  }
  std::uint32_t lane_bits(std::uint32_t offset, int lane) const { return (word(1, offset) >> (8 * lane)) & 0xFF; }

  void clear_lane(int lane) const {
    clear_bits(1, kConfig, (kTriggerStatus | kAllDataWritten) << (8 * lane));
    clear_bits(1, kTrigSource, kTrigLock << (8 * lane));
    // The DMA state of the channels the lane captures starts afresh with it.
    const bool each = split();
    for (int channel = 0; channel < board_.adc_channels; ++channel) {
      if (each ? channel != lane : lane != 0) continue;
      clear_bits(map_of(channel), kAxiState, kAxiCaptured << pair_of(channel).axi_state_shift);
    }
  }

  // While split trigger is off, lane 0 (channel A) governs every channel.
  bool split() const { return board_.split_trigger && (word(1, kConfig) & kSplitTrigger); }

  void resolve() const {
    const bool each = split();
    for (int lane = 0; lane < (each ? board_.adc_channels : 1); ++lane) {
      const std::uint32_t config = lane_bits(kConfig, lane);
      const std::uint32_t source = lane_bits(kTrigSource, lane) & kSourceBits;
      // Only an armed lane still waiting captures: every lane write rewrites the
      // sources of all lanes, which must not capture a lane again.
      if (!(config & kStartWrite) || (config & kTriggerStatus) || source == 0) continue;
      capture(lane, source, each);
    }
  }

  bool budget_left() const {
    const long long budget = State::get().config_number(kTriggerBudget, -1);
    return budget < 0 || made() < budget;
  }
  long long made() const {
    const std::string text = State::get().read_file(kTriggersMade);
    return text.empty() ? 0 : std::stoll(text);
  }
  void count_capture() const {
    const std::string text = std::to_string(made() + 1);
    State::get().keep_file(kTriggersMade, text.data(), text.size());
  }

  // Each channel averages as its own lane says.
  Sampler sampler(int channel, std::uint64_t first, std::uint32_t decimation) const {
    return {InputPath(channel), first, decimation, (lane_bits(kAverage, channel) & 0x01) != 0};
  }

  std::array<std::uint64_t, 4> armed() const {
    std::array<std::uint64_t, 4> instants{};
    const std::string text = State::get().read_file(kArmed);
    std::size_t at = 0;
    for (auto& instant : instants) {
      const std::size_t end = text.find('\n', at);
      if (end == std::string::npos) break;
      instant = std::stoull(text.substr(at, end - at));
      at = end + 1;
    }
    return instants;
  }
  void set_armed(int lane, std::uint64_t ns) const {
    auto instants = armed();
    instants[static_cast<std::size_t>(lane)] = ns;
    std::string text;
    for (const auto instant : instants) text += std::to_string(instant) + "\n";
    State::get().keep_file(kArmed, text.data(), text.size());
  }

  // The decimated sample at which the trigger fires, counted from the arm instant;
  // it is looked for from sample `from` on, the instant the trigger could first fire.
  std::optional<std::uint64_t> find_trigger(std::uint32_t source, std::uint64_t first, std::uint64_t from,
                                            std::uint32_t decimation, std::uint64_t t_from) const {
    if (source == 1) return from;
    if (source == 6 || source == 7) {
      const auto edge = next_ext_trigger_edge(t_from, source == 6);
      if (!edge) return std::nullopt;
      const std::uint64_t at = sample_index(*edge, board_.adc_rate);
      const std::uint64_t k = (at - std::min(first, at)) / decimation;
      return k < from + kSearchEvaluations ? std::optional<std::uint64_t>(std::max(k, from)) : std::nullopt;
    }
    const auto level = level_source(source);
    if (!level || level->input >= board_.adc_channels) return std::nullopt;
    const int bits = board_.adc_bits;
    const std::uint32_t mask = (1u << bits) - 1;
    const std::int32_t threshold = word_code(reg(level->input, &PairRegisters::threshold), bits);
    const auto hysteresis = static_cast<std::int32_t>(reg(level->input, &PairRegisters::hysteresis) & mask);
    const Sampler input = sampler(level->input, first, decimation);
    bool ready = false;
    for (std::uint64_t k = from, end = from + input.search_samples(); k < end; ++k) {
      const std::int32_t code = input.at(k);
      if (level->rising) {
        if (ready && code >= threshold) return k;
        if (code < threshold - hysteresis) ready = true;
      } else {
        if (ready && code <= threshold) return k;
        if (code > threshold + hysteresis) ready = true;
      }
    }
    return std::nullopt;
  }

  void capture(int lane, std::uint32_t source, bool each) const {
    if (!budget_left()) return;
    const int governing = lane;  // channel index of the lane
    std::uint32_t decimation = reg(governing, &PairRegisters::decimation);
    if (decimation == 0) decimation = 1;
    // Samples are written from the arm instant on; the trigger can fire from now.
    const std::uint64_t t0 = now_ns();
    const std::uint64_t armed_at = std::min(armed()[static_cast<std::size_t>(lane)], t0);
    const std::uint64_t first = sample_index(armed_at, board_.adc_rate);
    const std::uint64_t from = (sample_index(t0, board_.adc_rate) - first) / decimation;
    const auto trigger = find_trigger(source, first, from, decimation, t0);
    if (!trigger) return;
    const std::uint64_t post = reg(governing, &PairRegisters::delay);
    const std::uint64_t ring_end = *trigger + post;
    std::uint64_t span_end = ring_end;

    // The rings continue after the sample last written, all at the governing
    // channel's positions.
    const std::uint32_t base = (reg(governing, &PairRegisters::write_pointer) + 1) & kRingMask;
    std::vector<int> channels;
    if (each) {
      channels.push_back(lane);
    } else {
      for (int c = 0; c < board_.adc_channels; ++c) channels.push_back(c);
    }
    const int bits = board_.adc_bits;
    for (const int channel : channels) {
      const Sampler input = sampler(channel, first, decimation);
      const std::uint64_t from = ring_end >= kRingMask ? ring_end - kRingMask : 0;
      for (std::uint64_t k = from; k <= ring_end; ++k) {
        const auto pos = static_cast<std::uint32_t>((base + k) & kRingMask);
        word(map_of(channel), pair_of(channel).ring + 4 * pos) = code_word(input.at(k), bits);
      }
      span_end = std::max(span_end, dma_capture(channel, input, *trigger));
    }
    set_reg(governing, &PairRegisters::write_pointer, static_cast<std::uint32_t>((base + ring_end) & kRingMask));
    set_reg(governing, &PairRegisters::trigger_pointer, static_cast<std::uint32_t>((base + *trigger) & kRingMask));
    set_reg(governing, &PairRegisters::pre_trigger,
            static_cast<std::uint32_t>(std::min<std::uint64_t>(*trigger, 0xFFFFFFFF)));
    set_bits(1, kConfig, (kTriggerStatus | kAllDataWritten) << (8 * lane));
    // A lane that fired disarms: its source reads 0 until software chooses one
    // again, so re-arming by start alone waits for that choice.
    clear_bits(1, kTrigSource, kSourceBits << (8 * lane));
    set_bits(1, kTrigSource, kTrigLock << (8 * lane));
    count_capture();

    const std::uint64_t end_ns = sample_instant_ns(first + (span_end + 1) * decimation, board_.adc_rate);
    if (end_ns > t0) advance_ns(end_ns - t0);
  }

  // A channel in DMA mode writes its samples as 16-bit words into its window, from
  // the start register up to the end register + 8, wrapping around it; never
  // outside the reserved region. Answers the last sample index written.
  std::uint64_t dma_capture(int channel, const Sampler& input, std::uint64_t trigger) const {
    if (!board_.dma || !(reg(channel, &PairRegisters::axi_enable) & 1)) return trigger;
    const std::uint64_t start = reg(channel, &PairRegisters::axi_start);
    const std::uint64_t end = std::uint64_t{reg(channel, &PairRegisters::axi_end)} + 8;
    if (end < start + 2) return trigger;
    const std::uint64_t samples = (end - start) / 2;
    const auto post = static_cast<std::int32_t>(reg(channel, &PairRegisters::axi_delay));
    const std::uint64_t last = trigger + static_cast<std::uint64_t>(std::max(post, 0));
    // Like the ring, the window goes on after the sample last written, so that a
    // pass armed straight after the previous one continues it without a seam.
    const std::uint64_t previous = reg(channel, &PairRegisters::axi_write_pointer);
    const std::uint64_t base = previous >= start && previous < end ? (previous - start) / 2 + 1 : 0;
    const auto address = [&](std::uint64_t k) { return start + 2 * ((base + k) % samples); };
    if (const auto region = reserved_region()) {
      // Only the samples still in the window at the end, and never more than the
      // region can hold.
      std::uint64_t from = last + 1 >= samples ? last + 1 - samples : 0;
      const std::uint64_t region_samples = (region->end - region->start) / 2;
      if (last + 1 - from > region_samples) from = last + 1 - region_samples;
      MemoryWriter out(*region);
      for (std::uint64_t k = from; k <= last; ++k) {
        out.put(address(k), static_cast<std::uint16_t>(code_word(input.at(k), board_.adc_bits)));
      }
    }
    set_reg(channel, &PairRegisters::axi_write_pointer, static_cast<std::uint32_t>(address(last)));
    set_reg(channel, &PairRegisters::axi_trigger_pointer, static_cast<std::uint32_t>(address(trigger)));
    set_bits(map_of(channel), kAxiState, kAxiCaptured << pair_of(channel).axi_state_shift);
    return last;
  }

  struct Region {
    std::uint64_t start, end;
  };

  static std::optional<Region> reserved_region() {
    const std::string node = State::get().read_file(files::kReservedMemoryNode);
    if (node.size() < 8) return std::nullopt;
    const auto big_endian = [&](std::size_t at) {
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(node[at + i]);
      return v;
    };
    const std::uint64_t start = big_endian(0);
    return Region{start, start + big_endian(4)};
  }

  // Little-endian words into the physical memory, through the FPGA's own access
  // (no mapping of the product's, no traffic log), in runs of adjacent words.
  class MemoryWriter {
   public:
    explicit MemoryWriter(const Region& region)
        : region_(region), fd_(::openat(State::get().dir_fd(), files::kDevMem, O_RDWR | O_CLOEXEC)) {}
    ~MemoryWriter() {
      flush();
      if (fd_ >= 0) ::close(fd_);
    }
    MemoryWriter(const MemoryWriter&) = delete;
    MemoryWriter& operator=(const MemoryWriter&) = delete;

    void put(std::uint64_t address, std::uint16_t value) {
      if (address < region_.start || address + 2 > region_.end) return;
      if (address != run_start_ + run_.size()) flush();
      if (run_.empty()) run_start_ = address;
      run_.push_back(static_cast<std::uint8_t>(value));
      run_.push_back(static_cast<std::uint8_t>(value >> 8));
    }

   private:
    void flush() {
      if (fd_ >= 0 && !run_.empty()) {
        [[maybe_unused]] const ssize_t n = ::pwrite(fd_, run_.data(), run_.size(), static_cast<off_t>(run_start_));
      }
      run_.clear();
    }

    Region region_;
    int fd_;
    std::uint64_t run_start_ = 0;
    std::vector<std::uint8_t> run_;
  };

  const FpgaBoard& board_;
};

}  // namespace

std::shared_ptr<BlockModel> make_acquisition_model(const FpgaBoard& board) {
  return std::make_shared<AcquisitionModel>(board);
}

}  // namespace sim
