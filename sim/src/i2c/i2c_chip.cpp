/*
 * Finds which chip answers at a bus address and moves its registers between the state directory
 * and a chip object. The chip list is looked up again on each call and no chip object is kept
 * here, so load_chip() builds a new one from the saved bytes, and what a message changes lasts
 * only once save_chip() has stored it.
 */
#include "i2c_chip.h"

#include "board_table/fpga_board.h"
#include "state/board_files.h"
#include "state/state.h"
#include "state/text.h"

#include <cstdio>
#include <string_view>

namespace sim {

namespace {

// Chip lists and claimed addresses: words separated by blanks or commas.
std::vector<std::string_view> words(std::string_view text) { return split_words(text, " ,\t"); }

std::optional<int> parse_address(std::string_view text) {
  const auto value = parse_number(text);
  if (!value || *value < 0 || *value > 0x7F) return std::nullopt;
  return static_cast<int>(*value);
}

// Without a configured list the board carries its three chips; the relay expander
// of the BRISCA_KD_v1.2 boards answers at 0x21.
std::string chip_list() {
  auto& state = State::get();
  if (auto list = state.config("i2c.chips")) return *list;
  return "max7311@" + hex(static_cast<unsigned>(expander_address(state.config("model").value_or(""))), 2) +
         " mcp4716@0x60 eeprom@0x51";
}

std::optional<std::string> chip_kind(int address) {
  // Kept in a local because the words are views into this string.
  const std::string list = chip_list();
  for (auto word : words(list)) {
    const auto at = word.find('@');
    if (at == std::string_view::npos) continue;
    // A malformed or out-of-range address parses to nullopt, which equals no int, so that word is
    // skipped.
    if (parse_address(word.substr(at + 1)) == address) return std::string(word.substr(0, at));
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> chip_address(std::string_view kind) {
  const std::string list = chip_list();
  for (auto word : words(list)) {
    const auto at = word.find('@');
    // The first word of the kind decides: if its address is malformed the result is nullopt, even
    // when a later word is valid.
    if (at != std::string_view::npos && word.substr(0, at) == kind) return parse_address(word.substr(at + 1));
  }
  return std::nullopt;
}

// The name depends on the address alone (0x51 gives "i2c/0x51.bin"), so another kind configured
// there is handed the same bytes.
std::string chip_state_file(int address) {
  char name[32];
  std::snprintf(name, sizeof name, "i2c/0x%02x.bin", address);
  return name;
}

std::unique_ptr<I2cChip> load_chip(int address) {
  const auto kind = chip_kind(address);
  if (!kind) return nullptr;
  const auto text = State::get().read_file(chip_state_file(address));
  std::vector<std::uint8_t> state(text.begin(), text.end());
  if (*kind == "max7311") return make_max7311(std::move(state));
  if (*kind == "mcp4706") return make_mcp47x6(8, std::move(state));
  if (*kind == "mcp4716") return make_mcp47x6(10, std::move(state));
  if (*kind == "mcp4726") return make_mcp47x6(12, std::move(state));
  if (*kind == "eeprom") return make_eeprom(std::move(state), true);
  if (*kind == "eeprom-wp") return make_eeprom(std::move(state), false);
  // An unknown kind counts as an absent chip, which the bus reports as ENXIO.
  return nullptr;
}

void save_chip(int address, const I2cChip& chip) {
  State::get().keep_file(chip_state_file(address), chip.state().data(), chip.state().size());
}

bool address_claimed(int address) {
  // A configured list replaces the default, so 0x50 stays claimed only if it is listed again.
  const auto list = State::get().config("i2c.claimed").value_or("0x50");
  for (auto word : words(list)) {
    if (parse_address(word) == address) return true;
  }
  return false;
}

}  // namespace sim
