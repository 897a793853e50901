// hw_selftest run as a program against the simulated board: a serial peer on the
// port, the SPI bus and the I2C EEPROM at 0x51.
#include "hltest.h"
#include "sim/board.h"
#include "sim/periph.h"
#include "sim/serial_peer.h"

#include <gtest/gtest.h>
#include <linux/spi/spidev.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Mode = sim::SerialPeer::Mode;

const std::string kTool = HL_TOOL_hw_selftest;

hltest::Outcome run(std::vector<std::string> args = {}) {
  args.insert(args.begin(), kTool);
  hltest::RunOptions options;
  // The limit covers the whole sequence of tests; the tool's own pauses alone ask for 73 × 1 ms +
  // 2 × 1 s, about 2.07 s.
  options.timeout = 60s;
  return hltest::run(args, options);
}

// The format must hold exactly one %lld, because the value is always passed as long long. Text
// beyond 159 characters would be cut without notice, so a longer line needs a larger buffer.
std::string with(const char* format, long long value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// 19 speeds. With 2 sizes, 2 stop settings and 5 parities they make the 28 settings lines built
// below.
const std::vector<int> kUartSpeeds{1200,    2400,    4800,    9600,    19200,   38400,   57600,
                                   115200,  230400,  576000,  921600,  1000000, 1152000, 1500000,
                                   2000000, 2500000, 3000000, 3500000, 4000000};

// Nine digits in each of eight decades give 72 speeds from 1 Hz to 90 MHz, and 100 MHz makes 73.
// They rise without repeats, which the sweep test needs because it folds equal neighbours.
std::vector<int> spi_speeds() {
  std::vector<int> speeds;
  for (int decade = 1; decade <= 10000000; decade *= 10) {
    for (int digit = 1; digit <= 9; ++digit) speeds.push_back(digit * decade);
  }
  speeds.push_back(100000000);
  return speeds;
}

// The settings lines of a passing serial test, on standard error.
std::string uart_settings_lines() {
  std::string text;
  for (int speed : kUartSpeeds) text += with("Test settings speed: %lld [OK]\n", speed);
  for (int bits : {1, 2}) text += with("Test settings hl_uart_bits_size_t: %lld [OK]\n", bits);
  for (int stop : {0, 1}) text += with("Test settings hl_uart_stop_bits_t: %lld [OK]\n", stop);
  for (int parity = 0; parity <= 4; ++parity) text += with("Test settings hl_uart_parity_t: %lld [OK]\n", parity);
  return text;
}

std::string repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// The result is compared byte for byte with the tool's output, so spellings count, including the
// zero in the "[0K]" of the buffer lines.
std::string spi_lines() {
  std::string text =
      "Init hl_SPI_Init [OK]\n"
      "Test hl_SPI_CreateMessage [OK]\n"
      "Test hl_SPI_DestoryMessage [OK]\n"
      "Test hl_SPI_DestoryMessage (Not init) [OK]\n"
      "Test hl_SPI_CreateMessage(4) [OK]\n"
      "Test hl_SPI_GetMessageLen [OK]\n";
  // Four messages were created, so indexes 0 to 3 are valid. Indexes 4 and 5 in the next loop lie
  // beyond them, and their lines report that the out-of-range case was handled as expected.
  for (int msg = 0; msg < 4; ++msg) {
    text += with("Test hl_SPI_GetRxBuffer(%lld) [0K]\n", msg) + with("Test hl_SPI_GetTxBuffer(%lld) [0K]\n", msg);
  }
  for (int msg = 4; msg < 6; ++msg) {
    text += with("Test hl_SPI_GetRxBuffer(%lld) (out of range) [0K]\n", msg) +
            with("Test hl_SPI_GetTxBuffer(%lld) (out of range) [0K]\n", msg);
  }
  text +=
      "Test hl_SPI_SetBufferForMessage [OK]\n"
      "Test hl_SPI_GetRxBuffer [OK]\n"
      "Test hl_SPI_GetRxBuffer (test rx buf len) [OK]\n"
      "Test hl_SPI_GetTxBuffer [OK]\n"
      "Test hl_SPI_GetRxBuffer (test tx buf) [OK]\n"
      "Test hl_SPI_GetCSChangeState [OK]\n"
      "Test hl_SPI_DestoryMessage [OK]\n"
      "Test read/write [OK]\n";
  // Each change is followed by this pair: the settings are written to the device, then read back.
  const auto settings = [](long long value) {
    return with("Test hl_SPI_SetSettings: %lld [OK]\n", value) + with("Test hl_SPI_GetSettings: %lld [OK]\n", value);
  };
  for (int mode = 0; mode < 4; ++mode) {
    text += with("Test hl_SPI_SetMode: %lld [OK]\n", mode) + settings(mode) +
            with("Test hl_SPI_GetMode: %lld [OK]\n", mode) + "Test read/write [OK]\n";
  }
  // The state and the bit order read back as they were set.
  text += "Test hl_SPI_SetState: 0 [OK]\n" + settings(0) + "Test hl_SPI_GetState: 0 [OK]\nTest read/write [OK]\n";
  text += "Test hl_SPI_SetOrderBit: 0 [OK]\n" + settings(0) + "Test hl_SPI_GetOrderBit: 0 [OK]\nTest read/write [OK]\n";
  // Five lines per speed, 365 in all: set, write settings, read settings, get, transfer.
  for (int speed : spi_speeds()) {
    text += with("Test hl_SPI_SetSpeed: %lld [OK]\n", speed) + settings(speed) +
            with("Test hl_SPI_GetSpeed: %lld [OK]\n", speed) + "Test read/write [OK]\n";
  }
  return text;
}

// The 8 bytes written are a 2-byte memory address and 6 bytes of data. The write of 2 is the
// address alone, which places the read position for the 6 bytes that follow.
const std::string kI2cLines =
    "Init I2C [OK]\n"
    "Test hl_I2C_setForceMode [OK]\n"
    "Test hl_I2C_getForceMode [OK]\n"
    "Test hl_I2C_getDevAddress [OK]\n"
    "Test hl_I2C_IOCTL_WriteBuffer 8 [OK]\n"
    "Test hl_I2C_IOCTL_WriteBuffer 2 [OK]\n"
    "Test hl_I2C_IOCTL_ReadBuffer 6 [OK]\n"
    "Test Compare read/write from eeprom [OK]\n";

// The second write is needed because storing six bytes moves the chip's address on; without going
// back to 0 the read would start behind the pattern.
const std::vector<std::string> kI2cTraffic{"0x51 write 00 00 2a 54 45 53 54 2a", "0x51 write 00 00",
                                           "0x51 read 6 -> 2a 54 45 53 54 2a"};

TEST(HwSelftest, VerboseRunOnAHealthyBoardWritesEveryLineOnItsStream) {
  auto board = sim::board().build();
  sim::SerialPeer peer(board, Mode::echo);
  const auto outcome = run({"-v"});
  // Separates a normal exit from a run that was ended some other way, whose status would mean
  // nothing.
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0);
  // The 29 transfer lines are one more than the 28 settings lines on standard error.
  EXPECT_EQ(outcome.out, "Start hl-hw api test\n"
                         "Init UART [OK]\n" +
                             repeat("Test read/write [OK]\n", 29) + "Test timeout [OK]\n" + spi_lines() + kI2cLines +
                             "End hl-hw api test\n");
  // The two streams are captured apart, so the order of lines is checked within each, not between
  // them.
  EXPECT_EQ(outcome.err, uart_settings_lines());
}

