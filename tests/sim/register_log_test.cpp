// The register-access log: which product accesses of the register blocks it
// records, and in what form.
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

// The registers of UIO map `map`, mapped through the register device.
struct Block {
  int fd;
  volatile std::uint32_t* words;
  std::size_t size;

  // The page offset picks the map and is no position inside it: map 4 is asked for at 4 *
  // page_size(). The descriptor is kept so that the destructor can unmap first and close
  // afterwards.
  Block(int map, std::size_t bytes) : size(bytes) {
    fd = platform::open("/dev/uio/api", O_RDWR | O_SYNC);
    words = static_cast<volatile std::uint32_t*>(
        platform::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, map * platform::page_size()));
  }
  ~Block() {
    platform::munmap(const_cast<std::uint32_t*>(words), size);
    platform::close(fd);
  }
};

TEST(RegisterLog, RecordsEveryAccessToTheChosenMapsOnly) {
  auto board = sim::board().build();
  board.log_registers({4, 5});
  Block hk(0, 0x2000);
  Block ams(4, 0x30);
  Block daisy(5, 0x20);
  // Offsets are in bytes and the words are 32 bits wide, so 0x24 / 4 is word 9.
  platform::reg_write(&ams.words[0x24 / 4], 0x00800000);
  // The test's own way into the registers leaves no line in the log; only the product's read that
  // follows does.
  board.set_reg(4, 0x0C, 0xCAFE0001);
  EXPECT_EQ(platform::reg_read(&ams.words[0x0C / 4]), 0xCAFE0001u);
  // Map 0 is mapped but not chosen, so neither of these two accesses may appear below.
  platform::reg_write(&hk.words[0x1000 / 4], 7);
  platform::reg_read(&hk.words[0]);
  platform::reg_write(&daisy.words[0x1C / 4], 0xFFFFFFFF);
  // Both chosen maps share one log, in the order of the accesses.
  EXPECT_EQ(board.log("reg"), (std::vector<std::string>{
                                  "write map=4 offset=0x00024 value=0x00800000",
                                  "read map=4 offset=0x0000C value=0xCAFE0001",
                                  "write map=5 offset=0x0001C value=0xFFFFFFFF",
                              }));
}

TEST(RegisterLog, IsOffUntilAskedForAndCanBeSwitchedOffAgain) {
  auto board = sim::board().build();
  Block ams(4, 0x30);
  platform::reg_write(&ams.words[0], 1);
  EXPECT_TRUE(board.log("reg").empty()) << "off on a fresh board";
  board.log_registers({4});
  platform::reg_write(&ams.words[0], 2);
  // An empty choice stops the recording but keeps what is already logged, so the line for value 2
  // is still there at the end.
  board.log_registers({});
  platform::reg_write(&ams.words[0], 3);
  EXPECT_EQ(board.log("reg"), std::vector<std::string>{"write map=4 offset=0x00000 value=0x00000002"});
}

TEST(RegisterLog, TheChoiceReachesProcessesStartedLater) {
  auto board = sim::board().build();
  board.log_registers({0});
  const auto child = hltest::in_child([&board] {
    // Read the board's settings afresh, as a process started now does.
    board.set_config("unrelated", "1");
    Block hk(0, 0x2000);
    platform::reg_write(&hk.words[0x30 / 4], 0x81);
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  // The child wrote this line and the parent reads it, so the log belongs to the board and not to
  // a process.
  EXPECT_EQ(board.log("reg"), std::vector<std::string>{"write map=0 offset=0x00030 value=0x00000081"});
}

}  // namespace
