// The relay port expander driver: relay pulses, pin access, the expander's
// address, its start-up and its check, and what the I2C selection is afterwards.
#include "hl-i2c-max7311-c.h"
#include "hl-i2c-max7311.h"
#include "hl_hw.h"
#include "hltest.h"
#include "periph_testing.h"
#include "sim/board.h"
#include "sim/periph.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace {

using periph_testing::Lines;

// Output registers 0x02 = 0xCC and 0x03 = 0xAC: relay pairs alternately both high
// and both low, so that each pulse and release changes its own pair only.
const std::vector<uint8_t> kExpander{0xCC, 0xAC, 0xCC, 0xAC, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};

// Formats a transfer the way the board's log does: read_line(0x02, 0xCC) gives "0x20
// read-byte-data 0x02 -> 0xcc". The address is fixed, so this fits only tests that run on the
// expander at 0x20.
std::string read_line(uint8_t reg, uint8_t value) {
  char line[64];
  std::snprintf(line, sizeof line, "0x20 read-byte-data 0x%02x -> 0x%02x", reg, value);
  return line;
}

std::string write_line(uint8_t reg, uint8_t value) {
  char line[64];
  std::snprintf(line, sizeof line, "0x20 write-byte-data 0x%02x 0x%02x", reg, value);
  return line;
}

struct Pulse {
  const char* name;
  int (*call)(int, int);
  int channel;
  int value;
  uint8_t reg;
  uint8_t pulsed;    // the register during the pulse
  uint8_t released;  // and after it
};

// Value 0 raises the upper pin of a pair and value 1 the lower one. Coupling 1 uses bits 3 and 2
// of 0xCC: DC gives 0xC8, AC gives 0xC4, and the release clears both to 0xC0. Coupling 2 starts
// with its pair low, so the release brings back 0xCC.
constexpr Pulse kPulses[] = {
    {"coupling 1 DC", hl_setAC_DC_C, 1, 0, 0x02, 0xC8, 0xC0},
    {"coupling 1 AC", hl_setAC_DC_C, 1, 1, 0x02, 0xC4, 0xC0},
    {"coupling 2 DC", hl_setAC_DC_C, 2, 0, 0x02, 0xCE, 0xCC},
    {"coupling 2 AC", hl_setAC_DC_C, 2, 1, 0x02, 0xCD, 0xCC},
    {"attenuator 1 1:20", hl_setAttenuator_C, 1, 0, 0x02, 0x8C, 0x0C},
    {"attenuator 1 1:1", hl_setAttenuator_C, 1, 1, 0x02, 0x4C, 0x0C},
    {"attenuator 2 1:20", hl_setAttenuator_C, 2, 0, 0x02, 0xEC, 0xCC},
    {"attenuator 2 1:1", hl_setAttenuator_C, 2, 1, 0x02, 0xDC, 0xCC},
    {"gain 1 x1", hl_setGainOut_C, 1, 0, 0x03, 0xA8, 0xA0},
    {"gain 1 x5", hl_setGainOut_C, 1, 1, 0x03, 0xA4, 0xA0},
    {"gain 2 x1", hl_setGainOut_C, 2, 0, 0x03, 0xAE, 0xAC},
    {"gain 2 x5", hl_setGainOut_C, 2, 1, 0x03, 0xAD, 0xAC},
};

// The expander's address is chosen once per process: the calls that depend on
// the choice run in a process that has not made it yet.
const hltest::FreshProcess kTwoPinCalls("two expander pin calls", [](const std::string&) {
  // Setting a group takes a read and a write, reading a pin one more read: together the three
  // transfers the address test counts. The address itself comes back as the exit status.
  setPIN_GROUP(0x0003, 1);
  getPIN(0x0001);
  return static_cast<int>(getDefaultAddress());
});
// The result travels as an exit status, which keeps only the low eight bits.
const hltest::FreshProcess kCheck("expander check", [](const std::string&) { return hl_check(); });
const hltest::FreshProcess kCheckAfterSelecting("expander check after selecting 0x51", [](const std::string&) {
  hl_I2C_InitDevice("/dev/i2c-0", 0x51);
  hl_I2C_setForceMode(false);
  const int result = hl_check();
  // Both presets are the opposite of what is expected, so a getter that stores nothing makes the
  // check fail.
  int address = 0;
  bool force = true;
  hl_I2C_getDevAddress(&address);
  hl_I2C_getForceMode(&force);
  return result == 0 && address == 0x51 && !force ? 0 : 1;
});