TEST(HwSelftest, QuietRunOnAHealthyBoardPrintsNothingAndLeavesThePatternInTheEeprom) {
  auto board = sim::board().build();
  sim::SerialPeer peer(board, Mode::echo);
  const auto outcome = run({"any", "argument"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");

  EXPECT_EQ(board.log("i2c"), kI2cTraffic);
  const auto eeprom = sim::i2c_chip_state(board, 0x51);
  ASSERT_GE(eeprom.size(), 7u);
  EXPECT_EQ(std::string(eeprom.begin(), eeprom.begin() + 6), "*TEST*");
  EXPECT_EQ(eeprom[6], 0xFF) << "only bytes 0 to 5 are written";
  EXPECT_TRUE(board.log("uio").empty()) << "the board API's device is never opened";
  // 57 transfers of the 41-byte text, and nothing during the time-out read.
  EXPECT_EQ(peer.received(), repeat("TEST string || TEST string || TEST string", 57));
  // From the first settings on, every read waits a second for its bytes: no
  // minimum count, a time of 10 tenths.
  const auto settings = board.log("termios");
  ASSERT_GE(settings.size(), 2u);
  for (std::size_t i = 1; i < settings.size(); ++i) {
    EXPECT_NE(settings[i].find(" vmin=0 vtime=10 "), std::string::npos) << settings[i];
  }
}

TEST(HwSelftest, SweepsSeventyThreeSpiSpeedsWithAPauseBeforeEachTransfer) {
  auto board = sim::board().build();
  sim::SerialPeer peer(board, Mode::echo);
  ASSERT_EQ(run().status, 0);

  // The speed the device held after each settings write, repeats folded.
  std::vector<int> speeds;
  for (const auto& line : board.log("spidev")) {
    unsigned mode = 0, bits = 0, speed = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "mode=%u bits_per_word=%u max_speed_hz=%u", &mode, &bits, &speed), 3) << line;
    // Several settings writes can leave the speed as it was; only a change adds an entry.
    if (speeds.empty() || speeds.back() != static_cast<int>(speed)) speeds.push_back(static_cast<int>(speed));
  }
  const auto expected = spi_speeds();
  ASSERT_EQ(expected.size(), 73u);
  ASSERT_GE(speeds.size(), expected.size());
  // Only the tail is compared, because the mode, state and bit order tests write settings before
  // the sweep. A different speed set after the sweep would shift the tail and fail here.
  EXPECT_EQ(std::vector<int>(speeds.end() - static_cast<std::ptrdiff_t>(expected.size()), speeds.end()), expected);

  int transfers = 0;
  for (const auto& line : board.log("spi")) transfers += line == "message 1";
  // The first transfer, four modes, the state, the bit order and 73 speeds: 80 in all.
  EXPECT_EQ(transfers, 1 + 4 + 1 + 1 + 73);

  // The tool's own pauses come last: 1 ms per speed, then the EEPROM's two write
  // cycles; the serial port's settling pauses before them are the library's.
  const auto sleeps = board.log("sleep");
  std::vector<std::string> expected_tail(73, "1000");
  expected_tail.insert(expected_tail.end(), 2, "1000000");
  ASSERT_GE(sleeps.size(), expected_tail.size());
  EXPECT_EQ(std::vector<std::string>(sleeps.end() - static_cast<std::ptrdiff_t>(expected_tail.size()), sleeps.end()),
            expected_tail);
  // No 1 ms pause may come before the tail, so an extra one made before the sweep is caught.
  for (std::size_t i = 0; i + expected_tail.size() < sleeps.size(); ++i) EXPECT_NE(sleeps[i], "1000") << i;
}

