// The serial port module on the simulated board's pseudo-terminal.
#include "hl_hw.h"
#include "hltest.h"
#include "sim/board.h"
#include "sim/serial_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Mode = sim::SerialPeer::Mode;

// One attribute write on the port, as the simulated board recorded it.
struct Attributes {
  unsigned cflag = 0, iflag = 0, oflag = 0, lflag = 0, vmin = 0, vtime = 0, speed = 0;
};

// Returns the writes in log order, so back() is the latest apply; a caller needs at least one
// write in the log before using it. A line that does not parse fails the test and is left out of
// the result.
std::vector<Attributes> applied(const sim::Board& board) {
  std::vector<Attributes> all;
  for (const auto& line : board.log("termios")) {
    Attributes a;
    // The text must match literally up to each number, so a write made with an action other than
    // TCSANOW converts nothing and ends in the failure branch. Seven is the number of fields to be
    // filled.
    if (std::sscanf(line.c_str(), "TCSANOW cflag=0x%x iflag=0x%x oflag=0x%x lflag=0x%x vmin=%u vtime=%u speed=0x%x",
                    &a.cflag, &a.iflag, &a.oflag, &a.lflag, &a.vmin, &a.vtime, &a.speed) == 7) {
      all.push_back(a);
    } else {
      ADD_FAILURE() << "unexpected attribute write: " << line;
    }
  }
  return all;
}

using hltest::open_descriptors;

// Sends text and collects the same number of bytes back (the peer echoes).
std::string loop_back(const std::string& text) {
  // hl_UartWrite takes a pointer to non-const bytes, hence the copy of the text.
  std::string bytes = text;
  if (hl_UartWrite(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) != 0) return "<write failed>";
  std::string received;
  // One read may deliver just part of the echo, so reads go on until the full length is in. A
  // failed read ends the loop, and its status is put into the returned string, where a comparison
  // with the sent text shows it.
  while (received.size() < text.size()) {
    unsigned char chunk[255] = {};
    // The size goes in as the room in the chunk and comes back as the number of bytes read, so it
    // is set afresh for each read.
    int size = sizeof chunk;
    if (const int status = hl_UartRead(chunk, &size); status != 0) return received + "<read " + std::to_string(status) + ">";
    received.append(reinterpret_cast<char*>(chunk), static_cast<std::size_t>(size));
  }
  return received;
}

// Records the line settings and applies them, the way a program sets the port up.
int settings(int speed, hl_uart_bits_size_t bits, hl_uart_stop_bits_t stop, hl_uart_parity_t parity) {
  // The setters' results are dropped here; the answer is that of the apply alone. On a closed port
  // the values are still recorded and the apply answers HL_HW_ERR_UART_INIT, which the reopening
  // test relies on.
  hl_UartSetSpeed(speed);
  hl_UartSetBits(bits);
  hl_UartSetStopBits(stop);
  hl_UartSetParityMode(parity);
  return hl_UartSetSettings();
}

const std::string kText = "TEST string || TEST string || TEST string";

// The settings kept from an earlier opening would hide the initial ones.
const hltest::FreshProcess kBeforeOpening("uart calls before opening", [](const std::string&) {
    // Each check has its own return code, so the child's status tells which one failed: 1 to 4 for
    // the calls on the closed port, 5 for a getter's status, 6 for a wrong initial value.
    unsigned char buffer[4] = {};
    int size = 4;
    if (hl_UartRead(buffer, &size) != HL_HW_ERR_UART_INIT) return 1;
    if (hl_UartWrite(buffer, 4) != HL_HW_ERR_UART_WRITE) return 2;
    if (hl_UartSetSettings() != HL_HW_ERR_UART_INIT) return 3;
    if (hl_UartRelease() != 0) return 4;
    int speed = 0;
    hl_uart_bits_size_t bits{};
    hl_uart_stop_bits_t stop{};
    hl_uart_parity_t parity{};
    // Starts away from the expected 0, so that a getter which writes nothing is noticed.
    uint8_t timeout = 99;
    // The statuses are joined with a bitwise or, which is 0 only when all five getters answered 0.
    const int stored = hl_UartGetSpeed(&speed) | hl_UartGetBits(&bits) | hl_UartGetStopBits(&stop) |
                       hl_UartGetParityMode(&parity) | hl_UartGetTimeout(&timeout);
    if (stored != 0) return 5;
    return speed == 9600 && bits == HL_UART_BITS_8 && stop == HL_UART_STOP_BITS_1 && parity == HL_UART_PARITY_NONE &&
                   timeout == 0
               ? 0
               : 6;
});

