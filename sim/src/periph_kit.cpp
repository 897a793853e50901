/*
 * Reads and changes a board's peripherals through the files of its state directory, so each call
 * works on what is stored there and keeps no copy between calls. Writers go through put_file,
 * which makes missing folders and replaces the file whole; readers treat a missing file as empty.
 */
#include "sim/periph.h"

#include "board_files.h"
#include "i2c_chip.h"
#include "periph_files.h"
#include "platform_hooks.h"
#include "sim/board.h"

#include <stdexcept>
#include <unistd.h>

namespace sim {

namespace {

std::string led_file(const std::string& led) { return std::string(files::kLedDir) + "/" + led + "/trigger"; }

std::vector<std::uint8_t> phy_bytes(const Board& board) {
  const std::string text = files::read_file(board.dir() + "/" + files::kPhyRegisters).value_or("");
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // 32 registers of two bytes each. A missing or short file is padded with zeros, so callers can
  // index up to byte 63 unchecked.
  bytes.resize(64, 0);
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> i2c_chip_state(const Board& board, int address) {
  const std::string text = files::read_file(board.dir() + "/" + chip_state_file(address)).value_or("");
  return {text.begin(), text.end()};
}

void set_i2c_chip_state(Board& board, int address, const std::vector<std::uint8_t>& state) {
  files::put_file(board.dir(), chip_state_file(address), state.data(), state.size());
}

void set_sensor(Board& board, const std::string& file, const std::string& text) {
  files::put_file(board.dir(), std::string(files::kXadcDir) + "/" + file, text.data(), text.size());
}

void remove_sensor(Board& board, const std::string& file) {
  const std::string dir = board.dir() + "/" + files::kXadcDir;
  // An empty name removes the whole sensor folder, not one reading.
  files::remove_tree(file.empty() ? dir : dir + "/" + file);
}

std::string led_trigger(const Board& board, const std::string& led) {
  return files::read_file(board.dir() + "/" + led_file(led)).value_or("");
}

void set_led_trigger(Board& board, const std::string& led, const std::string& trigger) {
  files::put_file(board.dir(), led_file(led), trigger.data(), trigger.size());
}

void remove_led(Board& board, const std::string& led) { ::unlink((board.dir() + "/" + led_file(led)).c_str()); }

std::uint16_t phy_register(const Board& board, int reg) {
  if (reg < 0 || reg > 31) throw std::out_of_range("no PHY register " + std::to_string(reg));
  const auto bytes = phy_bytes(board);
  // Low byte first: register 3 lies in bytes 6 and 7, and 0x34, 0x12 there read as 0x1234.
  return static_cast<std::uint16_t>(bytes[2 * reg] | (bytes[2 * reg + 1] << 8));
}

void set_phy_register(Board& board, int reg, std::uint16_t value) {
  if (reg < 0 || reg > 31) throw std::out_of_range("no PHY register " + std::to_string(reg));
  // The file holds the whole register set, so it is read, patched in two bytes and written back;
  // the other registers keep their values.
  auto bytes = phy_bytes(board);
  bytes[2 * reg] = static_cast<std::uint8_t>(value);
  bytes[2 * reg + 1] = static_cast<std::uint8_t>(value >> 8);
  files::put_file(board.dir(), files::kPhyRegisters, bytes.data(), bytes.size());
}

void set_hw_rev_tool(Board& board, const std::optional<std::string>& printed) {
  board.set_config("fw_env.start", printed ? "ok" : "fail");
  // Without a printed value the start is marked as failing and fw_env.hw_rev is not touched.
  if (printed) board.set_config("fw_env.hw_rev", *printed);
}

void on_sleep(std::function<void(unsigned microseconds)> hook) { set_sleep_hook(std::move(hook)); }

}  // namespace sim
