// The trigger-level DAC: a single-channel I2C DAC of 8, 10 or 12 bits with a
// volatile and a non-volatile (EEPROM) copy of its configuration and code.
//
// Configuration bits: 0 gain, 1-2 power-down, 3-4 reference. A read returns the
// volatile configuration with the ready and power-on status bits above it, the
// volatile code, then the same for the EEPROM: four bytes for the 8-bit part (code
// in one byte), six for the others (code left-justified in two bytes). Those bytes
// are the chip's state; a longer read repeats them.
//
// Writes, by the first byte's top bits:
//   00 PD1 PD0 d d d d, then one byte   volatile code and power-down (fast write)
//   010 config, then two code bytes       volatile configuration and code
//   011 config, then two code bytes       volatile and EEPROM
//   100 config                            volatile configuration only
#include "i2c_chip.h"

namespace sim {

namespace {

constexpr std::uint8_t kStatus = 0xC0;  // ready, powered on
constexpr std::uint8_t kConfigBits = 0x1F;
constexpr std::uint8_t kPowerDownBits = 0x06;

class Mcp47x6 : public I2cChip {
 public:
  Mcp47x6(int bits, std::vector<std::uint8_t> state) : I2cChip(std::move(state)), bits_(bits) {
    if (state_.size() != answer_size()) {
      state_.assign(answer_size(), 0);
      state_[0] = kStatus;
      state_[half()] = kStatus;
    }
  }

  bool write(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) return true;
    const std::uint8_t first = bytes[0];
    if ((first >> 6) == 0) {
      // A fast write that stops after its first byte changes nothing.
      if (bytes.size() < 2) return true;
      const std::uint8_t config = static_cast<std::uint8_t>((volatile_config() & ~kPowerDownBits) | ((first >> 3) & kPowerDownBits));
      set(0, config, fast_code(first, bytes[1]));
      return true;
    }
    switch (first >> 5) {
      case 0b010:
        if (bytes.size() >= 3) set(0, first & kConfigBits, left_justified(bytes[1], bytes[2]));
        return true;
      case 0b011:
        if (bytes.size() >= 3) {
          set(0, first & kConfigBits, left_justified(bytes[1], bytes[2]));
          set(half(), first & kConfigBits, left_justified(bytes[1], bytes[2]));
        }
        return true;
      case 0b100:
        state_[0] = static_cast<std::uint8_t>(kStatus | (first & kConfigBits));
        return true;
      default:
        return true;
    }
  }

  void read(std::span<std::uint8_t> bytes) override {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = state_[i % state_.size()];
  }

 private:
  std::size_t answer_size() const { return bits_ == 8 ? 4 : 6; }
  std::size_t half() const { return answer_size() / 2; }
  std::uint8_t volatile_config() const { return state_[0] & kConfigBits; }
  std::uint16_t max_code() const { return static_cast<std::uint16_t>((1u << bits_) - 1); }

  std::uint16_t fast_code(std::uint8_t first, std::uint8_t second) const {
    switch (bits_) {
      case 8: return second;
      case 10: return static_cast<std::uint16_t>(((first & 0x0F) << 6) | (second >> 2));
      default: return static_cast<std::uint16_t>(((first & 0x0F) << 8) | second);
    }
  }

  std::uint16_t left_justified(std::uint8_t high, std::uint8_t low) const {
    return static_cast<std::uint16_t>(((high << 8) | low) >> (16 - bits_));
  }

  // One half of the answer: configuration byte, then the code.
  void set(std::size_t at, std::uint8_t config, std::uint16_t code) {
    code &= max_code();
    state_[at] = static_cast<std::uint8_t>(kStatus | config);
    if (bits_ == 8) {
      state_[at + 1] = static_cast<std::uint8_t>(code);
      return;
    }
    const auto word = static_cast<std::uint16_t>(code << (16 - bits_));
    state_[at + 1] = static_cast<std::uint8_t>(word >> 8);
    state_[at + 2] = static_cast<std::uint8_t>(word);
  }

  int bits_;
};

}  // namespace

std::unique_ptr<I2cChip> make_mcp47x6(int bits, std::vector<std::uint8_t> state) {
  return std::make_unique<Mcp47x6>(bits, std::move(state));
}

}  // namespace sim
