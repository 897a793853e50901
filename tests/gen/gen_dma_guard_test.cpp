// Every built-in profile has the DMA mode; this test program alone is linked with a
// profile query that denies it, so the generator's DMA guard can be seen refusing.
#include "gen_entry_table.h"
#include "gen_kit.h"
#include "hl_api.h"
#include "hl_hw_calib.h"

#include <gtest/gtest.h>

#include <string>

extern "C" bool __wrap_hl_HPGetIsDMAinv0_94OrDefault(void) { return false; }

namespace {

using genentries::Guard;

// Setters and getters alike, on both channels: 24 without a word, no output
// touched, no register written; the rest of the generator still answers.
TEST(GenDmaGuard, RefusesEveryDmaEntryPointSilently) {
  auto board = sim::board().model("BRISCA_KD_v1.0").build();
  const auto child = genkit::in_child([&board] {
    ASSERT_EQ(hl_InitReset(false), 0);
    hl_CalibInit();
    board.log_registers({genkit::kMap});
    for (hl_channel_t ch : {HL_CH_1, HL_CH_2}) {
      for (const auto& e : genentries::kEntries) {
        if (e.guard != Guard::dma) continue;
        board.clear_log("reg");
        genentries::Out out;
        EXPECT_EQ(e.call(ch, out), 24) << e.name << ", channel " << ch;
        EXPECT_TRUE(out == genentries::Out{}) << e.name << ", channel " << ch;
        EXPECT_TRUE(board.log("reg").empty()) << e.name << ", channel " << ch;
      }
    }
    board.log_registers({});
    EXPECT_EQ(hl_GenFreq(HL_CH_2, 2000), 0);
  });
  EXPECT_EQ(genkit::generator_lines(child.err), "");
}

}  // namespace