TEST(ExpanderAddress, IsChosenOnceFromTheHwRevTheEnvironmentToolPrints) {
  struct Case {
    std::optional<std::string> printed;
    int address;
  };
  // The text is matched with its case and anywhere in the output: surrounding words or a trailing
  // "b" still give 0x21, while lower case or a cut-off version gives 0x20. A tool that prints
  // nothing or cannot start also leads to 0x20.
  const Case cases[] = {
      {"BRISCA_KD_v1.2", 0x21},   {"BRISCA_KD_v1.2b", 0x21}, {"rev BRISCA_KD_v1.2 x", 0x21},
      {"BRISCA_KD_v1.1", 0x20},   {"brisca_kd_v1.2", 0x20},  {"BRISCA_KD_v1.", 0x20},
      {"", 0x20},                 {std::nullopt, 0x20},
  };
  for (const auto& c : cases) {
    // Chips sit at both addresses, so a wrong choice still completes its transfers and shows up as
    // an address, not as a bus error.
    auto board = sim::board().config(sim::kI2cChips, "max7311@0x20 max7311@0x21").build();
    sim::set_hw_rev_tool(board, c.printed);
    const auto child = kTwoPinCalls.run();
    const std::string label = c.printed.value_or("<cannot start>");
    EXPECT_EQ(child.status, c.address) << label;
    EXPECT_EQ(board.log("exec"), Lines{"fw_printenv -n hw_rev"}) << label << ": the tool runs once";
    const auto traffic = board.log("i2c");
    ASSERT_EQ(traffic.size(), 3u) << label;
    for (const auto& line : traffic) EXPECT_EQ(line.substr(0, 4), c.address == 0x21 ? "0x21" : "0x20") << label;
    EXPECT_EQ(hltest::mask_log(child.err), c.printed ? "" : "[E] {*:exec}(*) popen() failed!\n") << label;
  }
}

TEST(ExpanderCheck, AnswersTheTimeOutRegisterOr255AndNothingAt0x21) {
  {
    auto board = sim::board().build();
    auto state = kExpander;
    state[0x08] = 0x5A;
    sim::set_i2c_chip_state(board, 0x20, state);
    EXPECT_EQ(kCheck.run().status, 0x5A);
    // The next run is a new process on the same board, so the only difference from the first is
    // that the chip no longer answers.
    board.add_fault("i2c nack addr=0x20");
    EXPECT_EQ(kCheck.run().status, 255);
  }
  // This hw_rev selects 0x21, where the check is expected to answer 0 without touching the bus or
  // the I2C selection.
  auto board = sim::board().model("BRISCA_KD_v1.2").build();
  const auto child = kCheckAfterSelecting.run();
  EXPECT_EQ(child.status, 0) << "0 with the selection untouched";
  EXPECT_TRUE(board.log("i2c").empty());
}

TEST(RelayPulses, DriveOneCoilOfThePairFor50MsThenReleaseBoth) {
  auto board = sim::board().build();
  std::size_t traffic_at_sleep = 0;
  // Notes how many transfers had been logged when the pulse began to sleep. Two means that the
  // read and the pulse write were done and the release had not started.
  sim::on_sleep([&](unsigned) { traffic_at_sleep = board.log("i2c").size(); });
  for (const auto& p : kPulses) {
    // Put back before each pulse, since a release can leave its pair low where it was high, and
    // the expected values all start from kExpander.
    sim::set_i2c_chip_state(board, 0x20, kExpander);
    board.clear_log("i2c");
    board.clear_log("sleep");
    EXPECT_EQ(p.call(p.channel, p.value), 0) << p.name;
    const uint8_t old = kExpander[p.reg];
    EXPECT_EQ(board.log("i2c"), (Lines{read_line(p.reg, old), write_line(p.reg, p.pulsed),
                                       read_line(p.reg, p.pulsed), write_line(p.reg, p.released)}))
        << p.name;
    EXPECT_EQ(board.log("sleep"), Lines{"50000"}) << p.name;
    EXPECT_EQ(traffic_at_sleep, 2u) << p.name << ": the gap lies between pulse and release";
    const auto state = sim::i2c_chip_state(board, 0x20);
    // reg ^ 1 turns 0x02 into 0x03 and back, which gives the output register the pulse must not
    // change.
    EXPECT_EQ(state[p.reg ^ 1], kExpander[p.reg ^ 1]) << p.name << ": the other register is untouched";
  }
  // The hook refers to local variables of this test, so it has to be removed before they go out of
  // scope.
  sim::on_sleep({});
}

