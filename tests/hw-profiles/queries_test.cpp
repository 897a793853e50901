// The capability queries on the simulated board.
#include "hl_hw_profiles.h"
#include "hltest.h"
#include "sim/board.h"

#include <gtest/gtest.h>

namespace {

TEST(ProfileQueries, AnswerFromTheDetectedBoard) {
  auto board = sim::board().model("BRISCA_KD_v1.2").build();
  const auto child = hltest::in_child([] {
    hl_HPeModels_t model = BRISCA_KA_v1_0;
    if (hl_HPGetModel(&model) != 0 || model != BRISCA_KD_v1_2) return 1;
    return hl_HPIsFastDAC_PresentOrDefault() && hl_HPGetFastADCChannelsCountOrDefault() == 2 ? 0 : 2;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "");
}

TEST(ProfileQueries, FallBackToModelZeroWithoutAnEeprom) {
  auto board = sim::board().no_eeprom().build();
  const auto child = hltest::in_child([] {
    hl_HPeModels_t model = BRISCA_KA_v1_0;
    if (hl_HPGetModel(&model) != 3 || model != BRISCA_KA_v1_0) return 1;
    return hl_HPGetDDRSizeOrDefault() == 256 ? 0 : 2;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "[hp_cmn_Init] Error open eeprom: 2\n[hp_cmn_Init] Error open eeprom: 2\n");
}

}  // namespace
