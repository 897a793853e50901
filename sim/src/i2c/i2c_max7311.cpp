// The relay port expander: a 16-pin I2C port expander with register pairs for the
// input port, output port, polarity inversion and configuration of pins 0-7 and
// 8-15, and a time-out register. The command byte sets the register pointer; each
// data byte after it moves the pointer to the other register of its pair.
//
// Its pins drive latching relays with two coils each (pin pairs 0/1, 2/3, ...):
// a pair latches when exactly one of its pins is driven high as an output and
// keeps its position while both are low.
//
// State layout: registers 0x00-0x08, the register pointer, then one byte per pin
// pair 0-7: 1 when the lower pin last latched it. A state of registers only (10
// bytes) reads with the positions the board boots with.
#include "i2c_chip.h"
#include "board_table/fpga_board.h"
#include "state/state.h"

#include <array>

namespace sim {

namespace {

enum Register : std::uint8_t {
  kInput0 = 0x00,
  kInput1 = 0x01,
  kOutput0 = 0x02,
  kOutput1 = 0x03,
  kPolarity0 = 0x04,
  kConfig0 = 0x06,
  kConfig1 = 0x07,
  kTimeout = 0x08,
};
constexpr std::size_t kPointer = 9;
constexpr std::size_t kRegisterBytes = 10;
constexpr std::size_t kPairs = 8;
constexpr std::size_t kStateSize = kRegisterBytes + kPairs;

// Relay pairs: coupling ch2 pins 0/1, ch1 2/3; attenuator ch2 4/5, ch1 6/7;
// output gain ch2 8/9, ch1 10/11. The lower pin latches AC, 1:1 and x5.
constexpr std::size_t kCouplingPair[2] = {1, 0};
constexpr std::size_t kAttenuatorPair[2] = {3, 2};
constexpr std::size_t kGainPair[2] = {5, 4};

// What a board boots with: DC, 1:1, x1.
constexpr std::array<std::uint8_t, kPairs> kBootPositions{0, 0, 1, 1, 0, 0, 0, 0};
// Power-on: all pins inputs, output latches high, bus time-out enabled.
constexpr std::uint8_t kPowerOn[kRegisterBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00};
// On boards with relays the boot has made every pin an output, driven low.
constexpr std::uint8_t kBooted[kRegisterBytes] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};

bool board_has_relays() {
  const FpgaBoard* board = fpga_board(State::get().config("model").value_or(""));
  return board && board->relays;
}

std::vector<std::uint8_t> full_state(std::vector<std::uint8_t> state) {
  if (state.size() == kStateSize) return state;
  if (state.size() != kRegisterBytes) {
    const std::uint8_t* start = board_has_relays() ? kBooted : kPowerOn;
    state.assign(start, start + kRegisterBytes);
  }
  state.insert(state.end(), kBootPositions.begin(), kBootPositions.end());
  return state;
}

class Max7311 : public I2cChip {
 public:
  explicit Max7311(std::vector<std::uint8_t> state) : I2cChip(full_state(std::move(state))) {}

  bool write(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) return true;
    if (bytes[0] > kTimeout) return false;
    state_[kPointer] = bytes[0];
    for (const std::uint8_t byte : bytes.subspan(1)) {
      const std::uint8_t reg = state_[kPointer];
      // The input port registers ignore writes.
      if (reg != kInput0 && reg != kInput1) state_[reg] = byte;
      latch();
      advance();
    }
    return true;
  }

  void read(std::span<std::uint8_t> bytes) override {
    for (std::uint8_t& byte : bytes) {
      const std::uint8_t reg = state_[kPointer];
      byte = reg <= kInput1 ? input(reg) : state_[reg];
      advance();
    }
  }

 private:
  // Output pins read their latch, input pins read high (nothing drives them).
  std::uint8_t input(std::uint8_t port) const {
    const std::uint8_t config = state_[kConfig0 + port];
    const std::uint8_t level = static_cast<std::uint8_t>((state_[kOutput0 + port] & ~config) | config);
    return static_cast<std::uint8_t>(level ^ state_[kPolarity0 + port]);
  }

  bool driven_high(std::size_t pin) const {
    const std::size_t port = pin / 8;
    const unsigned bit = 1u << (pin % 8);
    return (state_[kOutput0 + port] & bit) && !(state_[kConfig0 + port] & bit);
  }

  void latch() {
    for (std::size_t pair = 0; pair < kPairs; ++pair) {
      const bool lower = driven_high(2 * pair);
      const bool upper = driven_high(2 * pair + 1);
      if (lower != upper) state_[kRegisterBytes + pair] = lower ? 1 : 0;
    }
  }

  void advance() {
    if (state_[kPointer] < kTimeout) state_[kPointer] ^= 1;
  }
};

}  // namespace

std::unique_ptr<I2cChip> make_max7311(std::vector<std::uint8_t> state) {
  return std::make_unique<Max7311>(std::move(state));
}

RelayPositions relay_positions() {
  RelayPositions positions;
  const auto address = chip_address("max7311");
  if (!address) return positions;
  const std::string text = State::get().read_file(chip_state_file(*address));
  if (text.size() != kStateSize) return positions;
  const auto latched = [&](std::size_t pair) { return text[kRegisterBytes + pair] != 0; };
  for (std::size_t ch = 0; ch < 2; ++ch) {
    positions.ac[ch] = latched(kCouplingPair[ch]);
    positions.lv[ch] = latched(kAttenuatorPair[ch]);
    positions.x5[ch] = latched(kGainPair[ch]);
  }
  return positions;
}

std::vector<std::uint8_t> expander_state_with(std::vector<std::uint8_t> state, const RelayPositions& positions) {
  state = full_state(std::move(state));
  for (std::size_t ch = 0; ch < 2; ++ch) {
    state[kRegisterBytes + kCouplingPair[ch]] = positions.ac[ch];
    state[kRegisterBytes + kAttenuatorPair[ch]] = positions.lv[ch];
    state[kRegisterBytes + kGainPair[ch]] = positions.x5[ch];
  }
  return state;
}

}  // namespace sim