TEST(RelayPulses, LeaveTheExpanderSelectedWithForcedBinding) {
  auto board = sim::board().build();
  // Selects another device without forced mode first, so that what is found afterwards can only
  // come from the relay call.
  ASSERT_EQ(hl_I2C_InitDevice("/dev/i2c-0", 0x51), 0);
  hl_I2C_setForceMode(false);
  EXPECT_EQ(hl_setGainOut_C(1, 1), 0);
  int address = 0;
  bool force = false;
  hl_I2C_getDevAddress(&address);
  hl_I2C_getForceMode(&force);
  EXPECT_EQ(address, 0x20);
  EXPECT_TRUE(force);
}

TEST(RelayPulses, ABadChannelSelectorReachesNoBusAndKeepsTheSelection) {
  auto board = sim::board().build();
  ASSERT_EQ(hl_I2C_InitDevice("/dev/i2c-0", 0x51), 0);
  hl_I2C_setForceMode(false);
  // Channels are numbered from 1, so 0 and 3 are the nearest values outside the range.
  for (const int channel : {0, 3, -1}) {
    EXPECT_EQ(hl_setAC_DC_C(channel, 1), -1) << channel;
    EXPECT_EQ(hl_setAttenuator_C(channel, 0), -1) << channel;
    EXPECT_EQ(hl_setGainOut_C(channel, 1), -1) << channel;
  }
  EXPECT_TRUE(board.log("i2c").empty());
  EXPECT_TRUE(board.log("sleep").empty());
  int address = 0;
  bool force = true;
  hl_I2C_getDevAddress(&address);
  hl_I2C_getForceMode(&force);
  EXPECT_EQ(address, 0x51);
  EXPECT_FALSE(force);
}

TEST(RelayPulses, FailuresAnswerMinusOneAtTheStepThatFailed) {
  struct Case {
    const char* fault;
    Lines traffic;
    Lines sleeps;
  };
  // Coupling 2 AC takes a read, a write, the sleep, a read and a write. A failed read ends it
  // before anything is written, and a failed pulse write ends it before the sleep. With skip=1 the
  // pulse write passes and the release is refused, so the sleep has already taken place.
  const Case cases[] = {
      {"i2c nack addr=0x20 read=1 times=1", {"0x20 read-byte-data 0x02 -> nack"}, {}},
      {"i2c nack addr=0x20 read=0 times=1", {read_line(0x02, 0xCC), "0x20 write-byte-data 0x02 0xcd -> nack"}, {}},
      {"i2c nack addr=0x20 read=0 skip=1",
       {read_line(0x02, 0xCC), write_line(0x02, 0xCD), read_line(0x02, 0xCD), "0x20 write-byte-data 0x02 0xcc -> nack"},
       {"50000"}},
  };
  for (const auto& c : cases) {
    auto board = sim::board().fault(c.fault).build();
    sim::set_i2c_chip_state(board, 0x20, kExpander);
    const auto child = hltest::in_child([] { return hl_setAC_DC_C(2, 1) == -1 ? 0 : 1; });
    EXPECT_EQ(child.status, 0) << c.fault;
    EXPECT_EQ(board.log("i2c"), c.traffic) << c.fault;
    EXPECT_EQ(board.log("sleep"), c.sleeps) << c.fault;
  }
}

TEST(RelayPulses, TheDriverLockIsFreeDuringTheSleepAndAfterAFailure) {
  auto board = sim::board().fault("i2c nack addr=0x20 read=1 times=1").build();
  sim::set_i2c_chip_state(board, 0x20, kExpander);
  // Consumes the single injected failure. If this path kept the lock, the second pulse below could
  // not get through.
  EXPECT_EQ(hl_setAC_DC_C(1, 1), -1) << "the failed read";
  board.clear_log("i2c");
  bool checked = false;
  sim::on_sleep([&](unsigned) {
    // Runs the check while the pulse is asleep. If the pulse held the lock across its sleep, the
    // check could not finish in time and the flag would stay false.
    checked = periph_testing::completes_within([] { hl_check(); }, std::chrono::seconds(5));
  });
  EXPECT_EQ(hl_setAC_DC_C(1, 1), 0);
  sim::on_sleep({});
  EXPECT_TRUE(checked) << "another operation of the driver ran during the pulse";
  const auto traffic = board.log("i2c");
  // Four transfers of the pulse and one of the check. The check's read is at index 2, after the
  // pulse write and before the release.
  ASSERT_EQ(traffic.size(), 5u);
  EXPECT_EQ(traffic[2], "0x20 read-byte-data 0x08 -> 0x01");
}

