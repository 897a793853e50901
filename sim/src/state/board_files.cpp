/*
 * Lays out a board's state directory and builds the binary images that go into it. default_board
 * assembles a specification in memory: an EEPROM with environment and calibration, peripheral
 * files and the reserved-memory node. create_board then writes it to disk, and ensure_board does
 * so when the configuration file is absent. That file is the completion mark, so it has to stay
 * the last one written. The file helpers below serve the rest of the simulator too: writes replace
 * a file by rename, and most failures to create or write are thrown as runtime_error.
 */
#include "board_files.h"

#include "periph_files.h"
#include "board_table/fpga_board.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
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

// Rounds up to whole pages, so that a mapping of the file has backing to its last byte. With
// 4096-byte pages, 5000 gives 8192, 4096 stays 4096 and 0 stays 0.
std::size_t uio_map_file_size(std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

// Each entry ends in a zero byte and one more zero ends the list: "a=1" and "b=2" take 4 + 4 + 1 =
// 9 bytes. An empty entry would read as the end of the list.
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
  // Checked before the copy, which has no bound of its own, and before the subtraction below,
  // which would wrap. A block of exactly kEnvCapacity is accepted and leaves nothing to zero.
  if (block.size() > kEnvCapacity) {
    throw std::invalid_argument("environment block runs into the factory zone");
  }
  std::vector<std::uint8_t> eeprom(kEepromSize, 0xFF);
  std::memcpy(eeprom.data() + kEnvOffset, block.data(), block.size());
  // The rest of the environment area reads as zeros, as a boot loader leaves it.
  std::memset(eeprom.data() + kEnvOffset + block.size(), 0, kEnvCapacity - block.size());
  return eeprom;
}

