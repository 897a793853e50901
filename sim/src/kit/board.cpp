// The test kit's handle on a simulated board: building one, and what a test sets on it and reads back.
#include "sim/board.h"

#include "fpga/fpga.h"
#include "fpga/signal_path.h"
#include "i2c/i2c_chip.h"
#include "state/board_files.h"
#include "state/sim_clock.h"
#include "state/state.h"
#include "state/text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// A file that cannot be read gives empty text, so eeprom(), log() and update_config() treat a
// missing file like an empty one.
std::string read_file(const std::string& path) { return files::read_file(path).value_or(""); }

void rewrite(const std::string& path, const std::string& text) { files::write_file(path, text.data(), text.size()); }

// `count` words of a block file in one transfer.
void access_map(const std::string& dir, int map, std::uint32_t offset, void* words, std::size_t count, bool write) {
  // An unknown map, an offset that is not a multiple of 4 or a run past the end is refused before
  // the file is opened, so a write cannot lengthen the map file. With offset 8 and count 2, bytes
  // is 8 and the file must hold at least 16.
  const auto size = files::uio_map_size(map);
  const std::size_t bytes = 4 * count;
  if (!size || offset % 4 != 0 || offset + bytes > files::uio_map_file_size(*size)) {
    throw std::out_of_range("no registers at map " + std::to_string(map) + " offset " + std::to_string(offset) +
                            " count " + std::to_string(count));
  }
  const int fd = ::open((dir + "/" + files::uio_map_file(map)).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("board map file missing");
  // The position goes with the call, so no seek is needed. The descriptor is closed before the
  // count is checked, so the throw below does not leak it.
  const ssize_t n = write ? ::pwrite(fd, words, bytes, offset) : ::pread(fd, words, bytes, offset);
  ::close(fd);
  // A failed call returns -1 and a partial one fewer than bytes; both end here.
  if (n != static_cast<ssize_t>(bytes)) throw std::runtime_error("board map file short");
}

// A setting's entries join the builder's configuration, replacing its earlier values.
void add_config(std::map<std::string, std::string>& config, const ConfigEntries& entries) {
  for (const auto& [key, value] : entries) config[key] = value;
}

}  // namespace

BoardBuilder::BoardBuilder() : reserved_start_(files::kReservedStart), reserved_size_(files::kReservedSize) {}

BoardBuilder& BoardBuilder::model(std::string hw_rev) {
  hw_rev_ = std::move(hw_rev);
  return *this;
}
BoardBuilder& BoardBuilder::mac(std::string ethaddr) {
  mac_ = std::move(ethaddr);
  return *this;
}
// These entries take the place of the default hw_rev and ethaddr pair, so mac() has no effect
// beside them, while model() still sets the configuration's model.
BoardBuilder& BoardBuilder::env_entries(std::vector<std::string> entries) {
  entries_ = std::move(entries);
  return *this;
}
// A raw block wins over env_entries(), whichever was called last.
BoardBuilder& BoardBuilder::env_bytes(std::vector<std::uint8_t> bytes) {
  env_bytes_ = std::move(bytes);
  return *this;
}
// The size is applied after all patches, so it can cut them off as well as pad the image with
// 0xFF.
BoardBuilder& BoardBuilder::eeprom_size(std::size_t size) {
  eeprom_size_ = size;
  return *this;
}
// Patches add up and are applied in call order; where two overlap, the later one wins.
BoardBuilder& BoardBuilder::eeprom_bytes(std::size_t offset, std::vector<std::uint8_t> bytes) {
  patches_.emplace_back(offset, std::move(bytes));
  return *this;
}
BoardBuilder& BoardBuilder::no_eeprom() {
  no_eeprom_ = true;
  return *this;
}
BoardBuilder& BoardBuilder::nominal_calibration() {
  nominal_calibration_ = true;
  return *this;
}
BoardBuilder& BoardBuilder::reserved_memory(std::uint32_t start, std::uint32_t size) {
  reserved_start_ = start;
  reserved_size_ = size;
  return *this;
}
// There are three cases: never called, create_in() generates the node from the reserved range;
// called with bytes, they become the node file as they are; called with nullopt, the board gets no
// node file.
BoardBuilder& BoardBuilder::reserved_memory_node(std::optional<std::vector<std::uint8_t>> bytes) {
  reserved_node_ = std::move(bytes);
  return *this;
}
BoardBuilder& BoardBuilder::fault(std::string rule) {
  // The rule is parsed only to reject a bad one at the call that gave it; the text itself is what
  // the board stores.
  if (!parse_fault(rule)) throw std::invalid_argument("bad fault rule: " + rule);
  faults_.push_back(std::move(rule));
  return *this;
}
BoardBuilder& BoardBuilder::config(std::string key, std::string value) {
  config_[std::move(key)] = std::move(value);
  return *this;
}

