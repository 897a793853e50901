// The reserved-memory manager on the simulated board: the region from the device
// tree, the window list with its checks, and the windows' mappings of /dev/mem.
// The manager's state is process-wide, so each scenario runs in a fresh child.
#include "axi_manager.h"
#include "common.h"
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <optional>
#include <sys/mman.h>
#include <string>
#include <vector>

namespace {

// These three signatures appear inside expected log lines, so changing a parameter type of one of
// the functions means changing its string here too.
constexpr const char* kReserve = "int axi_reserveMemory(uint32_t, uint32_t, uint64_t*)";
constexpr const char* kMap = "int osc_axi_map(size_t, size_t, void**)";
constexpr const char* kInit = "int axi_initManager()";
constexpr std::uint32_t kRegion = 0x1000000;  // the default board's region: 16 MiB from here
// The end is exclusive: 0x1000000 + 0x1000000. A window may end exactly here, while one byte more
// is refused.
constexpr std::uint32_t kRegionEnd = 0x2000000;

// Builds a log line in the form hltest::mask_log gives it, with literal stars where the masked
// parts were. Compare the result with masked output, since raw stderr would not match.
std::string error_line(const char* function, const std::string& message) {
  return "[E] {*:" + std::string(function) + "}(*) " + message + "\n";
}

// The labels built here use the upper-case digits of the manager's messages. The longest value
// takes 2 + 16 characters and a terminator, which fits the 32 bytes.
std::string hex(unsigned long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", value);
  return text;
}

// This line carries no masked parts, so it can be compared with raw stderr as well as with masked
// text.
const std::string kNodeMissing =
    "[FATAL ERROR] Error open: /sys/firmware/devicetree/base/reserved-memory/buffer@1000000/reg\n";
// Follows kNodeMissing when the manager is started without the node: the reader reports the path,
// then axi_initManager reports the failed call.
const std::string kRegionFailed = error_line(
    kInit, "axi_getOSReservedRegion(&g_startRegion, &g_sizeRegion) returned \"Failed to open memory device.\"\n");

// The narrowing to 32 bits keeps sums with window addresses in the type axi_reserveMemory takes.
std::uint32_t page() { return static_cast<std::uint32_t>(platform::page_size()); }

// The lines of /dev/mem's traffic of one kind ("open", "mmap", ...).
std::vector<std::string> devmem(const sim::Board& board, const std::string& kind) {
  // The appended space makes the whole first word match, so a kind cannot pick up lines of a
  // longer word that begins with the same letters.
  return hltest::starting_with(board.log("devmem"), kind + " ");
}

// Both readers must give the same status and the same two values for each node. A failure has to
// zero the outputs, also when all 8 bytes were read and only the close failed.
TEST(ReservedRegion, IsReadFromTheDeviceTreeNode) {
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> node;
    const char* fault;
    int status;
    std::uint32_t start, size;
    std::string log;
  };
  // Two big-endian 32-bit words, start and then size: 1E 00 00 00 is 0x1E000000 and 00 20 00 00 is
  // 0x200000.
  const std::vector<std::uint8_t> words{0x1E, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00};
  auto sixteen = words;
  // A second pair with a recognisable pattern. If a reader took the last words instead of the
  // first, 0xDEADBEEF would show up in the output.
  sixteen.insert(sixteen.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF});
  const Case cases[] = {
      {"8 bytes", words, nullptr, 0, 0x1E000000, 0x200000, ""},
      {"16 bytes: the first two words", sixteen, nullptr, 0, 0x1E000000, 0x200000, ""},
      {"read a few bytes at a time", words, "devicetree read limit=3", 0, 0x1E000000, 0x200000, ""},
      {"7 bytes", std::vector<std::uint8_t>(words.begin(), words.begin() + 7), nullptr, 2, 0, 0, ""},
      {"no node", std::nullopt, nullptr, 2, 0, 0, kNodeMissing},
      {"a failed close", words, "devicetree close errno=5", 2, 0, 0, ""},
  };
  for (const auto& c : cases) {
    auto builder = sim::board().reserved_memory_node(c.node);
    if (c.fault) builder.fault(c.fault);
    auto board = builder.build();
    for (auto reader : {cmn_GetReservedMemory, axi_getOSReservedRegion}) {
      const auto child = hltest::in_child([&] {
        // Neither marker value is expected in any case, so an output that the reader left
        // untouched is told apart from one it set to 0.
        std::uint32_t start = 0xAAAA, size = 0xBBBB;
        const int status = reader(&start, &size);
        // The values travel over stdout because an exit status keeps only 8 bits and could not
        // carry a 32-bit address.
        std::printf("%d 0x%X 0x%X", status, start, size);
        return 0;
      });
      char expected[64];
      std::snprintf(expected, sizeof expected, "%d 0x%X 0x%X", c.status, c.start, c.size);
      EXPECT_EQ(child.out, expected) << c.what;
      EXPECT_EQ(child.err, c.log) << c.what;
    }
  }
}

