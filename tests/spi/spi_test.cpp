// The SPI module on the simulated spidev: settings through the device, the
// message set and its transfer.
#include "hl_hw.h"
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"
#include "spidev_user.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/spi/spidev.h>
#include <string>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// An allocation the machine cannot give must reach the code as a failure, not end
// the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

using hltest::in_child;
using spidev_testing::Device;
using spidev_testing::kSpi;

// Checks the hl_SPI module against a simulated spidev, from its settings through the message set
// to the transfer. Setters change the values the module holds, and hl_SPI_SetSettings writes them
// to the device; a message set is created, filled by index, sent whole by hl_SPI_ReadWrite and
// dropped by hl_SPI_DestoryMessage or hl_SPI_Release. The module keeps one open device and one set
// per process, so many tests run it in a child, whose exit status tells which step failed. Tests
// that use it in the test process must release what they made before they end. Results are then
// read from the device itself, from the masked error output or from the board's "spi" log.
std::string closed_line(const char* function) {
  return std::string("[E] {*:") + function + "}(*) Failed SPI not init\n";
}

TEST(Spi, SettingsCallsAndTheTransferRefuseAClosedDevice) {
  auto board = sim::board().build();
  // function is the name as it appears in the log line; call wraps one module call with its
  // arguments.
  struct Case {
    const char* function;
    std::function<int()> call;
  };
  hl_spi_mode_t mode{};
  hl_spi_state_t state{};
  hl_spi_cs_mode_t cs{};
  hl_spi_order_bit_t order{};
  int value = 0;
  // The setters get acceptable values except for the word length of 6, which an open device
  // refuses as a bad parameter. Here it must answer like the others, so the check for an open
  // device comes before the check of the range.
  const std::vector<Case> cases = {
      {"spi_GetMode", [&] { return hl_SPI_GetMode(&mode); }},
      {"spi_SetMode", [] { return hl_SPI_SetMode(HL_SPI_MODE_HIST); }},
      {"spi_GetState", [&] { return hl_SPI_GetState(&state); }},
      {"spi_SetState", [] { return hl_SPI_SetState(HL_SPI_STATE_READY); }},
      {"spi_GetCSMode", [&] { return hl_SPI_GetCSMode(&cs); }},
      {"spi_SetCSMode", [] { return hl_SPI_SetCSMode(HL_SPI_CS_HIGH); }},
      {"spi_GetOrderBit", [&] { return hl_SPI_GetOrderBit(&order); }},
      {"spi_SetOrderBit", [] { return hl_SPI_SetOrderBit(HL_SPI_ORDER_LSB_FIRST); }},
      {"spi_GetSpeed", [&] { return hl_SPI_GetSpeed(&value); }},
      {"spi_SetSpeed", [] { return hl_SPI_SetSpeed(1000); }},
      {"spi_GetWordLen", [&] { return hl_SPI_GetWordLen(&value); }},
      {"spi_SetWordLen", [] { return hl_SPI_SetWordLen(6); }},
      {"spi_SetDefaultSettings", [] { return hl_SPI_SetDefaultSettings(); }},
      {"spi_GetSettings", [] { return hl_SPI_GetSettings(); }},
      {"spi_SetSettings", [] { return hl_SPI_SetSettings(); }},
      {"spi_ReadWrite", [] { return hl_SPI_ReadWrite(); }},
  };
  // A child for each call keeps the error output down to the one line that belongs to it.
  for (const auto& c : cases) {
    const auto child = in_child([&] { return c.call(); });
    EXPECT_EQ(child.status, HL_HW_ERR_SPI_INIT) << c.function;
    EXPECT_EQ(hltest::mask_log(child.err), closed_line(c.function)) << c.function;
  }
  // A refused call must not have reached the device, so no transfer is logged.
  EXPECT_TRUE(board.log("spi").empty());
}