// This and the setters below only collect configuration entries; nothing reaches a file until
// create_in(). Board's setters of the same kind write the same entries to an existing board.
BoardBuilder& BoardBuilder::input(int channel, const Signal& signal) {
  add_config(config_, input_config(channel, signal));
  return *this;
}
BoardBuilder& BoardBuilder::noise(std::uint64_t seed, double amplitude) {
  add_config(config_, noise_config(seed, amplitude));
  return *this;
}
BoardBuilder& BoardBuilder::jumper(int channel, Range range) {
  add_config(config_, jumper_config(channel, range));
  return *this;
}
BoardBuilder& BoardBuilder::adc_error(int channel, Range range, bool ac, const ConverterError& error) {
  add_config(config_, adc_error_config(channel, range, ac, error));
  return *this;
}
BoardBuilder& BoardBuilder::dac_error(int channel, bool x5, bool fifty_ohm, const ConverterError& error) {
  add_config(config_, dac_error_config(channel, x5, fifty_ohm, error));
  return *this;
}
BoardBuilder& BoardBuilder::ext_trigger(std::vector<std::uint64_t> edges_ns, std::uint64_t period_ns) {
  add_config(config_, ext_trigger_config(edges_ns, period_ns));
  return *this;
}
BoardBuilder& BoardBuilder::clock_ns(std::uint64_t ns) {
  clock_ns_ = ns;
  return *this;
}
// Relay positions and the clock are not part of the board's files in create_in(); set_up() applies
// them once the board exists.
BoardBuilder& BoardBuilder::relays(const RelayPositions& positions) {
  relays_ = positions;
  return *this;
}

// Turns the collected settings into a board directory. It leaves HL_SIM_DIR and State alone, so a
// caller that wants the clock and relay settings must attach the board and then run set_up().
void BoardBuilder::create_in(const std::string& dir) const {
  files::BoardSpec spec = files::default_board();
  const std::string hw_rev = hw_rev_.value_or(files::kDefaultModel);
  spec.config["model"] = hw_rev;
  // Explicit entries come last, so config("model", ...) overrides the model in the configuration,
  // while the default environment and the calibration below still use hw_rev.
  for (const auto& [key, value] : config_) spec.config[key] = value;
  spec.faults = faults_;
  // Physical memory runs from address 0 to the end of the reserved range. The sum is made in 64
  // bits because it can pass 32: 0x80000000 + 0x80000000 is 0x100000000, which would wrap to 0.
  spec.devmem_size = std::uint64_t{reserved_start_} + reserved_size_;
  if (!reserved_node_) {
    spec.files[files::kReservedMemoryNode] = files::reserved_memory_node(reserved_start_, reserved_size_);
  } else if (*reserved_node_) {
    spec.files[files::kReservedMemoryNode] = std::string((*reserved_node_)->begin(), (*reserved_node_)->end());
  } else {
    spec.files.erase(files::kReservedMemoryNode);
  }
  if (no_eeprom_) {
    spec.eeprom.reset();
  } else {
    std::vector<std::uint8_t> block;
    if (env_bytes_) {
      block = *env_bytes_;
    } else if (entries_) {
      block = files::env_block(*entries_);
    } else {
      block = files::env_block({"hw_rev=" + hw_rev, "ethaddr=" + mac_.value_or(files::kDefaultMac)});
    }
    auto eeprom = files::eeprom_with_env(block);
    // Calibration goes in before the patches, so a test can overwrite single calibration bytes
    // with eeprom_bytes().
    if (nominal_calibration_) files::put_nominal_calibration(eeprom, hw_rev);
    for (const auto& [offset, bytes] : patches_) {
      // A patch past the end grows the image and fills the gap with 0xFF: 4 bytes at offset 110 of
      // a 100-byte image make it 114 bytes, with 100-109 set to 0xFF.
      if (offset + bytes.size() > eeprom.size()) eeprom.resize(offset + bytes.size(), 0xFF);
      std::memcpy(eeprom.data() + offset, bytes.data(), bytes.size());
    }
    if (eeprom_size_) eeprom.resize(*eeprom_size_, 0xFF);
    spec.eeprom = std::move(eeprom);
  }
  files::create_board(dir, spec);
}

Board BoardBuilder::build() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so pattern holds the real
  // directory name afterwards.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hl-sim-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  create_in(pattern);
  ::setenv("HL_SIM_DIR", pattern.c_str(), 1);
  // The files and HL_SIM_DIR come first, then State, then set_up(), whose setters throw unless
  // State serves this board's directory.
  State::reattach();
  Board board(pattern);
  set_up(board);
  return board;
}

void BoardBuilder::set_up(Board& board) const {
  if (clock_ns_) board.set_clock_ns(*clock_ns_);
  if (relays_) board.set_relays(*relays_);
}

