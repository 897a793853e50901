// The daisy-chain block on the simulated board: field accessors, their refusal
// while the block is not mapped, their register trace, the clock-synchronisation
// pair and the dump.
#include "daisy.h"
#include "hl_api.h"
#include "hltest.h"
#include "sim/board.h"
#include "register_dump.h"
#include "started_api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using api_test::accesses;
using api_test::started;
using api_test::write;

// The model decides whether the clock-synchronisation pair works: this one supports it, and the
// next makes both calls return 24 without touching a register.
constexpr const char* kWithClock = "BRISCA_KA_v1.1";
constexpr const char* kWithoutClock = "BRISCA_KD_v1.2";

// Each setter must do a single write that keeps the bits outside its field. The starting values
// have neighbouring bits set, so a setter that wrote just its own field would be caught.
TEST(DaisyChain, SettersChangeOnlyTheirField) {
  struct Case {
    const char* what;
    int (*call)();
    std::uint32_t offset, before, after;
  };
  // The data source is the low 4 bits of the register and the custom word its upper 16. An
  // argument of 0x13 is cut to 3, and the bits between the fields stay as they were.
  const Case cases[] = {
      {"tx on", [] { return daisy_SetTXEnable(true); }, 0x00, 0x2, 0x3},
      {"rx off", [] { return daisy_SetRXEnable(false); }, 0x00, 0x3, 0x1},
      {"data source 0x13", [] { return daisy_SetDataMode(0x13); }, 0x04, 0xABCD0000, 0xABCD0003},
      // The field's top bit, with the bits between the two fields set.
      {"data source 0x1A", [] { return daisy_SetDataMode(0x1A); }, 0x04, 0xABCDFFF0, 0xABCDFFFA},
      {"custom word", [] { return daisy_SetDataCustom(0xABCD); }, 0x04, 0x1234FFFF, 0xABCDFFFF},
      {"training on", [] { return daisy_SetReceiverTrainingEnable(true); }, 0x08, 0x2, 0x3},
      {"test reset off", [] { return daisy_SetResetTesting(false); }, 0x10, 0xFFFFFFFF, 0xFFFFFFFE},
  };
  for (const auto& c : cases) {
    auto board = sim::board().build();
    board.set_reg(5, c.offset, c.before);
    board.log_registers({5});
    const auto child = started(c.call);
    EXPECT_EQ(child.status, 0) << c.what;
    // Comparing with a one-element list also rejects an additional write to the block.
    EXPECT_EQ(accesses(board, "write", 5), std::vector<std::string>{write(5, c.offset, c.after)}) << c.what;
  }
}

