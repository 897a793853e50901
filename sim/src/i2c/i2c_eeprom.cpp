// A 4 KiB I2C EEPROM with a two-byte word address and 32-byte pages: a write sets
// the address pointer from its first two bytes and stores the rest within that
// page (wrapping at the page end); a read continues from the pointer. With its
// write-protect pin held high the chip still acknowledges every byte and moves
// its pointer, but its memory keeps what it held.
//
// State layout: the 4096 memory bytes, then the pointer (high byte first).
#include "i2c_chip.h"

namespace sim {

namespace {

constexpr std::size_t kSize = 4096;
constexpr std::size_t kPage = 32;

class Eeprom : public I2cChip {
 public:
  Eeprom(std::vector<std::uint8_t> state, bool stores) : I2cChip(std::move(state)), stores_(stores) {
    if (state_.size() != kSize + 2) {
      state_.assign(kSize, 0xFF);
      state_.push_back(0);
      state_.push_back(0);
    }
  }

  bool write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() < 2) return true;
    std::size_t address = ((std::size_t{bytes[0]} << 8) | bytes[1]) % kSize;
    const std::size_t page = address - address % kPage;
    for (const std::uint8_t byte : bytes.subspan(2)) {
      if (stores_) state_[address] = byte;
      address = page + (address + 1) % kPage;
    }
    set_pointer(address);
    return true;
  }

  void read(std::span<std::uint8_t> bytes) override {
    std::size_t address = pointer();
    for (std::uint8_t& byte : bytes) {
      byte = state_[address];
      address = (address + 1) % kSize;
    }
    set_pointer(address);
  }

 private:
  std::size_t pointer() const { return ((std::size_t{state_[kSize]} << 8) | state_[kSize + 1]) % kSize; }
  void set_pointer(std::size_t address) {
    state_[kSize] = static_cast<std::uint8_t>(address >> 8);
    state_[kSize + 1] = static_cast<std::uint8_t>(address);
  }

  bool stores_;
};

}  // namespace

std::unique_ptr<I2cChip> make_eeprom(std::vector<std::uint8_t> state, bool stores) {
  return std::make_unique<Eeprom>(std::move(state), stores);
}

}  // namespace sim