// Builds the new board in the directory in use now, so its path stays the same. The old content is
// deleted first, and the returned handle does not own the directory.
Board BoardBuilder::replace_current() {
  const std::string dir = current_dir();
  if (DIR* listing = ::opendir(dir.c_str())) {
    bool other_files = false;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      // Every directory lists "." and "..", so these two do not count as content.
      other_files = other_files || (name != "." && name != "..");
    }
    ::closedir(listing);
    // This check guards the removal below: a directory with content but no board configuration is
    // refused, so a wrong path does not cost someone their files. An empty directory passes.
    if (other_files && !files::read_file(dir + "/" + files::kConfig)) {
      throw std::runtime_error(dir + " holds files but no simulated board");
    }
    files::remove_tree(dir);
  }
  create_in(dir);
  State::reattach();
  Board board(dir);
  // Without ownership the destructor leaves both the directory and HL_SIM_DIR as they are.
  board.owned_ = false;
  set_up(board);
  return board;
}

BoardBuilder board() { return BoardBuilder(); }

Board::Board(std::string dir) : dir_(std::move(dir)) {}

// A moved-from string may hold anything, so it is cleared by hand: the destructor takes an empty
// dir_ as nothing to do, and the directory is removed once only.
Board::Board(Board&& other) noexcept : dir_(std::move(other.dir_)), owned_(other.owned_) { other.dir_.clear(); }

// Gives a handle on the board in the current directory. It is not owned, so letting it go out of
// scope deletes nothing.
Board Board::attach() {
  Board board(current_dir());
  board.owned_ = false;
  files::ensure_board(board.dir_);
  return board;
}

Board::~Board() {
  if (dir_.empty() || !owned_) return;
  const char* current = std::getenv("HL_SIM_DIR");
  // HL_SIM_DIR may name another board by now. If a test builds A and then B, destroying A must
  // leave the process attached to B.
  if (current && dir_ == current) {
    ::unsetenv("HL_SIM_DIR");
    State::reattach();
  }
  // A value that starts with 1 keeps the directory for inspection; any other value, or none,
  // removes it.
  const char* keep = std::getenv("HL_SIM_KEEP");
  if (!(keep && *keep == '1')) files::remove_tree(dir_);
}

// Register access goes straight to the map file, so unlike the clock and relay calls it also works
// on a board the process is not attached to.
std::uint32_t Board::reg(int map, std::uint32_t offset) const {
  std::uint32_t word = 0;
  access_map(dir_, map, offset, &word, 1, false);
  return word;
}

void Board::set_reg(int map, std::uint32_t offset, std::uint32_t value) {
  access_map(dir_, map, offset, &value, 1, true);
}

std::vector<std::uint32_t> Board::read_block(int map, std::uint32_t offset, std::size_t count) const {
  std::vector<std::uint32_t> words(count);
  access_map(dir_, map, offset, words.data(), count, false);
  return words;
}

void Board::write_block(int map, std::uint32_t offset, std::span<const std::uint32_t> words) {
  // The transfer does not change the words; the file interface wants them writable.
  access_map(dir_, map, offset, const_cast<std::uint32_t*>(words.data()), words.size(), true);
}

void Board::set_input(int channel, const Signal& signal) { update_config(input_config(channel, signal)); }
void Board::set_noise(std::uint64_t seed, double amplitude) { update_config(noise_config(seed, amplitude)); }
void Board::set_jumper(int channel, Range range) { update_config(jumper_config(channel, range)); }
void Board::set_adc_error(int channel, Range range, bool ac, const ConverterError& error) {
  update_config(adc_error_config(channel, range, ac, error));
}
void Board::set_dac_error(int channel, bool x5, bool fifty_ohm, const ConverterError& error) {
  update_config(dac_error_config(channel, x5, fifty_ohm, error));
}
void Board::set_ext_trigger(const std::vector<std::uint64_t>& edges_ns, std::uint64_t period_ns) {
  update_config(ext_trigger_config(edges_ns, period_ns));
}

namespace {

// The clock and the relays are read through the simulator itself, which serves
// the board this process is attached to.
void require_attached(const std::string& dir) {
  if (State::get().dir() != dir) throw std::logic_error("the board " + dir + " is not the one HL_SIM_DIR names");
}

}  // namespace

std::uint64_t Board::clock_ns() const {
  require_attached(dir_);
  return now_ns();
}

void Board::set_clock_ns(std::uint64_t ns) {
  require_attached(dir_);
  set_now_ns(ns);
}

RelayPositions Board::relays() const {
  require_attached(dir_);
  return relay_positions();
}