TEST(Spi, MessageSetCallsDoNotNeedAnOpenDevice) {
  auto board = sim::board().build();
  const auto child = in_child([] {
    const std::uint8_t bytes[2] = {1, 2};
    uint32_t count = 0;
    if (hl_SPI_CreateMessage(2) != 0 || hl_SPI_GetMessageLen(&count) != 0 || count != 2) return 1;
    // Index 1 is the last of the two messages.
    if (hl_SPI_SetBufferForMessage(1, bytes, true, 2, false) != 0) return 2;
    if (hl_SPI_DestoryMessage() != 0) return 3;
    // Releasing with no device open counts as success, so a full run ends with status 0.
    return hl_SPI_Release();
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "");
}

TEST(Spi, OpeningReadsTheDeviceConfiguration) {
  // mode and bits are the texts the simulated device is configured with; the other fields are what
  // the getters must then answer.
  struct Case {
    const char* mode;
    const char* bits;
    hl_spi_mode_t clock;
    hl_spi_state_t state;
    hl_spi_cs_mode_t cs;
    hl_spi_order_bit_t order;
    int word_len;
  };
  // 0x86 is 0x80 for ready, 0x04 for chip select high and clock mode 2. 0x3B is 0x08 for least
  // significant bit first and clock mode 3; its remaining 0x30, three-wire and loop-back, shows in
  // none of the getters.
  const Case cases[] = {
      {"0x00", "8", HL_SPI_MODE_LISL, HL_SPI_STATE_NOT_READY, HL_SPI_CS_NORMAL, HL_SPI_ORDER_MSB_FIRST, 8},
      {"0x01", "16", HL_SPI_MODE_LIST, HL_SPI_STATE_NOT_READY, HL_SPI_CS_NORMAL, HL_SPI_ORDER_MSB_FIRST, 16},
      {"0x86", "8", HL_SPI_MODE_HISL, HL_SPI_STATE_READY, HL_SPI_CS_HIGH, HL_SPI_ORDER_MSB_FIRST, 8},
      {"0x3B", "12", HL_SPI_MODE_HIST, HL_SPI_STATE_NOT_READY, HL_SPI_CS_NORMAL, HL_SPI_ORDER_LSB_FIRST, 12},
      // The ready and chip-select bits each on its own, so that neither reads as the other.
      {"0x80", "8", HL_SPI_MODE_LISL, HL_SPI_STATE_READY, HL_SPI_CS_NORMAL, HL_SPI_ORDER_MSB_FIRST, 8},
      {"0x05", "8", HL_SPI_MODE_LIST, HL_SPI_STATE_NOT_READY, HL_SPI_CS_HIGH, HL_SPI_ORDER_MSB_FIRST, 8},
      // spidev reports 0 for its default word length of 8 bits.
      {"0x00", "0", HL_SPI_MODE_LISL, HL_SPI_STATE_NOT_READY, HL_SPI_CS_NORMAL, HL_SPI_ORDER_MSB_FIRST, 8},
  };
  for (const auto& c : cases) {
    // The speed is the same in all cases and differs from the module's default of 50000000, so it
    // must have been read from the device.
    auto board = sim::board().config("spidev.mode", c.mode).config("spidev.bits_per_word", c.bits)
                     .config("spidev.max_speed_hz", "7000000").build();
    const auto child = in_child([&] {
      if (hl_SPI_Init() != 0) return 1;
      hl_spi_mode_t clock{};
      hl_spi_state_t state{};
      hl_spi_cs_mode_t cs{};
      hl_spi_order_bit_t order{};
      int bits = 0, speed = 0;
      // No call to hl_SPI_GetSettings comes before the getters: they must answer from what opening
      // read.
      hl_SPI_GetMode(&clock);
      hl_SPI_GetState(&state);
      hl_SPI_GetCSMode(&cs);
      hl_SPI_GetOrderBit(&order);
      hl_SPI_GetWordLen(&bits);
      hl_SPI_GetSpeed(&speed);
      // Each setting has its own exit status, so a failure names the value that differed.
      if (clock != c.clock) return 2;
      if (state != c.state) return 3;
      if (cs != c.cs) return 4;
      if (order != c.order) return 5;
      if (bits != c.word_len) return 6;
      if (speed != 7000000) return 7;
      return 0;
    });
    EXPECT_EQ(child.status, 0) << c.mode;
  }
}

TEST(Spi, WritingTheSettingsKeepsTheOtherModeBits) {
  // Three-wire, loop-back and no-chip-select bits are not the module's to change.
  struct Case {
    // device_mode is the mode byte before the module opens the device, and expected is the whole
    // byte after the settings are written.
    const char* device_mode;
    hl_spi_mode_t clock;
    hl_spi_state_t state;
    hl_spi_cs_mode_t cs;
    hl_spi_order_bit_t order;
    std::uint8_t expected;
  };
  // From 0x73 the bits 0x70 stay, clock mode 3 gives way to 0, and ready 0x80 and chip select 0x04
  // are added, which makes 0xF4. From 0x8F the ready, order and chip-select bits go and the clock
  // becomes 2, which leaves 0x02.
  const Case cases[] = {
      {"0x00", HL_SPI_MODE_HIST, HL_SPI_STATE_NOT_READY, HL_SPI_CS_NORMAL, HL_SPI_ORDER_MSB_FIRST, 0x03},
      {"0x70", HL_SPI_MODE_LIST, HL_SPI_STATE_NOT_READY, HL_SPI_CS_NORMAL, HL_SPI_ORDER_MSB_FIRST, 0x71},
      {"0x73", HL_SPI_MODE_LISL, HL_SPI_STATE_READY, HL_SPI_CS_HIGH, HL_SPI_ORDER_MSB_FIRST, 0xF4},
      {"0x8F", HL_SPI_MODE_HISL, HL_SPI_STATE_NOT_READY, HL_SPI_CS_NORMAL, HL_SPI_ORDER_MSB_FIRST, 0x02},
      {"0x20", HL_SPI_MODE_LISL, HL_SPI_STATE_NOT_READY, HL_SPI_CS_NORMAL, HL_SPI_ORDER_LSB_FIRST, 0x28},
  };
  for (const auto& c : cases) {
    auto board = sim::board().config("spidev.mode", c.device_mode).build();
    const auto child = in_child([&] {
      if (hl_SPI_Init() != 0) return 1;
      hl_SPI_SetMode(c.clock);
      hl_SPI_SetState(c.state);
      hl_SPI_SetCSMode(c.cs);
      hl_SPI_SetOrderBit(c.order);
      if (hl_SPI_SetSettings() != 0) return 2;
      // What is read back is what the device now holds.
      if (hl_SPI_GetSettings() != 0) return 3;
      // The bit order travels through an ioctl of its own besides the mode byte, so it is checked
      // after the read back as well.
      hl_spi_order_bit_t order{};
      hl_SPI_GetOrderBit(&order);
      return order == c.order ? 0 : 4;
    });
    EXPECT_EQ(child.status, 0) << c.device_mode;
    // A fresh descriptor in the parent sees what the device holds, apart from the values the
    // module kept in the child.
    Device dev;
    EXPECT_EQ(dev.mode(), c.expected) << c.device_mode;
  }
}

TEST(Spi, DefaultSettingsClearEveryModeBitAndAreReadBack) {
  // Starting with all mode bits set makes a bit that survives visible. Unlike hl_SPI_SetSettings,
  // the default call must also clear the three-wire, loop-back and no-chip-select bits. Word
  // length and speed start away from their defaults for the same reason.
  auto board = sim::board().config("spidev.mode", "0xFF").config("spidev.bits_per_word", "16")
                   .config("spidev.max_speed_hz", "1000").build();
  const auto child = in_child([] {
    if (hl_SPI_Init() != 0) return 1;
    if (hl_SPI_SetDefaultSettings() != 0) return 2;
    hl_spi_mode_t mode{};
    hl_spi_order_bit_t order{};
    int bits = 0, speed = 0;
    hl_SPI_GetMode(&mode);
    hl_SPI_GetOrderBit(&order);
    hl_SPI_GetWordLen(&bits);
    hl_SPI_GetSpeed(&speed);
    // The getters follow directly on the default call, so that call must bring the module's own
    // values up to date too.
    return mode == HL_SPI_MODE_LISL && order == HL_SPI_ORDER_MSB_FIRST && bits == 8 && speed == 50000000 ? 0 : 3;
  });
  EXPECT_EQ(child.status, 0);
  Device dev;
  EXPECT_EQ(dev.mode(), 0x00);
  EXPECT_EQ(dev.bits(), 8);
  EXPECT_EQ(dev.speed(), 50000000u);
}

TEST(Spi, WordLengthBelowSevenIsRefusedWithoutAMessage) {
  auto board = sim::board().build();
  const auto child = in_child([] {
    if (hl_SPI_Init() != 0) return 1;
    // 12 is stored first so that the refused 6 can be seen to leave it in place; 8 would look the
    // same as a fall back to the default.
    if (hl_SPI_SetWordLen(12) != 0) return 2;
    if (hl_SPI_SetWordLen(6) != HL_HW_ERR_PARAMETER) return 3;
    int bits = 0;
    hl_SPI_GetWordLen(&bits);
    if (bits != 12) return 4;
    // 7 is the smallest length accepted.
    if (hl_SPI_SetWordLen(7) != 0) return 5;
    hl_SPI_SetSpeed(250000);
    return hl_SPI_SetSettings();
  });
  EXPECT_EQ(child.status, 0);
  // The refusal is told by the return value alone, unlike the calls on a closed device, which log
  // a line.
  EXPECT_EQ(child.err, "");
  Device dev;
  EXPECT_EQ(dev.bits(), 7);
  EXPECT_EQ(dev.speed(), 250000u);
}

TEST(Spi, AFailingReadIoctlStopsTheReadAndKeepsWhatWasRead) {
  struct Case {
    // request is the ioctl made to fail. The two flags tell whether the new clock mode and the new
    // word length had already been taken over by then.
    unsigned long request;
    const char* message;
    bool mode_updated;
    bool bits_updated;
  };
  // The order of the reads shows here: mode, bit order, word length, speed. When the word length
  // fails, the clock mode is already new while the length is still 8; when the speed fails, both
  // are new.
  const Case cases[] = {
      {SPI_IOC_RD_MODE, "Set SPI_IOC_RD_MODE", false, false},
      {SPI_IOC_RD_LSB_FIRST, "Set SPI_IOC_RD_LSB_FIRST", true, false},
      {SPI_IOC_RD_BITS_PER_WORD, "Set SPI_IOC_RD_BITS_PER_WORD", true, false},
      {SPI_IOC_RD_MAX_SPEED_HZ, "Set SPI_IOC_RD_MAX_SPEED_HZ", true, true},
  };
  for (const auto& c : cases) {
    auto board = sim::board().build();
    const auto child = in_child([&] {
      // The device is opened before the fault is added, because opening does the same reads and
      // would fail itself.
      if (hl_SPI_Init() != 0) return 1;
      {
        // Another user changes the bus behind the module's back.
        const Device other;
        // Clock mode 2 and 16 bits both differ from what the module read at opening, so old and
        // new values can be told apart.
        if (other.set<std::uint8_t>(SPI_IOC_WR_MODE, 0x02) != 0) return 8;
        if (other.set<std::uint8_t>(SPI_IOC_WR_BITS_PER_WORD, 16) != 0) return 9;
      }
      board.add_fault("spidev ioctl request=" + std::to_string(c.request) + " errno=5");
      if (hl_SPI_GetSettings() != HL_HW_ERR_SPI_GET_SETTINGS) return 2;
      hl_spi_mode_t mode{};
      int bits = 0;
      hl_SPI_GetMode(&mode);
      hl_SPI_GetWordLen(&bits);
      // Comparing the two truth values tests both directions: the value must be new where the read
      // got that far and must still be old where it did not.
      if ((mode == HL_SPI_MODE_HISL) != c.mode_updated) return 3;
      if ((bits == 16) != c.bits_updated) return 4;
      return 0;
    });
    EXPECT_EQ(child.status, 0) << c.message;
    EXPECT_EQ(hltest::mask_log(child.err), std::string("[E] {*:read_spi_configuration}(*) ") + c.message + "\n");
    EXPECT_EQ(hltest::mask_log(hltest::in_child([&] {
                // The fault added in the first child is kept with the board and not with that
                // process, so it is cleared before the same one is set again.
                board.clear_faults();
                board.add_fault("spidev ioctl request=" + std::to_string(c.request) + " errno=5");
                return hl_SPI_Init();
              }).err),
              std::string("[E] {*:read_spi_configuration}(*) ") + c.message + "\n")
        << "opening reads the configuration too";
  }
}

TEST(Spi, AFailingWriteIoctlStopsTheWrite) {
  // mode_after and bits_after are what the device holds once the write has stopped. Steps already
  // done are not taken back: a failing word length leaves mode 0x01 with 8 bits, a failing speed
  // leaves mode 0x01 with 16 bits.
  struct Case {
    unsigned long request;
    const char* message;
    std::uint8_t mode_after;
    std::uint8_t bits_after;
  };
  // The settings to write: clock mode 1, 16 bits; the device starts at mode 0, 8 bits.
  const Case cases[] = {
      {SPI_IOC_WR_MODE, "Set SPI_IOC_WR_MODE", 0x00, 8},
      {SPI_IOC_WR_LSB_FIRST, "Set SPI_IOC_WR_LSB_FIRST", 0x01, 8},
      {SPI_IOC_WR_BITS_PER_WORD, "Set SPI_IOC_WR_BITS_PER_WORD", 0x01, 8},
      {SPI_IOC_WR_MAX_SPEED_HZ, "Set SPI_IOC_WR_MAX_SPEED_HZ", 0x01, 16},
  };
  for (const auto& c : cases) {
    // The fault can stand from the start because opening only reads, so hl_SPI_Init still succeeds
    // and the first write is the one in hl_SPI_SetSettings.
    auto board = sim::board().fault("spidev ioctl request=" + std::to_string(c.request) + " errno=22").build();
    const auto child = in_child([] {
      if (hl_SPI_Init() != 0) return 1;
      hl_SPI_SetMode(HL_SPI_MODE_LIST);
      hl_SPI_SetWordLen(16);
      return hl_SPI_SetSettings();
    });
    EXPECT_EQ(child.status, HL_HW_ERR_SPI_SET_SETTINGS) << c.message;
    EXPECT_EQ(hltest::mask_log(child.err), std::string("[E] {*:write_spi_configuration}(*) ") + c.message + "\n");
    Device dev;
    EXPECT_EQ(dev.mode(), c.mode_after) << c.message;
    EXPECT_EQ(dev.bits(), c.bits_after) << c.message;
  }
}

TEST(Spi, MessageCallsWithoutASetAnswerNoMessage) {
  auto board = sim::board().build();
  const auto child = in_child([] {
    // The device is open here, so the missing set is the sole reason for a refusal.
    if (hl_SPI_Init() != 0) return 100;
    uint8_t* buffer = nullptr;
    uint32_t len = 0;
    bool flag = false;
    // The calls in the list run in the order written, and the loop below returns the first answer
    // that differs.
    const int results[] = {
        hl_SPI_GetMessageLen(&len),       hl_SPI_GetRxBuffer(0, &buffer, &len),
        hl_SPI_GetTxBuffer(0, &buffer, &len), hl_SPI_GetCSChangeState(0, &flag),
        hl_SPI_SetBufferForMessage(0, nullptr, true, 1, false), hl_SPI_DestoryMessage(),
    };
    for (int r : results) {
      if (r != HL_HW_ERR_SPI_NO_MESSAGE) return r;
    }
    // Among these calls the transfer alone logs a line, which is why the parent expects exactly
    // one.
    return hl_SPI_ReadWrite();
  });
  EXPECT_EQ(child.status, HL_HW_ERR_SPI_NO_MESSAGE);
  EXPECT_EQ(hltest::mask_log(child.err), "[E] {*:read_write_spi_buffers}(*) Message for SPI not init\n");
  EXPECT_TRUE(board.log("spi").empty());
}

TEST(Spi, MessageSetsCountTheirMessagesAndRefuseIndicesBeyond) {
  auto board = sim::board().build();
  uint32_t count = 0;
  ASSERT_EQ(hl_SPI_CreateMessage(4), 0);
  EXPECT_EQ(hl_SPI_GetMessageLen(&count), 0);
  EXPECT_EQ(count, 4u);
  // Pointer, length and flag start with values that a fresh message does not have, so the checks
  // below prove that the calls wrote null, 0 and false.
  uint8_t* buffer = reinterpret_cast<uint8_t*>(&count);
  uint32_t len = 99;
  EXPECT_EQ(hl_SPI_GetRxBuffer(3, &buffer, &len), 0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(len, 0u);
  bool flag = true;
  EXPECT_EQ(hl_SPI_GetCSChangeState(3, &flag), 0);
  EXPECT_FALSE(flag);
  // 4 is the first index beyond a set of four. 0xFFFFFFFF would slip through a check that adds one
  // to the index, since the sum wraps to 0.
  for (const uint32_t index : {4u, 5u, 0xFFFFFFFFu}) {
    EXPECT_EQ(hl_SPI_GetRxBuffer(index, &buffer, &len), HL_HW_ERR_SPI_INDEX) << index;
    EXPECT_EQ(hl_SPI_GetTxBuffer(index, &buffer, &len), HL_HW_ERR_SPI_INDEX) << index;
    EXPECT_EQ(hl_SPI_GetCSChangeState(index, &flag), HL_HW_ERR_SPI_INDEX) << index;
    EXPECT_EQ(hl_SPI_SetBufferForMessage(index, nullptr, true, 1, false), HL_HW_ERR_SPI_INDEX) << index;
  }
  // No destroy call comes before this one; creating must drop the old set by itself.
  ASSERT_EQ(hl_SPI_CreateMessage(2), 0) << "a new set replaces the old one";
  EXPECT_EQ(hl_SPI_GetMessageLen(&count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(hl_SPI_DestoryMessage(), 0);
  // The second destroy finds nothing left and says so instead of succeeding again.
  EXPECT_EQ(hl_SPI_DestoryMessage(), HL_HW_ERR_SPI_NO_MESSAGE);
}

TEST(Spi, SettingAMessageCopiesTheBytesAndMakesAZeroedReceiveBuffer) {
  auto board = sim::board().build();
  ASSERT_EQ(hl_SPI_CreateMessage(1), 0);
  const uint8_t bytes[3] = {'1', '2', '3'};
  // The arguments are the index, the bytes to send, whether to receive, the length and the
  // chip-select change flag.
  ASSERT_EQ(hl_SPI_SetBufferForMessage(0, bytes, true, 3, true), 0);
  uint8_t* rx = nullptr;
  uint8_t* tx = nullptr;
  uint32_t rx_len = 0, tx_len = 0;
  bool flag = false;
  ASSERT_EQ(hl_SPI_GetRxBuffer(0, &rx, &rx_len), 0);
  ASSERT_EQ(hl_SPI_GetTxBuffer(0, &tx, &tx_len), 0);
  ASSERT_EQ(hl_SPI_GetCSChangeState(0, &flag), 0);
  ASSERT_NE(rx, nullptr);
  ASSERT_NE(tx, nullptr);
  EXPECT_NE(tx, bytes) << "the set keeps a copy";
  EXPECT_EQ(rx_len, 3u);
  EXPECT_EQ(tx_len, 3u);
  EXPECT_EQ(std::vector<uint8_t>(rx, rx + 3), std::vector<uint8_t>(3, 0));
  EXPECT_EQ(std::memcmp(tx, bytes, 3), 0);
  EXPECT_TRUE(flag);

  // The message's own transmit buffer given back as the bytes to send.
  ASSERT_EQ(hl_SPI_SetBufferForMessage(0, tx, false, 2, false), 0);
  // Both pointers are fetched anew, as the earlier ones may lead to freed memory once the message
  // has been set again.
  ASSERT_EQ(hl_SPI_GetTxBuffer(0, &tx, &tx_len), 0);
  ASSERT_EQ(hl_SPI_GetRxBuffer(0, &rx, &rx_len), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tx), tx_len), "12");
  EXPECT_EQ(rx, nullptr);
  ASSERT_EQ(hl_SPI_GetCSChangeState(0, &flag), 0);
  EXPECT_FALSE(flag);
  hl_SPI_DestoryMessage();
}

// Leaves the process room for what it holds now and a little more, so that a
// request of some GiB fails (on a 32-bit board it cannot fit in any case).
void limit_address_space() {
  // The first number in statm is the total size of the process in pages. If it cannot be read,
  // pages stays 0 and the limit becomes the 256 MiB margin alone.
  unsigned long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  // 256u << 20 is 256 MiB on top of the present size. The hard limit keeps the value getrlimit
  // returned; the lowered soft limit lasts as long as the process, so this belongs in a child.
  limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
  setrlimit(RLIMIT_AS, &limit);
}

TEST(Spi, AFailedAllocationLeavesTheMessageAsItWas) {
  auto board = sim::board().build();
  const auto child = in_child([] {
    const uint8_t bytes[3] = {7, 8, 9};
    // The message starts with both buffers, a length of 3 and the flag set, so a partial change by
    // a failed call would show in at least one of them.
    if (hl_SPI_CreateMessage(1) != 0 || hl_SPI_SetBufferForMessage(0, bytes, true, 3, true) != 0) return 1;
    uint8_t* rx = nullptr;
    uint8_t* tx = nullptr;
    uint32_t len = 0;
    hl_SPI_GetRxBuffer(0, &rx, &len);
    hl_SPI_GetTxBuffer(0, &tx, &len);

    limit_address_space();
    // 0xF0000000 bytes are 3.75 GiB, far above the 256 MiB margin.
    constexpr uint32_t kHuge = 0xF0000000u;
    // The first call asks for a receive buffer only and the second for a transmit buffer only, so
    // each meets its own allocation failure and its own log line. In the second the allocation
    // must fail before anything is copied, as the source has just three bytes.
    if (hl_SPI_SetBufferForMessage(0, nullptr, true, kHuge, false) != HL_HW_ERR_ALLOC) return 2;
    if (hl_SPI_SetBufferForMessage(0, bytes, false, kHuge, false) != HL_HW_ERR_ALLOC) return 3;

    uint8_t* rx_after = nullptr;
    uint8_t* tx_after = nullptr;
    uint32_t rx_len = 0, tx_len = 0;
    bool flag = false;
    hl_SPI_GetRxBuffer(0, &rx_after, &rx_len);
    hl_SPI_GetTxBuffer(0, &tx_after, &tx_len);
    hl_SPI_GetCSChangeState(0, &flag);
    // Unchanged pointers show that the new buffer is obtained before the old ones are given up.
    if (rx_after != rx || tx_after != tx || rx_len != 3 || tx_len != 3 || !flag) return 4;
    if (std::memcmp(tx_after, bytes, 3) != 0) return 5;

    // A failed creation behaves differently from a failed buffer: the old set is gone afterwards,
    // and the module answers that there is no message.
    if (hl_SPI_CreateMessage(0xFFFFFFFFu) != HL_HW_ERR_ALLOC) return 6;
    uint32_t count = 0;
    return hl_SPI_GetMessageLen(&count) == HL_HW_ERR_SPI_NO_MESSAGE ? 0 : 7;
  });
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:spi_SetBufferForMessage}(*) Can't allocate memory for rx_buffer\n"
            "[E] {*:spi_SetBufferForMessage}(*) Can't allocate memory for tx_buffer\n"
            "[E] {*:spi_CreateMessage}(*) Can't allocate memory for spi_data_t\n");
}

