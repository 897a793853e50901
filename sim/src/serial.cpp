// The board's serial port is a real pseudo-terminal whose slave path the state
// directory names, so termios, time-outs and hang-ups behave as the kernel makes them.
#include "device.h"
#include "state.h"

#include <cerrno>
#include <fcntl.h>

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
};

Device& serial_device() {
  static SerialDevice device;
  return device;
}

}  // namespace sim
