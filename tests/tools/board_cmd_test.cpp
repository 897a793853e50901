// board_cmd run as a program against a pseudo-terminal standing in for the test
// board's serial port.
#include "hltest.h"
#include "sim/board.h"
#include "sim/serial_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Mode = sim::SerialPeer::Mode;

const std::string kTool = HL_TOOL_board_cmd;
// Compared whole with the tool's standard error, so a change to the tool's wording or to its 1000
// ms limit has to be made here too. There is no line end in it.
constexpr const char* kNoReply = "no reply from /dev/ttyPS1 within 1000 ms";

// Takes only the arguments; the program path is put in front, so `run({})` starts the tool with no
// argument at all. The 20 s limit is what turns a hang into `timed_out`.
hltest::Outcome run(std::vector<std::string> args) {
  args.insert(args.begin(), kTool);
  hltest::RunOptions options;
  options.timeout = 20s;
  return hltest::run(args, options);
}

// An attribute write on the port as the tool asked for it, recorded by the
// simulated board: a pseudo-terminal forces 8 bits without parity whatever it is
// given, so only the request shows what the tool set.
struct Requested {
  unsigned cflag = 0, vmin = 0, vtime = 0, speed = 0;
};

// Gives the writes in log order, which the caller relies on to tell the first from the second. A
// line that does not parse fails the test without stopping it and is left out of the result.
std::vector<Requested> requested(const sim::Board& board) {
  std::vector<Requested> all;
  for (const auto& line : board.log("termios")) {
    Requested r;
    // Fields marked `%*x` are matched but neither stored nor counted, so seven conversions give a
    // result of 4. The literal `TCSANOW` is part of the check: a write made with another action
    // matches nothing and is reported as unexpected.
    if (std::sscanf(line.c_str(), "TCSANOW cflag=0x%x iflag=0x%*x oflag=0x%*x lflag=0x%*x vmin=%u vtime=%u speed=0x%x",
                    &r.cflag, &r.vmin, &r.vtime, &r.speed) == 4) {
      all.push_back(r);
    } else {
      ADD_FAILURE() << "unexpected attribute write: " << line;
    }
  }
  return all;
}

// The reply is captured by value, because the responder is called after this function has
// returned. What the tool sent plays no part in the answer.
sim::SerialPeer::Responder answer(std::string reply) {
  return [reply](const std::string&) { return reply; };
}

// Runs "board_cmd cmd" against a board that answers the line in two parts, the
// second `gap` after the first.
hltest::Outcome run_against_two_part_reply(sim::Board& board, const std::string& first,
                                           std::chrono::milliseconds gap, const std::string& second) {
  sim::SerialPeer peer(board, Mode::silent);
  std::thread board_side([&] {
    // Five bytes are the whole of "cmd\r\n", so the first part is not sent before the full command
    // is in. If the command never comes, nothing is sent and the caller's checks on the output
    // fail.
    if (!peer.wait_for(5, 10s)) return;
    peer.send(first);
    std::this_thread::sleep_for(gap);
    peer.send(second);
  });
  const auto outcome = run({"cmd"});
  // The thread uses `peer` and the parameters by reference, so it has to end before they go out of
  // scope; destroying a thread that is still joinable would also end the test program.
  board_side.join();
  return outcome;
}

TEST(BoardCmd, SendsTheCommandLineAndPrintsTheReply) {
  auto board = sim::board().build();
  sim::SerialPeer peer(board, Mode::scripted, answer("OK 42\r\n"));
  const auto outcome = run({"*IDN?"});
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(peer.received(), "*IDN?\r\n") << "the exact bytes on the wire";
  EXPECT_EQ(outcome.out, "OK 42\r\n") << "as the port delivers it, no line end added";
  EXPECT_EQ(outcome.err, "");
}

