// I2C through i2c-dev: the library-wide selection, the transfers through libi2c
// and I2C_RDWR, and their failures.
#include "hl_hw.h"
#include "hltest.h"
#include "periph_testing.h"
#include "sim/board.h"
#include "sim/periph.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using periph_testing::Lines;
using periph_testing::open_descriptors;

// Drives the I2C calls of the hardware library against a simulated board and compares status, log
// text and bus traffic with exact expectations. The library keeps one selected address, path and
// force flag for the whole process, so a test selects what it needs before a transfer. Cases that
// depend on that state or on stderr run in a child, whose output is compared in the parent. The
// table from operations() feeds the same ten calls to the unselected-address and failure tests,
// while separate tables cover values and lengths.
constexpr const char* kBus = "/dev/i2c-0";

// Both bounds are checked from each side: 0x02 and 0x78 are refused, 0x03 and 0x77 are accepted.
TEST(I2cSelection, AddressesOutside0x03To0x77AreRefusedAndKeepTheSelection) {
  auto board = sim::board().build();
  struct Case {
    int address;
    int status;
    int selected;
  };
  // 3 - 256 and 0x20 + 256 have the valid addresses 0x03 and 0x20 in their low byte. They are
  // refused because the range check has to see the full int, before any narrowing to eight bits.
  for (const Case c : {Case{0x02, 60, 0x51}, Case{0x78, 60, 0x51}, Case{-1, 60, 0x51}, Case{3 - 256, 60, 0x51},
                       Case{0x20 + 256, 60, 0x51}, Case{INT_MIN, 60, 0x51}, Case{INT_MAX, 60, 0x51},
                       Case{0x03, 0, 0x03}, Case{0x77, 0, 0x77}}) {
    const auto child = hltest::in_child([&] {
      // Selecting 0x51 first gives the refused call something to preserve. Without it, a kept
      // selection could not be told from one that was never made.
      hl_I2C_InitDevice(kBus, 0x51);
      const int status = hl_I2C_InitDevice(kBus, c.address);
      int selected = 0;
      hl_I2C_getDevAddress(&selected);
      std::printf("%d 0x%x", status, selected);
      return 0;
    });
    char expected[32];
    std::snprintf(expected, sizeof expected, "%d 0x%x", c.status, c.selected);
    EXPECT_EQ(child.out, expected) << c.address;
    // An accepted address must also leave the log empty.
    EXPECT_EQ(hltest::mask_log(child.err),
              c.status ? "[E] {*:i2c_InitDevice}(*) Device address out of range [0x03-0x77].\n" : "")
        << c.address;
  }
}

TEST(I2cSelection, AnOverlongPathIsRefusedSilentlyWhileTheNewAddressIsRecorded) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([] {
    hl_I2C_InitDevice(kBus, 0x51);
    hl_I2C_setForceMode(true);
    // "/dev/" is 5 characters, so longest has 255 and overlong 256, one on each side of the limit.
    const std::string longest = "/dev/" + std::string(250, 'x');
    const std::string overlong = longest + "y";
    const int refused = hl_I2C_InitDevice(overlong.c_str(), 0x60);
    int selected = 0;
    hl_I2C_getDevAddress(&selected);
    uint8_t value = 0;
    // After the refusal this read still opens the old path but addresses 0x60, so it succeeds. A
    // caller that ignores the 60 therefore talks to a different chip on the previous bus.
    const int transfer = hl_I2C_SMBUS_Read(0x00, &value);
    std::printf("%d 0x%x %d|", refused, selected, transfer);
    std::fflush(stdout);
    // 255 characters still fit.
    const int accepted = hl_I2C_InitDevice(longest.c_str(), 0x60);
    // The 255-character path is accepted with 0 because selecting does not open the node. The
    // missing node shows up at the transfer, which answers 60 and logs the open error.
    std::printf("%d %d", accepted, hl_I2C_SMBUS_Read(0x00, &value));
    return 0;
  });
  EXPECT_EQ(child.out, "60 0x60 0|0 60") << "the old path stayed in force";
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:openDevice}(*) Unable to open device node ERROR: 2: No such file or directory\n");
  // One line of traffic: the second read failed at the open and never reached the bus.
  EXPECT_EQ(board.log("i2c"), Lines{"0x60 read-byte-data 0x00 -> 0xc0"});
}

