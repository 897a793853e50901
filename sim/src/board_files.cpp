/*
 * Lays out a board directory on disk: zeroed register maps, an optional EEPROM image, the fault
 * rules and the configuration. env_block and eeprom_with_env prepare the EEPROM bytes that a
 * BoardSpec carries, and create_board puts the files in place through write_file, which replaces a
 * file in one step.
 */
#include "board_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sim::files {

std::optional<std::size_t> uio_map_size(int index) {
  for (const auto& map : kUioMaps) {
    if (map.index == index) return map.size;
  }
  return std::nullopt;
}

std::string uio_map_file(int index) { return "uio/map" + std::to_string(index) + ".bin"; }

// Rounds up to whole pages, the unit in which files are mapped. With 4096-byte pages, 1 gives
// 4096, 4096 stays 4096 and 4097 gives 8192.
std::size_t uio_map_file_size(std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

// Each entry ends in a zero byte and one more zero closes the list: {"a=1", "b=2"} becomes 4 + 4 +
// 1 = 9 bytes, and an empty list a single zero.
std::vector<std::uint8_t> env_block(const std::vector<std::string>& entries) {
  std::vector<std::uint8_t> block;
  for (const auto& entry : entries) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(0);
  }
  block.push_back(0);
  return block;
}

std::vector<std::uint8_t> eeprom_with_env(const std::vector<std::uint8_t>& block) {
  // Also keeps the subtraction in the memset below from wrapping around.
  if (block.size() > kEnvCapacity) {
    throw std::invalid_argument("environment block runs into the factory zone");
  }
  std::vector<std::uint8_t> eeprom(kEepromSize, 0xFF);
  std::memcpy(eeprom.data() + kEnvOffset, block.data(), block.size());
  // The rest of the environment area reads as zeros, as a boot loader leaves it.
  std::memset(eeprom.data() + kEnvOffset + block.size(), 0, kEnvCapacity - block.size());
  return eeprom;
}

BoardSpec default_board() {
  BoardSpec spec;
  spec.config["model"] = kDefaultModel;
  spec.eeprom = eeprom_with_env(env_block({std::string("hw_rev=") + kDefaultModel,
                                           std::string("ethaddr=") + kDefaultMac}));
  return spec;
}

namespace {

void make_dir(const std::string& path) {
  // An existing directory is accepted, since mkdtemp may already have made it.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  }
}

}  // namespace

// Writes a temporary file beside the target and renames it over, so a reader opening the path
// finds the old content or the new, never a half-written mix. The process id in the name keeps two
// processes from sharing a temporary file.
void write_file(const std::string& path, const void* data, std::size_t size) {
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + tmp + ": " + std::strerror(errno));
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    // A signal that interrupts the call before any byte is written is no failure; short writes are
    // continued from done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + tmp);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    throw std::runtime_error("cannot rename " + tmp + ": " + std::strerror(errno));
  }
}

void create_board(const std::string& dir, const BoardSpec& spec) {
  make_dir(dir);
  make_dir(dir + "/uio");
  make_dir(dir + "/log");
  for (const auto& map : kUioMaps) {
    const std::vector<std::uint8_t> zeros(uio_map_file_size(map.size), 0);
    write_file(dir + "/" + uio_map_file(map.index), zeros.data(), zeros.size());
  }
  const std::string eeprom = dir + "/" + kEeprom;
  if (spec.eeprom) {
    write_file(eeprom, spec.eeprom->data(), spec.eeprom->size());
  } else {
    ::unlink(eeprom.c_str());
  }
  std::string faults;
  for (const auto& rule : spec.faults) faults += rule + "\n";
  write_file(dir + "/" + kFaults, faults.data(), faults.size());
  // The configuration goes last: its presence marks a complete directory.
  std::string config;
  for (const auto& [key, value] : spec.config) config += key + "=" + value + "\n";
  write_file(dir + "/" + kConfig, config.data(), config.size());
}

}  // namespace sim::files