// The two lines of a window whose start lies `remainder` bytes past a page: the
// mapper's and the failed step's.
std::string unaligned(long remainder) {
  // The mapper logs first and the reserving function adds its own line after the failed call. The
  // texts are compared whole, so the order of the two parts matters.
  return error_line(kMap, "Error size. offset % sysconf(_SC_PAGESIZE) = " + std::to_string(remainder) +
                              "  must be zero. sysconf(_SC_PAGESIZE) = " + std::to_string(platform::page_size()) +
                              "\n") +
         error_line(kReserve,
                    "osc_axi_map(block.size,block.start,(void**)&block.mapped) returned \"Failed to map memory "
                    "device.\"\n");
}

// Runs body in a child on the board, with the manager started; the child's status
// is body's.
hltest::Outcome with_manager(const std::function<int()>& body) {
  // Status 100 marks a manager that did not start, apart from the small step numbers the bodies
  // return. An exit status holds 8 bits, so a body that returns -1 is seen by the parent as 255.
  return hltest::in_child([&body] { return axi_initManager() == 0 ? body() : 100; });
}

// An index is used up even when the request fails: the overlapping second request still gets 2, so
// the next accepted window is 3. Callers therefore cannot take a non-zero index as a sign of
// success.
TEST(ReservedMemory, HandsOutIndicesFromOneAlsoForRefusedRequests) {
  auto board = sim::board().build();
  const auto child = with_manager([] {
    std::uint64_t a = 0, b = 0, c = 0;
    if (axi_reserveMemory(kRegion, 0x1000, &a) != 0 || a != 1) return 1;
    if (axi_reserveMemory(kRegion, 0x1000, &b) != -1 || b != 2) return 2;  // overlaps a
    if (axi_reserveMemory(kRegion + 0x10000, 0x1000, &c) != 0 || c != 3) return 3;
    // A release of the manager forgets the windows and numbering starts again.
    if (axi_releaseManager() != 0 || axi_initManager() != 0) return 4;
    // The same range was listed before the release, so success here shows that the old window no
    // longer blocks it, and index 1 shows that the counter went back as well.
    if (axi_reserveMemory(kRegion, 0x1000, &a) != 0 || a != 1) return 5;
    return 0;
  });
  EXPECT_EQ(child.status, 0) << child.err;
}