// Every transfer call, with what it answers when the chip does not acknowledge.
struct Operation {
  const char* name;
  // Returns the library's status unchanged, so a test can compare it or use it as a child's exit
  // status.
  std::function<int()> call;
  // 61 for the reading calls and 62 for the writing ones.
  int failed_code;
  // Kept without the newline, which the comparing test appends.
  const char* failed_line;
};

// The names are also data: they are passed as the argument of kUnselected and, with "i2c_" in
// front, must equal the function named in the log. Renaming an entry breaks that match.
std::vector<Operation> operations() {
  // Being static, the buffer needs no capture and outlives this function, which the returned
  // callables rely on. Its 8 bytes cover the longest transfer in the table, the 8-byte combined
  // write.
  static uint8_t buffer[8] = {};
  return {
      {"SMBUS_Read", [] { uint8_t v; return hl_I2C_SMBUS_Read(0x02, &v); }, 61,
       "[E] {*:i2c_SBMUS_read_byte}(*) I2C Read operation failed."},
      {"SMBUS_ReadWord", [] { uint16_t v; return hl_I2C_SMBUS_ReadWord(0x02, &v); }, 61,
       "[E] {*:i2c_SBMUS_read_word}(*) I2C Read operation failed."},
      {"SMBUS_ReadCommand", [] { uint8_t v; return hl_I2C_SMBUS_ReadCommand(&v); }, 61,
       "[E] {*:i2c_SBMUS_read_command}(*) I2C Read operation failed."},
      {"SMBUS_ReadBuffer", [] { int len = 4; return hl_I2C_SMBUS_ReadBuffer(0x02, buffer, &len); }, 61,
       "[E] {*:i2c_SBMUS_read_buffer}(*) I2C Read operation failed - 6."},
      {"SMBUS_Write", [] { return hl_I2C_SMBUS_Write(0x02, 0x12); }, 62,
       "[E] {*:i2c_SBMUS_write_byte}(*) I2C Write Operation failed."},
      {"SMBUS_WriteWord", [] { return hl_I2C_SMBUS_WriteWord(0x02, 0x1234); }, 62,
       "[E] {*:i2c_SBMUS_write_word}(*) I2C Write Operation failed."},
      {"SMBUS_WriteCommand", [] { return hl_I2C_SMBUS_WriteCommand(0x02); }, 62,
       "[E] {*:i2c_SBMUS_write_command}(*) I2C Write Operation failed - 6."},
      {"SMBUS_WriteBuffer", [] { return hl_I2C_SMBUS_WriteBuffer(0x02, buffer, 2); }, 62,
       "[E] {*:i2c_SBMUS_write_buffer}(*) I2C Write Operation failed - 6."},
      {"IOCTL_ReadBuffer", [] { return hl_I2C_IOCTL_ReadBuffer(buffer, 6); }, 61,
       "[E] {*:i2c_IOCTL_read_buffer}(*) I2C Read operation failed - 6."},
      {"IOCTL_WriteBuffer", [] { return hl_I2C_IOCTL_WriteBuffer(buffer, 8); }, 62,
       "[E] {*:i2c_IOCTL_write_buffer}(*) I2C Write operation failed - 6."},
  };
}

// Nothing has selected an address in a fresh process: one transfer, named by its
// operation, or the storing getters ("getters").
const hltest::FreshProcess kUnselected("i2c without a selected address", [](const std::string& arg) {
  if (arg == "getters") {
    // Both variables start at values the getters must change, so a getter that answers 0 without
    // storing anything is still counted as a failure.
    int address = 0;
    bool force = true;
    // Adds up to 0 when both getters answer 0, the address is -1 and force is off; each deviation
    // makes the sum nonzero.
    return hl_I2C_getDevAddress(&address) + hl_I2C_getForceMode(&force) + (address == -1 ? 0 : 1) + (force ? 1 : 0);
  }
  for (const auto& op : operations()) {
    if (arg == op.name) return op.call();
  }
  // An unknown name ends with 255, which cannot be mistaken for the expected 60.
  return 255;
});

