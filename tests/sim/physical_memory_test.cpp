// The reserved memory region as the board shows it: the device-tree node that gives
// it and "/dev/mem", whose file offsets are physical addresses.
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

// The address in the path is that of the default region. A board given another region keeps the
// same path, and only the bytes in the node change.
constexpr const char* kNode = "/sys/firmware/devicetree/base/reserved-memory/buffer@1000000/reg";

// The node's content as a reader gets it; nullopt when it cannot be opened.
std::optional<std::vector<std::uint8_t>> node_bytes() {
  const int fd = platform::open(kNode, O_RDONLY);
  if (fd < 0) return std::nullopt;
  // This is longer than any node content used here, so one read gets it whole and the result shows
  // its true length.
  std::vector<std::uint8_t> bytes(64);
  const ssize_t n = platform::read(fd, bytes.data(), bytes.size());
  platform::close(fd);
  // A failed read gives an empty vector; nullopt is kept for a node that does not open.
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

// Maps `length` bytes of physical memory at `physical` through "/dev/mem".
struct Window {
  int fd = -1;
  void* base = MAP_FAILED;
  std::size_t length = 0;

  // On failure base stays MAP_FAILED, so a test checks base before it uses bytes(). The destructor
  // undoes only the steps that succeeded, the mapping before the descriptor, and the log checked
  // below expects that order.
  Window(off_t physical, std::size_t size) : length(size) {
    fd = platform::open("/dev/mem", O_RDWR | O_SYNC);
    if (fd >= 0) base = platform::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, physical);
  }
  ~Window() {
    if (base != MAP_FAILED) platform::munmap(base, length);
    if (fd >= 0) platform::close(fd);
  }
  auto* bytes() const { return static_cast<volatile std::uint8_t*>(base); }
};

TEST(PhysicalMemory, TheDefaultBoardGivesItsRegionAsTwoBigEndianWords) {
  auto board = sim::board().build();
  // Address and size are both 0x01000000, so the region ends at 0x2000000 and 0x1FFFFFF is its
  // last byte.
  EXPECT_EQ(node_bytes(), (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}));
  // The memory reaches the region's end and no further.
  EXPECT_NO_THROW(board.physical_memory(0x1FFFFFF, 1));
  EXPECT_THROW(board.physical_memory(0x2000000, 1), std::out_of_range);
}

TEST(PhysicalMemory, TheNodeHoldsWhatTheBoardWasGiven) {
  struct Case {
    const char* what;
    // The table holds builders, not boards: each board is built in the loop and gone before the
    // next, so the node read is that row's own.
    sim::BoardBuilder builder;
    std::optional<std::vector<std::uint8_t>> node;
  };
  Case cases[] = {
      {"a region of its own", std::move(sim::board().reserved_memory(0x12345000, 0x00ABC000)),
       std::vector<std::uint8_t>{0x12, 0x34, 0x50, 0x00, 0x00, 0xAB, 0xC0, 0x00}},
      {"no node", std::move(sim::board().reserved_memory_node(std::nullopt)), std::nullopt},
      {"7 bytes", std::move(sim::board().reserved_memory_node(std::vector<std::uint8_t>(7, 0x11))),
       std::vector<std::uint8_t>(7, 0x11)},
      {"16 bytes", std::move(sim::board().reserved_memory_node(std::vector<std::uint8_t>(16, 0x22))),
       std::vector<std::uint8_t>(16, 0x22)},
  };
  for (auto& c : cases) {
    auto board = c.builder.build();
    errno = 0;
    EXPECT_EQ(node_bytes(), c.node) << c.what;
    if (!c.node) {
      EXPECT_EQ(errno, ENOENT) << c.what;
    }
  }
}

// The device's traffic with descriptor numbers left out.
std::vector<std::string> traffic(const sim::Board& board) {
  std::vector<std::string> lines;
  for (auto line : board.log("devmem")) {
    // Descriptor numbers can vary between runs, so "fd=7" becomes "fd=*". When the number ends the
    // line, as after a close, find_first_not_of gives npos; the count is then huge and replace
    // stops at the end of the string.
    if (const auto at = line.find("fd="); at != std::string::npos) {
      line.replace(at + 3, line.find_first_not_of("0123456789", at + 3) - at - 3, "*");
    }
    lines.push_back(line);
  }
  return lines;
}