TEST(Uart, CallsBeforeOpeningAreRefusedAndGettersGiveTheInitialSettings) {
  auto board = sim::board().build();
  const auto child = kBeforeOpening.run();
  EXPECT_EQ(child.status, 0);
  // Three lines for the refused read, write and apply; releasing a closed port and calling the
  // getters must log nothing.
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:uart_Read}(*) Failed read from UART.\n"
            "[E] {*:uart_Write}(*) Failed write to UART.\n"
            "[E] {*:uart_SetSettings}(*) Failed setup settings to UART.\n");
}

TEST(Uart, GettersGiveBackEachRecordedSettingAndTheApplyUsesAllEightBitsOfTheTimeOut) {
  auto board = sim::board().build();
  sim::SerialPeer peer(board, Mode::echo);
  struct Case {
    int baud;
    hl_uart_bits_size_t bits;
    hl_uart_stop_bits_t stop;
    hl_uart_parity_t parity;
    uint8_t timeout;
    unsigned cflags;  // size, parity and stop-bit flags the apply sets
  };
  // In each case no two settings hold the same value, so that a getter reading
  // another setting shows.
  const Case cases[] = {
      {57600, HL_UART_BITS_6, HL_UART_STOP_BITS_2, HL_UART_PARITY_MARK, 200,
       CS6 | PARENB | PARODD | CMSPAR | CSTOPB},
      {2400, HL_UART_BITS_7, HL_UART_STOP_BITS_1, HL_UART_PARITY_ODD, 129, CS7 | PARENB | PARODD},
  };
  // The settings are recorded while the port is closed, and hl_UartInit applies them. The release
  // at the end of each round makes the next round open the port anew.
  for (const auto& c : cases) {
    hl_UartSetSpeed(c.baud);
    hl_UartSetBits(c.bits);
    hl_UartSetStopBits(c.stop);
    hl_UartSetParityMode(c.parity);
    // 200 and 129 both have the top bit set. Cut to seven bits they would come out as 72 and 1,
    // and the check of vtime below would fail.
    hl_UartSetTimeout(c.timeout);
    ASSERT_EQ(hl_UartInit(), 0) << c.baud;
    int speed = 0;
    // The getters' targets start with values that no case uses, so a result left unwritten cannot
    // pass for the recorded one.
    hl_uart_bits_size_t bits = -1;
    hl_uart_stop_bits_t stop = -1;
    hl_uart_parity_t parity = -1;
    uint8_t timeout = 0;
    EXPECT_EQ(hl_UartGetSpeed(&speed) | hl_UartGetBits(&bits) | hl_UartGetStopBits(&stop) |
                  hl_UartGetParityMode(&parity) | hl_UartGetTimeout(&timeout),
              0);
    EXPECT_EQ(speed, c.baud);
    EXPECT_EQ(bits, c.bits) << c.baud;
    EXPECT_EQ(stop, c.stop) << c.baud;
    EXPECT_EQ(parity, c.parity) << c.baud;
    EXPECT_EQ(timeout, c.timeout) << c.baud;
    const Attributes a = applied(board).back();
    EXPECT_EQ(a.cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.cflags) << c.baud;
    EXPECT_EQ(a.vtime, c.timeout) << c.baud;
    EXPECT_EQ(hl_UartRelease(), 0);
  }
}

// No SerialPeer is created in this test, and the opening has to fail. It runs in a child so that
// its standard error can be compared.
TEST(Uart, OpeningFailsWhenThePortCannotBeOpened) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([] { return hl_UartInit(); });
  EXPECT_EQ(child.status, HL_HW_ERR_UART_INIT);
  EXPECT_EQ(hltest::mask_log(child.err), "[E] {*:uart_InitDevice}(*) Failed to open UART.\n");
}