double Board::output_volts(int channel, std::uint64_t index, std::uint64_t rate) const {
  require_attached(dir_);
  DacOutput* dac = fpga().dac();
  // An FPGA without a DAC gives 0 volts, not an error.
  if (!dac) return 0;
  dac->begin_sampling();
  return dac->volts(channel, {index, rate});
}

void Board::set_relays(const RelayPositions& positions) {
  require_attached(dir_);
  const auto address = chip_address("max7311");
  if (!address) throw std::logic_error("the board has no relay expander");
  const std::string file = dir_ + "/" + chip_state_file(*address);
  const std::string text = read_file(file);
  // Only the latched positions of the two channels change; the expander's registers and pointer
  // stay. For example, ac[0] is pair 1 and lands in byte 10 + 1 = 11. Content of an unexpected
  // size is first replaced by a full start state.
  const auto state = expander_state_with({text.begin(), text.end()}, positions);
  files::put_file(dir_, chip_state_file(*address), state.data(), state.size());
}

std::vector<std::uint8_t> Board::physical_memory(std::uint64_t address, std::size_t size) const {
  std::vector<std::uint8_t> bytes(size, 0);
  const int fd = ::open((dir_ + "/" + files::kDevMem).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("board physical memory missing");
  const ssize_t n = ::pread(fd, bytes.data(), size, static_cast<off_t>(address));
  ::close(fd);
  // Reading across the end of the file comes up short, so the count alone shows a range that does
  // not fit.
  if (n != static_cast<ssize_t>(size)) throw std::out_of_range("beyond the board's physical memory");
  return bytes;
}

void Board::set_physical_memory(std::uint64_t address, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open((dir_ + "/" + files::kDevMem).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("board physical memory missing");
  struct stat st {};
  // A write past the end would grow the file instead of failing, so the range is checked against
  // its size first. A range outside leaves n at -1 and throws below, even when there are no bytes
  // to write.
  const bool inside = ::fstat(fd, &st) == 0 && address + bytes.size() <= static_cast<std::uint64_t>(st.st_size);
  const ssize_t n = inside ? ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(address)) : -1;
  ::close(fd);
  if (n != static_cast<ssize_t>(bytes.size())) throw std::out_of_range("beyond the board's physical memory");
}

std::vector<std::uint8_t> Board::eeprom() const {
  const std::string text = read_file(dir_ + "/" + files::kEeprom);
  return {text.begin(), text.end()};
}

// Reads the whole image, patches it and writes it back. Like the builder's patches, a write past
// the end grows it with 0xFF in the gap.
void Board::write_eeprom(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
  auto content = eeprom();
  if (offset + bytes.size() > content.size()) content.resize(offset + bytes.size(), 0xFF);
  std::memcpy(content.data() + offset, bytes.data(), bytes.size());
  files::write_file(dir_ + "/" + files::kEeprom, content.data(), content.size());
}

void Board::add_fault(const std::string& rule) {
  // A bad rule throws before the file is touched, so the stored list holds what it did.
  if (!parse_fault(rule)) throw std::invalid_argument("bad fault rule: " + rule);
  rewrite(dir_ + "/" + files::kFaults, read_file(dir_ + "/" + files::kFaults) + rule + "\n");
  State::reattach();
}

void Board::clear_faults() {
  rewrite(dir_ + "/" + files::kFaults, "");
  State::reattach();
}

void Board::set_config(const std::string& key, const std::string& value) { update_config({{key, value}}); }

// Drops the old lines of the given keys and appends the new ones at the end; other lines keep
// their order. All entries go in with one rewrite and one reattach.
void Board::update_config(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  const std::string text = read_file(dir_ + "/" + files::kConfig);
  for (const auto line : split_lines(text)) {
    bool replaced = false;
    // The "=" belongs to the match, so setting key "a" replaces "a=1" but keeps "ab=1".
    for (const auto& entry : entries) replaced = replaced || line.starts_with(entry.first + "=");
    if (!replaced) out.append(line).push_back('\n');
  }
  for (const auto& [key, value] : entries) out += key + "=" + value + "\n";
  rewrite(dir_ + "/" + files::kConfig, out);
  State::reattach();
}

std::vector<std::string> Board::log(const std::string& channel) const {
  const std::string text = read_file(dir_ + "/log/" + channel + ".log");
  const auto lines = split_lines(text);
  return {lines.begin(), lines.end()};
}

// The result is ignored, so clearing a log that was never written is no error.
void Board::clear_log(const std::string& channel) { ::unlink((dir_ + "/log/" + channel + ".log").c_str()); }

void Board::log_registers(std::vector<int> maps) {
  std::string list;
  // Maps 0 and 2 give "0 2". The list replaces the earlier one, and an empty vector stores an
  // empty value.
  for (const int map : maps) list += (list.empty() ? "" : " ") + std::to_string(map);
  set_config(files::kRegLogMaps, list);
}

}  // namespace sim
