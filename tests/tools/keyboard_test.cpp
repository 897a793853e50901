// calib_check's key test on a pseudo-terminal of its own, in a child process: the
// terminal switch is made once per process.
#include "hltest.h"
#include "keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

struct Terminal {
  int master = -1;
  int slave = -1;
  Terminal() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Terminal() {
    ::close(slave);
    ::close(master);
  }
};

// Polls as calib_check's loop does, until something is waiting or a second passed.
int waiting() {
  for (int i = 0; i < 1000; ++i) {
    if (const int n = _kbhit(); n != 0) return n;
    std::this_thread::sleep_for(1ms);
  }
  return 0;
}

TEST(Keyboard, CountsKeysWithoutALineEndAndLeavesEchoOn) {
  Terminal terminal;
  ASSERT_GE(terminal.slave, 0);
  const auto outcome = hltest::in_child([&] {
    ::dup2(terminal.slave, STDIN_FILENO);
    if (_kbhit() != 0) return 10;
    termios settings{};
    ::tcgetattr(STDIN_FILENO, &settings);
    if (settings.c_lflag & ICANON) return 11;
    if (!(settings.c_lflag & ECHO)) return 12;
    // Two keys, no line end: a terminal left canonical would hold them back.
    if (::write(terminal.master, "ab", 2) != 2) return 13;
    if (const int n = waiting(); n != 2) return 20 + n;
    flush_kbhit();
    if (_kbhit() != 0) return 14;
    return 0;
  });
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// Leaves a pattern where the next call's locals will lie.
[[gnu::noinline]] void scribble_stack() {
  volatile unsigned char junk[4096];
  for (auto& byte : junk) byte = 0x5A;
}

TEST(Keyboard, CountsNothingWhereTheCountCannotBeAsked) {
  const auto outcome = hltest::in_child([] {
    ::close(STDIN_FILENO);
    if (_kbhit() != 0) return 1;
    // Past the first call, whose terminal settings may have cleared the spot.
    scribble_stack();
    return _kbhit();
  });
  EXPECT_EQ(outcome.status, 0);
}

}  // namespace