TEST(Uart, EverySpeedOfTheTableRoundTrips) {
  auto board = sim::board().build();
  sim::SerialPeer peer(board, Mode::echo);
  hl_UartSetTimeout(10);
  ASSERT_EQ(hl_UartInit(), 0);
  // Pairs the plain baud number that callers pass with the termios constant that must reach the
  // port; on Linux the two are different numbers, for example 9600 and B9600.
  struct Speed {
    int baud;
    speed_t code;
  };
  const Speed speeds[] = {{1200, B1200},       {2400, B2400},       {4800, B4800},       {9600, B9600},
                          {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
                          {230400, B230400},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
                          {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
                          {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000}};
  // Three things are checked for each speed: the getter gives the baud number back, the attribute
  // write carries the matching constant, and text still passes both ways.
  for (const auto& s : speeds) {
    ASSERT_EQ(settings(s.baud, HL_UART_BITS_8, HL_UART_STOP_BITS_1, HL_UART_PARITY_NONE), 0) << s.baud;
    int speed = 0;
    EXPECT_EQ(hl_UartGetSpeed(&speed), 0);
    EXPECT_EQ(speed, s.baud);
    EXPECT_EQ(applied(board).back().speed, s.code) << s.baud;
    EXPECT_EQ(loop_back(kText), kText) << s.baud;
  }
  EXPECT_EQ(hl_UartRelease(), 0);
}

TEST(Uart, UnsupportedSpeedsReadAsMinusOneAndKeepThePortSpeed) {
  auto board = sim::board().build();
  sim::SerialPeer peer(board, Mode::echo);
  ASSERT_EQ(hl_UartInit(), 0);
  // 460800 and 500000 lie between supported speeds, and 4000001 is one above the highest. The set
  // is matched exactly, with no rounding to a neighbour.
  for (const int baud : {460800, 500000, 600, 0, -1, 4000001}) {
    // Puts a known speed on the port before each attempt, which also replaces the -1 recorded by
    // the round before. The later check can then tell a kept speed from a changed one.
    ASSERT_EQ(settings(115200, HL_UART_BITS_8, HL_UART_STOP_BITS_1, HL_UART_PARITY_NONE), 0);
    EXPECT_EQ(hl_UartSetSpeed(baud), 0) << baud;
    int speed = 0;
    EXPECT_EQ(hl_UartGetSpeed(&speed), 0);
    EXPECT_EQ(speed, -1) << baud;
    // The apply still succeeds with an unsupported speed recorded: the attributes are written
    // again with the speed the port already had.
    EXPECT_EQ(hl_UartSetSettings(), 0) << baud;
    EXPECT_EQ(applied(board).back().speed, static_cast<unsigned>(B115200)) << baud;
  }
  hl_UartRelease();
}

TEST(Uart, ApplyingSetsTheLineFlagsOfEachSetting) {
  auto board = sim::board().build();
  sim::SerialPeer peer(board, Mode::echo);
  {
    // Flags of the port that the apply has no business with stay as they were.
    const int fd = ::open(peer.slave_path().c_str(), O_RDWR | O_NOCTTY);
    termios port{};
    ASSERT_EQ(::tcgetattr(fd, &port), 0);
    // Seeds flags of both kinds. IGNPAR and ONLCR must survive the apply, while IXON, ICRNL,
    // OPOST, ECHO, ICANON and CRTSCTS must be gone afterwards. Without the seeding, a cleared flag
    // could simply be one that was never set.
    port.c_iflag |= IGNPAR | IXON | ICRNL;
    port.c_oflag |= OPOST | ONLCR;
    port.c_lflag |= ECHO | ICANON;
    port.c_cflag |= CRTSCTS;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &port), 0);
    ::close(fd);
  }
  hl_UartSetTimeout(7);
  ASSERT_EQ(hl_UartInit(), 0);
  struct Case {
    hl_uart_bits_size_t bits;
    hl_uart_stop_bits_t stop;
    hl_uart_parity_t parity;
    unsigned size;
    unsigned parity_flags;
    bool two_stop_bits;
  };
  // PARENB alone means even parity and PARODD makes it odd; with CMSPAR added the same two become
  // space and mark. The stop value cast from 2 is not HL_UART_STOP_BITS_2 and is accepted as one
  // stop bit, unlike sizes and parities out of range, which are refused.
  const Case cases[] = {
      {HL_UART_BITS_8, HL_UART_STOP_BITS_1, HL_UART_PARITY_NONE, CS8, 0, false},
      {HL_UART_BITS_8, HL_UART_STOP_BITS_1, HL_UART_PARITY_EVEN, CS8, PARENB, false},
      {HL_UART_BITS_8, HL_UART_STOP_BITS_1, HL_UART_PARITY_ODD, CS8, PARENB | PARODD, false},
      {HL_UART_BITS_8, HL_UART_STOP_BITS_1, HL_UART_PARITY_SPACE, CS8, PARENB | CMSPAR, false},
      {HL_UART_BITS_8, HL_UART_STOP_BITS_1, HL_UART_PARITY_MARK, CS8, PARENB | PARODD | CMSPAR, false},
      {HL_UART_BITS_8, HL_UART_STOP_BITS_2, HL_UART_PARITY_NONE, CS8, 0, true},
      {HL_UART_BITS_8, static_cast<hl_uart_stop_bits_t>(2), HL_UART_PARITY_NONE, CS8, 0, false},
      {HL_UART_BITS_7, HL_UART_STOP_BITS_1, HL_UART_PARITY_EVEN, CS7, PARENB, false},
      {HL_UART_BITS_6, HL_UART_STOP_BITS_2, HL_UART_PARITY_ODD, CS6, PARENB | PARODD, true},
  };
  constexpr unsigned kInputOff = IGNBRK | BRKINT | PARMRK | INPCK | ICRNL | IXON | IXANY | IXOFF;
  for (const auto& c : cases) {
    const std::string what = "bits " + std::to_string(c.bits) + " stop " + std::to_string(c.stop) + " parity " +
                             std::to_string(c.parity);
    // The opening and the earlier cases have slept too. Clearing the log lets the check below
    // demand exactly one pause for this apply.
    board.clear_log("sleep");
    ASSERT_EQ(settings(115200, c.bits, c.stop, c.parity), 0) << what;
    const Attributes a = applied(board).back();
    EXPECT_EQ(a.cflag & CSIZE, c.size) << what;
    EXPECT_EQ(a.cflag & (PARENB | PARODD | CMSPAR), c.parity_flags) << what;
    EXPECT_EQ((a.cflag & CSTOPB) != 0, c.two_stop_bits) << what;
    EXPECT_EQ(a.cflag & CRTSCTS, 0u) << what;
    EXPECT_EQ(a.cflag & (CREAD | CLOCAL), static_cast<unsigned>(CREAD | CLOCAL)) << what;
    // No local flag may remain: with ECHO or ICANON left on, the terminal would send input back or
    // hold it until a line end.
    EXPECT_EQ(a.lflag, 0u) << what;
    EXPECT_EQ(a.iflag & kInputOff, 0u) << what;
    EXPECT_EQ(a.iflag & IGNPAR, static_cast<unsigned>(IGNPAR)) << what;
    EXPECT_EQ(a.oflag & OPOST, 0u) << what;
    // ONLCR has no effect while OPOST is off, so its survival shows that the apply clears single
    // flags instead of zeroing the output flags.
    EXPECT_EQ(a.oflag & ONLCR, static_cast<unsigned>(ONLCR)) << what;
    // With VMIN 0 and VTIME 7 a read returns as soon as data is there, or empty after 0.7 seconds.
    EXPECT_EQ(a.vmin, 0u) << what;
    EXPECT_EQ(a.vtime, 7u) << what;
    EXPECT_EQ(board.log("sleep"), std::vector<std::string>{"500000"}) << "the line settles for 500 ms: " << what;
    {
      // The port itself took the attributes.
      const int fd = ::open(peer.slave_path().c_str(), O_RDWR | O_NOCTTY);
      // Attributes belong to the terminal and not to a descriptor, so a second opening sees what
      // the module has set. This checks the port itself, beyond what the board recorded.
      termios port{};
      ASSERT_EQ(::tcgetattr(fd, &port), 0);
      ::close(fd);
      EXPECT_EQ(::cfgetospeed(&port), static_cast<speed_t>(B115200)) << what;
      EXPECT_EQ(port.c_cc[VTIME], 7) << what;
      EXPECT_EQ(port.c_lflag, 0u) << what;
    }
    EXPECT_EQ(loop_back(kText), kText) << what;
  }
  hl_UartRelease();
}

