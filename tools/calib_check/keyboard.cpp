/*
 * Polls the terminal for a key press without consuming it, and can throw pending keys away.
 */
#include "keyboard.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

int _kbhit() {
  static bool initialized = false;
  if (!initialized) {
    termios attributes{};
    if (::tcgetattr(STDIN_FILENO, &attributes) == 0) {
      // In canonical mode a key would not count until Enter was pressed.
      attributes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &attributes);
    }
    std::setbuf(stdin, nullptr);
    initialized = true;
  }
  int pending = 0;
  ::ioctl(STDIN_FILENO, FIONREAD, &pending);
  return pending;
}

void flush_kbhit() { ::tcflush(STDIN_FILENO, TCIFLUSH); }