TEST(Spi, AMessageSetIsOneTransferAndReceivesWhatItSent) {
  auto board = sim::board().build();
  ASSERT_EQ(hl_SPI_Init(), 0);
  ASSERT_EQ(hl_SPI_CreateMessage(3), 0);
  // Three times 11 characters and two separators of 4 make 41 bytes, the length in the log below.
  const std::string first = "TEST string || TEST string || TEST string";
  const uint8_t last[2] = {0xAB, 0xCD};
  ASSERT_EQ(hl_SPI_SetBufferForMessage(0, reinterpret_cast<const uint8_t*>(first.data()), true,
                                       static_cast<uint32_t>(first.size()), false), 0);
  // Message 1 sends nothing, receives two bytes and asks for a chip-select change; message 2 sends
  // two bytes and receives nothing. Together with message 0 that covers each pairing of buffers a
  // transfer can use.
  ASSERT_EQ(hl_SPI_SetBufferForMessage(1, nullptr, true, 2, true), 0);
  ASSERT_EQ(hl_SPI_SetBufferForMessage(2, last, false, 2, false), 0);
  uint8_t* rx = nullptr;
  uint32_t len = 0;
  ASSERT_EQ(hl_SPI_GetRxBuffer(1, &rx, &len), 0);
  // The receive buffer starts zeroed, so it is filled with another value to show that the zeros
  // found later were delivered by the transfer.
  rx[0] = rx[1] = 0xEE;

  ASSERT_EQ(hl_SPI_ReadWrite(), 0);
  ASSERT_EQ(hl_SPI_GetRxBuffer(0, &rx, &len), 0);
  // The simulated device hands back what it was sent, and zeros for a message without bytes to
  // send.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rx), len), first);
  ASSERT_EQ(hl_SPI_GetRxBuffer(1, &rx, &len), 0);
  EXPECT_EQ(std::vector<uint8_t>(rx, rx + len), std::vector<uint8_t>(2, 0));
  const auto log = board.log("spi");
  // One line for the whole set and one for each of its three transfers, which shows that a single
  // request carried them all.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "message 3");
  EXPECT_EQ(log[1], "transfer 0 len=41 tx=5445535420737472696e67207c7c205445535420737472696e67207c7c2054455354"
                    "20737472696e67 rx=yes cs_change=0 speed_hz=0 bits_per_word=0 delay_usecs=0");
  EXPECT_EQ(log[2], "transfer 1 len=2 tx=- rx=yes cs_change=1 speed_hz=0 bits_per_word=0 delay_usecs=0");
  EXPECT_EQ(log[3], "transfer 2 len=2 tx=abcd rx=no cs_change=0 speed_hz=0 bits_per_word=0 delay_usecs=0");

  // With the log emptied, the four lines counted next belong to the second transfer alone.
  board.clear_log("spi");
  ASSERT_EQ(hl_SPI_ReadWrite(), 0) << "the set survives a transfer";
  EXPECT_EQ(board.log("spi").size(), 4u);
  EXPECT_EQ(hl_SPI_Release(), 0);
}