TEST(Uart, SizesAndParitiesOutsideTheirRangeAreRefusedAndLeaveThePort) {
  auto board = sim::board().build();
  // The module keeps its settings for the life of the process. In a child, the bad values recorded
  // here do not reach the tests that follow.
  const auto child = hltest::in_child([&] {
    sim::SerialPeer peer(board, Mode::echo);
    if (hl_UartInit() != 0) return 1;
    const int sizes[] = {3, -1, INT_MIN};
    const int parities[] = {5, -1, INT_MIN};
    for (const int size : sizes) {
      hl_UartSetBits(static_cast<hl_uart_bits_size_t>(size));
      // The other setting is put back to a valid value each time, so the refusal can come only
      // from the one under test.
      hl_UartSetParityMode(HL_UART_PARITY_NONE);
      if (hl_UartSetSettings() != HL_HW_ERR_UART_SET_SETTINGS) return 2;
    }
    for (const int parity : parities) {
      hl_UartSetBits(HL_UART_BITS_8);
      hl_UartSetParityMode(static_cast<hl_uart_parity_t>(parity));
      if (hl_UartSetSettings() != HL_HW_ERR_UART_SET_SETTINGS) return 3;
    }
    // A refused setting also refuses the opening's apply, yet the port is open.
    hl_UartRelease();
    // The last parity of the loop, INT_MIN, is still recorded, so this opening fails at its apply.
    if (hl_UartInit() != HL_HW_ERR_UART_SET_SETTINGS) return 4;
    // Recorded but not applied: the echo below runs on the attributes that the first opening left
    // on the terminal, through the descriptor the refused opening kept.
    hl_UartSetParityMode(HL_UART_PARITY_NONE);
    return loop_back(kText) == kText ? 0 : 5;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "");
  // The six refused applies and the refused second opening must add nothing to the log, so sizes
  // and parities have to be checked before the attributes are written.
  EXPECT_EQ(applied(board).size(), 1u) << "only the first opening wrote the attributes";
}

TEST(Uart, ReadsAndWritesRefuseMissingBuffersAndSizes) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([&] {
    sim::SerialPeer peer(board, Mode::echo);
    if (hl_UartInit() != 0) return 1;
    unsigned char buffer[8] = {};
    int zero = 0, negative = -3, some = 8;
    // The four calls cover a null buffer, a null size, a size of 0 and a negative size. The buffer
    // and sizes are otherwise valid, so each call has a single reason to be refused.
    const int reads[] = {hl_UartRead(nullptr, &some), hl_UartRead(buffer, nullptr), hl_UartRead(buffer, &zero),
                         hl_UartRead(buffer, &negative)};
    for (const int r : reads) {
      if (r != HL_HW_ERR_PARAMETER) return 2;
    }
    const int writes[] = {hl_UartWrite(nullptr, 4), hl_UartWrite(buffer, 0), hl_UartWrite(buffer, -5)};
    for (const int w : writes) {
      if (w != HL_HW_ERR_PARAMETER) return 3;
    }
    // None of the refused writes may have put a byte on the line.
    return peer.received().empty() ? 0 : 4;
  });
  EXPECT_EQ(child.status, 0);
  // All four refused reads log the same text, even where the size is at fault and not the buffer.
  // A refused write logs the same line as a write that fails on the port.
  const std::string read_line = "[E] {*:uart_Read}(*) Failed read from UART. Buffer is null\n";
  const std::string write_line = "[E] {*:uart_Write}(*) Failed write to UART.\n";
  EXPECT_EQ(hltest::mask_log(child.err), read_line + read_line + read_line + read_line + write_line + write_line +
                                             write_line);
}

