// The board's SPI bus "/dev/spidev2.0", answering the spidev ioctls the way the
// kernel's spidev driver decodes them. Data out is wired back to data in, so every
// transfer receives what it sent (zeros where it sent nothing); with the
// configuration key "spidev.loopback" at 0 the wire is missing and every transfer
// receives zeros.
//
// The settings belong to the SPI device, not to a descriptor: they live in the
// state directory, so every open and every later process sees them, as a board
// keeps them until it reboots. Their power-on values come from the configuration
// keys "spidev.mode", "spidev.bits_per_word" and "spidev.max_speed_hz".
//
// Every transfer set is recorded on the "spi" channel: one "message <n>" line, then
// one "transfer ..." line per record. Every accepted settings write records the
// settings it leaves on the "spidev" channel, in the form of the state file.
#include "device.h"
#include "state/board_files.h"
#include "state/state.h"
#include "state/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

constexpr const char* kSettingsFile = "spidev2.0.state";
// spidev's "bufsiz": the bounce buffers that limit one transfer set per direction.
constexpr std::uint64_t kBufSize = 4096;

struct Settings {
  std::uint32_t mode = 0;
  std::uint8_t bits_per_word = 8;
  std::uint32_t max_speed_hz = 1000000;
};

Settings power_on() {
  const auto& state = State::get();
  Settings s;
  s.mode = static_cast<std::uint32_t>(state.config_number("spidev.mode", s.mode)) & SPI_MODE_USER_MASK;
  s.bits_per_word = static_cast<std::uint8_t>(state.config_number("spidev.bits_per_word", s.bits_per_word));
  s.max_speed_hz = static_cast<std::uint32_t>(state.config_number("spidev.max_speed_hz", s.max_speed_hz));
  return s;
}

Settings load() {
  Settings s = power_on();
  const std::string text = State::get().read_file(kSettingsFile);
  unsigned mode = 0, bits = 0, speed = 0;
  if (std::sscanf(text.c_str(), "mode=%u bits_per_word=%u max_speed_hz=%u", &mode, &bits, &speed) == 3) {
    s.mode = mode;
    s.bits_per_word = static_cast<std::uint8_t>(bits);
    s.max_speed_hz = speed;
  }
  return s;
}

void store(const Settings& s) {
  char text[96];
  const int n = std::snprintf(text, sizeof text, "mode=%u bits_per_word=%u max_speed_hz=%u\n", s.mode,
                              static_cast<unsigned>(s.bits_per_word), s.max_speed_hz);
  State::get().keep_file(kSettingsFile, text, static_cast<std::size_t>(n));
  State::get().log("spidev", std::string(text, static_cast<std::size_t>(n) - 1));
}

}  // namespace

class SpidevDevice : public Device {
 public:
  const char* name() const override { return "spidev"; }
  bool handles(std::string_view path) const override { return path == "/dev/spidev2.0"; }

  // spidev opens with any access mode, and its ioctls do not look at it.
  int open(std::string_view path, int flags) override { return adopt(placeholder_fd(), *this, path, flags); }

  // Half-duplex transfers through read and write are not part of the board's use.
  ssize_t read(OpenFile&, void*, std::size_t) override { return refuse(EINVAL); }
  ssize_t write(OpenFile&, const void*, std::size_t) override { return refuse(EINVAL); }
  off_t seek(OpenFile&, off_t, int) override { return refuse(ESPIPE); }

  int ioctl(OpenFile&, unsigned long request, void* argument) override {
    if (_IOC_TYPE(request) != SPI_IOC_MAGIC) return refuse(ENOTTY);
    switch (request) {
      case SPI_IOC_RD_MODE: return put<std::uint8_t>(argument, load().mode & 0xFF);
      case SPI_IOC_RD_MODE32: return put<std::uint32_t>(argument, load().mode);
      case SPI_IOC_RD_LSB_FIRST: return put<std::uint8_t>(argument, (load().mode & SPI_LSB_FIRST) ? 1 : 0);
      case SPI_IOC_RD_BITS_PER_WORD: return put<std::uint8_t>(argument, load().bits_per_word);
      case SPI_IOC_RD_MAX_SPEED_HZ: return put<std::uint32_t>(argument, load().max_speed_hz);
      case SPI_IOC_WR_MODE:
        // The byte form replaces the low eight mode bits only.
        return update<std::uint8_t>(argument, [](Settings& s, std::uint32_t byte) {
          s.mode = byte | (s.mode & ~0xFFu);
          return 0;
        });
      case SPI_IOC_WR_MODE32:
        return update<std::uint32_t>(argument, [](Settings& s, std::uint32_t mode) {
          if (mode & ~static_cast<std::uint32_t>(SPI_MODE_USER_MASK)) return EINVAL;
          s.mode = mode;
          return 0;
        });
      case SPI_IOC_WR_LSB_FIRST:
        return update<std::uint8_t>(argument, [](Settings& s, std::uint32_t byte) {
          s.mode = byte ? s.mode | SPI_LSB_FIRST : s.mode & ~static_cast<std::uint32_t>(SPI_LSB_FIRST);
          return 0;
        });
      case SPI_IOC_WR_BITS_PER_WORD:
        return update<std::uint8_t>(argument, [](Settings& s, std::uint32_t byte) {
          // spi_setup() reads a word length of 0 as 8.
          s.bits_per_word = static_cast<std::uint8_t>(byte ? byte : 8);
          return 0;
        });
      case SPI_IOC_WR_MAX_SPEED_HZ:
        return update<std::uint32_t>(argument, [](Settings& s, std::uint32_t speed) {
          if (speed == 0) return EINVAL;
          s.max_speed_hz = speed;
          return 0;
        });
      default: return message(request, argument);
    }
  }

