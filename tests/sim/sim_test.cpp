// The simulated board answers the kernel interfaces the product uses and refuses
// every board path it does not know.
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"
#include "sim/serial_peer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Drives the platform:: wrappers against a simulated board kept in a directory, and checks that
// opens, mappings, register accesses, sleeps and serial traffic answer like the kernel while the
// machine's own devices stay out of reach. The usual path is to build a board, call platform::,
// and then look at the effect from the other side through the board object, its registers, EEPROM
// image or log. Faults given to the builder or added later turn a chosen operation into a failure
// with a chosen errno. Steps that abort or change the working directory or environment run in a
// child process, and the parent judges its status and output.
constexpr const char* kEeprom = "/sys/bus/i2c/devices/0-0050/eeprom";

// Cuts the first 64 bytes of the environment block, which starts at byte 6148, so the image must
// hold at least 6212 bytes. Building the string from iterators keeps the NUL bytes between the
// variables.
std::string env_of(const std::vector<std::uint8_t>& eeprom) {
  return std::string(eeprom.begin() + 6148, eeprom.begin() + 6148 + 64);
}

TEST(SimulatedBoard, UnknownBoardPathsAreRefusedWithEnoent) {
  auto board = sim::board().build();
  // /dev/uio/api2 merely extends the name of the simulated /dev/uio/api, so a lookup by prefix
  // would open it. /dev/null exists on the machine, so a path passed through by mistake would open
  // too.
  for (const char* path : {"/dev/ttyUSB0", "/dev/null", "/dev/mem0", "/sys/class/gpio/export", "/proc/cpuinfo",
                           "/dev/uio/api2"}) {
    // errno is cleared before each call, or an ENOENT left by the previous check could pass for
    // this one.
    errno = 0;
    EXPECT_EQ(platform::open(path, O_RDONLY), -1) << path;
    EXPECT_EQ(errno, ENOENT) << path;
    errno = 0;
    EXPECT_EQ(platform::fopen(path, "r"), nullptr) << path;
    EXPECT_EQ(errno, ENOENT) << path;
  }
}