TEST(Uart, AReadWithATimeOutWaitsForDataAndAnswersTimeOutWithoutIt) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([&] {
    // The test board answers a line after 100 ms, well inside the one-second time-out.
    sim::SerialPeer peer(
        board, Mode::scripted, [](const std::string& line) { return line == "ping\n" ? std::string("pong") : ""; },
        std::chrono::milliseconds(100));
    // The unit is a tenth of a second: 10 is one second here, and the 2 set further down is 200
    // ms.
    hl_UartSetTimeout(10);
    if (hl_UartInit() != 0) return 1;
    unsigned char ping[] = {'p', 'i', 'n', 'g', '\n'};
    if (hl_UartWrite(ping, 5) != 0) return 2;
    unsigned char reply[16] = {};
    int size = sizeof reply;
    if (hl_UartRead(reply, &size) != 0) return 3;
    if (std::string(reinterpret_cast<char*>(reply), static_cast<std::size_t>(size)) != "pong") return 4;

    // Recording the new time-out does not change the open port; the apply on the next line brings
    // it into effect.
    hl_UartSetTimeout(2);
    if (hl_UartSetSettings() != 0) return 5;
    // The first read left 4 in size, the length of "pong", so the room has to be set again.
    size = sizeof reply;
    if (hl_UartRead(reply, &size) != HL_HW_ERR_UART_TIMEOUT) return 6;
    // A read that times out leaves the caller's size as it was, here 16. The caller must therefore
    // go by the status and not take size as a count of bytes received.
    return size == sizeof reply ? 0 : 7;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "") << "a time-out is no error";
}