TEST(ExpanderPins, GroupsSplitTheirRegistersAt0xffAndSinglePinsAt0x80) {
  auto board = sim::board().build();
  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
    Lines traffic;
  };
  // In a group, value 1 sets the lower pin and clears the upper, and value 2 clears both: 0xCC
  // with group 0x000c becomes 0xC0. Pin mask 0x00c0 is above 0x80, so the single-pin calls go to
  // register 0x03, where its high byte selects no bit and 0xAC is written back as it was. As a
  // group the same mask stays in register 0x02.
  const Case cases[] = {
      {"group 0x00c0 high", [] { return setPIN_GROUP(0x00C0, 1); }, 0, {read_line(0x02, 0xCC), write_line(0x02, 0x4C)}},
      {"group 0x0300 value 2", [] { return setPIN_GROUP(0x0300, 2); }, 0, {read_line(0x03, 0xAC), write_line(0x03, 0xAC)}},
      {"group 0x000c value 2", [] { return setPIN_GROUP(0x000C, 2); }, 0, {read_line(0x02, 0xCC), write_line(0x02, 0xC0)}},
      {"pin 0x0080 clear", [] { return setPIN(0x0080, 0); }, 0, {read_line(0x02, 0xCC), write_line(0x02, 0x4C)}},
      {"pin 0x0001 set", [] { return setPIN(0x0001, 1); }, 0, {read_line(0x02, 0xCC), write_line(0x02, 0xCD)}},
      {"pin 0x0004 clear", [] { return setPIN(0x0004, 0); }, 0, {read_line(0x02, 0xCC), write_line(0x02, 0xC8)}},
      {"pin 0x0100 set", [] { return setPIN(0x0100, 1); }, 0, {read_line(0x03, 0xAC), write_line(0x03, 0xAD)}},
      {"pin 0x0010 set", [] { return setPIN(0x0010, 1); }, 0, {read_line(0x02, 0xCC), write_line(0x02, 0xDC)}},
      {"pin 0x0200 set", [] { return setPIN(0x0200, 1); }, 0, {read_line(0x03, 0xAC), write_line(0x03, 0xAE)}},
      {"pin 0x00c0 is above 0x80", [] { return setPIN(0x00C0, 0); }, 0, {read_line(0x03, 0xAC), write_line(0x03, 0xAC)}},
      {"read pin 0x0008", [] { return getPIN(0x0008); }, 1, {read_line(0x02, 0xCC)}},
      {"read pin 0x0010", [] { return getPIN(0x0010); }, 0, {read_line(0x02, 0xCC)}},
      {"read pin 0x0800", [] { return getPIN(0x0800); }, 1, {read_line(0x03, 0xAC)}},
      {"read pin 0x00c0 is above 0x80", [] { return getPIN(0x00C0); }, 0, {read_line(0x03, 0xAC)}},
  };
  for (const auto& c : cases) {
    sim::set_i2c_chip_state(board, 0x20, kExpander);
    board.clear_log("i2c");
    EXPECT_EQ(c.call(), c.result) << c.name;
    EXPECT_EQ(board.log("i2c"), c.traffic) << c.name;
  }
  board.add_fault("i2c nack addr=0x20");
  // -1 keeps a failed read apart from the pin levels 0 and 1.
  EXPECT_EQ(getPIN(0x0008), -1);
  EXPECT_EQ(setPIN(0x0008, 1), -1);
}

// The start-up's traffic on an expander that takes every write.
Lines start_up_traffic() {
  // The order matters beyond the comparison itself: the test below replaces entries by index, 0
  // being the first write, 6 the first read and 9 the last read.
  return {
      write_line(0x02, 0xAA), write_line(0x03, 0xAA), write_line(0x02, 0x00), write_line(0x03, 0x00),
      write_line(0x06, 0x00), write_line(0x07, 0x00), read_line(0x02, 0x00),  read_line(0x03, 0x00),
      read_line(0x06, 0x00),  read_line(0x07, 0x00),
  };
}