TEST(Spi, TransferSetsAreBoundByTheRequestSizeField) {
  auto board = sim::board().build();
  struct Case {
    uint32_t count;
    int status;
    std::vector<std::string> log;
  };
  // A spidev transfer record takes 32 bytes, and the size field of an ioctl request usually has 14
  // bits, so it ends at 16383. 511 records take 16352 bytes and fit; 512 take 16384 and do not. An
  // empty set is allowed and still makes a request.
  const Case cases[] = {
      {0, HL_HW_OK, {"message 0"}},
      {511, HL_HW_OK, {"message 511"}},
      // 512 records no longer fit: the request would read as a set of none.
      {512, HL_HW_ERR_SPI_READ_WRITE, {}},
      {1000, HL_HW_ERR_SPI_READ_WRITE, {}},
  };
  for (const auto& c : cases) {
    // The board is shared by the cases, so lines of the previous case must go first.
    board.clear_log("spi");
    const auto child = in_child([&] {
      if (hl_SPI_Init() != 0) return 100;
      if (hl_SPI_CreateMessage(c.count) != 0) return 101;
      return hl_SPI_ReadWrite();
    });
    EXPECT_EQ(child.status, c.status) << c.count;
    // A set too large is refused like a transfer the device refuses: without a line.
    EXPECT_EQ(child.err, "") << c.count;
    auto log = board.log("spi");
    // Only the first line is compared, as a set of 511 is followed by a line for each transfer. A
    // refused set logs nothing and stays empty, to match the empty list.
    if (!log.empty()) log.resize(1);
    EXPECT_EQ(log, c.log) << c.count;
  }
}