// Several cases break more than one rule, and the expected message tells which check comes first.
// Address 0 with size 0 gets the initialisation message, not the one about 8 bytes; address 7 is
// also below the region but gets the 8-byte message.
TEST(ReservedMemory, ChecksEachRequestInOrder) {
  struct Case {
    std::uint32_t start, size;
    int status;
    std::string log;
  };
  const auto range_error = [](const std::string& message) { return error_line(kReserve, message); };
  const std::string lower = "Start address lower than reserved. Address: ";
  const std::string beyond = "The specified buffer size is greater than the reserved memory. End address: ";
  // End addresses are start plus size, computed wider than 32 bits. For example 0x1FFF000 + 0x1001
  // = 0x2000001 is one byte too far, and 0x1800000 + 0xFF000000 = 0x100800000 would shrink to
  // 0x800000 in 32 bits and slip under the limit.
  const Case cases[] = {
      {0, 0, 6, range_error("AXI mode not initialized")},
      {0, 0x1000, 6, range_error("The address must be greater than 8 bytes. Address: 0x0")},
      {7, 0x1000, 6, range_error("The address must be greater than 8 bytes. Address: 0x7")},
      // 8 itself passes that test and meets the next.
      {8, 0x1000, 6, range_error(lower + "0x8 reserved 0x1000000")},
      {kRegion - 0x1000, 0x1000, 6, range_error(lower + "0xFFF000 reserved 0x1000000")},
      {kRegionEnd - 0x1000, 0x1001, 6, range_error(beyond + "0x2000001 End reserved 0x2000000")},
      {kRegionEnd, 0x1000, 6, range_error(beyond + "0x2001000 End reserved 0x2000000")},
      // A size that would wrap a 32-bit end around to inside the region.
      {kRegion + 0x800000, 0xFF000000, 6, range_error(beyond + "0x100800000 End reserved 0x2000000")},
      {kRegionEnd - 0x1000, 0x1000, 0, ""},  // ends exactly at the region's end
      {kRegion, 0x123, 0, ""},               // a size that is not whole pages
      {kRegion + 0x100, 0x100, 4, unaligned(256)},
  };
  for (const auto& c : cases) {
    auto board = sim::board().build();
    const auto child = with_manager([&c] {
      std::uint64_t index = 0;
      const int status = axi_reserveMemory(c.start, c.size, &index);
      std::uint16_t* mapped = nullptr;
      std::uint32_t size = 0;
      // Only an accepted window is listed.
      if ((axi_getMapped(index, &mapped, &size) == 0) != (status == 0)) return 99;
      // The low byte is all that survives the exit, so the parent masks its expected status in the
      // same way. The 99 above stands for a lookup that disagrees with the reservation's status.
      return status & 0xFF;
    });
    const std::string what = hex(c.start) + " + " + hex(c.size);
    EXPECT_EQ(child.status, c.status & 0xFF) << what;
    EXPECT_EQ(hltest::mask_log(child.err), c.log) << what;
    // Even the unaligned window, which gets as far as the mapper, must be refused before any mmap
    // reaches the device.
    EXPECT_EQ(devmem(board, "mmap").size(), c.status == 0 ? 1u : 0u) << what << ": mapped only when accepted";
  }
}

// With a region starting at 0, address 8 passes both the 8-byte test and the lower bound, so only
// the page test is left to refuse it: 8 modulo the page size is 8.
TEST(ReservedMemory, StartEightMeetsThePageTestInARegionFromZero) {
  auto board = sim::board().reserved_memory(0, 0x100000).build();
  const auto child = with_manager([] {
    std::uint64_t index = 0;
    return axi_reserveMemory(8, 0x100, &index);
  });
  EXPECT_EQ(child.status, 4);
  EXPECT_NE(child.err.find("Error size. offset % sysconf(_SC_PAGESIZE) = 8  must be zero."), std::string::npos)
      << child.err;
}