TEST(I2cTransfers, WithoutASelectedAddressAnswer60AndReachNoBus) {
  auto board = sim::board().build();
  for (const auto& op : operations()) {
    const auto child = kUnselected.run(op.name);
    EXPECT_EQ(child.status, 60) << op.name;
    // SMBUS_Read must be reported by i2c_SMBUS_Read, whereas its transfer failure is reported by
    // i2c_SBMUS_read_byte. The missing address is thus caught in the outer call, before the
    // transfer function logs anything.
    const std::string function = std::string("i2c_") + op.name;
    EXPECT_EQ(hltest::mask_log(child.err), "[E] {*:" + function + "}(*) Device address not set.\n") << op.name;
  }
  EXPECT_TRUE(board.log("i2c").empty());
  EXPECT_EQ(kUnselected.run("getters").status, 0) << "the storing getters answer 0, the address -1 and forced mode off";
}

TEST(I2cTransfers, NullBuffersAreRefusedWithoutMessageLockOrTraffic) {
  auto board = sim::board().build();
  // With a valid address selected, the 64 below can come from nothing but the null pointer; an
  // unselected address would answer 60.
  ASSERT_EQ(hl_I2C_InitDevice(kBus, 0x51), 0);
  int len = 4;
  EXPECT_EQ(hl_I2C_SMBUS_ReadBuffer(0, nullptr, &len), 64);
  // A refused read must not touch the caller's length.
  EXPECT_EQ(len, 4);
  EXPECT_EQ(hl_I2C_SMBUS_WriteBuffer(0, nullptr, 4), 64);
  EXPECT_EQ(hl_I2C_IOCTL_ReadBuffer(nullptr, 4), 64);
  EXPECT_EQ(hl_I2C_IOCTL_WriteBuffer(nullptr, 4), 64);
  EXPECT_TRUE(board.log("i2c").empty());
}