TEST(Spi, AFailingTransferAnswersReadWriteError) {
  // The request number includes the size of the records, so this fault matches a set of exactly
  // one message.
  auto board = sim::board().fault("spidev ioctl request=" + std::to_string(SPI_IOC_MESSAGE(1)) + " errno=5").build();
  ASSERT_EQ(hl_SPI_Init(), 0);
  ASSERT_EQ(hl_SPI_CreateMessage(1), 0);
  const uint8_t byte = 1;
  ASSERT_EQ(hl_SPI_SetBufferForMessage(0, &byte, true, 1, false), 0);
  EXPECT_EQ(hl_SPI_ReadWrite(), HL_HW_ERR_SPI_READ_WRITE);
  // This test runs in the test process, so the device and the set would otherwise stay around for
  // the next test.
  hl_SPI_Release();
}

TEST(Spi, ReleasingClosesTheDeviceAndDestroysTheSet) {
  auto board = sim::board().build();
  EXPECT_EQ(hl_SPI_Release(), 0) << "nothing open";
  ASSERT_EQ(hl_SPI_Init(), 0);
  ASSERT_EQ(hl_SPI_CreateMessage(2), 0);
  EXPECT_EQ(hl_SPI_Release(), 0);
  uint32_t count = 0;
  // Both parts of the release are checked: the set no longer exists, and the settings calls below
  // find the device closed.
  EXPECT_EQ(hl_SPI_GetMessageLen(&count), HL_HW_ERR_SPI_NO_MESSAGE);
  int speed = 0;
  EXPECT_EQ(hl_SPI_GetSpeed(&speed), HL_HW_ERR_SPI_INIT);
  EXPECT_EQ(hl_SPI_Release(), 0);
}

