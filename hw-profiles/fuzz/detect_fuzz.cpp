// Feeds arbitrary bytes to board-model detection as the EEPROM's environment
// block: an input is what the EEPROM file holds from byte 6148 on, so one shorter
// than the block's 1024 bytes is a file that ends early. Detection reads it
// through the simulated board's EEPROM file, by the same stdio calls as on the
// board. Beyond running cleanly: the loaded profile is none or one of the 27
// records, with both texts ending inside their fields; status, model and texts
// are what a reading of the block by the rules gives, with the tests' own table
// of model texts; and a second detection of the same bytes answers the same.
#include "board_tables.h"
#include "hl_hw_profiles.h"
#include "hp_internal.h"
#include "sim/board.h"
#include "state/board_files.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kEnvOffset = 6148;

sim::Board& board() {
  static sim::Board board = sim::board().build();
  return board;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "detection fuzz: %s\n", what);
  std::abort();
}

bool ends_inside(const char* field, std::size_t size) { return std::memchr(field, '\0', size) != nullptr; }

std::string lower(const char* text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// What a detection left: its status, the loaded record and the record's texts.
struct Seen {
  int status;
  const hl_HPProfile_t* profile;
  std::string model_text;
  std::string mac;

  bool operator==(const Seen&) const = default;
};

Seen detect() {
  Seen seen{hp_cmn_Init(), hp_cmn_GetLoadedProfile(), "", ""};
  const hl_HPProfile_t* p = seen.profile;
  if (!p) return seen;
  if (p != hp::builtin_profile(p->board_model)) fail("the loaded profile is no built-in record");
  if (!ends_inside(p->board_model_eeprom, sizeof p->board_model_eeprom) ||
      !ends_inside(p->board_eth_mac, sizeof p->board_eth_mac)) {
    fail("a kept text runs past its field");
  }
  seen.model_text = p->board_model_eeprom;
  seen.mac = p->board_eth_mac;
  return seen;
}

// The block read by the rules, apart from the product's code: entries up to the
// first empty one, each ended by a NUL within the bytes read (a cut entry is not
// taken), split at the first "="; the last usable value of each key counts.
struct Expected {
  std::optional<std::string> hw_rev;
  std::optional<std::string> mac;
};

Expected read_by_the_rules(const std::uint8_t* data, std::size_t size) {
  const std::string block(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 1024));
  Expected expected;
  std::size_t at = 0;
  while (at < block.size()) {
    const std::size_t nul = block.find('\0', at);
    if (nul == std::string::npos || nul == at) break;
    const std::string entry = block.substr(at, nul - at);
    at = nul + 1;
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = entry.substr(0, equals);
    const std::string value = entry.substr(equals + 1);
    if (key == "hw_rev" && !value.empty() && value.size() <= 253) expected.hw_rev = value;
    if (key == "ethaddr" && !value.empty() && value.size() <= 18) expected.mac = value;
  }
  return expected;
}

std::optional<int> model_of(const std::string& text) {
  const auto& texts = tables::model_texts();
  const auto known = std::find_if(texts.begin(), texts.end(),
                                  [&](const tables::ModelText& t) { return t.text == lower(text.c_str()); });
  if (known == texts.end()) return std::nullopt;
  return known->model;
}

void check(const Seen& before, const Seen& seen, const Expected& expected) {
  if (seen.status != (expected.hw_rev ? HL_HP_OK : HL_HP_ERR_NO_HW_REV)) fail("another status than the rules give");
  const auto model = expected.hw_rev ? model_of(*expected.hw_rev) : std::nullopt;
  if (!model) {
    if (seen.profile != before.profile || seen.model_text != before.model_text) fail("no model, yet the profile changed");
    return;
  }
  if (!seen.profile || static_cast<int>(seen.profile->board_model) != *model) fail("not the model the text names");
  if (seen.model_text != *expected.hw_rev) fail("the model text is not kept as stored");
  if (expected.mac && seen.mac != *expected.mac) fail("the MAC text is not kept");
}

// The loaded profile as the previous input left it, without detecting.
Seen detect_nothing_yet() {
  const hl_HPProfile_t* p = hp_cmn_GetLoadedProfile();
  return {HL_HP_OK, p, p ? p->board_model_eeprom : "", p ? p->board_eth_mac : ""};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  board();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> eeprom(kEnvOffset, 0xFF);
  eeprom.insert(eeprom.end(), data, data + size);
  sim::files::write_file(board().dir() + "/" + sim::files::kEeprom, eeprom.data(), eeprom.size());
  const Seen before = detect_nothing_yet();
  const Seen first = detect();
  check(before, first, read_by_the_rules(data, size));
  if (detect() != first) fail("a second detection answered otherwise");
  return 0;
}
