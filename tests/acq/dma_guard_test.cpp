// Every built-in profile has the DMA mode; this test program alone is linked
// with a profile query that denies it, so the DMA guard can be seen refusing.
#include "acq_testing.h"
#include "entry_table.h"

#include <gtest/gtest.h>

extern "C" bool __wrap_hl_HPGetIsDMAinv0_94OrDefault(void) { return false; }

namespace {

using entries::Guard;

TEST(AcqDmaGuard, RefusesEveryDmaEntryPointSilentlyEvenWithThePassFlag) {
  auto board = sim::board().model(acqtest::kKa).build();
  const auto child = acqtest::started([&] {
    hl_AcqSetSplitTriggerPass(true);
    for (const auto& e : entries::kEntries) {
      if (e.guard != Guard::dma && e.guard != Guard::dma_split) continue;
      const auto registers = board.read_block(1, 0, 0x130 / 4);
      entries::reset_scratch();
      EXPECT_EQ(e.call(), 24) << e.name;
      EXPECT_TRUE(entries::scratch_untouched()) << e.name;
      EXPECT_EQ(board.read_block(1, 0, 0x130 / 4), registers) << e.name;
    }
    float offset = 0;
    EXPECT_EQ(hl_AcqAxiSetOffset(0, 0.25f), 0) << "the offsets have no guard";
    EXPECT_EQ(hl_AcqAxiGetOffset(0, &offset), 0);
    EXPECT_FLOAT_EQ(offset, 0.25f);
  });
  acqtest::expect_passed(child);
  EXPECT_EQ(acqtest::body_log(child), "");
}

}  // namespace