std::string hex(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

TEST(PhysicalMemory, BytesWrittenThroughAMappingLieAtTheirPhysicalAddress) {
  auto board = sim::board().build();
  const long page = platform::page_size();
  const off_t physical = 0x1000000 + 2 * page;
  {
    // The inner block ends the window before the log is read, so munmap and close are in it. The
    // byte written must stay in the memory after the unmapping.
    Window window(physical, 0x100);
    ASSERT_NE(window.base, MAP_FAILED) << std::strerror(errno);
    window.bytes()[3] = 0xA7;
    board.set_physical_memory(static_cast<std::uint64_t>(physical) + 0x10, {0x5C});
    EXPECT_EQ(window.bytes()[0x10], 0x5C) << "the test kit sees the same memory";
  }
  EXPECT_EQ(board.physical_memory(static_cast<std::uint64_t>(physical), 4), (std::vector<std::uint8_t>{0, 0, 0, 0xA7}));
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%X", static_cast<unsigned>(O_RDWR | O_SYNC));
  EXPECT_EQ(traffic(board), (std::vector<std::string>{"open fd=* flags=" + std::string(flags),
                                                      "mmap fd=* offset=" + hex(physical) + " length=0x100",
                                                      "munmap offset=" + hex(physical) + " length=0x100",
                                                      "close fd=*"}));
}

TEST(PhysicalMemory, AMappingIsPlainMemoryNotARegisterBlock) {
  auto board = sim::board().build();
  // Register logging is asked for first, so that the empty logs at the end say something about the
  // mapping.
  board.log_registers({0, 1, 2, 4, 5});
  Window window(0x1000000, 0x1000);
  ASSERT_NE(window.base, MAP_FAILED);
  auto* words = static_cast<volatile std::uint32_t*>(window.base);
  platform::reg_write(&words[2], 0x600DF00D);
  EXPECT_EQ(platform::reg_read(&words[2]), 0x600DF00Du);
  // Word 2 starts at byte 8, and the memory holds it little-endian, low byte 0x0D first.
  EXPECT_EQ(board.physical_memory(0x1000008, 4), (std::vector<std::uint8_t>{0x0D, 0xF0, 0x0D, 0x60}));
  EXPECT_TRUE(board.log("reg").empty());
  EXPECT_TRUE(board.log("uio").empty());
}

TEST(PhysicalMemory, OnlyWholePagesOfTheBoardsMemoryCanBeMapped) {
  auto board = sim::board().build();
  const long page = platform::page_size();
  const int fd = platform::open("/dev/mem", O_RDWR | O_SYNC);
  ASSERT_GE(fd, 0);
  struct Case {
    off_t physical;
    std::size_t length;
    bool maps;
  };
  // The memory ends at 0x2000000. Its last page maps in full, but one byte more would need another
  // page beyond the end.
  const Case cases[] = {
      {0x1000000 + page / 2, 0x100, false},  // not a page boundary
      {0x2000000 - page, static_cast<std::size_t>(page), true},
      {0x2000000 - page, static_cast<std::size_t>(page) + 1, false},  // past the memory's end
      {0x2000000, 0x100, false},
      {0x1000000, 0, false},
  };
  for (const auto& c : cases) {
    errno = 0;
    void* base = platform::mmap(nullptr, c.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, c.physical);
    EXPECT_EQ(base != MAP_FAILED, c.maps) << hex(c.physical) << " " << c.length;
    if (base != MAP_FAILED) {
      EXPECT_EQ(platform::munmap(base, c.length), 0);
    } else {
      EXPECT_EQ(errno, EINVAL);
    }
  }
  platform::close(fd);
}

TEST(PhysicalMemory, ADescriptorOpenedForReadingMapsForReadingOnly) {
  auto board = sim::board().build();
  board.set_physical_memory(0x1000000, {0x5A});
  const int fd = platform::open("/dev/mem", O_RDONLY);
  ASSERT_GE(fd, 0);
  errno = 0;
  // As in Linux, a shared writable mapping needs a descriptor open for writing, so the refusal
  // comes from mmap and not from a later store.
  EXPECT_EQ(platform::mmap(nullptr, 0x100, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0x1000000), MAP_FAILED);
  EXPECT_EQ(errno, EACCES);
  void* base = platform::mmap(nullptr, 0x100, PROT_READ, MAP_SHARED, fd, 0x1000000);
  ASSERT_NE(base, MAP_FAILED) << std::strerror(errno);
  EXPECT_EQ(static_cast<volatile std::uint8_t*>(base)[0], 0x5A);
  EXPECT_EQ(platform::munmap(base, 0x100), 0);
  platform::close(fd);
}

TEST(PhysicalMemory, ARegionNearTheTopOfTheAddressSpaceIsReachedThroughWideOffsets) {
  auto board = sim::board().reserved_memory(0xFFFF0000, 0x10000).build();
  // 0xFFFF0000 does not fit a signed 32-bit offset, so the offset must stay wide all the way to
  // the mapping. The region ends exactly at 2^32, and its byte 0xFFFF is physical 0xFFFFFFFF.
  Window window(static_cast<off_t>(0xFFFF0000u), 0x10000);
  ASSERT_NE(window.base, MAP_FAILED) << std::strerror(errno);
  window.bytes()[0xFFFF] = 0x42;
  EXPECT_EQ(board.physical_memory(0xFFFFFFFF, 1), std::vector<std::uint8_t>{0x42});
}

TEST(PhysicalMemory, FaultsHitTheNamedOperation) {
  {
    auto board = sim::board().fault("devmem open errno=13").build();
    errno = 0;
    EXPECT_EQ(platform::open("/dev/mem", O_RDWR | O_SYNC), -1);
    EXPECT_EQ(errno, 13);
  }
  {
    auto board = sim::board().fault("devmem mmap errno=12").build();
    Window window(0x1000000, 0x100);
    EXPECT_EQ(window.base, MAP_FAILED);
    EXPECT_EQ(errno, 12);
  }
  {
    auto board = sim::board().fault("devmem munmap errno=22 times=1").build();
    Window window(0x1000000, 0x100);
    ASSERT_NE(window.base, MAP_FAILED);
    EXPECT_EQ(platform::munmap(window.base, 0x100), -1);
    EXPECT_EQ(errno, 22);
    window.bytes()[0] = 1;  // still mapped
    EXPECT_EQ(platform::munmap(window.base, 0x100), 0);
    // The mapping was removed by hand; this keeps the destructor from unmapping the address a
    // second time.
    window.base = MAP_FAILED;
  }
  {
    auto board = sim::board().fault("devmem close errno=5").build();
    const int fd = platform::open("/dev/mem", O_RDWR | O_SYNC);
    ASSERT_GE(fd, 0);
    errno = 0;
    // close() reports the error but has released the number, as in Linux, so it must not be closed
    // again. ::fcntl then asks the system itself, past the platform layer.
    EXPECT_EQ(platform::close(fd), -1);
    EXPECT_EQ(errno, 5);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor is freed all the same";
  }
}

}  // namespace