TEST(I2cTransfers, EachCallMovesItsRegisterValueAndLengthOverTheBus) {
  auto board = sim::board().build();
  // Expander registers 0x02/0x03 hold 0x12/0x34, the pointer rests on 0x08.
  const std::vector<uint8_t> expander{0xFF, 0xFF, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00, 0x01, 0x08};
  // Each case pairs what the caller gets back with the single bus line the call must produce, so a
  // wrong register, width or byte order shows even when the status is 0.
  struct Case {
    std::function<std::string()> call;  // the result the caller sees
    std::string result;
    std::string traffic;
  };
  const std::vector<Case> cases{
      {[] {
         // Register 0x03 holds 0x34, which is 52 in decimal.
         uint8_t v = 0;
         const int status = hl_I2C_SMBUS_Read(0x03, &v);
         return std::to_string(status) + " " + std::to_string(v);
       },
       "0 52", "0x20 read-byte-data 0x03 -> 0x34"},
      {[] {
         // The register named in the call supplies the low byte: 0x12 from 0x02 and 0x34 from 0x03
         // make 0x3412, or 13330.
         uint16_t v = 0;
         const int status = hl_I2C_SMBUS_ReadWord(0x02, &v);
         return std::to_string(status) + " " + std::to_string(v);
       },
       "0 13330", "0x20 read-word-data 0x02 -> 0x3412"},
      {[] {
         // Receive-byte sends no register number, so the chip answers from where its pointer
         // rests. That is 0x08, whose value in the table above is 0x01.
         uint8_t v = 0;
         const int status = hl_I2C_SMBUS_ReadCommand(&v);
         return std::to_string(status) + " " + std::to_string(v);
       },
       "0 1", "0x20 receive-byte -> 0x01"},
      {[] {
         // The buffer is larger than the 32 bytes a block can carry. A request for 40 comes back
         // with len 32, b[31] holds the last delivered byte (0x34, 52) and b[32] keeps its 0,
         // which shows that nothing is written past the block.
         uint8_t b[40] = {};
         int len = 40;
         const int status = hl_I2C_SMBUS_ReadBuffer(0x02, b, &len);
         return std::to_string(status) + " " + std::to_string(len) + " " + std::to_string(b[31]) + " " + std::to_string(b[32]);
       },
       "0 32 52 0",
       "0x20 read-i2c-block 0x02 32 -> 12 34 12 34 12 34 12 34 12 34 12 34 12 34 12 34 12 34 12 34 12 34 12 34 12 34 12 34 "
       "12 34 12 34"},
      {[] { return std::to_string(hl_I2C_SMBUS_Write(0x06, 0xF0)); }, "0", "0x20 write-byte-data 0x06 0xf0"},
      {[] { return std::to_string(hl_I2C_SMBUS_WriteWord(0x06, 0x0F01)); }, "0", "0x20 write-word-data 0x06 0x0f01"},
      {[] { return std::to_string(hl_I2C_SMBUS_WriteCommand(0x03)); }, "0", "0x20 send-byte 0x03"},
      {[] {
         // The block write puts its count, 02, between the register and the data.
         uint8_t b[] = {0xA1, 0xB2};
         return std::to_string(hl_I2C_SMBUS_WriteBuffer(0x06, b, 2));
       },
       "0", "0x20 write-block 0x06 02 a1 b2"},
      {[] {
         // The combined write adds nothing of its own: the first byte of the caller's buffer acts
         // as the register number and no count is sent.
         uint8_t b[] = {0x02, 0x77};
         return std::to_string(hl_I2C_IOCTL_WriteBuffer(b, 2));
       },
       "0", "0x20 write 02 77"},
      {[] {
         // A plain read also starts at the resting pointer, and the expander repeats register 0x08
         // for each of the three bytes.
         uint8_t b[3] = {};
         const int status = hl_I2C_IOCTL_ReadBuffer(b, 3);
         return std::to_string(status) + " " + std::to_string(b[2]);
       },
       "0 1", "0x20 read 3 -> 01 01 01"},
  };
  ASSERT_EQ(hl_I2C_InitDevice(kBus, 0x20), 0);
  hl_I2C_setForceMode(true);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Several cases write registers or move the pointer, so the chip is put back before each one.
    // Otherwise the later receive-byte and plain read results would depend on the order of the
    // table.
    sim::set_i2c_chip_state(board, 0x20, expander);
    // Cleared after the chip is prepared and before the call, so that the log holds the traffic of
    // this case alone.
    board.clear_log("i2c");
    const std::string result = cases[i].call();
    EXPECT_EQ(result, cases[i].result) << i;
    EXPECT_EQ(board.log("i2c"), Lines{cases[i].traffic}) << i;
  }
}

// One failure kind of the bus and what every call answers for it.
struct Failure {
  const char* name;
  // Fault passed to the simulator; where it is empty, the claimed address alone causes the
  // failure.
  const char* fault;
  // Address already taken on the board. 0x50 is not used by any transfer here, so it leaves the
  // failure to the fault.
  const char* claimed;
  int code;          // 0: the call's own transfer failure
  const char* line;  // nullptr: the call's own line
};