// Starts streaming bytes at the board once it has reopened the port for the
// time-out read: the open and 29 applications of settings come before it.
void stream_when_reopened(sim::Board& board, sim::SerialPeer& peer, const std::atomic<bool>& done) {
  // One open and 29 settings make 30 log entries, so the loop waits for the 31st, which is the
  // reopening.
  constexpr std::size_t kWritesBeforeReopen = 30;
  while (!done && board.log("termios").size() <= kWritesBeforeReopen) std::this_thread::sleep_for(1ms);
  peer.stream(std::string(64, 'x'));
}

// The transfer of one SPI message fails in the device.
std::string message_refused() {
  // The request number carries the size of its argument, so this fault matches transfers of
  // exactly one message. It is written in decimal.
  return "spidev ioctl request=" + std::to_string(static_cast<unsigned long>(SPI_IOC_MESSAGE(1))) + " errno=5";
}

// Standard error less the libraries' own log lines ("[E] ..." and "[W] ...").
std::string own_lines(const std::string& err) {
  std::string own;
  for (const auto& line : hltest::lines(err)) {
    if (!line.starts_with("[E] ") && !line.starts_with("[W] ")) own += line + "\n";
  }
  return own;
}

// One way the board can be, and what hw_selftest makes of it.
struct BoardCase {
  const char* name;
  bool quiet_too;  // run without "-v" as well
  std::function<void(sim::BoardBuilder&)> configure;
  Mode mode;
  sim::SerialPeer::Responder responder;
  bool stream_on_reopen;
  int status;
  bool uart_passes;
  std::string in_out;  // a stretch of standard output in verbose mode
  std::string err;     // standard error in quiet mode: the lines written in every mode
  std::function<void(sim::Board&)> prepare = [](sim::Board&) {};  // once the board is built
};

