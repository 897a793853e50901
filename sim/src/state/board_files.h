#pragma once
// Layout of a simulated board's state directory, and the code that creates one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::files {

inline constexpr const char* kConfig = "board.conf";
inline constexpr const char* kFaults = "faults";
// The virtual clock: nanoseconds, 8 bytes little-endian.
inline constexpr const char* kClock = "clock.bin";
inline constexpr const char* kEeprom = "eeprom.bin";
// Physical memory behind "/dev/mem": file offsets are physical addresses, and the
// file reaches the reserved region's end.
inline constexpr const char* kDevMem = "devmem.bin";
// The device-tree node that gives the reserved region: two big-endian words, start
// and size.
inline constexpr const char* kReservedMemoryNode = "devicetree/reserved-memory/buffer@1000000/reg";
// Which UIO maps the register-access log records ("reg.log=0 4"; empty: none).
inline constexpr const char* kRegLogMaps = "reg.log";

// The identification EEPROM: 8 KiB, the boot loader's environment block at 6148,
// the factory calibration zone at 7168 (the 1024-byte block read from 6148 runs
// 4 bytes into it).
inline constexpr std::size_t kEepromSize = 8192;
inline constexpr std::size_t kEnvOffset = 6148;
inline constexpr std::size_t kFactoryZone = 7168;
inline constexpr std::size_t kEnvCapacity = kFactoryZone - kEnvOffset;
inline constexpr std::size_t kUserZone = 0;

// FPGA register maps of the UIO device and the bytes each exposes.
struct UioMap {
  int index;
  std::size_t size;
};
inline constexpr std::array<UioMap, 5> kUioMaps{{{0, 0x2000}, {1, 0x30000}, {2, 0x30000}, {4, 0x30}, {5, 0x20}}};
std::optional<std::size_t> uio_map_size(int index);
std::string uio_map_file(int index);
// What a map's backing file holds: its size rounded up to whole pages.
std::size_t uio_map_file_size(std::size_t size);

inline constexpr const char* kDefaultModel = "BRISCA_KA_v1.1";

// The reserved region of the default board.
inline constexpr std::uint32_t kReservedStart = 0x1000000;
inline constexpr std::uint32_t kReservedSize = 0x1000000;
// The node's bytes for a region.
std::string reserved_memory_node(std::uint32_t start, std::uint32_t size);
inline constexpr const char* kDefaultMac = "00:26:32:f0:12:34";

// The environment block: each entry followed by a NUL, then the empty entry.
std::vector<std::uint8_t> env_block(const std::vector<std::string>& entries);

// An erased EEPROM (all 0xFF) carrying the given environment block.
std::vector<std::uint8_t> eeprom_with_env(const std::vector<std::uint8_t>& block);

// The calibration a board leaves production with, in the image its model's board
// family is read from (V1, V2, V3, V4, or the universal list on the boards with a
// 50 Ohm DAC mode), at gain 1.0 and offset 0 with the nominal filters. A model
// text the simulator does not know gets the V1 image.
std::vector<std::uint8_t> nominal_calibration(std::string_view model_text);
// Writes it into both calibration zones of an EEPROM image.
void put_nominal_calibration(std::vector<std::uint8_t>& eeprom, std::string_view model_text);

struct BoardSpec {
  std::map<std::string, std::string> config;
  // Exact EEPROM content; nullopt means the EEPROM file does not exist.
  std::optional<std::vector<std::uint8_t>> eeprom;
  std::vector<std::string> faults;
  // Further files of the directory (sensor readings, LED triggers, the device-tree
  // node), by relative path.
  std::map<std::string, std::string> files;
  // Bytes of physical memory behind "/dev/mem" (left sparse: reads 0).
  std::uint64_t devmem_size = 0;
};

BoardSpec default_board();

// Writes a complete state directory (creating it when missing); existing files
// of the directory are replaced.
void create_board(const std::string& dir, const BoardSpec& spec);
// On first use of a directory (no configuration yet): the default, fully working board.
void ensure_board(const std::string& dir);

// Writes whole files atomically enough for a simulator: temp file then rename.
void write_file(const std::string& path, const void* data, std::size_t size);
// The same below `dir`, creating the folders of `relative` on its way.
void put_file(const std::string& dir, const std::string& relative, const void* data, std::size_t size);
// Creates the folders on the way to `relative` below `dir` (not `relative` itself).
void make_folders(const std::string& dir, const std::string& relative);
// A whole file; nullopt when it cannot be opened.
std::optional<std::string> read_file(const std::string& path);
// Removes a file, or a folder with everything below it.
void remove_tree(const std::string& path);

}  // namespace sim::files
