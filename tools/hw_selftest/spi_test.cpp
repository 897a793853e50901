// The SPI test: data out is expected to be wired back to data in.
#include "hl_hw.h"
#include "hl_platform.h"
#include "report.h"
#include "selftests.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kHighestSpeed = 100000000;
constexpr useconds_t kSettleMicroseconds = 1000;
// A transfer whose bytes came back changed.
constexpr int kDifferent = 26;

// One message with the test text; 26 when the bytes that came back differ, the
// status of the first SPI call that failed otherwise.
int readWrite() {
  const auto* text = reinterpret_cast<const std::uint8_t*>(kLoopBackText);
  if (const int status = hl_SPI_CreateMessage(1); status != HL_HW_OK) return status;
  // The last argument is the flag that hl_SPI_GetCSChangeState reads back in message_set; it is
  // off for this single message.
  if (const int status = hl_SPI_SetBufferForMessage(0, text, true, kLoopBackLength, false); status != HL_HW_OK) {
    return status;
  }
  if (const int status = hl_SPI_ReadWrite(); status != HL_HW_OK) return status;
  std::uint8_t* received = nullptr;
  std::uint32_t length = 0;
  if (const int status = hl_SPI_GetRxBuffer(0, &received, &length); status != HL_HW_OK) return status;
  // The comparison has to come before hl_SPI_DestoryMessage, while the message that received
  // belongs to still exists. A null buffer or fewer than 41 bytes counts as different; bytes
  // beyond the text are not looked at.
  const bool same = received && length >= kLoopBackLength && std::memcmp(received, text, kLoopBackLength) == 0;
  if (const int status = hl_SPI_DestoryMessage(); status != HL_HW_OK) return status;
  return same ? HL_HW_OK : kDifferent;
}

bool transfer(const Report& report) { return report.check(readWrite() == HL_HW_OK, "Test read/write"); }

// Applies the recorded settings and reads them back, both lines naming `value`.
bool apply(const Report& report, int value) {
  // The && keeps the order: the settings are read back only after they were applied successfully.
  // Callers record a value with a setter first and ask its getter afterwards.
  return report.check(hl_SPI_SetSettings() == HL_HW_OK, with_number("Test hl_SPI_SetSettings: %d", value)) &&
         report.check(hl_SPI_GetSettings() == HL_HW_OK, with_number("Test hl_SPI_GetSettings: %d", value));
}

// A freshly made message has no buffers: the getter answers 0 with none.
bool empty_message(const Report& report, std::uint32_t msg) {
  using Getter = int (*)(std::uint32_t, std::uint8_t**, std::uint32_t*);
  const struct {
    Getter get;
    const char* name;
  } getters[] = {{hl_SPI_GetRxBuffer, "Test hl_SPI_GetRxBuffer(%d)"}, {hl_SPI_GetTxBuffer, "Test hl_SPI_GetTxBuffer(%d)"}};
  for (const auto& getter : getters) {
    // Buffer and length start out non-null and non-zero, so a getter that returns HL_HW_OK without
    // writing its outputs fails the check.
    std::uint8_t placeholder = 0;
    std::uint8_t* buffer = &placeholder;
    std::uint32_t length = 1;
    const bool ok = getter.get(msg, &buffer, &length) == HL_HW_OK && buffer == nullptr && length == 0;
    const std::string what = with_number(getter.name, static_cast<int>(msg));
    if (!report.check(ok, what + " [0K]\n", what + " [FAIL]\n")) return false;
  }
  return true;
}