// However a path is spelt, where it lands decides: the machine's /dev, /sys and
// /proc stay out of reach, through relative paths and symlinks too, while the
// simulated devices and ordinary files answer under any spelling.
TEST(SimulatedBoard, PathsAreJudgedByWhereTheyLand) {
  auto board = sim::board().build();
  hltest::TempDir tmp;
  tmp.write("samples.txt", "1 2\n");
  ASSERT_EQ(::mkdir(tmp.file("dir").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("/dev/null", tmp.file("null-link").c_str()), 0);
  ASSERT_EQ(::symlink("/dev", tmp.file("dev-link").c_str()), 0);
  ASSERT_EQ(::symlink("/proc", tmp.file("proc-link").c_str()), 0);
  // The machine has none of the simulated devices, so a device path that opens
  // reached the simulator.
  enum Answer { refused, opens };
  // The path is handed over exactly as spelt. The answer holds for open and fopen alike: both
  // succeed, or both fail with ENOENT.
  struct Case {
    std::string path;
    Answer answer;
  };
  // Some spellings land on the machine only after resolution: ".." at the root stays at the root,
  // so "/../../dev/null" is /dev/null, and "dev-link/nothing/here" lies under /dev although
  // nothing exists there.
  const std::vector<Case> cases{
      {"//dev/null", refused},
      {"/tmp/../dev/null", refused},
      {"/./proc/version", refused},
      {"///proc//self/status", refused},
      {"/dev", refused},
      {"/sys/", refused},
      {"/../../dev/null", refused},
      {"dev/null", refused},  // from the root directory
      {tmp.file("null-link"), refused},
      {tmp.file("dev-link/./null"), refused},
      {tmp.file("dev-link/nothing/here"), refused},
      {tmp.file("proc-link/version"), refused},
      {tmp.file("dir/../null-link"), refused},
      {"//dev//uio/./api", opens},
      {"/sys/bus/i2c/devices/../devices/0-0050/eeprom", opens},
      {"/dev/ttyPS1/", refused},
      {tmp.file("dir/../samples.txt"), opens},
      {tmp.file(".//samples.txt"), opens},
  };
  // The child may change its working directory without moving the test process. It prints each
  // misjudged path, because a failed expectation inside a child would not count in the parent.
  const auto child = hltest::in_child([&] {
    if (::chdir("/") != 0) return 1;
    for (const auto& c : cases) {
      errno = 0;
      const int fd = platform::open(c.path.c_str(), O_RDONLY);
      // Saved at once, since the close and the fopen that follow may overwrite errno.
      const int open_errno = errno;
      if (fd >= 0) platform::close(fd);
      errno = 0;
      FILE* stream = platform::fopen(c.path.c_str(), "r");
      const int fopen_errno = errno;
      if (stream) std::fclose(stream);
      const bool opened = fd >= 0 && stream;
      const bool refused_both = fd < 0 && !stream && open_errno == ENOENT && fopen_errno == ENOENT;
      // The two flags are not opposites. A path that open accepts and fopen refuses, or one
      // refused with an errno other than ENOENT, sets neither flag and is printed whichever answer
      // was expected.
      if (c.answer == refused ? !refused_both : !opened) std::printf("%s\n", c.path.c_str());
    }
    // A relative name is taken from the working directory.
    if (::chdir(tmp.path().c_str()) != 0) return 2;
    FILE* samples = platform::fopen("samples.txt", "r");
    if (!samples) std::printf("samples.txt\n");
    else std::fclose(samples);
    // Going up from the root stays at the root, so surplus ".." parts do no harm and the name
    // still lands on /dev/null.
    if (platform::open("../../../../../../../../dev/null", O_RDONLY) != -1) std::printf("../dev/null\n");
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, "") << "answered wrongly";
}

TEST(SimulatedBoard, OrdinaryFilesPassThrough) {
  auto board = sim::board().build();
  hltest::TempDir tmp;
  tmp.write("samples.txt", "1 2\n");
  FILE* f = platform::fopen(tmp.file("samples.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  float a = 0, b = 0;
  // The C library reads and closes this stream directly, so the wrapper must hand out a genuine
  // FILE.
  EXPECT_EQ(std::fscanf(f, "%f %f", &a, &b), 2);
  EXPECT_EQ(b, 2.0f);
  std::fclose(f);
}

// A device node made outside the board's directories is the machine's device all
// the same: refused by its kind once opened, however it is reached.
TEST(SimulatedBoard, MachineDeviceNodesAreRefusedWhereverTheyLie) {
  auto board = sim::board().build();
  hltest::TempDir tmp;
  // kind is the file type bit that mknod takes together with the permissions; device is the major
  // and minor number.
  struct Node {
    const char* name;
    mode_t kind;
    dev_t device;
  };
  int tried = 0;
  // On Linux 1,3 is the null device and 7,0 the first loop device, which gives one character
  // device and one block device.
  for (const Node n : {Node{"null", S_IFCHR, makedev(1, 3)}, Node{"loop", S_IFBLK, makedev(7, 0)}}) {
    const std::string node = tmp.file(n.name);
    // Making a device node needs privileges, so a failure here passes over the node instead of
    // failing the test. If no node gets as far as the counter, the test ends as skipped rather
    // than as passed with nothing checked.
    if (::mknod(node.c_str(), n.kind | 0600, n.device) != 0) continue;
    // Only a node that the machine lets this process open shows the refusal.
    const int probe = ::open(node.c_str(), O_RDONLY);
    if (probe < 0) continue;
    ::close(probe);
    ++tried;
    const std::string link = tmp.file(std::string(n.name) + "-link");
    ASSERT_EQ(::symlink(node.c_str(), link.c_str()), 0);
    // Counted after the probe is closed, so a higher number at the end can only come from the
    // refused opens. Each node gets twelve of them: three paths, each with two flag sets and two
    // stream modes.
    const int before = hltest::open_descriptors();
    for (const std::string& path : {node, link, tmp.file(std::string("./") + n.name)}) {
      for (const int flags : {O_RDONLY, O_RDWR}) {
        errno = 0;
        EXPECT_EQ(platform::open(path.c_str(), flags), -1) << path << " flags " << flags;
        // ENXIO tells a refusal by the kind of file from the ENOENT given to paths that land in
        // /dev.
        EXPECT_EQ(errno, ENXIO) << path;
      }
      for (const char* mode : {"r", "r+"}) {
        errno = 0;
        EXPECT_EQ(platform::fopen(path.c_str(), mode), nullptr) << path << " " << mode;
        EXPECT_EQ(errno, ENXIO) << path;
      }
    }
    EXPECT_EQ(hltest::open_descriptors(), before) << n.name << ": every refused descriptor was closed";
  }
  if (tried == 0) GTEST_SKIP() << "this process cannot make and open device nodes";
}

TEST(SimulatedBoard, UioMapIndexIsSelectedByPageOffset) {
  auto board = sim::board().build();
  const long page = platform::page_size();
  const int fd = platform::open("/dev/uio/api", O_RDWR | O_SYNC);
  ASSERT_GE(fd, 0);
  // size is the length to map, and map is the index that the offset selects in units of a page.
  struct Case {
    int map;
    std::size_t size;
  };
  // Map 3 is missing from this list because the board has none; it returns below among the refused
  // offsets.
  for (const Case c : {Case{0, 0x2000}, Case{1, 0x30000}, Case{2, 0x30000}, Case{4, 0x30}, Case{5, 0x20}}) {
    void* block = platform::mmap(nullptr, c.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, c.map * page);
    ASSERT_NE(block, MAP_FAILED) << c.map;
    auto* regs = static_cast<volatile std::uint32_t*>(block);
    // The map number in the low bits tells the maps apart. Map 4 must show 0xA5000004, so a
    // mapping that landed on another map would be noticed. Word 1 of the block is byte offset 4
    // for board.reg.
    platform::reg_write(&regs[1], 0xA5000000u + static_cast<std::uint32_t>(c.map));
    EXPECT_EQ(board.reg(c.map, 4), 0xA5000000u + static_cast<std::uint32_t>(c.map));
    // Now the other direction: a value set on the board must show through a mapping that already
    // exists.
    board.set_reg(c.map, 0, 0x1234u);
    EXPECT_EQ(platform::reg_read(&regs[0]), 0x1234u);
    EXPECT_EQ(platform::munmap(block, c.size), 0);
  }
  // Maps 3 and 6 do not exist, and half a page is no whole index: with 4096-byte pages the offset
  // 2048 lies between map 0 and map 1.
  for (const off_t bad : {off_t(3) * page, off_t(6) * page, off_t(page / 2)}) {
    errno = 0;
    EXPECT_EQ(platform::mmap(nullptr, 0x20, PROT_READ, MAP_SHARED, fd, bad), MAP_FAILED) << bad;
    EXPECT_EQ(errno, EINVAL);
  }
  errno = 0;
  // Map 0 is 0x2000 bytes long, as mapped above, so 0x3000 asks for more than it has.
  EXPECT_EQ(platform::mmap(nullptr, 0x3000, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED) << "beyond map 0";
  EXPECT_EQ(platform::close(fd), 0);
}

TEST(SimulatedBoard, AUioDescriptorOpenedForReadingMapsForReadingOnly) {
  auto board = sim::board().build();
  const int fd = platform::open("/dev/uio/api", O_RDONLY);
  ASSERT_GE(fd, 0);
  errno = 0;
  // A shared writable mapping needs a descriptor that may write. The read-only mapping of the same
  // map succeeds below, so the protection alone causes the refusal.
  EXPECT_EQ(platform::mmap(nullptr, 0x30, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 4 * platform::page_size()), MAP_FAILED);
  EXPECT_EQ(errno, EACCES);
  void* block = platform::mmap(nullptr, 0x30, PROT_READ, MAP_SHARED, fd, 4 * platform::page_size());
  ASSERT_NE(block, MAP_FAILED);
  EXPECT_EQ(platform::munmap(block, 0x30), 0);
  EXPECT_EQ(platform::close(fd), 0);
}

TEST(SimulatedBoard, ARegisterAccessOutsideEveryMappedBlockAborts) {
  auto board = sim::board().build();
  // after_unmap picks a pointer into a block that was mapped and then released; otherwise the
  // pointer leads to a local variable that was never mapped.
  struct Case {
    const char* what;
    bool write;
    bool after_unmap;
  };
  for (const Case c : {Case{"a read of a plain variable", false, false}, Case{"a write of a plain variable", true, false},
                       Case{"a read of a block unmapped since", false, true},
                       Case{"a write of a block unmapped since", true, true}}) {
    // Each access is expected to kill its process, so each case gets a child of its own.
    const auto child = hltest::in_child([&] {
      volatile std::uint32_t plain = 0;
      volatile std::uint32_t* reg = &plain;
      if (c.after_unmap) {
        const int fd = platform::open("/dev/uio/api", O_RDWR | O_SYNC);
        void* block = platform::mmap(nullptr, 0x30, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 4 * platform::page_size());
        if (block == MAP_FAILED) return 2;
        reg = static_cast<volatile std::uint32_t*>(block) + 1;
        platform::reg_write(reg, 1);  // found, and remembered as the last block
        // From here on the remembered block is stale. If munmap did not drop it, the access below
        // would be let through and the child would return 0.
        platform::munmap(block, 0x30);
      }
      if (c.write) {
        platform::reg_write(reg, 5);
      } else {
        platform::reg_read(reg);
      }
      return 0;
    });
    // A child killed by a signal has not exited, and its status then carries the signal number.
    EXPECT_FALSE(child.exited) << c.what;
    EXPECT_EQ(child.status, SIGABRT) << c.what;
    EXPECT_NE(child.err.find(std::string(c.write ? "reg_write" : "reg_read") +
                             " at 0x"), std::string::npos) << c.what << ": " << child.err;
    EXPECT_NE(child.err.find("lies in no mapped register block"), std::string::npos) << c.what;
  }
}

TEST(SimulatedBoard, ASecondMappingOfTheSameMapSeesTheSameWords) {
  auto board = sim::board().build();
  const long page = platform::page_size();
  // Two separate descriptors, so the shared words cannot come from state held by one of them.
  const int a = platform::open("/dev/uio/api", O_RDWR | O_SYNC);
  const int b = platform::open("/dev/uio/api", O_RDWR | O_SYNC);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  auto* one = static_cast<volatile std::uint32_t*>(platform::mmap(nullptr, 0x30, PROT_READ | PROT_WRITE, MAP_SHARED, a, 4 * page));
  auto* two = static_cast<volatile std::uint32_t*>(platform::mmap(nullptr, 0x30, PROT_READ | PROT_WRITE, MAP_SHARED, b, 4 * page));
  platform::reg_write(&one[3], 77);
  EXPECT_EQ(platform::reg_read(&two[3]), 77u);
  // The cast drops volatile, which the void pointer parameter would not accept.
  platform::munmap(const_cast<std::uint32_t*>(one), 0x30);
  platform::munmap(const_cast<std::uint32_t*>(two), 0x30);
  platform::close(a);
  platform::close(b);
}

TEST(SimulatedBoard, FaultsHitTheNamedOperationOnly) {
  // A fault names a device and an operation, then conditions and the errno to report. The
  // condition map=4 leaves maps 0 and 5 mappable, and times=1 uses the munmap fault up after one
  // hit.
  auto board = sim::board()
                   .fault("uio mmap map=4 errno=12")
                   .fault("uio munmap map=5 errno=22 times=1")
                   .fault("uio close errno=5")
                   .build();
  const long page = platform::page_size();
  const int fd = platform::open("/dev/uio/api", O_RDWR | O_SYNC);
  ASSERT_GE(fd, 0);
  void* hk = platform::mmap(nullptr, 0x2000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  EXPECT_NE(hk, MAP_FAILED);
  errno = 0;
  EXPECT_EQ(platform::mmap(nullptr, 0x30, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 4 * page), MAP_FAILED);
  EXPECT_EQ(errno, 12);
  void* daisy = platform::mmap(nullptr, 0x20, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 5 * page);
  ASSERT_NE(daisy, MAP_FAILED);
  // The failed call must leave the block mapped, since the same block is released by the second
  // call.
  EXPECT_EQ(platform::munmap(daisy, 0x20), -1);
  EXPECT_EQ(errno, 22);
  EXPECT_EQ(platform::munmap(daisy, 0x20), 0) << "the fault fires once";
  EXPECT_EQ(platform::munmap(hk, 0x2000), 0);
  errno = 0;
  EXPECT_EQ(platform::close(fd), -1);
  EXPECT_EQ(errno, 5);
  // Linux frees the descriptor even when close reports an error.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(SimulatedBoard, OpenFaultsCanBeLimitedToWriters) {
  auto board = sim::board().fault("eeprom open write=1 errno=13").build();
  // "r" opens without write access, so a fault with write=1 must not match it; "r+" below does.
  FILE* reader = platform::fopen(kEeprom, "r");
  ASSERT_NE(reader, nullptr);
  std::fclose(reader);
  errno = 0;
  EXPECT_EQ(platform::fopen(kEeprom, "r+"), nullptr);
  EXPECT_EQ(errno, 13);
}

TEST(SimulatedBoard, EepromCarriesTheEnvironmentBlock) {
  auto board = sim::board().model("BRISCA_KD_v1.2").mac("00:26:32:aa:bb:cc").build();
  const auto eeprom = board.eeprom();
  ASSERT_EQ(eeprom.size(), 8192u);
  // The NUL bytes are added as characters because a literal would end at the first one. One NUL
  // ends each variable and another ends the list, 22 + 26 + 1 = 49 bytes in all, which fits the 64
  // that env_of returns.
  const std::string expected = std::string("hw_rev=BRISCA_KD_v1.2") + '\0' + "ethaddr=00:26:32:aa:bb:cc" + '\0' + '\0';
  EXPECT_EQ(env_of(eeprom).substr(0, expected.size()), expected);
  EXPECT_EQ(eeprom[0], 0xFF) << "calibration zones start erased";
  EXPECT_EQ(eeprom[7168], 0xFF);

  // The same bytes must come through the device path. Reading 1024 bytes from 6148 ends at 7172,
  // inside the 8192-byte image, so a full read is expected.
  FILE* f = platform::fopen(kEeprom, "r");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, 6148, SEEK_SET), 0);
  char block[1024];
  EXPECT_EQ(std::fread(block, 1, sizeof block, f), sizeof block);
  EXPECT_EQ(std::string(block, expected.size()), expected);
  EXPECT_EQ(std::fclose(f), 0);
}

TEST(SimulatedBoard, EepromStreamsBehaveLikeTheKernelFile) {
  {
    // 6200 - 6148 leaves 52 bytes after the seek, and fread has to return those rather than fail.
    auto board = sim::board().eeprom_size(6200).build();
    FILE* f = platform::fopen(kEeprom, "r");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 6148, SEEK_SET);
    char block[1024];
    EXPECT_EQ(std::fread(block, 1, sizeof block, f), 52u) << "a short file reads short";
    std::fclose(f);
  }
  {
    // The fault spares the open, so the error has to come out of fseek itself.
    auto board = sim::board().fault("eeprom seek errno=22").build();
    FILE* f = platform::fopen(kEeprom, "r");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(std::fseek(f, 6148, SEEK_SET), 0);
    std::fclose(f);
  }
  {
    // An I2C error shows only when stdio writes its buffer, at fflush or fclose.
    auto board = sim::board().fault("eeprom write errno=5").build();
    FILE* f = platform::fopen(kEeprom, "r+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite("abc", 1, 3, f), 3u);
    EXPECT_EQ(std::fclose(f), EOF);
  }
  {
    // Nothing is written here, so the EOF can only stem from the close and not from a flush.
    auto board = sim::board().fault("eeprom close errno=5").build();
    FILE* f = platform::fopen(kEeprom, "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fclose(f), EOF);
  }
  {
    auto board = sim::board().build();
    // "r+" must patch in place: the size and the erased byte 0 show that the two bytes neither
    // truncated nor moved the image.
    FILE* f = platform::fopen(kEeprom, "r+");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 7168, SEEK_SET);
    std::fwrite("\x01\x02", 1, 2, f);
    EXPECT_EQ(std::fclose(f), 0);
    const auto eeprom = board.eeprom();
    EXPECT_EQ(eeprom.size(), 8192u);
    EXPECT_EQ(eeprom[7168], 1);
    EXPECT_EQ(eeprom[7169], 2);
    EXPECT_EQ(eeprom[0], 0xFF);
  }
  {
    auto board = sim::board().no_eeprom().build();
    errno = 0;
    EXPECT_EQ(platform::fopen(kEeprom, "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platform::fopen(kEeprom, "w+"), nullptr) << "a board file is never created";
  }
}

TEST(SimulatedBoard, LibraryIoctlCallsReachTheSimulator) {
  auto board = sim::board().fault("uio ioctl request=0x1234 errno=77").build();
  const int fd = platform::open("/dev/uio/api", O_RDWR);
  ASSERT_GE(fd, 0);
  errno = 0;
  // The C library's own ioctl symbol, as a dependency like libi2c calls it.
  EXPECT_EQ(::ioctl(fd, 0x1234, nullptr), -1);
  // The unusual errno from the fault shows that the simulator answered the call and not the
  // kernel.
  EXPECT_EQ(errno, 77);
  platform::close(fd);
}

TEST(SimulatedBoard, SerialPortIsAPseudoTerminalWithAPeer) {
  {
    auto board = sim::board().build();
    errno = 0;
    EXPECT_EQ(platform::open("/dev/ttyPS1", O_RDWR | O_NOCTTY), -1) << "no peer: no port";
    EXPECT_EQ(errno, ENOENT);
    // Nothing but a pseudo-terminal stands in for the port.
    for (const char* other : {"/dev/null", "/dev/ttyS0", "/tmp"}) {
      // serial.pty names the terminal that stands in for the port. A wrong entry must answer just
      // like a missing one, with ENOENT.
      board.set_config("serial.pty", other);
      errno = 0;
      EXPECT_EQ(platform::open("/dev/ttyPS1", O_RDWR | O_NOCTTY), -1) << other;
      EXPECT_EQ(errno, ENOENT) << other;
    }
  }
  auto board = sim::board().build();
  // The peer has to exist before the port is opened, because without one the open fails as shown
  // above. In echo mode it sends back what it receives.
  sim::SerialPeer peer(board, sim::SerialPeer::Mode::echo);
  const int fd = platform::open("/dev/ttyPS1", O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios tio{};
  ASSERT_EQ(::tcgetattr(fd, &tio), 0) << "a real terminal";
  EXPECT_EQ(platform::write(fd, "ping\r\n", 6), 6);
  // The bytes reach the peer some time after the write returns, so its record is compared only
  // once six have arrived or five seconds have passed.
  ASSERT_TRUE(peer.wait_for(6, std::chrono::seconds(5)));
  EXPECT_EQ(peer.received(), "ping\r\n");
  char reply[16] = {};
  std::size_t got = 0;
  // A read may return part of the reply or nothing, so the pieces are gathered for at most 100
  // reads.
  for (int i = 0; i < 100 && got < 6; ++i) {
    const ssize_t n = platform::read(fd, reply + got, sizeof reply - got);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(std::string(reply, got), "ping\r\n");
  platform::close(fd);
}

TEST(SimulatedBoard, SleepsAreRecordedNotWaited) {
  auto board = sim::board().build();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::usleep(50000), 0);
  // Waiting for real would take 19.05 seconds against the limit of one. The log keeps the
  // microseconds as text, in call order.
  EXPECT_EQ(platform::usleep(19000000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(board.log("sleep"), (std::vector<std::string>{"50000", "19000000"}));
}

TEST(SimulatedBoard, StateOutlivesTheProcessThatWroteIt) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([] {
    const int fd = platform::open("/dev/uio/api", O_RDWR | O_SYNC);
    auto* hk = static_cast<volatile std::uint32_t*>(platform::mmap(nullptr, 0x2000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    // The pointer counts 32-bit words, so byte offset 0x30 is index 12. The child neither unmaps
    // nor closes, so the value must last without an orderly release.
    platform::reg_write(&hk[0x30 / 4], 0xBEEF);
    return 0;
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(board.reg(0, 0x30), 0xBEEFu);
}

TEST(SimulatedBoard, ADirectoryIsCreatedWithADefaultBoardOnFirstUse) {
  hltest::TempDir tmp;
  // Only the name is made here; the directory itself must not exist yet.
  const std::string dir = tmp.file("fresh");
  const auto child = hltest::in_child([&] {
    ::setenv("HL_SIM_DIR", dir.c_str(), 1);
    FILE* f = platform::fopen(kEeprom, "r");
    if (!f) return 1;
    std::fseek(f, 6148, SEEK_SET);
    // The zeroed array and the read of one byte less keep the text terminated. Printing stops at
    // the first NUL, so just the first variable reaches the parent.
    char text[32] = {};
    std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    std::printf("%s", text);
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, "hw_rev=BRISCA_KA_v1.1");
}

TEST(SimulatedBoard, SwitchingBoardsLeaksNoDescriptor) {
  {
    // Descriptors that a first use opens and keeps are taken here, before the count, so that they
    // do not look like leaks.
    auto warm_up = sim::board().build();
    platform::page_size();
  }
  const int before = hltest::open_descriptors();
  // Five rounds make a leak of one descriptor per board show as five.
  for (int i = 0; i < 5; ++i) {
    auto board = sim::board().build();
    const int fd = platform::open("/dev/uio/api", O_RDWR);
    platform::close(fd);
    board.set_config("x", std::to_string(i));
  }
  EXPECT_EQ(hltest::open_descriptors(), before);
}

}  // namespace