// Two windows need at least one free byte between them. The listed one covers 0x1100000 up to
// 0x1101000, and a request starting at 0x1101000 already counts as overlapping, while 0x1101001
// gets past this test and fails only on its alignment.
TEST(ReservedMemory, RefusesWindowsThatOverlapOrTouchAListedOne) {
  constexpr std::uint32_t a = kRegion + 0x100000;
  constexpr std::uint32_t n = 0x1000;
  struct Case {
    const char* what;
    std::uint32_t start, size;
    int status;
  };
  // The wrapping case ends at 0x1000000 + 0xFFFFF000 = 0x100FFF000. Cut to 32 bits that is
  // 0xFFF000, below the listed window, and the request would look clear of it.
  const Case cases[] = {
      {"the same", a, n, -1},
      {"beginning at its end", a + n, n, -1},
      {"ending at its start", a - n, n, -1},
      {"inside it", a + 0x100, 0x100, -1},
      {"containing it", a - n, 3 * n, -1},
      {"containing it with a size that wraps 32 bits", kRegion, 0xFFFFF000, -1},
      // The overlap test comes before the range tests.
      {"overlapping and also out of range", a + n, 0xFF000000, -1},
      {"a byte apart after it", a + n + 1, n, 4},  // free, but not page-aligned
      {"a page apart", a + 2 * n, n, 0},
      {"a page apart before it", a - 2 * n, n, 0},
  };
  for (const auto& c : cases) {
    auto board = sim::board().build();
    const auto child = with_manager([&c] {
      std::uint64_t first = 0, second = 0;
      if (axi_reserveMemory(a, n, &first) != 0) return 100;
      return axi_reserveMemory(c.start, c.size, &second) & 0xFF;
    });
    EXPECT_EQ(child.status, c.status & 0xFF) << c.what;
    // The other outcomes are checked by status alone here; their messages are covered by the tests
    // of the range and page checks.
    if (c.status == -1) {
      EXPECT_EQ(hltest::mask_log(child.err), error_line(kReserve, "Memory overlapped")) << c.what;
    }
  }
}

// Three windows apart from each other, listed in this order.
struct Window {
  std::uint32_t start, size;
};
// The windows span 0x1010000 to 0x1011000, 0x1020000 to 0x1022000 and 0x1040000 to 0x1043000. The
// gaps leave room for requests between them, and the different sizes reveal a lookup that returns
// the wrong window.
constexpr Window kListed[] = {{kRegion + 0x10000, 0x1000}, {kRegion + 0x20000, 0x2000}, {kRegion + 0x40000, 0x3000}};

// Returns 0, or 100 to 102 for the first window that was refused, so a failed set-up names its
// window. The array reference makes the compiler insist on exactly three indices.
int reserve_listed(std::uint64_t (&indices)[3]) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (axi_reserveMemory(kListed[i].start, kListed[i].size, &indices[i]) != 0) return 100 + static_cast<int>(i);
  }
  return 0;
}

TEST(ReservedMemory, RequestsAreCheckedAgainstEveryListedWindow) {
  constexpr std::uint32_t second = kRegion + 0x20000, third = kRegion + 0x40000;
  struct Case {
    const char* what;
    std::uint32_t start, size;
    int status;
    std::string log;
  };
  const std::string overlapped = error_line(kReserve, "Memory overlapped");
  // The collisions are with the second or third window, so a check that stopped at the first would
  // accept them. The request across both runs from 0x1021000 to 0x1041000, beginning inside one
  // and ending inside the other.
  const Case cases[] = {
      {"inside the second", second + 0x100, 0x100, -1, overlapped},
      {"beginning at the second's end", second + 0x2000, 0x1000, -1, overlapped},
      {"ending at the third's start", third - 0x1000, 0x1000, -1, overlapped},
      {"containing the third", third - 0x1000, 0x5000, -1, overlapped},
      {"across the second and the third", second + 0x1000, 0x20000, -1, overlapped},
      {"between the first and the second", kRegion + 0x12000, 0x1000, 0, ""},
      {"after the third", third + 0x4000, 0x1000, 0, ""},
      {"clear of them all but past the region's end", kRegionEnd - 0x1000, 0x2000, 6,
       error_line(kReserve,
                  "The specified buffer size is greater than the reserved memory. End address: 0x2001000 End reserved "
                  "0x2000000")},
      {"clear of them all but below the region", kRegion - 0x2000, 0x1000, 6,
       error_line(kReserve, "Start address lower than reserved. Address: 0xFFE000 reserved 0x1000000")},
      {"clear of them all but not page-aligned", kRegion + 0x30010, 0x100, 4, unaligned(16)},
  };
  for (const auto& c : cases) {
    auto board = sim::board().build();
    const auto child = with_manager([&c] {
      std::uint64_t listed[3] = {};
      if (const int status = reserve_listed(listed); status != 0) return status;
      std::uint64_t index = 0;
      return axi_reserveMemory(c.start, c.size, &index) & 0xFF;
    });
    EXPECT_EQ(child.status, c.status & 0xFF) << c.what;
    EXPECT_EQ(hltest::mask_log(child.err), c.log) << c.what;
    // Three mappings come from the listed windows; only an accepted request adds a fourth.
    EXPECT_EQ(devmem(board, "mmap").size(), c.status == 0 ? 4u : 3u) << c.what;
  }
}