TEST(Spi, AFailedCloseForgetsTheDescriptorAndKeepsTheSet) {
  auto board = sim::board().build();
  const auto child = in_child([&] {
    // Once the board is attached, the device gets the lowest free number.
    if (hl_SPI_Init() != 0 || hl_SPI_Release() != 0) return 10;
    // dup returns the lowest free descriptor number. Closing it at once frees the number again, so
    // it predicts the one the next open will get.
    const int expected_fd = ::dup(2);
    ::close(expected_fd);
    if (hl_SPI_Init() != 0 || hl_SPI_CreateMessage(2) != 0) return 1;
    // Added after opening, so that it strikes the release under test and not the one above.
    board.add_fault("spidev close errno=5");
    if (hl_SPI_Release() != HL_HW_ERR_SPI_INIT) return 2;
    uint32_t count = 0;
    if (hl_SPI_GetMessageLen(&count) != 0 || count != 2) return 3;
    // The freed number goes to the next file opened; releasing again must not touch it.
    int pipe_fds[2];
    // The pipe receives the predicted number, which also proves that the failed close did free it.
    if (::pipe(pipe_fds) != 0 || pipe_fds[0] != expected_fd) return 4;
    // The module must have forgotten the number by now. If it closed it a second time, it would
    // close this pipe, and the fcntl below would report it.
    if (hl_SPI_Release() != 0) return 5;
    if (::fcntl(pipe_fds[0], F_GETFD) == -1) return 6;
    // The close fault is still in place but does not hinder opening, so the module must be usable
    // again after a failed release.
    return hl_SPI_Init();
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(hltest::mask_log(child.err), "[E] {*:spi_Release}(*) Failed to close SPI dev.\n");
}

TEST(Spi, TheFirstOpeningDestroysASetMadeBeforeIt) {
  auto board = sim::board().build();
  const auto child = in_child([] {
    // A set can be made with no device open, but it does not live through the opening that
    // follows.
    if (hl_SPI_CreateMessage(3) != 0 || hl_SPI_Init() != 0) return 1;
    uint32_t count = 0;
    // The answer itself becomes the exit status, so the parent sees the module's own code.
    return hl_SPI_GetMessageLen(&count);
  });
  EXPECT_EQ(child.status, HL_HW_ERR_SPI_NO_MESSAGE);
  EXPECT_EQ(child.err, "");
}

TEST(Spi, OpeningAgainClosesTheFirstDescriptorAndDestroysTheSet) {
  auto board = sim::board().build();
  const auto child = in_child([] {
    if (hl_SPI_Init() != 0) return 1;
    // One device is open at this point. Opening again must close it, or the later count would be
    // one higher.
    const int before = hltest::open_descriptors();
    if (hl_SPI_CreateMessage(2) != 0 || hl_SPI_InitDevice(kSpi) != 0) return 2;
    uint32_t count = 0;
    if (hl_SPI_GetMessageLen(&count) != HL_HW_ERR_SPI_NO_MESSAGE) return 3;
    if (hltest::open_descriptors() != before) return 4;
    hl_SPI_Release();
    // The release comes first, so the failed open starts from a closed module and must leave it
    // closed; the speed call then logs the second expected line.
    if (hl_SPI_InitDevice("/dev/spidev9.9") != HL_HW_ERR_SPI_INIT) return 5;
    int speed = 0;
    return hl_SPI_GetSpeed(&speed) == HL_HW_ERR_SPI_INIT ? 0 : 6;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:spi_InitDevice}(*) Failed to open SPI dev: /dev/spidev9.9.\n"
            "[E] {*:spi_GetSpeed}(*) Failed SPI not init\n");
}

}  // namespace
