// The profile reports on standard output.
#include "board_tables.h"
#include "hl_hw_profiles.h"
#include "hltest.h"
#include "hp_internal.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using tables::models;

// The stored model text has a capital V and must appear in the report exactly so, although it was
// matched to model 2.
TEST(ProfileReport, OfTheDetectedBoardShowsTheEepromTextsAsStored) {
  auto board = sim::board().model("BRISCA_KA_V1.1").mac("00:26:32:f0:99:01").build();
  const auto child = hltest::in_child([] { return hl_HPPrint(); });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, tables::report(models().at(2), "BRISCA_KA_V1.1", "00:26:32:f0:99:01"));
  EXPECT_EQ(child.err, "");
}

// The unknown model is reported on standard error only, without a line break at the end; the
// status stays 0, so a caller cannot tell this case by the status.
TEST(ProfileReport, OfAnUnknownModelPrintsNothingAndSucceeds) {
  auto board = sim::board().model("brisca_zz_v1.0").build();
  const auto child = hltest::in_child([] { return hl_HPPrint(); });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, "");
  EXPECT_EQ(child.err, "[Fatal error] Unknown model \"brisca_zz_v1.0\"");
}

// Status 3 stands for an absent EEPROM, 4 for one whose environment has a MAC address but no model
// entry.
TEST(ProfileReport, WithoutAnEepromFailsWithTheDetectionStatus) {
  for (const auto& [builder, status] : {std::pair{sim::board().no_eeprom(), 3},
                                        std::pair{sim::board().env_entries({"ethaddr=00:26:32:f0:12:34"}), 4}}) {
    // The elements of the list are const, hence a copy on which build() can be called.
    auto copy = builder;
    auto board = copy.build();
    const auto child = hltest::in_child([] { return hl_HPPrint(); });
    EXPECT_EQ(child.status, status);
    EXPECT_EQ(child.out, "");
  }
}

TEST(ProfileReport, OfAllProfilesRunsNoDetection) {
  // A board without an EEPROM makes detection fail with 3, as the test above shows, so status 0
  // and an empty error output mean that none was attempted.
  auto board = sim::board().no_eeprom().build();
  const auto child = hltest::in_child([] { return hl_HPPrintAll(); });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "");
  EXPECT_EQ(child.out, tables::all_reports());
}

TEST(ProfileReport, OfAllProfilesAfterADetectionShowsTheTextsForTheDetectedModelOnly) {
  auto board = sim::board().model("Brisca_KD_FX").mac("00:26:32:f0:99:02").build();
  const auto child = hltest::in_child([] {
    // Detection and printing share one child, because what the detection stores ends with the
    // process that ran it.
    hl_HPeModels_t model{};
    hl_HPGetModel(&model);
    return hl_HPPrintAll();
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, tables::all_reports(BRISCA_KD_FX, "Brisca_KD_FX", "00:26:32:f0:99:02"));
}

TEST(ProfileReport, OfNoRecordPrintsNothingAndFailsWithTwo) {
  const auto child = hltest::in_child([] { return hp_cmn_Print(nullptr); });
  EXPECT_EQ(child.status, 2);
  EXPECT_EQ(child.out, "");
}

TEST(ProfileReport, NamesTheTwoRangesAndNoOther) {
  // The extreme values would expose a lookup that uses the range as an index without checking it.
  const std::pair<int, const char*> cases[] = {{0, "NORMAL (LV)"},   {1, "HIGH"},           {2, "ERROR GAIN MODE"},
                                               {-1, "ERROR GAIN MODE"}, {INT_MIN, "ERROR GAIN MODE"},
                                               {INT_MAX, "ERROR GAIN MODE"}};
  for (const auto& [range, name] : cases) EXPECT_STREQ(getGainName(range), name) << range;
}

}  // namespace
