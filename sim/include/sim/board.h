#pragma once
// Test-side handle on a simulated board.
//
//   auto board = sim::board().model("BRISCA_KD_v1.2").fault("uio mmap map=4 errno=12").build();
//   ... run the code under test (in this process or as a child process) ...
//   EXPECT_EQ(board.reg(0, 0x30), 0x5u);
//
// build() creates a fresh state directory, points HL_SIM_DIR at it (so this process
// and every child it starts use that board) and removes it again when the handle
// goes (set HL_SIM_KEEP=1 to keep it for a post-mortem).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class Board;

class BoardBuilder {
 public:
  BoardBuilder();

  // The "hw_rev" and "ethaddr" texts of the environment block (both stored as given).
  BoardBuilder& model(std::string hw_rev);
  BoardBuilder& mac(std::string ethaddr);
  // The environment block's entries exactly as given, instead of hw_rev/ethaddr.
  BoardBuilder& env_entries(std::vector<std::string> entries);
  // The bytes at the environment block's offset exactly as given.
  BoardBuilder& env_bytes(std::vector<std::uint8_t> bytes);
  // The EEPROM file's size (shorter files cut the content, longer ones pad with 0xFF).
  BoardBuilder& eeprom_size(std::size_t size);
  // Bytes placed into the EEPROM image after the environment block was written.
  BoardBuilder& eeprom_bytes(std::size_t offset, std::vector<std::uint8_t> bytes);
  // No EEPROM file at all.
  BoardBuilder& no_eeprom();
  // Both calibration zones hold the simulator's nominal calibration (the legacy
  // layout of the default model's board family); otherwise they start erased.
  BoardBuilder& nominal_calibration();
  // A fault rule: "<device> <op> [errno=N] [limit=N] [value=N] [skip=N] [times=N] [<arg>=N]...".
  BoardBuilder& fault(std::string rule);
  // Any other setting of the board (key=value in its configuration).
  BoardBuilder& config(std::string key, std::string value);

  Board build();
  // The same board in place of the one that HL_SIM_DIR (or the default directory)
  // names: the directory is emptied first, and refused when it holds files but no
  // board. The board stays when the handle goes. For helper programs.
  Board replace_current();

 private:
  // Writes the whole state directory of this board into `dir`.
  void create_in(const std::string& dir) const;

  std::optional<std::string> hw_rev_;
  std::optional<std::string> mac_;
  std::optional<std::vector<std::string>> entries_;
  std::optional<std::vector<std::uint8_t>> env_bytes_;
  std::optional<std::size_t> eeprom_size_;
  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> patches_;
  bool no_eeprom_ = false;
  bool nominal_calibration_ = false;
  std::vector<std::string> faults_;
  std::map<std::string, std::string> config_;
};

BoardBuilder board();

class Board {
 public:
  explicit Board(std::string dir);
  Board(Board&& other) noexcept;
  Board& operator=(Board&&) = delete;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  ~Board();

  // A handle on the board that HL_SIM_DIR (or the default directory) names, given
  // the default board when it has none yet; the board stays when the handle goes.
  // For helper programs that serve a board other programs use.
  static Board attach();

  const std::string& dir() const { return dir_; }

  // A 32-bit register of UIO map `map` at byte offset `offset`, as the board holds it.
  std::uint32_t reg(int map, std::uint32_t offset) const;
  void set_reg(int map, std::uint32_t offset, std::uint32_t value);

  std::vector<std::uint8_t> eeprom() const;
  void write_eeprom(std::size_t offset, const std::vector<std::uint8_t>& bytes);

  // Changes take effect for this process at once and for every process started later.
  void add_fault(const std::string& rule);
  void clear_faults();
  void set_config(const std::string& key, const std::string& value);

  // The traffic recorded on one channel: "uio", "i2c", "spi", "spidev", "termios", "mii",
  // "exec", "sleep" (the bytes on the serial line are the peer's to record).
  std::vector<std::string> log(const std::string& channel) const;
  void clear_log(const std::string& channel);

 private:
  friend class BoardBuilder;

  std::string dir_;
  bool owned_ = true;
};

}  // namespace sim