// The first argument is the command even when it looks like an option: "-s" alone is sent and its
// reply printed. Only an exact "-s" in second place silences the tool, and further arguments are
// neither sent nor looked at.
TEST(BoardCmd, IsSilencedOnlyByDashSAsTheSecondArgument) {
  struct Case {
    std::vector<std::string> args;
    std::string sent;
    bool printed;
  };
  const Case cases[] = {
      {{"cmd", "-s"}, "cmd\r\n", false},
      {{"cmd", "-s", "more"}, "cmd\r\n", false},
      {{"cmd", "-x"}, "cmd\r\n", true},
      {{"cmd", "-S"}, "cmd\r\n", true},
      {{"cmd", "-silent"}, "cmd\r\n", true},
      {{"cmd", "more", "-s"}, "cmd\r\n", true},
      {{"-s"}, "-s\r\n", true},
      {{"-s", "-s"}, "-s\r\n", false},
  };
  for (const auto& c : cases) {
    // Only the first two arguments are named, so the two cases starting "cmd -s" carry the same
    // trace.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[0] + " " + c.args[1] : c.args[0]);
    // A new board and peer for each case keep `received()` down to the bytes of that one run.
    auto board = sim::board().build();
    sim::SerialPeer peer(board, Mode::scripted, answer("ACK\r\n"));
    const auto outcome = run(c.args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(peer.received(), c.sent);
    EXPECT_EQ(outcome.out, c.printed ? "ACK\r\n" : "");
  }
}

TEST(BoardCmd, WithoutACommandShowsItsUsageAndLeavesThePortAlone) {
  // Any open of the port would show as an open error.
  auto board = sim::board().fault("serial open errno=5").build();
  sim::SerialPeer peer(board, Mode::scripted, answer("ACK\r\n"));
  const auto outcome = run({});
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.out, "Missing command for test board\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(peer.received(), "");
}

// No `SerialPeer` is made here, and that is what leaves the port missing. Failures before anything
// is sent end with 255, those after the port is open with 1.
TEST(BoardCmd, ReportsAMissingPort) {
  auto board = sim::board().build();
  const auto outcome = run({"cmd"});
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "error 2 opening /dev/ttyPS1: No such file or directory");
}

TEST(BoardCmd, SendsTheLongestCommandAndRefusesALongerOneBeforeOpeningThePort) {
  // With "\r\n" added, 253 characters make 255 bytes on the wire.
  const std::string longest(253, 'L');
  {
    auto board = sim::board().build();
    sim::SerialPeer peer(board, Mode::scripted, answer("ACK\r\n"));
    const auto outcome = run({longest});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(peer.received(), longest + "\r\n");
    EXPECT_EQ(outcome.out, "ACK\r\n");
  }
  // With this fault an attempt to open the port would put an open error on standard error, so the
  // exact message expected below also proves that the length is checked first.
  auto board = sim::board().fault("serial open errno=5").build();
  sim::SerialPeer peer(board, Mode::scripted, answer("ACK\r\n"));
  const auto outcome = run({longest + "X"});
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Command for test board too long: 254 characters, at most 253\n");
  EXPECT_FALSE(peer.wait_for(1, 200ms)) << "nothing, not even a cut command, reaches the board";
}

TEST(BoardCmd, GivesUpOnASilentBoardInBoundedTime) {
  auto board = sim::board().build();
  sim::SerialPeer peer(board, Mode::silent);
  const auto outcome = run({"cmd"});
  ASSERT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, kNoReply);
  EXPECT_EQ(peer.received(), "cmd\r\n");
}

TEST(BoardCmd, WaitsForALateReply) {
  auto board = sim::board().build();
  // The 500 ms delay has to stay below the 1000 ms named in `kNoReply`, or this becomes the
  // silent-board case.
  sim::SerialPeer peer(board, Mode::scripted, answer("LATE\r\n"), 500ms);
  const auto outcome = run({"cmd"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "LATE\r\n");
}

TEST(BoardCmd, PrintsOnlyWhatTheFirstReadDelivers) {
  {
    // One write of 300 bytes: the read takes 255 of them.
    std::string reply;
    // A repeating alphabet shows lost or shifted bytes as well as a wrong length: the last byte
    // expected, at index 254, is 'u' (254 % 26 = 20).
    for (int i = 0; reply.size() < 300; ++i) reply += static_cast<char>('a' + i % 26);
    auto board = sim::board().build();
    sim::SerialPeer peer(board, Mode::scripted, answer(reply));
    const auto outcome = run({"dump"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, reply.substr(0, 255));
  }
  // A reply in two parts, the second long after the read.
  auto board = sim::board().build();
  const auto outcome = run_against_two_part_reply(board, "part one;", 800ms, "part two");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "part one;");
}

// Together with the 800 ms gap in the test above, this brackets the tool's pause: longer than 30
// ms, shorter than 800 ms. A change to the pause has to stay between the two, with room for
// scheduling delays.
TEST(BoardCmd, PausesForRealBeforeTheRead) {
  auto board = sim::board().build();
  // The second part comes well within the pause, so the one read takes both.
  const auto outcome = run_against_two_part_reply(board, "first,", 30ms, "second");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "first,second");
  EXPECT_TRUE(board.log("sleep").empty()) << "not a pause the simulated board may skip";
}