TEST(DaisyChain, GettersReadTheirField) {
  auto board = sim::board().build();
  board.set_reg(5, 0x00, 0x2);
  board.set_reg(5, 0x04, 0xBEEFFFFD);  // the bits between the two fields set
  board.set_reg(5, 0x08, 0x2);
  // One register feeds two getters: the low half, 0xC002, is the raw data and the high half,
  // 0x8001, the non-zero data. Both halves have their top bit set, so a field one bit too narrow
  // would show.
  board.set_reg(5, 0x0C, 0x8001C002);
  board.set_reg(5, 0x10, 0x1);
  board.set_reg(5, 0x14, 0xFFFFFFF0);
  board.set_reg(5, 0x18, 12345);
  const auto child = started([] {
    // Each flag starts as the opposite of the value expected, so a getter that returns 0 without
    // storing anything still fails.
    bool tx = true, rx = false, training = true, state = false, reset = false;
    daisy_data_source_t mode = 0;
    std::uint16_t custom = 0, raw = 0, non_zero = 0;
    std::uint32_t errors = 0, data = 0;
    // A getter's non-zero status ends the condition early, so a failed call and a wrong value both
    // return the number of the step.
    if (daisy_GetTXEnable(&tx) || tx || daisy_GetRXEnable(&rx) || !rx) return 1;
    if (daisy_GetDataMode(&mode) || mode != 0xD || daisy_GetDataCustom(&custom) || custom != 0xBEEF) return 2;
    if (daisy_GetReceiverTrainingEnable(&training) || training) return 3;
    if (daisy_GetReceiverTrainingState(&state) || !state) return 4;
    if (daisy_GetReceiverDataRaw(&raw) || raw != 0xC002) return 5;
    if (daisy_GetReceiverNonZeroData(&non_zero) || non_zero != 0x8001) return 6;
    if (daisy_GetResetTesting(&reset) || !reset) return 7;
    if (daisy_GetTestingErrorCounter(&errors) || errors != 0xFFFFFFF0) return 8;
    if (daisy_GetTestingDataCounter(&data) || data != 12345) return 9;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
}

// Three states count as not mapped: never started, a failed mapping and a finished release. The
// accessors must return 4 in each, without dereferencing the block's pointer.
TEST(DaisyChain, AccessorsRefuseWhileTheBlockIsNotMapped) {
  struct Case {
    const char* name;
    int (*call)();
  };
  const Case cases[] = {
      {"daisy_SetTXEnable", [] { return daisy_SetTXEnable(true); }},
      {"daisy_GetDataCustom", [] {
         std::uint16_t data = 0;
         return daisy_GetDataCustom(&data);
       }},
      {"daisy_GetTestingDataCounter", [] {
         std::uint32_t data = 0;
         return daisy_GetTestingDataCounter(&data);
       }},
  };
  for (const auto& c : cases) {
    // Before start-up, and while the trace is on: the refusal comes first.
    auto board = sim::board().build();
    const auto child = hltest::in_child([&c] {
      hl_EnableDebugReg();
      return c.call();
    });
    EXPECT_EQ(child.status, 4) << c.name;
    EXPECT_EQ(child.err, std::string("[") + c.name + "] regset not init\n") << c.name;
  }
  {
    // After a failed mapping the block holds the all-ones value.
    auto board = sim::board().fault("uio mmap map=5 errno=12").build();
    const auto child = hltest::in_child([] {
      hl_InitAdresses();
      return daisy_SetRXEnable(false);
    });
    EXPECT_EQ(child.status, 4);
  }
  {
    // After a release, also one whose unmap failed and left the block mapped.
    auto board = sim::board().fault("uio munmap map=5 errno=22 times=1").build();
    board.log_registers({5});
    const auto child = hltest::in_child([] {
      if (hl_InitReset(false) != 0) return 100;
      hl_Release();
      bool tx = true;
      // The variable tx must stay true: a refused getter leaves its output alone. The empty
      // register log then confirms that the block was not accessed.
      return daisy_SetTXEnable(true) == 4 && daisy_GetTXEnable(&tx) == 4 && tx ? 0 : 1;
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(board.log("reg").empty());
  }
}

// The setter's trace shows the argument as passed, 0x13, while the getter's shows the 4-bit field,
// 0x3. A difference between the two lines is therefore expected when an argument is too wide.
TEST(DaisyChain, TracesShowTheArgumentBeforeTheWriteAndTheValueRead) {
  auto board = sim::board().build();
  board.set_reg(5, 0x04, 0x00000002);
  const auto child = started([] {
    hl_EnableDebugReg();
    daisy_data_source_t mode = 0;
    std::uint32_t count = 0;
    daisy_SetDataMode(0x13);
    daisy_GetDataMode(&mode);
    daisy_SetDataCustom(0xABCD);
    daisy_SetTXEnable(true);
    daisy_GetTestingErrorCounter(&count);
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(hltest::mask_log(child.err),
            "[W] {*:int daisy_SetDataMode(daisy_data_source_t)}(*) g_daisy_regset->transmit.data_source <- 0x13\n"
            "[W] {*:int daisy_GetDataMode(daisy_data_source_t*)}(*) g_daisy_regset->transmit.data_source -> 0x3\n"
            "[W] {*:int daisy_SetDataCustom(uint16_t)}(*) g_daisy_regset->transmit.custom <- 0xABCD\n"
            "[W] {*:int daisy_SetTXEnable(bool)}(*) g_daisy_regset->cotrol.tx_enable <- 0x1\n"
            "[W] {*:int daisy_GetTestingErrorCounter(uint32_t*)}(*) g_daisy_regset->t_error_counter -> 0x0\n");
}

TEST(DaisyChain, ASetterTracesBeforeItsWriteAndAGetterAfterItsRead) {
  auto board = sim::board().build();
  board.set_reg(5, 0x00, 0x2);
  board.log_registers({5});
  const std::string log = board.dir() + "/log/reg.log";
  const auto child = started([&log] {
    // The trace joins the register-access log, so the two show one order.
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // From here on, stderr goes to the file that also receives the register accesses. Append mode
    // places each write at the current end, so lines from both sources stay in order and do not
    // overwrite each other.
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return 1;
    hl_EnableDebugReg();
    bool rx = false;
    daisy_SetTXEnable(true);
    daisy_GetRXEnable(&rx);
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  std::vector<std::string> lines;
  // Masking is applied line by line because the log mixes trace lines with register accesses.
  for (const auto& line : board.log("reg")) lines.push_back(hltest::mask_log(line));
  // The setter is a read-modify-write: its trace comes first, then the read of 0x2 and the write
  // of 0x3. The getter reads first and only then can trace the value.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[W] {*:int daisy_SetTXEnable(bool)}(*) g_daisy_regset->cotrol.tx_enable <- 0x1",
                       api_test::access("read", 5, 0, 0x2),
                       write(5, 0, 0x3),
                       api_test::access("read", 5, 0, 0x3),
                       "[W] {*:int daisy_GetRXEnable(bool*)}(*) g_daisy_regset->cotrol.rx_enable -> 0x1",
                   }));
}

// The transmitter is bit 0 and the receiver bit 1, switched by separate writes and in the same
// order for on and off. From 0 this gives 1, 3 and then 2, 0, so the receiver is briefly the only
// side on while switching off.
TEST(DaisyChainClockSync, SwitchesTransmitterThenReceiver) {
  auto board = sim::board().model(kWithClock).build();
  board.log_registers({5});
  const auto child = started([] {
    bool both = false;
    if (hl_SetEnableDiasyChainClockSync(true) != 0) return 1;
    if (hl_GetEnableDiasyChainClockSync(&both) != 0 || !both) return 2;
    if (hl_SetEnableDiasyChainClockSync(false) != 0) return 3;
    return hl_GetEnableDiasyChainClockSync(&both) == 0 && !both ? 0 : 4;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(accesses(board, "write", 5), (std::vector<std::string>{write(5, 0, 0x1), write(5, 0, 0x3),
                                                                    write(5, 0, 0x2), write(5, 0, 0x0)}));
}

TEST(DaisyChainClockSync, IsOnOnlyWithBothSidesOn) {
  struct Case {
    std::uint32_t control;
    bool on;
  };
  // The last value sets all bits but the two that count, so a test for a non-zero register would
  // wrongly report the synchronisation as on.
  const Case cases[] = {{0x1, false}, {0x2, false}, {0x3, true}, {0x0, false}, {0xFFFFFFFC, false}};
  for (const auto& c : cases) {
    auto board = sim::board().model(kWithClock).build();
    board.set_reg(5, 0x00, c.control);
    const auto child = started([] {
      bool both = false;
      const int status = hl_GetEnableDiasyChainClockSync(&both);
      // A failed call gives 100 plus its status, which cannot be mistaken for the 0 or 1 of the
      // flag.
      return status != 0 ? 100 + status : both;
    });
    EXPECT_EQ(child.status, c.on) << std::hex << c.control;
  }
}

TEST(DaisyChainClockSync, AFailedTransmitterLeavesTheReceiverAlone) {
  auto board = sim::board().model(kWithClock).build();
  // The child does not start the API, so the block is unmapped and the transmitter's setter fails
  // with 4. A single refusal line shows that the receiver's setter was not called after it.
  const auto child = hltest::in_child([] { return hl_SetEnableDiasyChainClockSync(true); });
  EXPECT_EQ(child.status, 4);
  EXPECT_EQ(child.err, "[daisy_SetTXEnable] regset not init\n");
}

TEST(DaisyChainClockSync, IsNotSupportedWithoutTheDaisyChainClock) {
  auto board = sim::board().model(kWithoutClock).build();
  board.log_registers({5});
  const auto child = started([] {
    bool both = false;
    return hl_SetEnableDiasyChainClockSync(true) == 24 && hl_GetEnableDiasyChainClockSync(&both) == 24 ? 0 : 1;
  });
  EXPECT_EQ(child.status, 0);
  // The model is checked before the block is used, so an unsupported board sees neither a read nor
  // a write.
  EXPECT_TRUE(board.log("reg").empty());
}

// The dump runs without a start, so it must reach the registers by itself instead of relying on
// the mapping the accessors use.
TEST(DaisyChainDump, PrintsRegistersAndFieldsWithTheApiDown) {
  auto board = sim::board().build();
  // Beside each field its neighbouring bits differ from it.
  board.set_reg(5, 0x00, 0xFFFFFFFD);
  board.set_reg(5, 0x04, 0xABCD7FF9);
  board.set_reg(5, 0x08, 0xFFFFFFFA);
  board.set_reg(5, 0x0C, 0x8001C002);
  board.set_reg(5, 0x10, 0xFFFFFFFE);
  board.set_reg(5, 0x14, 7);
  board.set_reg(5, 0x18, 0x10000);
  const auto child = hltest::in_child([] { return hl_PrintDaisyRegset(); });
  EXPECT_EQ(child.status, 0);
  using dump::field_line;
  using dump::reg_line;
  // Each address is the block's base, 0x40500000, plus the register's offset. The list is compared
  // whole, so the order of the registers and of the fields under them is fixed too.
  EXPECT_EQ(hltest::lines(child.out), (std::vector<std::string>{
                                          reg_line("Control", 0x40500000, 0xFFFFFFFD),
                                          field_line("tx_enable", 1),
                                          field_line("rx_enable", 0),
                                          reg_line("Transmit", 0x40500004, 0xABCD7FF9),
                                          field_line("data_source", 9),
                                          field_line("custom", 0xABCD),
                                          reg_line("Receiver training", 0x40500008, 0xFFFFFFFA),
                                          field_line("enable", 0),
                                          field_line("state", 1),
                                          reg_line("Receiver data", 0x4050000C, 0x8001C002),
                                          field_line("raw", 0xC002),
                                          field_line("non_zero_data", 0x8001),
                                          reg_line("Testing control", 0x40500010, 0xFFFFFFFE),
                                          field_line("reset", 0),
                                          reg_line("Testing error counter", 0x40500014, 7),
                                          reg_line("Testing data counter", 0x40500018, 0x10000),
                                      }));
  // These two literal lines pin the padding and the number format independently of the helpers
  // that build the list above. A register's decimal value is signed, 0xABCD7FF9 - 2^32 =
  // -1412595719.
  EXPECT_EQ(hltest::lines(child.out)[3], "Transmit                 \t0x40500004 = 0xABCD7FF9 (-1412595719)");
  EXPECT_EQ(hltest::lines(child.out)[5], " - custom                                  = 0x0000ABCD (43981)");
}

}  // namespace