// Removing an entry from the middle is the case in which a lookup by position instead of by index
// would return a neighbour. The marks written through each mapping prove which physical range it
// reaches.
TEST(ReservedMemory, ReleasingAMiddleWindowKeepsTheOthersAndFreesItsRange) {
  auto board = sim::board().build();
  const auto child = with_manager([] {
    std::uint64_t listed[3] = {};
    if (const int status = reserve_listed(listed); status != 0) return status;
    if (axi_releaseMemory(listed[1]) != 0) return 1;
    std::uint16_t* mapped = nullptr;
    std::uint32_t size = 0;
    if (axi_getMapped(listed[1], &mapped, &size) != -1) return 2;
    // Each remaining window is found by its index, with its own size and mapping.
    const std::uint16_t marks[] = {0xAAAA, 0xBBBB, 0xCCCC};
    for (const std::size_t i : {0u, 2u}) {
      if (axi_getMapped(listed[i], &mapped, &size) != 0 || size != kListed[i].size) return 10 + static_cast<int>(i);
      mapped[0] = marks[i];
    }
    std::uint64_t again = 0;
    // The freed range is accepted again under index 4, not 2: a released index is not given out
    // again while the manager keeps running.
    if (axi_reserveMemory(kListed[1].start, kListed[1].size, &again) != 0 || again != 4) return 3;
    if (axi_getMapped(again, &mapped, &size) != 0 || size != kListed[1].size) return 4;
    mapped[0] = marks[1];
    return 0;
  });
  EXPECT_EQ(child.status, 0) << child.err;
  // Each mark repeats one byte, so these comparisons do not depend on byte order.
  EXPECT_EQ(board.physical_memory(kListed[0].start, 2), (std::vector<std::uint8_t>{0xAA, 0xAA}));
  EXPECT_EQ(board.physical_memory(kListed[1].start, 2), (std::vector<std::uint8_t>{0xBB, 0xBB}));
  EXPECT_EQ(board.physical_memory(kListed[2].start, 2), (std::vector<std::uint8_t>{0xCC, 0xCC}));
  // Only the explicit release may unmap. The windows still listed when this child ends leave no
  // line in the log.
  EXPECT_EQ(devmem(board, "munmap"), (std::vector<std::string>{"munmap offset=0x1020000 length=0x2000"}));
}

// With no region read, its start and size are both 0. The request passes the lower bound of 0, and
// its end, 0x1001000, then exceeds the region's end of 0.
TEST(ReservedMemory, WithoutARegionEveryRequestWithAnEndIsRefused) {
  struct Case {
    const char* what;
    sim::BoardBuilder builder;
    bool start;
    std::string log;
  };
  Case cases[] = {
      {"before the manager starts", sim::board(), false, ""},
      {"without the device-tree node", std::move(sim::board().reserved_memory_node(std::nullopt)), true,
       kNodeMissing + kRegionFailed},
  };
  for (auto& c : cases) {
    auto board = c.builder.build();
    const auto child = hltest::in_child([&c] {
      if (c.start && axi_initManager() != 2) return 1;
      std::fflush(stderr);
      // The marker splits the child's stderr into what the start wrote and what the request wrote,
      // so a message moving from one to the other is noticed.
      std::fprintf(stderr, "--\n");
      std::uint64_t index = 0;
      if (axi_reserveMemory(kRegion, 0x1000, &index) != 6) return 2;
      return 0;
    });
    EXPECT_EQ(child.status, 0) << c.what;
    EXPECT_EQ(hltest::mask_log(child.err),
              c.log + "--\n" +
                  error_line(kReserve,
                             "The specified buffer size is greater than the reserved memory. End address: 0x1001000 "
                             "End reserved 0x0"))
        << c.what;
    // A start that cannot read the region must give up before it opens /dev/mem.
    EXPECT_TRUE(devmem(board, "open").empty()) << c.what;
  }
}