// Here the error is the expected answer: both getters must refuse the index with
// HL_HW_ERR_SPI_INDEX, and HL_HW_OK would fail the test.
bool out_of_range(const Report& report, std::uint32_t msg) {
  std::uint8_t* buffer = nullptr;
  std::uint32_t length = 0;
  const std::string rx = with_number("Test hl_SPI_GetRxBuffer(%d) (out of range)", static_cast<int>(msg));
  if (!report.check(hl_SPI_GetRxBuffer(msg, &buffer, &length) == HL_HW_ERR_SPI_INDEX, rx + " [0K]\n",
                    rx + " [FAIL]\n")) {
    return false;
  }
  const std::string tx = with_number("Test hl_SPI_GetTxBuffer(%d) (out of range)", static_cast<int>(msg));
  return report.check(hl_SPI_GetTxBuffer(msg, &buffer, &length) == HL_HW_ERR_SPI_INDEX, tx + " [0K]\n",
                      tx + " [FAIL]\n");
}

// Walks one message set through its life without transferring anything: create, destroy, destroy
// again, create anew, inspect, fill message 0, destroy. Each step relies on the state the one
// before it left, so the order matters.
bool message_set(const Report& report) {
  if (!report.check(hl_SPI_CreateMessage(100) == HL_HW_OK, "Test hl_SPI_CreateMessage")) return false;
  if (!report.check(hl_SPI_DestoryMessage() == HL_HW_OK, "Test hl_SPI_DestoryMessage")) return false;
  // The second destroy in a row must report that there is no message, which shows that the first
  // one really dropped the set.
  if (!report.check(hl_SPI_DestoryMessage() == HL_HW_ERR_SPI_NO_MESSAGE, "Test hl_SPI_DestoryMessage (Not init)")) {
    return false;
  }
  if (!report.check(hl_SPI_CreateMessage(4) == HL_HW_OK, "Test hl_SPI_CreateMessage(4)")) return false;
  std::uint32_t count = 0;
  if (!report.check(hl_SPI_GetMessageLen(&count) == HL_HW_OK && count == 4, "Test hl_SPI_GetMessageLen [OK]\n",
                    "Test hl_SPI_GetMessageLen[FAIL]\n")) {
    return false;
  }
  // With four messages the valid indices are 0 to 3, so 4 and 5 in the next loop are the first two
  // past the end.
  for (std::uint32_t msg = 0; msg < 4; ++msg) {
    if (!empty_message(report, msg)) return false;
  }
  for (std::uint32_t msg = 4; msg < 6; ++msg) {
    if (!out_of_range(report, msg)) return false;
  }

  const std::uint8_t digits[] = {'1', '2', '3'};
  if (!report.check(hl_SPI_SetBufferForMessage(0, digits, true, sizeof digits, true) == HL_HW_OK,
                    "Test hl_SPI_SetBufferForMessage")) {
    return false;
  }
  std::uint8_t* buffer = nullptr;
  std::uint32_t length = 0;
  if (!report.check(hl_SPI_GetRxBuffer(0, &buffer, &length) == HL_HW_OK, "Test hl_SPI_GetRxBuffer")) return false;
  // Only the length of the receive buffer is judged, 3 for the three digits: no transfer has run,
  // so its contents mean nothing yet.
  if (!report.check(length == sizeof digits, "Test hl_SPI_GetRxBuffer (test rx buf len)")) return false;
  // Cleared so that the pointer and length left by the receive getter cannot pass for the transmit
  // getter's answer.
  buffer = nullptr;
  length = 0;
  if (!report.check(hl_SPI_GetTxBuffer(0, &buffer, &length) == HL_HW_OK, "Test hl_SPI_GetTxBuffer")) return false;
  const bool sent = buffer && length == sizeof digits && std::memcmp(buffer, digits, sizeof digits) == 0;
  if (!report.check(sent, "Test hl_SPI_GetRxBuffer (test tx buf)")) return false;
  // Starts as false, so the check passes only if the getter reports the true given as the last
  // argument above.
  bool cs_change = false;
  if (!report.check(hl_SPI_GetCSChangeState(0, &cs_change) == HL_HW_OK && cs_change,
                    "Test hl_SPI_GetCSChangeState")) {
    return false;
  }
  return report.check(hl_SPI_DestoryMessage() == HL_HW_OK, "Test hl_SPI_DestoryMessage");
}

