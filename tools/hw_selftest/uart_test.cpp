// The serial test: the port is expected to be wired back onto itself.
#include "hl_hw.h"
#include "report.h"
#include "selftests.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kChunk = 255;
constexpr int kMostReceived = 254;
// One second, in the library's tenths.
constexpr std::uint8_t kTimeout = 10;

constexpr std::array<int, 19> kSpeeds{1200,    2400,    4800,    9600,    19200,   38400,   57600,
                                      115200,  230400,  576000,  921600,  1000000, 1152000, 1500000,
                                      2000000, 2500000, 3000000, 3500000, 4000000};

int convertSpeed(int index) {
  return index >= 0 && index < static_cast<int>(kSpeeds.size()) ? kSpeeds[static_cast<std::size_t>(index)] : -1;
}

// Sends the test text and collects the reply until it is as long as the text.
int readWriteUartWithTimout() {
  unsigned char text[kLoopBackLength];
  std::memcpy(text, kLoopBackText, sizeof text);
  if (hl_UartWrite(text, kLoopBackLength) != HL_HW_OK) return HL_HW_ERR_UART_WRITE;
  unsigned char reply[kChunk] = {};
  int total = 0;
  while (total < kLoopBackLength) {
    unsigned char chunk[kChunk] = {};
    int size = kChunk;
    if (const int status = hl_UartRead(chunk, &size); status != HL_HW_OK) return status;
    // Judged before the copy, so that the reply buffer is never overrun.
    if (total + size > kMostReceived) return HL_HW_ERR_UART_READ;
    std::memcpy(reply + total, chunk, static_cast<std::size_t>(size));
    total += size;
  }
  if (total != kLoopBackLength) return HL_HW_ERR_UART_READ;
  return std::memcmp(reply, kLoopBackText, kLoopBackLength) == 0 ? HL_HW_OK : HL_HW_ERR_UART_READ;
}

// Reads until the port stays silent for the time-out (its status, 14) or has
// delivered more than it should.
int readUartWithTimout() {
  int total = 0;
  for (;;) {
    unsigned char chunk[kChunk] = {};
    int size = kChunk;
    if (const int status = hl_UartRead(chunk, &size); status != HL_HW_OK) return status;
    total += size;
    if (total > kMostReceived) return HL_HW_ERR_UART_READ;
  }
}

int testSettings(int speed, hl_uart_bits_size_t bits, hl_uart_stop_bits_t stop, hl_uart_parity_t parity) {
  hl_UartSetSpeed(speed);
  hl_UartSetParityMode(parity);
  hl_UartSetStopBits(stop);
  hl_UartSetBits(bits);
  if (const int status = hl_UartSetSettings(); status != HL_HW_OK) return status;
  return readWriteUartWithTimout();
}

bool transfer(const Report& report) { return report.check(readWriteUartWithTimout() == HL_HW_OK, "Test read/write"); }

// One settings value: the step decides the settings line, a second transfer
// reports itself.
bool settings_round(const Report& report, const char* label, int value, int speed, hl_uart_bits_size_t bits,
                    hl_uart_stop_bits_t stop, hl_uart_parity_t parity) {
  const bool ok = testSettings(speed, bits, stop, parity) == HL_HW_OK;
  return report.check(ok, with_number(label, value), stderr) && transfer(report);
}

// Opens the port with a one-second time-out and applies the recorded settings.
bool open_port() {
  if (hl_UartInit() != HL_HW_OK) {
    std::fputs("Hl uart api init failed!\n", stderr);
    return false;
  }
  hl_UartSetTimeout(kTimeout);
  hl_UartSetSettings();
  return true;
}

}  // namespace

int testUart(bool verbose) {
  const Report report(verbose);
  if (!open_port()) return -1;
  report.line("Init UART [OK]\n");
  if (!transfer(report)) return -1;

  for (int index = 0; index < static_cast<int>(kSpeeds.size()); ++index) {
    const int speed = convertSpeed(index);
    if (!settings_round(report, "Test settings speed: %d", speed, speed, HL_UART_BITS_8, HL_UART_STOP_BITS_1,
                        HL_UART_PARITY_NONE)) {
      return -1;
    }
  }
  for (const hl_uart_bits_size_t bits : {HL_UART_BITS_7, HL_UART_BITS_8}) {
    if (!settings_round(report, "Test settings hl_uart_bits_size_t: %d", bits, 115200, bits, HL_UART_STOP_BITS_1,
                        HL_UART_PARITY_NONE)) {
      return -1;
    }
  }
  for (const hl_uart_stop_bits_t stop : {HL_UART_STOP_BITS_1, HL_UART_STOP_BITS_2}) {
    if (!settings_round(report, "Test settings hl_uart_stop_bits_t: %d", stop, 115200, HL_UART_BITS_8, stop,
                        HL_UART_PARITY_NONE)) {
      return -1;
    }
  }
  for (hl_uart_parity_t parity = HL_UART_PARITY_NONE; parity <= HL_UART_PARITY_MARK; ++parity) {
    if (!settings_round(report, "Test settings hl_uart_parity_t: %d", parity, 115200, HL_UART_BITS_8,
                        HL_UART_STOP_BITS_1, parity)) {
      return -1;
    }
  }
  if (hl_UartRelease() != HL_HW_OK) std::fputs("Hl uart api release failed!\n", stderr);

  // Reopened with the last settings still recorded; nothing is sent, so the port
  // must stay silent.
  if (!open_port()) return -1;
  int result = readUartWithTimout();
  if (result == HL_HW_ERR_UART_TIMEOUT) {
    report.line("Test timeout [OK]\n");
    result = HL_HW_OK;
  } else {
    std::fputs("Error test timeout\n", stderr);
  }
  if (hl_UartRelease() != HL_HW_OK) {
    std::fputs("Hl uart api release failed!\n", stderr);
    return -1;
  }
  return result;
}