TEST(I2cFailures, OpenBindAndTransferFailuresAnswerTheirCodesAndLeaveNoDescriptorOrLock) {
  // The open fault skips one open, the warm-up transfer, and fails once, so it hits the tested
  // call and spares the check after it. The ioctl fault targets the ordinary I2C_SLAVE binding,
  // which the forced transfers to 0x60 do not use. The nack is limited to 0x51 for the same
  // reason.
  const Failure failures[] = {
      {"open", "i2c open errno=13 skip=1 times=1", "0x50", 60,
       "[E] {*:openDevice}(*) Unable to open device node ERROR: 13: Permission denied"},
      {"bind", "", "0x51", 63, "[E] {*:openDevice}(*) Could not set I2C_SLAVE."},
      {"bind ioctl", "i2c ioctl request=0x0703 errno=5", "0x50", 63,
       "[E] {*:openDevice}(*) Could not set I2C_SLAVE."},
      {"transfer", "i2c nack addr=0x51", "0x50", 0, nullptr},
  };
  for (const auto& failure : failures) {
    auto builder = sim::board().config(sim::kI2cClaimed, failure.claimed);
    if (*failure.fault) builder.fault(failure.fault);
    auto board = builder.build();
    for (const auto& op : operations()) {
      const auto child = hltest::in_child([&] {
        ::alarm(30);  // a lock left taken would hang the following transfer
        uint8_t value = 0;
        // Uses another address and forced binding, so it keeps working under each of the failures
        // and can serve both as warm-up and as the check afterwards.
        const auto working_transfer = [&] {
          hl_I2C_InitDevice(kBus, 0x60);
          hl_I2C_setForceMode(true);
          return hl_I2C_SMBUS_Read(0x00, &value);
        };
        // The first transfer also opens what the simulator keeps for the process.
        working_transfer();
        // Returns to the address the failures are aimed at and to unforced binding; with force
        // left on, the claimed address would be bound and the expected 63 would not appear.
        hl_I2C_InitDevice(kBus, 0x51);
        hl_I2C_setForceMode(false);
        // Counted after the warm-up, so descriptors opened once per process do not look like a
        // leak.
        const int before = open_descriptors();
        const int status = op.call();
        // Taken before the last working transfer, whose own opens and closes must not enter the
        // count.
        const int leaked = open_descriptors() - before;
        std::printf("%d %d %d", status, leaked, working_transfer());
        return 0;
      });
      // A code of 0 hands over to the operation: the nack gives 61 for SMBUS_Read, hence "61 0 0",
      // while a bind failure gives "63 0 0" for every operation.
      const int code = failure.code ? failure.code : op.failed_code;
      EXPECT_EQ(child.out, std::to_string(code) + " 0 0") << failure.name << " " << op.name;
      EXPECT_EQ(hltest::mask_log(child.err), std::string(failure.line ? failure.line : op.failed_line) + "\n")
          << failure.name << " " << op.name;
    }
  }
}

TEST(I2cTransfers, AClaimedAddressIsReachedOnlyWithForcedBinding) {
  auto board = sim::board().config(sim::kI2cClaimed, "0x60").build();
  ASSERT_EQ(hl_I2C_InitDevice(kBus, 0x60), 0);
  // Set explicitly, because the force flag is process-wide and an earlier test may have left it
  // on.
  hl_I2C_setForceMode(false);
  EXPECT_EQ(hl_I2C_SMBUS_WriteCommand(0x80), 63);
  hl_I2C_setForceMode(true);
  EXPECT_EQ(hl_I2C_SMBUS_WriteCommand(0x80), 0);
  // The refused attempt left no traffic, so the one line belongs to the forced call.
  EXPECT_EQ(board.log("i2c"), Lines{"0x60 send-byte 0x80"});
}