// The fault applies once, so the second start in the same child succeeds. This requires the failed
// start to leave nothing behind that would make the next one skip the open.
TEST(ReservedMemory, AFailedOpenOfTheDeviceIsReportedByStatusAlone) {
  auto board = sim::board().fault("devmem open errno=13 times=1").build();
  const auto child = hltest::in_child([] {
    if (axi_initManager() != 2) return 1;
    return axi_initManager();  // the next start opens it
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "");
  // Two starts leave one open line, because the attempt that met the fault is not logged.
  EXPECT_EQ(devmem(board, "open").size(), 1u);
}

// Starting a running manager must neither empty the window list nor open the device again; the
// single open line below covers the latter.
TEST(ReservedMemory, ASecondStartKeepsTheWindows) {
  auto board = sim::board().build();
  const auto child = with_manager([] {
    std::uint64_t index = 0;
    if (axi_reserveMemory(kRegion, 0x1000, &index) != 0) return 1;
    if (axi_initManager() != 0) return 2;
    std::uint16_t* mapped = nullptr;
    std::uint32_t size = 0;
    return axi_getMapped(index, &mapped, &size) == 0 && size == 0x1000 ? 0 : 3;
  });
  EXPECT_EQ(child.status, 0);
  const auto opens = devmem(board, "open");
  ASSERT_EQ(opens.size(), 1u);
  // Read-write with synchronous writes, as the register device is opened.
  char flags[32];
  std::snprintf(flags, sizeof flags, " flags=0x%X", static_cast<unsigned>(O_RDWR | O_SYNC));
  EXPECT_TRUE(opens[0].ends_with(flags)) << opens[0];
}

TEST(ReservedMemory, AWindowIsPhysicalMemoryAtItsAddress) {
  auto board = sim::board().build();
  // The start is built from the page size because a window must begin on a page, whatever that
  // size is on the host.
  const std::uint32_t start = kRegion + 4 * page();
  const auto child = with_manager([start] {
    std::uint64_t index = 0;
    if (axi_reserveMemory(start, 0x80, &index) != 0) return 1;
    std::uint16_t* samples = nullptr;
    std::uint32_t size = 0;
    // The size reported is the one requested, 0x80, not the page the mapping occupies.
    if (axi_getMapped(index, &samples, &size) != 0 || size != 0x80) return 2;
    samples[0] = 0x1FFF;
    // The window holds 0x80 / 2 = 64 samples, so index 63 is the last. It lies at byte 126, where
    // 0x2000 is found low byte first as 00 20.
    samples[63] = 0x2000;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(board.physical_memory(start, 2), (std::vector<std::uint8_t>{0xFF, 0x1F}));
  EXPECT_EQ(board.physical_memory(start + 126, 2), (std::vector<std::uint8_t>{0x00, 0x20}));
}

// The region's end is 0xFFF00000 + 0x100000 = 0x100000000, which needs 33 bits. In 32 bits it
// would be 0 and every window would seem to lie beyond it.
TEST(ReservedMemory, ARegionEndingAt4GiBTakesAWindowUpToItsLastByte) {
  auto board = sim::board().reserved_memory(0xFFF00000, 0x100000).build();
  const auto child = with_manager([] {
    std::uint64_t index = 0;
    if (axi_reserveMemory(0xFFFFF000, 0x1001, &index) != 6) return 1;
    if (axi_reserveMemory(0xFFFFF000, 0x1000, &index) != 0) return 2;
    std::uint16_t* mapped = nullptr;
    std::uint32_t size = 0;
    if (axi_getMapped(index, &mapped, &size) != 0) return 3;
    // Sample 0x7FF is at byte 0xFFE of the window, so it fills the last two bytes below 4 GiB,
    // from 0xFFFFFFFE.
    mapped[0x7FF] = 0xA55A;
    return 0;
  });
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(board.physical_memory(0xFFFFFFFE, 2), (std::vector<std::uint8_t>{0x5A, 0xA5}));
}

TEST(ReservedMemory, LookUpAndReleaseFindWindowsByIndex) {
  auto board = sim::board().build();
  const auto child = with_manager([] {
    std::uint64_t a = 0, b = 0;
    if (axi_reserveMemory(kRegion, 0x1000, &a) != 0 || axi_reserveMemory(kRegion + 0x2000, 0x800, &b) != 0) return 1;
    std::uint16_t* mapped = nullptr;
    std::uint32_t size = 1234;
    if (axi_getMapped(99, &mapped, &size) != -1) return 2;
    // A failed lookup overwrites the pointer but not the size, so a caller has to test the status
    // or MAP_FAILED rather than compare the pointer with null.
    if (mapped != MAP_FAILED || size != 1234) return 3;  // all ones, size untouched
    if (axi_releaseMemory(99) != -1) return 4;
    if (axi_releaseMemory(a) != 0 || axi_releaseMemory(a) != -1) return 5;
    if (axi_getMapped(a, &mapped, &size) != -1) return 6;
    // The other window keeps its place, and the freed range can be reserved again.
    if (axi_getMapped(b, &mapped, &size) != 0 || size != 0x800) return 7;
    std::uint64_t c = 0;
    return axi_reserveMemory(kRegion, 0x1000, &c);
  });
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(devmem(board, "munmap"), (std::vector<std::string>{"munmap offset=0x1000000 length=0x1000"}));
}

// A release whose close fails still unmaps the window and drops the descriptor. The second release
// therefore returns 0, and a new start can reserve the same range.
TEST(ReservedMemory, AFailedCloseIsReportedAndTheDescriptorForgotten) {
  auto board = sim::board().fault("devmem close errno=5 times=1").build();
  const auto child = with_manager([] {
    std::uint64_t index = 0;
    if (axi_reserveMemory(kRegion, 0x1000, &index) != 0) return 1;
    if (axi_releaseManager() != 3) return 2;
    if (axi_releaseManager() != 0) return 3;  // nothing left to close
    if (axi_initManager() != 0) return 4;
    return axi_reserveMemory(kRegion, 0x1000, &index);
  });
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(devmem(board, "open").size(), 2u) << "the next start opens the device anew";
  EXPECT_EQ(devmem(board, "munmap").size(), 1u);
}

TEST(ReservedMemory, EveryWindowAndTheDeviceAreReleasedAtExit) {
  auto board = sim::board().build();
  const auto child = with_manager([] {
    std::uint64_t index = 0;
    axi_reserveMemory(kRegion, 0x1000, &index);
    axi_reserveMemory(kRegion + 0x4000, 0x2000, &index);
    // Unlike a plain return from a body, this call runs the static destructors whose traffic is
    // checked below.
    std::exit(0);  // runs the destructors of the library's statics
    // Not reached, but without it the lambda's return type would be void and it would not convert
    // to std::function<int()>.
    return 1;
  });
  EXPECT_EQ(child.status, 0);
  const auto traffic = board.log("devmem");
  // The first three lines are the open and the two mappings. The windows are then unmapped in the
  // order they were reserved, and the descriptor is closed last.
  ASSERT_EQ(traffic.size(), 6u);
  EXPECT_EQ(traffic[3], "munmap offset=0x1000000 length=0x1000");
  EXPECT_EQ(traffic[4], "munmap offset=0x1004000 length=0x2000");
  EXPECT_TRUE(traffic[5].starts_with("close fd=")) << traffic[5];
}

}  // namespace