TEST(Uart, AHungUpLineAnswersReadAndWriteErrors) {
  // Tried without a wait and with one of half a second: a lost line has to give a read error in
  // both, never a time-out.
  for (const uint8_t timeout : {uint8_t{0}, uint8_t{5}}) {
    auto board = sim::board().build();
    const auto child = hltest::in_child([&] {
      sim::SerialPeer peer(board, Mode::echo);
      hl_UartSetTimeout(timeout);
      if (hl_UartInit() != 0) return 1;
      peer.hang_up();
      unsigned char buffer[8] = {};
      int size = sizeof buffer;
      if (hl_UartRead(buffer, &size) != HL_HW_ERR_UART_READ) return 2;
      if (hl_UartWrite(buffer, 4) != HL_HW_ERR_UART_WRITE) return 3;
      // Releasing must still succeed on a dead line; its 0 becomes the child's status.
      return hl_UartRelease();
    });
    EXPECT_EQ(child.status, 0) << int{timeout};
    // Errno 5 is EIO on Linux.
    EXPECT_EQ(hltest::mask_log(child.err),
              "[E] {*:uart_Read}(*) Error read from UART. Errno: 5\n"
              "[E] {*:uart_Write}(*) Failed write to UART.\n")
        << int{timeout};
  }
}

TEST(Uart, ReadsDeliverWhatIsThereUpToTheSize) {
  auto board = sim::board().build();
  sim::SerialPeer peer(board, Mode::silent);
  hl_UartSetTimeout(10);
  ASSERT_EQ(hl_UartInit(), 0);
  peer.send("hello world");
  unsigned char buffer[32] = {};
  // Less room than the 11 bytes sent: the read must stop at 5 and leave the other 6, " world", for
  // later reads.
  int size = 5;
  ASSERT_EQ(hl_UartRead(buffer, &size), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(size)), "hello");
  std::string rest;
  // The rest may come in more than one piece, so it is collected until all 6 bytes are there.
  while (rest.size() < 6) {
    size = sizeof buffer;
    ASSERT_EQ(hl_UartRead(buffer, &size), 0);
    rest.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(size));
  }
  EXPECT_EQ(rest, " world");

  // A read that would block is tried again; any other error ends the read.
  board.add_fault("serial read errno=11 times=3");
  peer.send("x");
  // Errno 11 is EAGAIN on Linux. The caller must see none of the three failures, just the one
  // byte, with size going from 32 to 1.
  size = sizeof buffer;
  EXPECT_EQ(hl_UartRead(buffer, &size), 0);
  EXPECT_EQ(size, 1);
  hl_UartRelease();
}

TEST(Uart, AReadErrorIsReportedWithItsErrno) {
  auto board = sim::board().fault("serial read errno=5").build();
  // The child returns the read's own status, and 1 stands for a failed opening.
  const auto child = hltest::in_child([&] {
    sim::SerialPeer peer(board, Mode::echo);
    if (hl_UartInit() != 0) return 1;
    unsigned char buffer[8] = {};
    int size = sizeof buffer;
    return hl_UartRead(buffer, &size);
  });
  EXPECT_EQ(child.status, HL_HW_ERR_UART_READ);
  EXPECT_EQ(hltest::mask_log(child.err), "[E] {*:uart_Read}(*) Error read from UART. Errno: 5\n");
}

