/*
 * Reads and sets a board's I2C chip states, sensors, LED triggers and PHY registers through the
 * files in its directory. The functions keep no copy: each read opens the file again, and a
 * missing file counts as empty. The hardware revision tool is set through the board's
 * configuration instead, and the sleep hook takes no board at all.
 */
#include "sim/periph.h"

#include "sim/board.h"
#include "devices/platform_hooks.h"
#include "i2c/i2c_chip.h"
#include "state/board_files.h"
#include "state/periph_files.h"

#include <stdexcept>
#include <unistd.h>

namespace sim {

namespace {

files::PhyRegisters phy_registers(const Board& board) {
  return files::decode_phy_registers(files::read_file(board.dir() + "/" + files::kPhyRegisters).value_or(""));
}

// The signed check must come before the callers' cast to size_t, which would turn -1 into a huge
// index.
void check_phy_register(int reg) {
  if (reg < 0 || reg > 31) throw std::out_of_range("no PHY register " + std::to_string(reg));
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
  // An empty name removes the whole sensor directory.
  files::remove_tree(file.empty() ? dir : dir + "/" + file);
}

std::string led_trigger(const Board& board, const std::string& led) {
  return files::read_file(board.dir() + "/" + files::led_trigger_file(led)).value_or("");
}

void set_led_trigger(Board& board, const std::string& led, const std::string& trigger) {
  files::put_file(board.dir(), files::led_trigger_file(led), trigger.data(), trigger.size());
}

void remove_led(Board& board, const std::string& led) {
  ::unlink((board.dir() + "/" + files::led_trigger_file(led)).c_str());
}

std::uint16_t phy_register(const Board& board, int reg) {
  check_phy_register(reg);
  return phy_registers(board)[static_cast<std::size_t>(reg)];
}

void set_phy_register(Board& board, int reg, std::uint16_t value) {
  check_phy_register(reg);
  // One file holds all registers, so the others are decoded and written back with the changed one.
  auto registers = phy_registers(board);
  registers[static_cast<std::size_t>(reg)] = value;
  const std::string bytes = files::encode_phy_registers(registers);
  files::put_file(board.dir(), files::kPhyRegisters, bytes.data(), bytes.size());
}

// Without a value the tool is set to fail, and an fw_env.hw_rev entry from an earlier call stays
// in the configuration.
void set_hw_rev_tool(Board& board, const std::optional<std::string>& printed) {
  board.set_config("fw_env.start", printed ? "ok" : "fail");
  if (printed) board.set_config("fw_env.hw_rev", *printed);
}

void on_sleep(std::function<void(unsigned microseconds)> hook) { set_sleep_hook(std::move(hook)); }

}  // namespace sim
