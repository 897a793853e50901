// The register trace of every daisy-chain accessor: the function's signature and
// the field it names, with the argument a setter was given or the value a getter
// read.
#include "daisy.h"
#include "hl_api.h"
#include "hltest.h"
#include "sim/board.h"
#include "started_api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The table is a sequence, not a set of independent cases: all calls run on one board, so moving a
// getter ahead of its setter changes the value it prints.
TEST(DaisyChainTrace, EachAccessorNamesItsField) {
  struct Case {
    const char* line;  // without the "[W] {*:" in front
    int (*call)();
  };
  // The setter for the data source prints its argument 0x25, but the getter after it prints 0x5,
  // since bit 5 does not fit the field. Every other getter with a setter prints the value that
  // setter was given.
  const Case cases[] = {
      {"int daisy_SetTXEnable(bool)}(*) g_daisy_regset->cotrol.tx_enable <- 0x1",
       [] { return daisy_SetTXEnable(true); }},
      {"int daisy_GetTXEnable(bool*)}(*) g_daisy_regset->cotrol.tx_enable -> 0x1",
       [] { bool v; return daisy_GetTXEnable(&v); }},
      {"int daisy_SetRXEnable(bool)}(*) g_daisy_regset->cotrol.rx_enable <- 0x0",
       [] { return daisy_SetRXEnable(false); }},
      {"int daisy_GetRXEnable(bool*)}(*) g_daisy_regset->cotrol.rx_enable -> 0x0",
       [] { bool v; return daisy_GetRXEnable(&v); }},
      {"int daisy_SetDataMode(daisy_data_source_t)}(*) g_daisy_regset->transmit.data_source <- 0x25",
       [] { return daisy_SetDataMode(0x25); }},
      {"int daisy_GetDataMode(daisy_data_source_t*)}(*) g_daisy_regset->transmit.data_source -> 0x5",
       [] { daisy_data_source_t v; return daisy_GetDataMode(&v); }},
      {"int daisy_SetDataCustom(uint16_t)}(*) g_daisy_regset->transmit.custom <- 0x1234",
       [] { return daisy_SetDataCustom(0x1234); }},
      {"int daisy_GetDataCustom(uint16_t*)}(*) g_daisy_regset->transmit.custom -> 0x1234",
       [] { std::uint16_t v; return daisy_GetDataCustom(&v); }},
      {"int daisy_SetReceiverTrainingEnable(bool)}(*) g_daisy_regset->r_training.enable <- 0x1",
       [] { return daisy_SetReceiverTrainingEnable(true); }},
      {"int daisy_GetReceiverTrainingEnable(bool*)}(*) g_daisy_regset->r_training.enable -> 0x1",
       [] { bool v; return daisy_GetReceiverTrainingEnable(&v); }},
      {"int daisy_GetReceiverTrainingState(bool*)}(*) g_daisy_regset->r_training.state -> 0x1",
       [] { bool v; return daisy_GetReceiverTrainingState(&v); }},
      {"int daisy_GetReceiverDataRaw(uint16_t*)}(*) g_daisy_regset->r_data.raw -> 0xC0DE",
       [] { std::uint16_t v; return daisy_GetReceiverDataRaw(&v); }},
      {"int daisy_GetReceiverNonZeroData(uint16_t*)}(*) g_daisy_regset->r_data.non_zero_data -> 0xBEEF",
       [] { std::uint16_t v; return daisy_GetReceiverNonZeroData(&v); }},
      {"int daisy_SetResetTesting(bool)}(*) g_daisy_regset->t_control.reset <- 0x1",
       [] { return daisy_SetResetTesting(true); }},
      {"int daisy_GetResetTesting(bool*)}(*) g_daisy_regset->t_control.reset -> 0x1",
       [] { bool v; return daisy_GetResetTesting(&v); }},
      {"int daisy_GetTestingErrorCounter(uint32_t*)}(*) g_daisy_regset->t_error_counter -> 0x7",
       [] { std::uint32_t v; return daisy_GetTestingErrorCounter(&v); }},
      {"int daisy_GetTestingDataCounter(uint32_t*)}(*) g_daisy_regset->t_data_counter -> 0x10000",
       [] { std::uint32_t v; return daisy_GetTestingDataCounter(&v); }},
  };
  auto board = sim::board().build();
  // The training setter later turns 0x2 into 0x3, so the state getter still reads 1 only if that
  // setter keeps bit 1.
  board.set_reg(5, 0x08, 0x2);  // the training state, which only the FPGA sets
  // The low half 0xC0DE answers the raw getter and the high half 0xBEEF the non-zero one, so
  // mixed-up halves would show.
  board.set_reg(5, 0x0C, 0xBEEFC0DE);
  board.set_reg(5, 0x14, 7);
  // This value has only bit 16 set, so a getter that kept just 16 bits would print 0x0.
  board.set_reg(5, 0x18, 0x10000);
  // Every accessor in turn in one process: each getter reads what the setter
  // before it wrote.
  const auto child = api_test::started([&cases] {
    // Tracing is switched on after start-up, so the expected text holds the table's calls and
    // nothing from the start itself.
    hl_EnableDebugReg();
    for (const auto& c : cases) {
      // A failing call ends the run at once with status 1, and the captured text then stops at the
      // last accessor that worked.
      if (c.call() != 0) return 1;
      // The separator goes to the same stream as the trace. It pins each call to exactly one line,
      // because a missing or doubled trace would shift the text around the marks.
      std::fprintf(stderr, "--\n");
    }
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  std::string expected;
  // The expected text is built from the same table in the same order, so a new accessor needs one
  // new entry and no other change.
  for (const auto& c : cases) expected += std::string("[W] {*:") + c.line + "\n--\n";
  EXPECT_EQ(hltest::mask_log(child.err), expected);
}

}  // namespace