TEST(Uart, WritesSendEveryByteOrAnswerWriteError) {
  // One run of the write: the faults given to the board, the status the write must answer and the
  // bytes the peer must have by then.
  struct Case {
    std::vector<std::string> faults;
    int status;
    std::string received;
  };
  // kText is 41 bytes, so at 3 bytes a call it takes 14 calls, the last with 2. Errno 4 is EINTR
  // on Linux and is tried again, also in the middle of short writes. Errno 5 ends the write, and
  // so does a call that takes 0 bytes, which would otherwise repeat without end.
  const Case cases[] = {
      {{}, 0, kText},
      {{"serial write limit=3"}, 0, kText},
      {{"serial write errno=4 times=2"}, 0, kText},
      {{"serial write limit=7", "serial write errno=4 skip=1 times=1"}, 0, kText},
      {{"serial write errno=5"}, HL_HW_ERR_UART_WRITE, ""},
      {{"serial write limit=0"}, HL_HW_ERR_UART_WRITE, ""},
  };
  for (const auto& c : cases) {
    auto builder = sim::board();
    for (const auto& f : c.faults) builder.fault(f);
    auto board = builder.build();
    const auto child = hltest::in_child([&] {
      sim::SerialPeer peer(board, Mode::silent);
      // 100 marks a failed opening, apart from the status of the write that the child returns
      // otherwise.
      if (hl_UartInit() != 0) return 100;
      std::string bytes = kText;
      const int status = hl_UartWrite(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
      // Bytes may reach the peer after the write has returned, so the child waits for the expected
      // number, five seconds at most. The failing cases expect none.
      peer.wait_for(c.received.size(), std::chrono::seconds(5));
      // The peer lives in the child, so what it received goes to the parent over standard output.
      std::printf("%s", peer.received().c_str());
      return status;
    });
    const std::string what = c.faults.empty() ? "no fault" : c.faults.front();
    EXPECT_EQ(child.status, c.status) << what;
    EXPECT_EQ(child.out, c.received) << what;
    EXPECT_EQ(hltest::mask_log(child.err), c.status ? "[E] {*:uart_Write}(*) Failed write to UART.\n" : "") << what;
  }
}

TEST(Uart, ReopeningAppliesTheRecordedSettingsAndLeaksNothing) {
  auto board = sim::board().build();
  sim::SerialPeer peer(board, Mode::echo);
  // Once the board is attached, only the port's own descriptor comes and goes.
  ASSERT_EQ(hl_UartInit(), 0);
  hl_UartRelease();
  // Drops the write of the first opening, so that the count further down starts from here.
  board.clear_log("termios");
  const int before = open_descriptors();
  hl_UartSetTimeout(5);
  ASSERT_EQ(settings(57600, HL_UART_BITS_7, HL_UART_STOP_BITS_2, HL_UART_PARITY_EVEN), HL_HW_ERR_UART_INIT)
      << "recorded while the port is closed";
  ASSERT_EQ(hl_UartInit(), 0);
  ASSERT_EQ(hl_UartInit(), 0) << "opening again closes the first descriptor";
  // Two openings in a row may leave just one more descriptor than before.
  EXPECT_EQ(open_descriptors(), before + 1);
  EXPECT_EQ(hl_UartRelease(), 0);
  EXPECT_EQ(open_descriptors(), before);
  ASSERT_EQ(hl_UartInit(), 0);
  const auto writes = applied(board);
  // Two openings in a row and one after the release make three writes; the apply refused while the
  // port was closed made none.
  ASSERT_EQ(writes.size(), 3u);
  // Reopening has to repeat the same attributes: flags that built up or got lost from one opening
  // to the next would differ from the first write.
  for (const auto& a : writes) {
    EXPECT_EQ(a.cflag, writes[0].cflag);
    EXPECT_EQ(a.iflag, writes[0].iflag);
    EXPECT_EQ(a.vtime, 5u);
    EXPECT_EQ(a.speed, static_cast<unsigned>(B57600));
  }
  // Seven bits, even parity and two stop bits: PARENB without PARODD is even, and CSTOPB asks for
  // the second stop bit.
  EXPECT_EQ(writes[0].cflag & (CSIZE | PARENB | PARODD | CSTOPB), static_cast<unsigned>(CS7 | PARENB | CSTOPB));
  EXPECT_EQ(hl_UartRelease(), 0);
  EXPECT_EQ(hl_UartRelease(), 0) << "releasing a closed port";
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
