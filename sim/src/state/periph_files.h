#pragma once
// Where the simulated peripherals keep their state in the state directory, and the
// files a default board starts with.

#include "board_files.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim::files {

// XADC IIO attribute files, one number as text each.
inline constexpr const char* kXadcDir = "xadc";
// LED-class LEDs: leds/<name>/trigger holds the active trigger's name.
inline constexpr const char* kLedDir = "leds";
std::string led_trigger_file(std::string_view led);
// The Ethernet PHY's 32 registers, 16-bit little-endian each.
inline constexpr const char* kPhyRegisters = "phy/eth0.bin";
using PhyRegisters = std::array<std::uint16_t, 32>;
// Registers the file does not reach read 0.
PhyRegisters decode_phy_registers(std::string_view bytes);
std::string encode_phy_registers(const PhyRegisters& registers);

// The XADC readings and LED triggers of a working board.
void add_peripheral_files(BoardSpec& spec);

}  // namespace sim::files