const auto kAsItIs = [](sim::BoardBuilder&) {};
const auto kDoubled = [](const std::string& chunk) { return chunk + chunk; };
const auto kSpiNotLoopedBack = [](sim::BoardBuilder& b) { b.config("spidev.loopback", "0"); };
const auto kNoEeprom = [](sim::BoardBuilder& b) { b.config(sim::kI2cChips, "max7311@0x20 mcp4716@0x60"); };

const BoardCase kBoardCases[] = {
    {"Healthy", false, kAsItIs, Mode::echo, {}, false, 0, true, "Test timeout [OK]\nInit hl_SPI_Init [OK]\n", ""},
    {"SilentSerialPeer", true, kAsItIs, Mode::silent, {}, false, 255, false,
     "Start hl-hw api test\nInit UART [OK]\nTest read/write [FAIL]\nInit hl_SPI_Init [OK]\n", ""},
    {"DoubledEcho", false, kAsItIs, Mode::chunks, kDoubled, false, 255, false,
     "Init UART [OK]\nTest read/write [FAIL]\n", ""},
    {"SpiNotLoopedBack", false, kSpiNotLoopedBack, Mode::echo, {}, false, 255, true,
     "Test hl_SPI_DestoryMessage [OK]\nTest read/write [FAIL]\nInit I2C [OK]\n", ""},
    {"NoEeprom", true, kNoEeprom, Mode::echo, {}, false, 255, true,
     "Test hl_I2C_getDevAddress [OK]\nTest hl_I2C_IOCTL_WriteBuffer 8 [FAIL]\nEnd hl-hw api test\n", ""},
    // Write-protected, and holding all of the pattern but its last byte.
    {"EepromNotStoring", false,
     [](sim::BoardBuilder& b) { b.config(sim::kI2cChips, "max7311@0x20 mcp4716@0x60 eeprom-wp@0x51"); }, Mode::echo,
     {}, false, 255, true,
     "Test hl_I2C_IOCTL_ReadBuffer 6 [OK]\nTest Compare read/write from eeprom [FAIL]\nEnd hl-hw api test\n", "",
     [](sim::Board& board) {
       std::vector<std::uint8_t> state(4096 + 2, 0xFF);
       const std::string held = "*TEST!";
       std::copy(held.begin(), held.end(), state.begin());
       state[4096] = state[4097] = 0;
       sim::set_i2c_chip_state(board, 0x51, state);
     }},
    // The serial test's own status, 26, stands in the exit status as it is, and
    // under the -1 of a later test that fails.
    {"PortBusyDuringTheTimeOutRead", true, kAsItIs, Mode::echo, {}, true, 26, false,
     "Test read/write [OK]\nInit hl_SPI_Init [OK]\n", "Error test timeout\n"},
    {"PortBusyAndSpiNotLoopedBack", false, kSpiNotLoopedBack, Mode::echo, {}, true, 255, false,
     "Test hl_SPI_DestoryMessage [OK]\nTest read/write [FAIL]\nInit I2C [OK]\n", "Error test timeout\n"},
    {"PortBusyAndNoEeprom", false, kNoEeprom, Mode::echo, {}, true, 255, false,
     "Test hl_I2C_IOCTL_WriteBuffer 8 [FAIL]\nEnd hl-hw api test\n", "Error test timeout\n"},
    {"SpiTransferRefused", false, [](sim::BoardBuilder& b) { b.fault(message_refused()); }, Mode::echo, {}, false,
     255, true, "Test hl_SPI_DestoryMessage [OK]\nTest read/write [FAIL]\nInit I2C [OK]\n", ""},
    {"SpiReleaseFails", true, [](sim::BoardBuilder& b) { b.fault("spidev close errno=5"); }, Mode::echo, {}, false,
     255, true, "Test hl_SPI_GetSpeed: 100000000 [OK]\nTest read/write [OK]\nInit I2C [OK]\n",
     "Hl SPI api release failed!\n"},
    {"UartReopenFails", true, [](sim::BoardBuilder& b) { b.fault("serial open errno=5 skip=1"); }, Mode::echo, {},
     false, 255, false, "Test read/write [OK]\nInit hl_SPI_Init [OK]\n", "Hl uart api init failed!\n"},
};