TEST(BoardCmd, ReportsAFailedWriteOrReadAsAFailure) {
  struct Case {
    const char* fault;
    const char* err;
  };
  const Case cases[] = {
      {"serial write errno=5", "error 5 writing /dev/ttyPS1: Input/output error"},
      {"serial write limit=3", "short write to /dev/ttyPS1: 3 of 5 bytes"},
      {"serial read errno=5", "error 5 reading /dev/ttyPS1: Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    auto board = sim::board().fault(c.fault).build();
    // The peer answers so that the read case gets as far as the read; with a silent board the tool
    // would report `kNoReply` instead. The short write counts 3 of the 5 bytes in "cmd\r\n".
    sim::SerialPeer peer(board, Mode::scripted, answer("ACK\r\n"));
    const auto outcome = run({"cmd"});
    ASSERT_TRUE(outcome.exited) << "no crash";
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
  }
}

TEST(BoardCmd, SetsThePortToRaw8N1At115200) {
  auto board = sim::board().build();
  sim::SerialPeer peer(board, Mode::scripted, answer("ACK\r\n"));
  // `O_NOCTTY` keeps the terminal from becoming the test's controlling one, and `O_CLOEXEC` keeps
  // this descriptor out of the tool.
  const int fd = ::open(peer.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Start from a cooked line with everything the tool must switch off.
  termios cooked{};
  ASSERT_EQ(::tcgetattr(fd, &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  cooked.c_oflag |= OPOST | ONLCR;
  cooked.c_iflag |= IXON | IXOFF | IXANY | IGNBRK;
  // The size is a field of several bits, so it is cleared before `CS7` goes in; on Linux, or-ing
  // `CS7` onto `CS8` would leave `CS8`.
  cooked.c_cflag = (cooked.c_cflag & ~CSIZE) | CS7 | PARENB | PARODD | CSTOPB | CRTSCTS;
  cooked.c_cflag &= ~(CLOCAL | CREAD);
  ::cfsetispeed(&cooked, B9600);
  ::cfsetospeed(&cooked, B9600);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &cooked), 0);

  const auto outcome = run({"cmd", "-s"});
  EXPECT_EQ(outcome.status, 0);
  // `ONLCR` was switched on above; left on, it would turn the "\n" into "\r\n" and the peer would
  // receive "cmd\r\r\n".
  EXPECT_EQ(peer.received(), "cmd\r\n") << "no output processing";

  termios tty{};
  ASSERT_EQ(::tcgetattr(fd, &tty), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetispeed(&tty), static_cast<speed_t>(B115200));
  EXPECT_EQ(::cfgetospeed(&tty), static_cast<speed_t>(B115200));
  // The pseudo-terminal gives 8 bits without parity by itself, so for those two settings the real
  // proof is in the recorded requests further down.
  EXPECT_EQ(tty.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tty.c_cflag & (PARENB | PARODD | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tty.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(tty.c_iflag & (IXON | IXOFF | IXANY | IGNBRK), 0u);
  EXPECT_EQ(tty.c_lflag, 0u);
  EXPECT_EQ(tty.c_oflag, 0u);
  EXPECT_EQ(tty.c_cc[VMIN], 1) << "blocking";
  EXPECT_EQ(tty.c_cc[VTIME], 5);

  const auto writes = requested(board);
  // Has to be fatal, since both entries are indexed below. The test's own `tcsetattr` is not among
  // them.
  ASSERT_EQ(writes.size(), 2u) << "the line settings, then the blocking read";
  for (const auto& w : writes) {
    EXPECT_EQ(w.cflag & (CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS), static_cast<unsigned>(CS8));
    EXPECT_EQ(w.cflag & (CLOCAL | CREAD), static_cast<unsigned>(CLOCAL | CREAD));
    // Both sides are the termios speed code `B115200`, not the number 115200.
    EXPECT_EQ(w.speed, static_cast<unsigned>(B115200));
    EXPECT_EQ(w.vtime, 5u);
  }
  // With a minimum of 0 a read may return empty once the half second of `VTIME` is over; with 1 it
  // waits for a first byte, and the timer runs only between bytes.
  EXPECT_EQ(writes[0].vmin, 0u);
  EXPECT_EQ(writes[1].vmin, 1u);
}

}  // namespace
