#pragma once
// Test-side helpers for the simulated board's peripherals: the chips on the I2C
// bus, the XADC readings, the LED triggers, the Ethernet PHY, the boot loader's
// environment tool and the sleeps.
//
//   auto board = sim::board().config(sim::kI2cChips, "mcp4716@0x60").build();
//   sim::set_i2c_chip_state(board, 0x60, {0xC6, 0x81, 0x00, 0xC0, 0x00, 0x00});
//   ... run the code under test ...
//   EXPECT_EQ(board.log("i2c"), (std::vector<std::string>{"0x60 send-byte 0x80"}));

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class Board;

// --- I2C bus "/dev/i2c-0" --------------------------------------------------------
// Which chips answer, as "<kind>@<address>" words; kinds: max7311 (relay port
// expander), mcp4706 / mcp4716 / mcp4726 (8/10/12-bit DAC), eeprom (4 KiB,
// two-byte word address), eeprom-wp (the same chip write-protected: it
// acknowledges writes and moves its pointer but stores nothing). Default:
// "max7311@0x20 mcp4716@0x60 eeprom@0x51", the expander at 0x21 on a
// BRISCA_KD_v1.2 board.
inline constexpr const char* kI2cChips = "i2c.chips";
// Addresses a kernel driver holds: binding them without force answers EBUSY.
// Default: "0x50".
inline constexpr const char* kI2cClaimed = "i2c.claimed";

// The state of the chip at an address; empty until the chip was first used (it
// then starts from its power-on state):
//   max7311  registers 0x00-0x08, the register pointer, then the latched position
//            of each pin pair 0/1 .. 14/15 (1: the lower pin latched it); a
//            10-byte state is read as registers with the boot positions
//   mcp47x6  the bytes a read answers: configuration with status bits, code, the
//            same for the EEPROM (4 bytes for the 8-bit part, 6 for the others)
//   eeprom, eeprom-wp   4096 memory bytes, then the address pointer (high byte first)
std::vector<std::uint8_t> i2c_chip_state(const Board& board, int address);
void set_i2c_chip_state(Board& board, int address, const std::vector<std::uint8_t>& state);

// --- XADC IIO files ----------------------------------------------------------------
// A file of "/sys/devices/soc0/axi/83c00000.xadc_wiz/iio:device1/" with its text.
void set_sensor(Board& board, const std::string& file, const std::string& text);
// Removes one file; with an empty name the whole directory.
void remove_sensor(Board& board, const std::string& file);

// --- LED-class LEDs ("led8" MMC, "led9" heartbeat) ----------------------------------
// The triggers the kernel offers besides "none", separated by blanks.
inline constexpr const char* kLedTriggers = "led.triggers";
std::string led_trigger(const Board& board, const std::string& led);
void set_led_trigger(Board& board, const std::string& led, const std::string& trigger);
void remove_led(Board& board, const std::string& led);

// --- Ethernet PHY of "eth0" -----------------------------------------------------------
inline constexpr const char* kPhyAddress = "phy.address";  // default 1
std::uint16_t phy_register(const Board& board, int reg);
void set_phy_register(Board& board, int reg, std::uint16_t value);

// --- "fw_printenv -n hw_rev" ------------------------------------------------------------
// What the tool prints (a newline follows a non-empty text); nullopt: it cannot
// be started. Without a setting it prints the board's model.
void set_hw_rev_tool(Board& board, const std::optional<std::string>& printed);

// --- sleeps ------------------------------------------------------------------------------
// Runs inside every sleep of this process, in the sleeping thread, after the sleep
// was recorded; an empty function removes it.
void on_sleep(std::function<void(unsigned microseconds)> hook);

}  // namespace sim