TEST(I2cTransfers, LengthsTheBusCannotCarryAreRefusedBeforeAnyTraffic) {
  auto board = sim::board().build();
  // Static so that the callables can use it without a capture. Requests of 256 and 65536 exceed
  // its 64 bytes, so they have to be refused or cut to 32 before the buffer is used.
  static uint8_t buffer[64] = {};
  struct Case {
    const char* name;
    std::function<int()> call;
    int status;
    const char* line;  // nullptr: accepted, with traffic
  };
  // 256 and 65536 become 0 when cut to 8 or 16 bits and would then pass as empty transfers, so the
  // length must be checked as an int. Too long a block read is shortened to 32 instead of refused,
  // and its callable adds 100 to the status if len says otherwise.
  const Case cases[] = {
      {"block write of 33", [] { return hl_I2C_SMBUS_WriteBuffer(0x06, buffer, 33); }, 62,
       "[E] {*:i2c_SBMUS_write_buffer}(*) I2C Write Operation failed - 22."},
      {"block write of 256", [] { return hl_I2C_SMBUS_WriteBuffer(0x06, buffer, 256); }, 62,
       "[E] {*:i2c_SBMUS_write_buffer}(*) I2C Write Operation failed - 22."},
      {"block write of -1", [] { return hl_I2C_SMBUS_WriteBuffer(0x06, buffer, -1); }, 62,
       "[E] {*:i2c_SBMUS_write_buffer}(*) I2C Write Operation failed - 22."},
      {"block write of 0", [] { return hl_I2C_SMBUS_WriteBuffer(0x06, buffer, 0); }, 0, nullptr},
      {"block write of 32", [] { return hl_I2C_SMBUS_WriteBuffer(0x06, buffer, 32); }, 0, nullptr},
      {"block read of -1", [] { int len = -1; return hl_I2C_SMBUS_ReadBuffer(0x02, buffer, &len); }, 61,
       "[E] {*:i2c_SBMUS_read_buffer}(*) I2C Read operation failed - 22."},
      {"block read of 256", [] { int len = 256; return hl_I2C_SMBUS_ReadBuffer(0x02, buffer, &len) + (len == 32 ? 0 : 100); },
       0, nullptr},
      {"combined read of -1", [] { return hl_I2C_IOCTL_ReadBuffer(buffer, -1); }, 61,
       "[E] {*:i2c_IOCTL_read_buffer}(*) I2C Read operation failed - 22."},
      {"combined write of -1", [] { return hl_I2C_IOCTL_WriteBuffer(buffer, -1); }, 62,
       "[E] {*:i2c_IOCTL_write_buffer}(*) I2C Write operation failed - 22."},
      {"combined write of 65536", [] { return hl_I2C_IOCTL_WriteBuffer(buffer, 65536); }, 62,
       "[E] {*:i2c_IOCTL_write_buffer}(*) I2C Write operation failed - 22."},
  };
  for (const auto& c : cases) {
    board.clear_log("i2c");
    const auto child = hltest::in_child([&] {
      hl_I2C_InitDevice(kBus, 0x20);
      hl_I2C_setForceMode(true);
      return c.call();
    });
    EXPECT_EQ(child.status, c.status) << c.name;
    EXPECT_EQ(hltest::mask_log(child.err), c.line ? std::string(c.line) + "\n" : "") << c.name;
    // A refusal must leave no traffic and an accepted call exactly one line, even for the block
    // write of length 0.
    EXPECT_EQ(board.log("i2c").size(), c.line ? 0u : 1u) << c.name;
  }
}

TEST(I2cTransfers, ABlockReadReportsTheBytesTheDeviceDelivered) {
  // The chip stops after 5 bytes although 8 are requested, which is a success with a shorter
  // length and not an error.
  auto board = sim::board().fault("i2c read addr=0x20 limit=5").build();
  // The expander answers a block read with its two output registers in turn.
  sim::set_i2c_chip_state(board, 0x20, {0xFF, 0xFF, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00, 0x01, 0x08});
  ASSERT_EQ(hl_I2C_InitDevice(kBus, 0x20), 0);
  hl_I2C_setForceMode(true);
  uint8_t b[8] = {};
  int len = 8;
  EXPECT_EQ(hl_I2C_SMBUS_ReadBuffer(0x02, b, &len), 0);
  EXPECT_EQ(len, 5);
  // The last three bytes keep their zeros, so callers have to go by len and not by the size they
  // asked for.
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{0x12, 0x34, 0x12, 0x34, 0x12, 0, 0, 0}));
  EXPECT_EQ(board.log("i2c"), Lines{"0x20 read-i2c-block 0x02 8 -> 12 34 12 34 12"});
}

TEST(I2cTransfers, AnEepromTakesAPatternAndGivesItBackThroughCombinedTransfers) {
  auto board = sim::board().build();
  ASSERT_EQ(hl_I2C_InitDevice(kBus, 0x51), 0);
  // The two leading zeros are the memory address inside the EEPROM; the six characters after them
  // are the data stored from there.
  uint8_t pattern[] = {0, 0, '*', 'T', 'E', 'S', 'T', '*'};
  EXPECT_EQ(hl_I2C_IOCTL_WriteBuffer(pattern, 8), 0);
  // Sends the memory address alone. It moves the chip's position back to 0, since the write before
  // left it behind the stored data and the read below carries no address.
  EXPECT_EQ(hl_I2C_IOCTL_WriteBuffer(pattern, 2), 0);
  uint8_t back[6] = {};
  EXPECT_EQ(hl_I2C_IOCTL_ReadBuffer(back, 6), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 6), "*TEST*");
  EXPECT_EQ(board.log("i2c"), (Lines{"0x51 write 00 00 2a 54 45 53 54 2a", "0x51 write 00 00",
                                     "0x51 read 6 -> 2a 54 45 53 54 2a"}));
}

}  // namespace