TEST(ExpanderStartUp, WritesAllSixRegistersAndReadsFourBackEvenAfterAFailure) {
  const Lines all = start_up_traffic();
  struct Case {
    const char* fault;
    int result;
    std::size_t changed;  // the line that reads differently
    std::string line;
  };
  // Result 1 is success and 0 is failure. The first row replaces entry 0 by itself, so the
  // expected list stays as it is. In the last row the bus works but register 0x07 reads 0x10
  // instead of the written 0x00, so the read-back comparison alone has to cause the failure.
  const Case cases[] = {
      {"", 1, 0, all[0]},
      {"i2c nack addr=0x20 read=0 times=1", 0, 0, "0x20 write-byte-data 0x02 0xaa -> nack"},
      {"i2c nack addr=0x20 read=1 times=1", 0, 6, "0x20 read-byte-data 0x02 -> nack"},
      {"i2c read addr=0x20 command=0x07 value=0x10", 0, 9, "0x20 read-byte-data 0x07 -> 0x10"},
  };
  for (const auto& c : cases) {
    auto builder = sim::board();
    if (*c.fault) builder.fault(c.fault);
    auto board = builder.build();
    // In a child, so nothing the driver keeps from one case can affect the next; the result
    // returns as the exit status.
    const auto child = hltest::in_child([] { return hl_initController_C(); });
    EXPECT_EQ(child.status, c.result) << c.fault;
    Lines expected = all;
    expected[c.changed] = c.line;
    EXPECT_EQ(board.log("i2c"), expected) << c.fault;
    EXPECT_EQ(board.log("sleep"), Lines{"50000"}) << c.fault;
  }
}

// The start-up holds the driver's lock across its sleep. An operation another
// thread begins meanwhile waits for the lock: its transfers follow the whole
// start-up instead of landing between the start-up's own.
TEST(DriverLock, AnOperationWaitsWhileAnotherThreadHoldsIt) {
  struct Case {
    const char* name;
    std::function<void()> call;
    Lines traffic;
  };
  // The expected values build on the registers the start-up leaves at 0x00, not on kExpander:
  // setting pin 0x0100 reads 0x00 and writes 0x01.
  const std::vector<Case> cases = {
      {"pin group", [] { setPIN_GROUP(0x0003, 1); }, {read_line(0x02, 0x00), write_line(0x02, 0x01)}},
      {"single pin", [] { setPIN(0x0100, 1); }, {read_line(0x03, 0x00), write_line(0x03, 0x01)}},
      {"pin read", [] { getPIN(0x0001); }, {read_line(0x02, 0x00)}},
      {"check", [] { hl_check(); }, {read_line(0x08, 0x01)}},
  };
  for (const auto& c : cases) {
    auto board = sim::board().build();
    sim::set_i2c_chip_state(board, 0x20, kExpander);
    hltest::in_child([&] {
      std::thread other;
      std::atomic<bool> started = false;
      // The start-up sleeps once, so the thread is created once; assigning to a thread that is
      // still joinable would end the process.
      sim::on_sleep([&](unsigned) {
        other = std::thread([&] {
          started = true;
          c.call();
        });
        while (!started) std::this_thread::yield();
        // Room for the other operation to reach the bus, were it not held back.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      });
      hl_initController();
      sim::on_sleep({});
      // Joined only after the start-up has returned. Joining inside the hook would deadlock,
      // because the other thread waits for the lock that the sleeping start-up holds.
      other.join();
      return 0;
    });
    Lines expected = start_up_traffic();
    expected.insert(expected.end(), c.traffic.begin(), c.traffic.end());
    EXPECT_EQ(board.log("i2c"), expected) << c.name;
  }
}

TEST(PulseLength, IsSetInMillisecondsAndRefusesLengthsThatCannotBeRight) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([] {
    // The length is kept in microseconds in an int: 2147483 ms gives 2147483000, which fits, while
    // 2147484 ms would give 2147484000, above INT_MAX (2147483647). The last 10 brings back a
    // short length for the pulse that follows.
    for (const int ms : {10, 0, -5, 2147484, 2147483, 10}) std::printf("%d ", hl_setSleepTime_C(ms));
    std::fflush(stdout);
    hl_setAC_DC_C(1, 1);
    return 0;
  });
  EXPECT_EQ(child.out, "10000 10000 10000 10000 2147483000 10000 ") << "refused lengths answer the one in force";
  // Shows that the pulse uses the length that was set. The change is made in a child, so tests in
  // this process keep the 50 ms they expect.
  EXPECT_EQ(board.log("sleep"), Lines{"10000"});
}

}  // namespace
