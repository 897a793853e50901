// board_cmd: sends one command line to the external test board over the serial
// port and prints the board's reply.
#include "serial_port.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// The command and its "\r\n" must fit the 256-byte command buffer with its NUL.
constexpr std::size_t kMaxCommand = 253;
constexpr std::size_t kMaxReply = 255;
// The test board's time to answer: a real pause, not one the platform may shorten.
constexpr useconds_t kAnswerTime = 100000;
// A board that never answers must not keep the program waiting.
constexpr int kReplyTimeoutMs = 1000;

void report_errno(const char* what) {
  const int error = errno;
  std::fprintf(stderr, "error %d %s %s: %s", error, what, portname, std::strerror(error));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("Missing command for test board\n");
    return 255;
  }
  const bool print = !(argc > 2 && std::strcmp(argv[2], "-s") == 0);
  const char* const command = argv[1];
  const std::size_t length = std::strlen(command);
  // A cut command must never reach the test board: refused before the port opens.
  if (length > kMaxCommand) {
    std::fprintf(stderr, "Command for test board too long: %zu characters, at most %zu\n", length, kMaxCommand);
    return 255;
  }

  if (uart_open(portname, B115200, 1) == -1) return 255;

  std::array<char, 256> line{};
  std::snprintf(line.data(), line.size(), "%s\r\n", command);
  const ssize_t written = uart_writestr(line.data());
  if (written != static_cast<ssize_t>(length + 2)) {
    if (written < 0) {
      report_errno("writing");
    } else {
      std::fprintf(stderr, "short write to %s: %zd of %zu bytes", portname, written, length + 2);
    }
    return 1;
  }

  ::usleep(kAnswerTime);

  pollfd ready{uartFd, POLLIN, 0};
  const int polled = ::poll(&ready, 1, kReplyTimeoutMs);
  if (polled < 0) {
    report_errno("waiting for");
    return 1;
  }
  if (polled == 0) {
    std::fprintf(stderr, "no reply from %s within %d ms", portname, kReplyTimeoutMs);
    return 1;
  }

  std::array<char, kMaxReply + 1> reply{};
  const ssize_t got = uart_read(reply.data(), kMaxReply);
  if (got < 0) {
    report_errno("reading");
    return 1;
  }
  if (got == 0) {
    std::fprintf(stderr, "no reply from %s", portname);
    return 1;
  }
  reply[static_cast<std::size_t>(got)] = '\0';
  if (print) std::printf("%s", reply.data());
  return 0;
}
