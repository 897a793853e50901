/*
 * Builds a simulated board as a directory of plain files and lets a test read and change it
 * through them. The builder's setters just record settings; nothing reaches the disk until
 * create_in turns them into a BoardSpec and files::create_board writes it. A Board holds a path
 * and an ownership flag, so registers, EEPROM, faults, configuration and logs are read from the
 * files at each call. Changes to faults or configuration are written first and followed by
 * State::reattach.
 */
#include "sim/board.h"

#include "board_files.h"
#include "state.h"
#include "text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace sim {

namespace {

std::string read_file(const std::string& path) { return files::read_file(path).value_or(""); }

void rewrite(const std::string& path, const std::string& text) { files::write_file(path, text.data(), text.size()); }

void access_map(const std::string& dir, int map, std::uint32_t offset, void* word, bool write) {
  const auto size = files::uio_map_size(map);
  // The limit is the page-rounded file size, not the map's nominal size: in a 4096-byte file the
  // last word sits at offset 4092.
  if (!size || offset % 4 != 0 || offset + 4 > files::uio_map_file_size(*size)) {
    throw std::out_of_range("no register at map " + std::to_string(map) + " offset " + std::to_string(offset));
  }
  const int fd = ::open((dir + "/" + files::uio_map_file(map)).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("board map file missing");
  const ssize_t n = write ? ::pwrite(fd, word, 4, offset) : ::pread(fd, word, 4, offset);
  ::close(fd);
  if (n != 4) throw std::runtime_error("board map file short");
}

}  // namespace

BoardBuilder::BoardBuilder() = default;

BoardBuilder& BoardBuilder::model(std::string hw_rev) {
  hw_rev_ = std::move(hw_rev);
  return *this;
}
BoardBuilder& BoardBuilder::mac(std::string ethaddr) {
  mac_ = std::move(ethaddr);
  return *this;
}
BoardBuilder& BoardBuilder::env_entries(std::vector<std::string> entries) {
  entries_ = std::move(entries);
  return *this;
}
BoardBuilder& BoardBuilder::env_bytes(std::vector<std::uint8_t> bytes) {
  env_bytes_ = std::move(bytes);
  return *this;
}
BoardBuilder& BoardBuilder::eeprom_size(std::size_t size) {
  eeprom_size_ = size;
  return *this;
}
// Patches are kept in call order, so where two overlap the later one wins.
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
BoardBuilder& BoardBuilder::fault(std::string rule) {
  // Checked here so that a malformed rule throws at the call that supplied it, before any
  // directory exists.
  if (!parse_fault(rule)) throw std::invalid_argument("bad fault rule: " + rule);
  faults_.push_back(std::move(rule));
  return *this;
}
BoardBuilder& BoardBuilder::config(std::string key, std::string value) {
  config_[std::move(key)] = std::move(value);
  return *this;
}

void BoardBuilder::create_in(const std::string& dir) const {
  files::BoardSpec spec = files::default_board();
  const std::string hw_rev = hw_rev_.value_or(files::kDefaultModel);
  spec.config["model"] = hw_rev;
  // Applied after the model, so an explicit "model" setting replaces it in the configuration while
  // the default environment block still carries hw_rev.
  for (const auto& [key, value] : config_) spec.config[key] = value;
  spec.faults = faults_;
  if (no_eeprom_) {
    spec.eeprom.reset();
  } else {
    std::vector<std::uint8_t> block;
    // Raw bytes win over entries, and entries over the default block; with either of the first
    // two, the MAC and model given to the builder do not enter the EEPROM.
    if (env_bytes_) {
      block = *env_bytes_;
    } else if (entries_) {
      block = files::env_block(*entries_);
    } else {
      block = files::env_block({"hw_rev=" + hw_rev, "ethaddr=" + mac_.value_or(files::kDefaultMac)});
    }
    auto eeprom = files::eeprom_with_env(block);
    // Goes in before the patches, so a test can start from nominal calibration and overwrite
    // single bytes of it.
    if (nominal_calibration_) files::put_nominal_calibration(eeprom);
    for (const auto& [offset, bytes] : patches_) {
      if (offset + bytes.size() > eeprom.size()) eeprom.resize(offset + bytes.size(), 0xFF);
      std::memcpy(eeprom.data() + offset, bytes.data(), bytes.size());
    }
    // Comes last and can therefore cut off patched bytes as well as pad with 0xFF, the erased
    // state.
    if (eeprom_size_) eeprom.resize(*eeprom_size_, 0xFF);
    spec.eeprom = std::move(eeprom);
  }
  files::create_board(dir, spec);
}

Board BoardBuilder::build() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hl-sim-test-XXXXXX";
  // mkdtemp replaces the X's in place, so from here on pattern is the name of the new directory.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  create_in(pattern);
  ::setenv("HL_SIM_DIR", pattern.c_str(), 1);
  State::reattach();
  return Board(pattern);
}

