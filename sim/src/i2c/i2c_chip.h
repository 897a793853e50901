#pragma once
// Chips on the simulated I2C bus "/dev/i2c-0".
//
// The configuration key "i2c.chips" lists them as "<kind>@<address>" words
// (kinds: max7311, mcp4706, mcp4716, mcp4726, eeprom, eeprom-wp); each chip's state (its
// registers and address pointer, in the layout its maker documents) is a file of
// the state directory, so it outlives the process that changed it.

#include "sim/signal.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class I2cChip {
 public:
  explicit I2cChip(std::vector<std::uint8_t> state) : state_(std::move(state)) {}
  virtual ~I2cChip() = default;

  // One write message (the bytes after the address byte); false when the chip
  // does not acknowledge a byte.
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
  // One read message.
  virtual void read(std::span<std::uint8_t> bytes) = 0;

  const std::vector<std::uint8_t>& state() const { return state_; }

 protected:
  std::vector<std::uint8_t> state_;
};

// Chip makers; an empty state means the chip's power-on state.
std::unique_ptr<I2cChip> make_max7311(std::vector<std::uint8_t> state);
std::unique_ptr<I2cChip> make_mcp47x6(int bits, std::vector<std::uint8_t> state);
// An EEPROM that does not store keeps its memory through every write.
std::unique_ptr<I2cChip> make_eeprom(std::vector<std::uint8_t> state, bool stores);

// The chip answering at a 7-bit address with its saved state, or nullptr.
std::unique_ptr<I2cChip> load_chip(int address);
void save_chip(int address, const I2cChip& chip);

// The address of the first chip of a kind in the bus's chip list.
std::optional<int> chip_address(std::string_view kind);

// Addresses a kernel driver holds (I2C_SLAVE answers EBUSY for them).
bool address_claimed(int address);

// The state file of the chip at an address, relative to the state directory.
std::string chip_state_file(int address);

// What the relay expander that the chip list names has latched: the relays the
// analog side of the board switches by.
RelayPositions relay_positions();
// Its state file's content with the positions replaced (registers kept, or the
// board's boot registers where there were none).
std::vector<std::uint8_t> expander_state_with(std::vector<std::uint8_t> state, const RelayPositions& positions);

}  // namespace sim