bool modes(const Report& report) {
  for (hl_spi_mode_t mode = HL_SPI_MODE_LISL; mode <= HL_SPI_MODE_HIST; ++mode) {
    if (!report.check(hl_SPI_SetMode(mode) == HL_HW_OK, with_number("Test hl_SPI_SetMode: %d", mode))) return false;
    if (!apply(report, mode)) return false;
    hl_spi_mode_t read_back = -1;
    const bool same = hl_SPI_GetMode(&read_back) == HL_HW_OK && read_back == mode;
    // Unlike in setting, the value read back must equal the one set. The failure line shows what
    // was read, not what was asked for.
    if (!report.check(same, with_number("Test hl_SPI_GetMode: %d [OK]\n", mode),
                      with_number("Test hl_SPI_GetMode: %d [FAIL]\n", read_back))) {
      return false;
    }
    if (!transfer(report)) return false;
  }
  return true;
}

// A setting whose value read back is shown but not judged.
template <typename T>
bool setting(const Report& report, int (*set)(T), int (*get)(T*), T value, const char* set_line,
             const char* get_line) {
  // T is deduced from both function pointers and from the value, so all three must agree; that is
  // why callers spell out the type of their constants.
  if (!report.check(set(value) == HL_HW_OK, with_number(set_line, value))) return false;
  if (!apply(report, value)) return false;
  T read_back{};
  const bool read = get(&read_back) == HL_HW_OK;
  return report.check(read, with_number(get_line, read_back));
}

// 1 to 9 Hz, 10 to 90 Hz and so on in steps of the leading digit's power of ten,
// then 100 MHz: 73 speeds.
int next_speed(int speed) {
  // The step grows to the highest power of ten not above speed: 9 keeps step 1 and gives 10, 10
  // gets step 10 and gives 20, 90 gives 100. From 100000000 the result is 200000000, which still
  // fits an int and ends the caller's loop.
  int step = 1;
  while (step <= speed / 10) step *= 10;
  return speed + step;
}

}  // namespace

int testSpi(bool verbose) {
  const Report report(verbose);
  if (hl_SPI_Init() != HL_HW_OK) {
    std::fputs("Hl hl_SPI_Init failed!\n", stderr);
    return -1;
  }
  report.line("Init hl_SPI_Init [OK]\n");
  // The || chain stops at the first failure. The transfer between the two runs with the settings
  // hl_SPI_Init left, before modes changes them.
  if (!message_set(report) || !transfer(report) || !modes(report)) return -1;
  if (!setting(report, hl_SPI_SetState, hl_SPI_GetState, hl_spi_state_t{HL_SPI_STATE_NOT_READY},
               "Test hl_SPI_SetState: %d", "Test hl_SPI_GetState: %d") ||
      !transfer(report)) {
    return -1;
  }
  if (!setting(report, hl_SPI_SetOrderBit, hl_SPI_GetOrderBit, hl_spi_order_bit_t{HL_SPI_ORDER_MSB_FIRST},
               "Test hl_SPI_SetOrderBit: %d", "Test hl_SPI_GetOrderBit: %d") ||
      !transfer(report)) {
    return -1;
  }
  for (int speed = 1; speed <= kHighestSpeed; speed = next_speed(speed)) {
    if (!setting(report, hl_SPI_SetSpeed, hl_SPI_GetSpeed, speed, "Test hl_SPI_SetSpeed: %d",
                 "Test hl_SPI_GetSpeed: %d")) {
      return -1;
    }
    // The pause sits between applying the new speed and the first transfer at that speed; over 73
    // speeds it adds at least 73 ms.
    platform::usleep(kSettleMicroseconds);
    if (!transfer(report)) return -1;
  }
  // A failed release fails the whole test even after every check passed, and is reported on stderr
  // whether verbose or not.
  if (hl_SPI_Release() != HL_HW_OK) {
    std::fputs("Hl SPI api release failed!\n", stderr);
    return -1;
  }
  return 0;
}
