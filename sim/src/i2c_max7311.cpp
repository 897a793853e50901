// The relay port expander: a 16-pin I2C port expander with register pairs for the
// input port, output port, polarity inversion and configuration of pins 0-7 and
// 8-15, and a time-out register. The command byte sets the register pointer; each
// data byte after it moves the pointer to the other register of its pair.
//
// State layout: registers 0x00-0x08, then the register pointer.
#include "i2c_chip.h"

namespace sim {

namespace {

enum Register : std::uint8_t {
  kInput0 = 0x00,
  kInput1 = 0x01,
  kOutput0 = 0x02,
  kPolarity0 = 0x04,
  kConfig0 = 0x06,
  kTimeout = 0x08,
};
constexpr std::size_t kPointer = 9;
constexpr std::size_t kStateSize = 10;
// Power-on: all pins inputs, output latches high, bus time-out enabled.
constexpr std::uint8_t kPowerOn[kStateSize] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00};

class Max7311 : public I2cChip {
 public:
  explicit Max7311(std::vector<std::uint8_t> state) : I2cChip(std::move(state)) {
    if (state_.size() != kStateSize) state_.assign(std::begin(kPowerOn), std::end(kPowerOn));
  }

  bool write(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) return true;
    if (bytes[0] > kTimeout) return false;
    state_[kPointer] = bytes[0];
    for (const std::uint8_t byte : bytes.subspan(1)) {
      const std::uint8_t reg = state_[kPointer];
      // The input port registers ignore writes.
      if (reg != kInput0 && reg != kInput1) state_[reg] = byte;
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

  void advance() {
    if (state_[kPointer] < kTimeout) state_[kPointer] ^= 1;
  }
};

}  // namespace

std::unique_ptr<I2cChip> make_max7311(std::vector<std::uint8_t> state) {
  return std::make_unique<Max7311>(std::move(state));
}

}  // namespace sim
