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

#include "sim/signal.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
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
  // Both calibration zones hold the simulator's nominal calibration in the image
  // the model's board family is read from; otherwise they start erased.
  BoardBuilder& nominal_calibration();
  // The reserved memory region the device tree gives (default 0x1000000 bytes at
  // 0x1000000); "/dev/mem" reaches its end.
  BoardBuilder& reserved_memory(std::uint32_t start, std::uint32_t size);
  // The device-tree node's bytes exactly as given; nullopt: no node at all. The
  // physical memory stays as reserved_memory made it.
  BoardBuilder& reserved_memory_node(std::optional<std::vector<std::uint8_t>> bytes);
  // A fault rule: "<device> <op> [errno=N] [limit=N] [value=N] [skip=N] [times=N] [<arg>=N]...".
  BoardBuilder& fault(std::string rule);
  // Any other setting of the board (key=value in its configuration).
  BoardBuilder& config(std::string key, std::string value);

  // The analog side (channels 0-based, as hl_channel_t counts them); the same as
  // the Board setters of that name, in place from the start.
  BoardBuilder& input(int channel, const Signal& signal);
  BoardBuilder& noise(std::uint64_t seed, double amplitude);
  BoardBuilder& jumper(int channel, Range range);
  BoardBuilder& adc_error(int channel, Range range, bool ac, const ConverterError& error);
  BoardBuilder& dac_error(int channel, bool x5, bool fifty_ohm, const ConverterError& error);
  BoardBuilder& ext_trigger(std::vector<std::uint64_t> edges_ns, std::uint64_t period_ns = 0);
  BoardBuilder& clock_ns(std::uint64_t ns);
  BoardBuilder& relays(const RelayPositions& positions);

  Board build();
  // The same board in place of the one that HL_SIM_DIR (or the default directory)
  // names: the directory is emptied first, and refused when it holds files but no
  // board. The board stays when the handle goes. For helper programs.
  Board replace_current();

 private:
  // Writes the whole state directory of this board into `dir`.
  void create_in(const std::string& dir) const;
  // What is set through the handle once the directory exists.
  void set_up(Board& board) const;

  std::optional<std::string> hw_rev_;
  std::optional<std::string> mac_;
  std::optional<std::vector<std::string>> entries_;
  std::optional<std::vector<std::uint8_t>> env_bytes_;
  std::optional<std::size_t> eeprom_size_;
  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> patches_;
  bool no_eeprom_ = false;
  bool nominal_calibration_ = false;
  std::uint32_t reserved_start_;
  std::uint32_t reserved_size_;
  std::optional<std::optional<std::vector<std::uint8_t>>> reserved_node_;
  std::vector<std::string> faults_;
  std::map<std::string, std::string> config_;
  std::optional<std::uint64_t> clock_ns_;
  std::optional<RelayPositions> relays_;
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
  // Test-kit writes bypass the FPGA's models: a test can raise a bit the hardware
  // owns, such as an alarm.
  std::uint32_t reg(int map, std::uint32_t offset) const;
  void set_reg(int map, std::uint32_t offset, std::uint32_t value);
  // `count` consecutive words from `offset` on (a 16384-word table or ring in one go).
  std::vector<std::uint32_t> read_block(int map, std::uint32_t offset, std::size_t count) const;
  void write_block(int map, std::uint32_t offset, std::span<const std::uint32_t> words);

  // --- The analog side; channels 0-based --------------------------------------------
  // What the cable carries to a fast input (default: the generator output of the
  // same number, nothing where there is none).
  void set_input(int channel, const Signal& signal);
  // Deterministic noise: peak volts at the converter (default seed 1, 0.0002 V).
  void set_noise(std::uint64_t seed, double amplitude);
  // The range jumper of boards whose attenuator has no relay (default LV).
  void set_jumper(int channel, Range range);
  // The board's own errors, which calibration corrects (default none): the ADC of a
  // channel in one range and coupling, the DAC of a channel at one gain and load.
  void set_adc_error(int channel, Range range, bool ac, const ConverterError& error);
  void set_dac_error(int channel, bool x5, bool fifty_ohm, const ConverterError& error);
  // The external trigger input toggles at these instants (it starts low); with a
  // period the pattern repeats.
  void set_ext_trigger(const std::vector<std::uint64_t>& edges_ns, std::uint64_t period_ns = 0);

  // The board's virtual clock.
  std::uint64_t clock_ns() const;
  void set_clock_ns(std::uint64_t ns);

  // What the relay expander has latched.
  RelayPositions relays() const;

  // The voltage the generator drives at output `channel` at sample `index` of
  // `rate` Hz on the board's clock (sim/generator.h gives the rule); 0 V on a
  // board without a generator.
  double output_volts(int channel, std::uint64_t index, std::uint64_t rate) const;
  void set_relays(const RelayPositions& positions);

  // Physical memory as "/dev/mem" shows it, from physical address `address`.
  std::vector<std::uint8_t> physical_memory(std::uint64_t address, std::size_t size) const;
  void set_physical_memory(std::uint64_t address, const std::vector<std::uint8_t>& bytes);

  std::vector<std::uint8_t> eeprom() const;
  void write_eeprom(std::size_t offset, const std::vector<std::uint8_t>& bytes);

  // Changes take effect for this process at once and for every process started later.
  void add_fault(const std::string& rule);
  void clear_faults();
  void set_config(const std::string& key, const std::string& value);

  // The traffic recorded on one channel: "uio", "devmem", "reg", "i2c", "spi",
  // "spidev", "termios", "mii", "exec", "sleep" (the bytes on the serial line are
  // the peer's to record).
  std::vector<std::string> log(const std::string& channel) const;
  void clear_log(const std::string& channel);

  // Switches the register-access log (channel "reg") on for these UIO maps; an
  // empty list switches it off. Each product read or write of a register there
  // gives "read map=%d offset=0x%05X value=0x%08X" or the same with "write".
  void log_registers(std::vector<int> maps);

 private:
  friend class BoardBuilder;

  void update_config(const std::vector<std::pair<std::string, std::string>>& entries);

  std::string dir_;
  bool owned_ = true;
};

}  // namespace sim
