// The board's serial port is a real pseudo-terminal whose slave path the state
// directory names, so termios, time-outs and hang-ups behave as the kernel makes them.
//
// A pseudo-terminal keeps neither parity nor character size in its attributes, so
// every attribute write on the port is recorded on the "termios" channel.
#include "device.h"
#include "state/state.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

extern "C" int __real_tcsetattr(int fd, int action, const struct termios* attributes);

namespace sim {

class SerialDevice : public Device {
 public:
  const char* name() const override { return "serial"; }
  bool handles(std::string_view path) const override { return path == "/dev/ttyPS1"; }

  int open(std::string_view path, int flags) override {
    const auto pty = State::get().config("serial.pty");
    if (!pty || pty->empty() || !pty->starts_with("/dev/pts/")) {
      errno = ENOENT;
      return -1;
    }
    return adopt(::open(pty->c_str(), flags | O_CLOEXEC), *this, path, flags);
  }

  // A "write limit=N" fault takes at most N bytes per write, as a busy line may.
  ssize_t write(OpenFile& file, const void* buffer, std::size_t count) override {
    return ::write(file.fd, buffer, limited(name(), "write", count));
  }
};

Device& serial_device() {
  static SerialDevice device;
  return device;
}

}  // namespace sim

// The simulated flavour links with --wrap=tcsetattr; every other terminal passes
// straight through. The record is the request as made: the C library refuses some
// of them after the kernel took them, when a pseudo-terminal dropped parity or size.
extern "C" int __wrap_tcsetattr(int fd, int action, const struct termios* attributes) {
  if (attributes && sim::device_of(fd) == &sim::serial_device()) {
    const char* when = action == TCSANOW ? "TCSANOW" : action == TCSADRAIN ? "TCSADRAIN" : "TCSAFLUSH";
    char line[192];
    std::snprintf(line, sizeof line, "%s cflag=0x%x iflag=0x%x oflag=0x%x lflag=0x%x vmin=%u vtime=%u speed=0x%x",
                  when, static_cast<unsigned>(attributes->c_cflag), static_cast<unsigned>(attributes->c_iflag),
                  static_cast<unsigned>(attributes->c_oflag), static_cast<unsigned>(attributes->c_lflag),
                  static_cast<unsigned>(attributes->c_cc[VMIN]), static_cast<unsigned>(attributes->c_cc[VTIME]),
                  static_cast<unsigned>(::cfgetospeed(attributes)));
    sim::State::get().log("termios", line);
  }
  return __real_tcsetattr(fd, action, attributes);
}