namespace {

// Lowest byte first, whatever the host's byte order. The caller must see that at + 4 stays within
// the image, as nothing is checked here.
void put_le32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

namespace {

// Gain words of gain 1.0: the legacy layouts count 1/100 of the full scale per
// 2^32, the universal layout per 2^28 (with the full scale always 1 V).
constexpr std::uint32_t kLegacyGainAt1V = 42949672;
constexpr std::uint32_t kLegacyGainAt2V = 85899345;
constexpr std::uint32_t kLegacyGainAt20V = 858993459;
// 2^28 / 100 = 2684354.56, cut to an integer.
constexpr std::uint32_t kUniversalGain = 2684354;

// The equalisation filters a board leaves production with: AA, BB, PP, KK.
constexpr std::array<std::uint32_t, 4> kFilterLow{0x7D93, 0x437C7, 0x2666, 0xD9999A};   // 1:1
constexpr std::array<std::uint32_t, 4> kFilterHigh{0x4205, 0x2F38B, 0x2666, 0xD9999A};  // 1:20

// Which image a board model's calibration is written in.
enum class Layout { v1, v2, v3, v4, universal };

// Models outside the listed ranges, such as 5 or 17, get v1, and so does the 0 that stands for an
// unknown board.
Layout layout_of(int model) {
  if (model == 3 || model == 4) return Layout::v4;
  if (model >= 8 && model <= 10) return Layout::v2;
  if (model >= 11 && model <= 16) return Layout::v3;
  if (model >= 20 && model <= 26) return Layout::universal;
  return Layout::v1;
}

void put_filters(std::vector<std::uint8_t>& image, std::size_t at, const std::array<std::uint32_t, 4>& filter) {
  for (std::size_t w = 0; w < filter.size(); ++w) put_le32(image, at + 4 * w, filter[w]);
}

// Two channels, the DAC in Hi-Z only; V4 has no 1:20 range and marks its stored
// filters with its own magic word.
std::vector<std::uint8_t> v1_image(bool v4) {
  // Starts as zeros, so each field not set below, the offsets included, reads as 0. Filters take
  // 16 bytes per channel: 60 to 91 for 1:1 and 92 to 123 for 1:20, which ends exactly at the image
  // size.
  std::vector<std::uint8_t> image(124, 0);
  image[0] = v4 ? 4 : 1;
  for (const std::size_t at : {16, 20}) put_le32(image, at, kLegacyGainAt20V);  // 1:1
  for (const std::size_t at : {32, 36}) put_le32(image, at, kLegacyGainAt1V);   // DAC
  put_le32(image, 48, v4 ? 0xDDCCBBAA : 0xAABBCCDD);
  for (std::size_t ch = 0; ch < 2; ++ch) put_filters(image, 60 + 16 * ch, kFilterLow);
  if (!v4) {
    for (const std::size_t at : {8, 12}) put_le32(image, at, kLegacyGainAt1V);  // 1:20
    for (std::size_t ch = 0; ch < 2; ++ch) put_filters(image, 92 + 16 * ch, kFilterHigh);
  }
  return image;
}

// Four channels, no DAC.
std::vector<std::uint8_t> v2_image() {
  std::vector<std::uint8_t> image(200, 0);
  image[0] = 3;
  // Gains step by 4 bytes per channel, filters by 32, with the 1:20 set before the 1:1 set. The
  // last filter starts at 88 + 32 * 3 = 184 and ends at 200, the image size.
  for (std::size_t ch = 0; ch < 4; ++ch) {
    put_le32(image, 8 + 4 * ch, kLegacyGainAt1V);    // 1:20
    put_le32(image, 24 + 4 * ch, kLegacyGainAt20V);  // 1:1
    put_filters(image, 72 + 32 * ch, kFilterHigh);
    put_filters(image, 88 + 32 * ch, kFilterLow);
  }
  return image;
}

// Both couplings, both DAC gains; no filters stored.
std::vector<std::uint8_t> v3_image() {
  std::vector<std::uint8_t> image(104, 0);
  image[0] = 2;
  for (const std::size_t at : {8, 12, 24, 28}) put_le32(image, at, kLegacyGainAt2V);    // DAC x1, x5
  for (const std::size_t at : {40, 44, 56, 60}) put_le32(image, at, kLegacyGainAt20V);  // 1:1 AC, DC
  for (const std::size_t at : {72, 76, 88, 92}) put_le32(image, at, kLegacyGainAt1V);   // 1:20 AC, DC
  return image;
}

// The universal image of the boards with a 50 Ohm DAC mode: DAC gain and offset
// (1-4), 1:1 (9-12) and 1:20 (17-20) gain and offset, filters (33-40, 49-56) and
// the 50 Ohm DAC (65-68), by item id.
std::vector<std::uint8_t> universal_image() {
  std::vector<std::pair<std::uint16_t, std::uint32_t>> items;
  const auto gain_and_offset = [&items](std::uint16_t first) {
    // Gains and offsets alternate: from first = 9, ids 9 and 11 get the gain, 10 and 12 get offset
    // 0.
    for (std::uint16_t id = first; id < first + 4; ++id) items.emplace_back(id, (id - first) % 2 ? 0 : kUniversalGain);
  };
  const auto filters = [&items](std::uint16_t first, const std::array<std::uint32_t, 4>& filter) {
    // Eight ids hold the same four words twice, once per channel: from 33, ids 33 to 36 and then
    // 37 to 40.
    for (std::uint16_t i = 0; i < 8; ++i) items.emplace_back(first + i, filter[i % 4]);
  };
  gain_and_offset(1);
  gain_and_offset(9);
  gain_and_offset(17);
  filters(33, kFilterLow);
  filters(49, kFilterHigh);
  gain_and_offset(65);
  // An 8-byte header, then 6 bytes per item: a two-byte id and a four-byte value. Four gain groups
  // of 4 and two filter groups of 8 make 32 items, hence 200 bytes. The count is stored in one
  // byte, so it must stay below 256.
  std::vector<std::uint8_t> image(8 + 6 * items.size(), 0);
  image[0] = 6;
  image[2] = static_cast<std::uint8_t>(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t at = 8 + 6 * i;
    image[at] = static_cast<std::uint8_t>(items[i].first);
    image[at + 1] = static_cast<std::uint8_t>(items[i].first >> 8);
    put_le32(image, at + 2, items[i].second);
  }
  return image;
}

}  // namespace

std::vector<std::uint8_t> nominal_calibration(std::string_view model_text) {
  const FpgaBoard* board = fpga_board(model_text);
  switch (layout_of(board ? board->model : 0)) {
    case Layout::v2: return v2_image();
    case Layout::v3: return v3_image();
    case Layout::v4: return v1_image(true);
    case Layout::universal: return universal_image();
    case Layout::v1: break;
  }
  return v1_image(false);
}

void put_nominal_calibration(std::vector<std::uint8_t>& eeprom, std::string_view model_text) {
  const auto calibration = nominal_calibration(model_text);
  // Both zones receive the same image. The copy overwrites in place and does not grow the vector,
  // so the EEPROM must already have its full size.
  for (const std::size_t zone : {kUserZone, kFactoryZone}) {
    std::copy(calibration.begin(), calibration.end(), eeprom.begin() + static_cast<std::ptrdiff_t>(zone));
  }
}

std::string reserved_memory_node(std::uint32_t start, std::uint32_t size) {
  std::string bytes;
  for (const std::uint32_t word : {start, size}) {
    // Highest byte first, as devicetree cells are stored: 0x01000000 becomes 01 00 00 00.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((word >> shift) & 0xFF));
  }
  return bytes;
}

BoardSpec default_board() {
  BoardSpec spec;
  spec.config["model"] = kDefaultModel;
  auto eeprom = eeprom_with_env(env_block({std::string("hw_rev=") + kDefaultModel,
                                           std::string("ethaddr=") + kDefaultMac}));
  // Has to follow eeprom_with_env, which builds a fresh image filled with 0xFF around the
  // environment.
  put_nominal_calibration(eeprom, kDefaultModel);
  spec.eeprom = std::move(eeprom);
  add_peripheral_files(spec);
  spec.files[kReservedMemoryNode] = reserved_memory_node(kReservedStart, kReservedSize);
  // Reaches to the end of the reserved region, since file offsets stand for physical addresses.
  // The start is widened first so that the sum cannot wrap at 32 bits.
  spec.devmem_size = std::uint64_t{kReservedStart} + kReservedSize;
  return spec;
}

namespace {

void make_dir(const std::string& path) {
  // A folder that already exists is fine, which lets make_folders and create_board run again over
  // the same directory.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  }
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// A file of `size` bytes that takes no room until written.
void make_sparse_file(const std::string& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  const int result = ::ftruncate(fd, static_cast<off_t>(size));
  ::close(fd);
  if (result != 0) throw std::runtime_error("cannot size " + path + ": " + std::strerror(errno));
}

}  // namespace

void write_file(const std::string& path, const void* data, std::size_t size) {
  // Written beside the target and renamed over it, so a reader sees the old content or the new,
  // never a half-written file. The process id keeps processes from sharing a temporary name.
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + tmp + ": " + std::strerror(errno));
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    // A write may take fewer bytes than asked, so the loop goes on from what is done. With size 0
    // it never runs and an empty file results.
    const ssize_t n = ::write(fd, bytes + done, size - done);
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

void make_folders(const std::string& dir, const std::string& relative) {
  // Makes each parent in turn and leaves the last component alone: "root/tmp/x" makes root and
  // root/tmp, not x.
  for (auto slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
    make_dir(dir + "/" + relative.substr(0, slash));
  }
}

void put_file(const std::string& dir, const std::string& relative, const void* data, std::size_t size) {
  make_folders(dir, relative);
  write_file(dir + "/" + relative, data, size);
}

std::optional<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened gives nullopt, an empty one an empty string.
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Depth first, because a folder must be empty before it can be removed; symlinks are removed
// themselves, not followed.
void remove_tree(const std::string& path) { ::nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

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
  for (const auto& [relative, content] : spec.files) put_file(dir, relative, content.data(), content.size());
  make_sparse_file(dir + "/" + kDevMem, spec.devmem_size);
  std::string faults;
  for (const auto& rule : spec.faults) faults += rule + "\n";
  write_file(dir + "/" + kFaults, faults.data(), faults.size());
  // The configuration goes last: its presence marks a complete directory.
  std::string config;
  for (const auto& [key, value] : spec.config) config += key + "=" + value + "\n";
  write_file(dir + "/" + kConfig, config.data(), config.size());
}

void ensure_board(const std::string& dir) {
  struct stat st {};
  // An existing configuration file leaves the directory as it is, so state from earlier runs
  // survives.
  if (::stat((dir + "/" + kConfig).c_str(), &st) != 0) create_board(dir, default_board());
}

}  // namespace sim::files