 private:
  template <typename T>
  static int put(void* argument, T value) {
    if (!argument) return refuse(EFAULT);
    std::memcpy(argument, &value, sizeof value);
    return 0;
  }

  // Reads the caller's value, lets `change` apply it (or refuse it with an errno),
  // and keeps the result.
  template <typename T, typename Change>
  static int update(const void* argument, Change change) {
    if (!argument) return refuse(EFAULT);
    T value{};
    std::memcpy(&value, argument, sizeof value);
    Settings s = load();
    if (const int error = change(s, std::uint32_t{value}); error != 0) return refuse(error);
    store(s);
    return 0;
  }

  // SPI_IOC_MESSAGE(n): the record count is the size field of the request.
  static int message(unsigned long request, void* argument) {
    if (_IOC_NR(request) != _IOC_NR(SPI_IOC_MESSAGE(0)) || _IOC_DIR(request) != _IOC_WRITE) {
      return refuse(ENOTTY);
    }
    const std::size_t size = _IOC_SIZE(request);
    if (size % sizeof(spi_ioc_transfer) != 0) return refuse(EINVAL);
    const std::size_t count = size / sizeof(spi_ioc_transfer);
    State::get().log("spi", "message " + std::to_string(count));
    if (count == 0) return 0;
    if (!argument) return refuse(EFAULT);

    std::vector<spi_ioc_transfer> transfers(count);
    std::memcpy(transfers.data(), argument, size);
    const Settings settings = load();
    std::uint64_t total = 0, rx_total = 0, tx_total = 0;
    for (const auto& t : transfers) {
      total += t.len;
      if (total > INT_MAX) return refuse(EMSGSIZE);
      if (t.rx_buf && (rx_total += t.len) > kBufSize) return refuse(EMSGSIZE);
      if (t.tx_buf && (tx_total += t.len) > kBufSize) return refuse(EMSGSIZE);
      // The SPI core refuses a length that is not a whole number of words.
      const unsigned bits = t.bits_per_word ? t.bits_per_word : settings.bits_per_word;
      const unsigned word_bytes = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
      if (t.len % word_bytes != 0) return refuse(EINVAL);
    }
    // Like the driver: every transmit buffer is copied in before the set runs, and
    // the received bytes are copied out after it.
    std::vector<std::vector<std::uint8_t>> wire(count);
    for (std::size_t i = 0; i < count; ++i) {
      const auto& t = transfers[i];
      wire[i].assign(t.len, 0);
      if (t.tx_buf) std::memcpy(wire[i].data(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(t.tx_buf)), t.len);
      char fields[160];
      std::snprintf(fields, sizeof fields, " rx=%s cs_change=%u speed_hz=%u bits_per_word=%u delay_usecs=%u",
                    t.rx_buf ? "yes" : "no", static_cast<unsigned>(t.cs_change), static_cast<unsigned>(t.speed_hz),
                    static_cast<unsigned>(t.bits_per_word), static_cast<unsigned>(t.delay_usecs));
      State::get().log("spi", "transfer " + std::to_string(i) + " len=" + std::to_string(t.len) +
                                  " tx=" + (t.tx_buf ? hex_bytes(wire[i], "") : std::string("-")) + fields);
    }
    if (State::get().config_number("spidev.loopback", 1) == 0) {
      for (auto& bytes : wire) std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    }
    for (std::size_t i = 0; i < count; ++i) {
      const auto& t = transfers[i];
      if (t.rx_buf) std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(t.rx_buf)), wire[i].data(), t.len);
    }
    return static_cast<int>(total);
  }
};

Device& spidev_device() {
  static SpidevDevice device;
  return device;
}

}  // namespace sim
