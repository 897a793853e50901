#include "uart.h"

#include "hl_log.h"
#include "hl_platform.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <termios.h>

namespace {

int uart_fd = -1;
int g_baud_rate = B9600;
hl_uart_bits_size_t g_bit_size = HL_UART_BITS_8;
hl_uart_stop_bits_t g_stop_bit = HL_UART_STOP_BITS_1;
hl_uart_parity_t g_parity = HL_UART_PARITY_NONE;
int g_timeout = 0;
// What the port had at opening, changed and written back by every apply, so the
// flags the apply leaves alone keep the port's own values.
termios g_attributes{};

constexpr const char* kDevice = "/dev/ttyPS1";
// Every apply and every opening pauses this long for the line to settle.
constexpr useconds_t kSettleMicroseconds = 500000;

struct Speed {
  int baud;
  speed_t code;
};

constexpr std::array<Speed, 19> kSpeeds{{{1200, B1200},       {2400, B2400},       {4800, B4800},
                                         {9600, B9600},       {19200, B19200},     {38400, B38400},
                                         {57600, B57600},     {115200, B115200},   {230400, B230400},
                                         {576000, B576000},   {921600, B921600},   {1000000, B1000000},
                                         {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
                                         {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000},
                                         {4000000, B4000000}}};

// Character sizes by hl_uart_bits_size_t.
constexpr std::array<tcflag_t, 3> kSizeFlags{CS6, CS7, CS8};

// Control flags of each parity mode by hl_uart_parity_t.
constexpr tcflag_t kParityMask = PARENB | PARODD | CMSPAR;
constexpr std::array<tcflag_t, 5> kParityFlags{0, PARENB, PARENB | PARODD, PARENB | CMSPAR,
                                               PARENB | PARODD | CMSPAR};

constexpr tcflag_t kInputFlagsOff = IGNBRK | BRKINT | PARMRK | INPCK | ICRNL | IXON | IXANY | IXOFF;

// The setters record without checking; the apply judges the values.
template <typename T>
int record(T& setting, T value) {
  setting = value;
  return HL_HW_OK;
}

// A terminal that was hung up reads as empty, like an idle line; only its
// attributes can no longer be read. Gives the errno of that refusal, or 0.
int hang_up_error(int fd) {
  termios probe{};
  return ::tcgetattr(fd, &probe) == 0 ? 0 : errno;
}

}  // namespace

int uart_GetSpeedType(int baud) {
  for (const auto& s : kSpeeds) {
    if (s.baud == baud) return static_cast<int>(s.code);
  }
  return -1;
}

int uart_ConvertSpeed(int code) {
  for (const auto& s : kSpeeds) {
    if (static_cast<int>(s.code) == code) return s.baud;
  }
  return -1;
}

int uart_Init() { return uart_InitDevice(kDevice); }

int uart_InitDevice(const char* device) {
  if (uart_fd != -1) uart_Release();
  uart_fd = platform::open(device, O_RDWR | O_NOCTTY);
  if (uart_fd < 0) {
    uart_fd = -1;
    hl_log::error_bare("Failed to open UART.");
    return HL_HW_ERR_UART_INIT;
  }
  ::tcflush(uart_fd, TCIFLUSH);
  ::tcflush(uart_fd, TCIOFLUSH);
  ::tcgetattr(uart_fd, &g_attributes);
  return uart_SetSettings();
}

int uart_Release() {
  if (uart_fd != -1) {
    ::tcflush(uart_fd, TCIFLUSH);
    platform::close(uart_fd);
    uart_fd = -1;
  }
  return HL_HW_OK;
}

int uart_SetSettings() {
  if (uart_fd == -1) {
    hl_log::error_bare("Failed setup settings to UART.");
    return HL_HW_ERR_UART_INIT;
  }
  // Unsigned, so that a negative value cannot index outside the flag tables.
  const auto size = static_cast<unsigned>(g_bit_size);
  const auto parity = static_cast<unsigned>(g_parity);
  if (size >= kSizeFlags.size() || parity >= kParityFlags.size()) return HL_HW_ERR_UART_SET_SETTINGS;

  termios& tio = g_attributes;
  tio.c_cflag = (tio.c_cflag & ~kParityMask) | kParityFlags[parity];
  if (g_stop_bit == HL_UART_STOP_BITS_2) {
    tio.c_cflag |= CSTOPB;
  } else {
    tio.c_cflag &= ~CSTOPB;
  }
  tio.c_cflag = (tio.c_cflag & ~CSIZE) | kSizeFlags[size];
  tio.c_cflag &= ~CRTSCTS;
  tio.c_cflag |= CREAD | CLOCAL;
  tio.c_lflag = 0;
  tio.c_iflag &= ~kInputFlagsOff;
  tio.c_oflag &= ~OPOST;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = static_cast<cc_t>(g_timeout & 0xFF);
  // An unsupported speed is recorded as -1 and leaves the port's previous speed.
  if (g_baud_rate != -1) ::cfsetspeed(&tio, static_cast<speed_t>(g_baud_rate));
  ::tcsetattr(uart_fd, TCSANOW, &tio);
  ::tcflush(uart_fd, TCIFLUSH);
  ::tcflush(uart_fd, TCIOFLUSH);
  platform::usleep(kSettleMicroseconds);
  return HL_HW_OK;
}

int uart_Read(unsigned char* buffer, int* size) {
  if (!buffer || !size || *size <= 0) {
    hl_log::error_bare("Failed read from UART. Buffer is null");
    return HL_HW_ERR_PARAMETER;
  }
  if (uart_fd == -1) {
    hl_log::error_bare("Failed read from UART.");
    return HL_HW_ERR_UART_INIT;
  }
  for (;;) {
    errno = 0;
    const ssize_t n = platform::read(uart_fd, buffer, static_cast<size_t>(*size));
    if (n > 0) {
      *size = static_cast<int>(n);
      return HL_HW_OK;
    }
    if (n < 0 && errno != EAGAIN) {
      hl_log::error_bare("Error read from UART. Errno: %d", errno);
      return HL_HW_ERR_UART_READ;
    }
    if (n == 0) {
      if (const int error = hang_up_error(uart_fd); error != 0) {
        hl_log::error_bare("Error read from UART. Errno: %d", error);
        return HL_HW_ERR_UART_READ;
      }
    }
    if (n == 0 && g_timeout != 0) return HL_HW_ERR_UART_TIMEOUT;
    if (uart_fd == -1) {
      hl_log::error_bare("Failed to read from UART. UART is closed.");
      return HL_HW_ERR_UART_READ;
    }
  }
}

int uart_Write(const unsigned char* buffer, int size) {
  if (!buffer || size <= 0) {
    hl_log::error_bare("Failed write to UART.");
    return HL_HW_ERR_PARAMETER;
  }
  if (uart_fd == -1) {
    hl_log::error_bare("Failed write to UART.");
    return HL_HW_ERR_UART_WRITE;
  }
  // A terminal may take fewer bytes than offered; the rest is sent until all went.
  auto left = static_cast<size_t>(size);
  while (left > 0) {
    const ssize_t n = platform::write(uart_fd, buffer, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      hl_log::error_bare("Failed write to UART.");
      return HL_HW_ERR_UART_WRITE;
    }
    buffer += n;
    left -= static_cast<size_t>(n);
  }
  return HL_HW_OK;
}

int uart_SetSpeed(int baud) { return record(g_baud_rate, uart_GetSpeedType(baud)); }
int uart_GetSpeed() { return uart_ConvertSpeed(g_baud_rate); }
int uart_SetBits(hl_uart_bits_size_t size) { return record(g_bit_size, size); }
hl_uart_bits_size_t uart_GetBits() { return g_bit_size; }
int uart_SetStopBits(hl_uart_stop_bits_t mode) { return record(g_stop_bit, mode); }
hl_uart_stop_bits_t uart_GetStopBits() { return g_stop_bit; }
int uart_SetParityMode(hl_uart_parity_t mode) { return record(g_parity, mode); }
hl_uart_parity_t uart_GetParityMode() { return g_parity; }
int uart_Timeout(uint8_t deca_sec) { return record(g_timeout, int{deca_sec}); }
uint8_t uart_GetTimeout() { return static_cast<uint8_t>(g_timeout & 0xFF); }