// A case with progress lines, and without them where it writes lines in every
// mode or where it fails (the healthy quiet run has a test of its own).
struct SelftestRun {
  const BoardCase* board;
  bool verbose;
};

std::vector<SelftestRun> selftest_runs() {
  std::vector<SelftestRun> runs;
  for (const auto& c : kBoardCases) {
    runs.push_back({&c, true});
    if (c.quiet_too) runs.push_back({&c, false});
  }
  return runs;
}

void PrintTo(const SelftestRun& run, std::ostream* out) {
  *out << run.board->name << (run.verbose ? "Verbose" : "Quiet");
}

class HwSelftestExit : public ::testing::TestWithParam<SelftestRun> {};

// Each case waits for real serial time-outs; as a test of its own it runs beside
// the others.
TEST_P(HwSelftestExit, ExitStatusIsTheOrOfTheThreeResultsAndEveryTestRuns) {
  const BoardCase& c = *GetParam().board;
  const bool verbose = GetParam().verbose;
  auto builder = sim::board();
  c.configure(builder);
  auto board = builder.build();
  c.prepare(board);
  sim::SerialPeer peer(board, c.mode, c.responder);
  std::atomic<bool> done = false;
  std::thread streamer;
  if (c.stream_on_reopen) streamer = std::thread([&] { stream_when_reopened(board, peer, done); });
  const auto outcome = run(verbose ? std::vector<std::string>{"-v"} : std::vector<std::string>{});
  done = true;
  if (streamer.joinable()) streamer.join();
  EXPECT_EQ(outcome.status, c.status);
  if (verbose) {
    EXPECT_NE(outcome.out.find(c.in_out), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out.find("Test timeout [OK]") != std::string::npos, c.uart_passes);
    // The SPI and I2C tests run whatever came before.
    EXPECT_NE(outcome.out.find("Init hl_SPI_Init [OK]\n"), std::string::npos);
  } else {
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(own_lines(outcome.err), c.err) << outcome.err;
  }
  EXPECT_FALSE(board.log("i2c").empty());
}

INSTANTIATE_TEST_SUITE_P(Boards, HwSelftestExit, ::testing::ValuesIn(selftest_runs()));

TEST(HwSelftest, AReplyBeyondTheReplyBufferFailsTheTransferBeforeItIsStored) {
  auto board = sim::board().build();
  sim::SerialPeer peer(board, Mode::silent);
  // Short of the text first, so that the tool reads again, then a full chunk that
  // would run past the end of its 255-byte reply buffer.
  std::thread board_side([&] {
    // Waits for the complete 41-byte text. After 20 s it gives up without sending, so the join
    // below still returns.
    if (!peer.wait_for(41, 20s)) return;
    peer.send(std::string(40, 'T'));
    // Keeps the two sends apart, so the tool meets the 40 bytes first. Together they make 295
    // bytes, 40 more than the buffer holds.
    std::this_thread::sleep_for(50ms);
    peer.send(std::string(255, 'T'));
  });
  const auto outcome = run({"-v"});
  board_side.join();
  // A crash from an overrun buffer would show here, before the status is looked at.
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 255);
  EXPECT_NE(outcome.out.find("Init UART [OK]\nTest read/write [FAIL]\nInit hl_SPI_Init [OK]\n"), std::string::npos)
      << outcome.out;
}

TEST(HwSelftest, ReportsFailedLibraryStartsInQuietModeToo) {
  // No serial peer: the port cannot be opened; the SPI device and the bus refuse to open.
  auto board = sim::board().fault("spidev open errno=2").fault("i2c open errno=2").build();
  const auto outcome = run();
  EXPECT_EQ(outcome.status, 255);
  // Failed starts are reported on standard error, so standard output stays empty without -v.
  EXPECT_EQ(outcome.out, "");
  const auto err = outcome.err;
  EXPECT_NE(err.find("Hl uart api init failed!\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Hl hl_SPI_Init failed!\n"), std::string::npos) << err;
}

}  // namespace
