/*
 * Opens the board's serial line, puts it into raw 8N1 mode and moves bytes over it. uart_open
 * stores the descriptor in uartFd, which uart_writestr and uart_read use, so it has to come first.
 * The settings go in two steps: set_interface_attribs writes the line setup, then set_blocking
 * rereads it and changes only VMIN and VTIME.
 */
#include "serial_port.h"

#include "hl_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

const char* const portname = "/dev/ttyPS1";
int uartFd = -1;

int uart_open(const char* path, speed_t speed, int should_block) {
  uartFd = platform::open(path, O_RDWR | O_NOCTTY | O_SYNC);
  if (uartFd < 0) {
    const int error = errno;
    std::fprintf(stderr, "error %d opening %s: %s", error, path, std::strerror(error));
    return -1;
  }
  set_interface_attribs(uartFd, speed, 0);
  set_blocking(uartFd, should_block);
  return 1;
}

int set_interface_attribs(int fd, speed_t speed, tcflag_t parity) {
  termios tty{};
  if (::tcgetattr(fd, &tty) != 0) {
    std::fprintf(stderr, "error %d from tcgetattr", errno);
    return -1;
  }
  ::cfsetospeed(&tty, speed);
  ::cfsetispeed(&tty, speed);

  tty.c_cflag = (tty.c_cflag & ~CSIZE) | CS8;
  tty.c_iflag &= ~IGNBRK;
  tty.c_lflag = 0;  // raw input: no echo, no signal characters, no canonical lines
  tty.c_oflag = 0;  // the command goes out byte for byte
  tty.c_cc[VMIN] = 0;
  tty.c_cc[VTIME] = 5;  // 0.5 s

  tty.c_iflag &= ~(IXON | IXOFF | IXANY);
  tty.c_cflag |= (CLOCAL | CREAD);
  tty.c_cflag &= ~(PARENB | PARODD);
  // PARENB and PARODD are already cleared, so 0 here means no parity.
  tty.c_cflag |= parity;
  tty.c_cflag &= ~CSTOPB;
  tty.c_cflag &= ~CRTSCTS;

  if (::tcsetattr(fd, TCSANOW, &tty) != 0) {
    std::fprintf(stderr, "error %d from tcsetattr", errno);
    return -1;
  }
  return 0;
}

void set_blocking(int fd, int should_block) {
  termios tty{};
  if (::tcgetattr(fd, &tty) != 0) {
    std::fprintf(stderr, "error %d from tggetattr", errno);
    return;
  }
  // With VMIN 1 the VTIME timer starts only after the first byte, so a read waits for that byte
  // without limit; with 0 a silent line ends the read after 0.5 s.
  tty.c_cc[VMIN] = should_block ? 1 : 0;
  tty.c_cc[VTIME] = 5;  // 0.5 s between bytes
  if (::tcsetattr(fd, TCSANOW, &tty) != 0) std::fprintf(stderr, "error %d setting term attributes", errno);
}

ssize_t uart_writestr(const char* text) { return platform::write(uartFd, text, std::strlen(text)); }

ssize_t uart_read(char* buffer, std::size_t size) { return platform::read(uartFd, buffer, size); }
