// A program for the test kit's own tests: says whether its standard input is its
// controlling terminal, then, with the terminal out of canonical mode, waits for
// typed bytes and prints them.
#include <cstdio>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

int main() {
  // Only the controlling terminal answers for its foreground process group.
  const bool controlling = ::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) >= 0;
  std::printf("terminal=%d\n", controlling ? 1 : 0);
  std::fflush(stdout);
  termios attributes{};
  if (::tcgetattr(STDIN_FILENO, &attributes) != 0) return 2;
  attributes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &attributes) != 0) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  int pending = 0;
  while (::ioctl(STDIN_FILENO, FIONREAD, &pending) == 0 && pending == 0) ::usleep(1000);
  char keys[64] = {};
  const ssize_t n = ::read(STDIN_FILENO, keys, sizeof keys);
  std::printf("keys=%.*s\n", static_cast<int>(n > 0 ? n : 0), keys);
  return 0;
}