Board BoardBuilder::replace_current() {
  const std::string dir = current_dir();
  if (DIR* listing = ::opendir(dir.c_str())) {
    bool other_files = false;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      other_files = other_files || (name != "." && name != "..");
    }
    ::closedir(listing);
    // Guards the recursive delete below: a directory with entries is removed only if it holds the
    // configuration file that marks a board. An empty directory passes.
    if (other_files && !files::read_file(dir + "/" + files::kConfig)) {
      throw std::runtime_error(dir + " holds files but no simulated board");
    }
    files::remove_tree(dir);
  }
  create_in(dir);
  State::reattach();
  Board board(dir);
  // The directory was there before this object, so the destructor must leave it in place.
  board.owned_ = false;
  return board;
}

BoardBuilder board() { return BoardBuilder(); }

Board::Board(std::string dir) : dir_(std::move(dir)) {}

// Clearing the source's path makes its destructor return at once; otherwise the directory would be
// removed while the new object still uses it.
Board::Board(Board&& other) noexcept : dir_(std::move(other.dir_)), owned_(other.owned_) { other.dir_.clear(); }

Board Board::attach() {
  Board board(current_dir());
  board.owned_ = false;
  files::ensure_board(board.dir_);
  return board;
}

Board::~Board() {
  if (dir_.empty() || !owned_) return;
  const char* current = std::getenv("HL_SIM_DIR");
  // A board built later may have pointed HL_SIM_DIR elsewhere, and then the variable must stay as
  // it is.
  if (current && dir_ == current) {
    ::unsetenv("HL_SIM_DIR");
    State::reattach();
  }
  const char* keep = std::getenv("HL_SIM_KEEP");
  // A value of HL_SIM_KEEP that starts with '1' leaves the files for inspection.
  if (!(keep && *keep == '1')) files::remove_tree(dir_);
}

std::uint32_t Board::reg(int map, std::uint32_t offset) const {
  std::uint32_t word = 0;
  access_map(dir_, map, offset, &word, false);
  return word;
}

void Board::set_reg(int map, std::uint32_t offset, std::uint32_t value) { access_map(dir_, map, offset, &value, true); }

std::vector<std::uint8_t> Board::eeprom() const {
  const std::string text = read_file(dir_ + "/" + files::kEeprom);
  return {text.begin(), text.end()};
}

// A gap before the new bytes is filled with 0xFF: 2 bytes at offset 12 of a 10-byte content give
// 14 bytes, with 10 and 11 at 0xFF. A missing EEPROM file counts as empty and is created.
void Board::write_eeprom(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
  auto content = eeprom();
  if (offset + bytes.size() > content.size()) content.resize(offset + bytes.size(), 0xFF);
  std::memcpy(content.data() + offset, bytes.data(), bytes.size());
  files::write_file(dir_ + "/" + files::kEeprom, content.data(), content.size());
}

void Board::add_fault(const std::string& rule) {
  if (!parse_fault(rule)) throw std::invalid_argument("bad fault rule: " + rule);
  rewrite(dir_ + "/" + files::kFaults, read_file(dir_ + "/" + files::kFaults) + rule + "\n");
  State::reattach();
}

void Board::clear_faults() {
  rewrite(dir_ + "/" + files::kFaults, "");
  State::reattach();
}

void Board::set_config(const std::string& key, const std::string& value) {
  std::string out;
  const std::string text = read_file(dir_ + "/" + files::kConfig);
  for (const auto line : split_lines(text)) {
    // Comparing with the '=' included keeps longer keys that merely begin with this one; earlier
    // lines for the key are dropped, so it ends up in the file once.
    if (!line.starts_with(key + "=")) out.append(line).push_back('\n');
  }
  out += key + "=" + value + "\n";
  rewrite(dir_ + "/" + files::kConfig, out);
  State::reattach();
}

std::vector<std::string> Board::log(const std::string& channel) const {
  const std::string text = read_file(dir_ + "/log/" + channel + ".log");
  const auto lines = split_lines(text);
  return {lines.begin(), lines.end()};
}

void Board::clear_log(const std::string& channel) { ::unlink((dir_ + "/log/" + channel + ".log").c_str()); }

}  // namespace sim
