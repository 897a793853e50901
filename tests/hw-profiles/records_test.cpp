// The built-in records as the report shows them, and what the report leaves out.
#include "board_tables.h"
#include "hl_hw_profiles.h"
#include "hltest.h"
#include "hp_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using tables::models;

// Each report opens and closes with the star line.
std::vector<std::string> split_reports(const std::string& text) {
  // Sequence of work: find an opening star line, find the next one as its close, cut out both with
  // what lies between, then go on behind the close. For the text S a S S b S, with S a star line,
  // the result is S a S and S b S. The line break belongs to the pattern, so a longer row of stars
  // on one line would not be cut at its start.
  const std::string stars = std::string(71, '*') + "\n";
  std::vector<std::string> reports;
  std::size_t start = text.find(stars);
  while (start != std::string::npos) {
    // The search for the close starts behind the opening line; from the same position it would
    // find the opening line again.
    const auto close = text.find(stars, start + stars.size());
    // An opening line without a close yields no report, so a truncated output shows up as a wrong
    // count in the caller.
    if (close == std::string::npos) break;
    reports.push_back(text.substr(start, close + stars.size() - start));
    // Going on behind the close keeps the pairing right: where two reports meet, two star lines
    // follow each other, and the first must not be taken as an opening.
    start = text.find(stars, close + stars.size());
  }
  return reports;
}

TEST(ProfileRecords, ReportOfAllProfilesMatchesTheModelTables) {
  const auto child = hltest::in_child([] { return hl_HPPrintAll(); });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "");
  // Comparing the whole text first also covers stray text between two reports, which split_reports
  // drops without a trace.
  EXPECT_EQ(child.out, tables::all_reports());
  // Report by report too, so that a failure names the model.
  const auto reports = split_reports(child.out);
  // Fatal on a mismatch, because the loop indexes report_order() with positions taken from
  // reports.
  ASSERT_EQ(reports.size(), tables::report_order().size());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const int model = tables::report_order()[i];
    EXPECT_EQ(reports[i], tables::report(models().at(model))) << "report of model " << model;
  }
}

// The renderer of the tables against a report written out by hand: a board with
// four inputs and no generator.
TEST(ProfileRecords, ReportOfAFourChannelBoardReadsAsWrittenOut) {
  // Other tests take tables::report() as the expected text, so one report is spelled out here to
  // tie that renderer to something it did not produce itself. Worth noting in the values: the
  // spectrum resolution is half the rate (125000000 / 2 = 62500000), and a board without a
  // generator still reports its DAC as signed and a DAC chip full scale of 1.
  const std::string expected =
      "***********************************************************************\n"
      "Board\n"
      "\t* Board model (hl_HPeModels_t) 8\n"
      "\t* Board name: Brisca KA 4-Channel v1.0\n"
      "\t* Board model from eeprom: \n"
      "\t* Board MAC address from eeprom: \n"
      "\t* Zynq model (hl_HPeZynqModels_t) 1\n"
      "\t* RAM size: 512 MB\n"
      "\t* Oscillator Rate: 125000000\n"
      "\t* ADC chip Full Scale: 2.000000\n"
      "\t* DAC chip Full Scale: 1.000000\n"
      "FAST ADC\n"
      "\t* Rate: 125000000\n"
      "\t* Filter present: 1\n"
      "\t* Spectrum resolution: 62500000\n"
      "\t* Count: 4\n"
      "\t* Is signed: 1\n"
      "\t* Bits: 14\n"
      "\t* HV mode (1:20): 1\n"
      "\t* AD/DC mode: 0\n"
      "\t\t- Channel: 1 Gain NORMAL (LV) = 1.000000\n"
      "\t\t- Channel: 1 Gain HIGH = 20.000000\n"
      "\n"
      "\t\t- Channel: 2 Gain NORMAL (LV) = 1.000000\n"
      "\t\t- Channel: 2 Gain HIGH = 20.000000\n"
      "\n"
      "\t\t- Channel: 3 Gain NORMAL (LV) = 1.000000\n"
      "\t\t- Channel: 3 Gain HIGH = 20.000000\n"
      "\n"
      "\t\t- Channel: 4 Gain NORMAL (LV) = 1.000000\n"
      "\t\t- Channel: 4 Gain HIGH = 20.000000\n"
      "\n"
      "FAST DAC\n"
      "\t* Is present: 0\n"
      "\t* Rate: 0\n"
      "\t* Count: 0\n"
      "\t* Is signed: 1\n"
      "\t* Bits: 0\n"
      "SLOW ADC\n"
      "\t* Count: 4\n"
      "\t\t- Is signed: 0\n\t\t- Bits: 11\n\t\t- Full scale: 3.500000\n"
      "\t\t- Is signed: 0\n\t\t- Bits: 11\n\t\t- Full scale: 3.500000\n"
      "\t\t- Is signed: 0\n\t\t- Bits: 11\n\t\t- Full scale: 3.500000\n"
      "\t\t- Is signed: 0\n\t\t- Bits: 11\n\t\t- Full scale: 3.500000\n"
      "SLOW DAC\n"
      "\t* Count: 4\n"
      "\t\t- Is signed: 0\n\t\t- Bits: 8\n\t\t- Full scale: 1.800000\n"
      "\t\t- Is signed: 0\n\t\t- Bits: 8\n\t\t- Full scale: 1.800000\n"
      "\t\t- Is signed: 0\n\t\t- Bits: 8\n\t\t- Full scale: 1.800000\n"
      "\t\t- Is signed: 0\n\t\t- Bits: 8\n\t\t- Full scale: 1.800000\n"
      "FAST DAC x5 gain: 0\n"
      "FAST DAC 50 Ohm mode (Hi-Z): 0\n"
      "FAST DAC overheating protection: 0\n"
      "FAST ADC/DAC calibration: 1\n"
      "FAST ADC attenuator controller: 0\n"
      "FAST ADC External trigger level available: 0\n"
      "FAST ADC External trigger level full scale: 0\n"
      "FAST ADC External trigger level is signed: 0\n"
      "FAST ADC DMA mode support (v0.94): 1\n"
      "FAST ADC Split trigger mode (v0.94): 1\n"
      "\n"
      "Daisy chain clock sync support: 0\n"
      "GPIO DIO_N count: 11\n"
      "GPIO DIO_P count: 11\n"
      "\n"
      "E3 Is present: 0\n"
      "E3 High speed GPIO support: 0\n"
      "E3 High speed GPIO rate: 0\n"
      "E3 QSPI for eMMC support: 0\n"
      "***********************************************************************\n";
  // The same literal is held against the renderer here and against the library's own output below,
  // so a mistake common to both cannot pass.
  EXPECT_EQ(tables::report(models().at(8)), expected);
  const auto child = hltest::in_child([] { return hp_cmn_Print(getProfile_BRISCA_KA_Z7020_4CH_v1_0()); });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, expected);
}

TEST(ProfileRecords, EachAccessorHandsOutItsModelsOneRecord) {
  for (const auto& m : models()) {
    const auto model = static_cast<hl_HPeModels_t>(m.value);
    hl_HPProfile_t* record = hp::builtin_profile(model);
    // Fatal, since the following lines read through the pointer.
    ASSERT_NE(record, nullptr) << m.identifier;
    // Asking twice must give the same address: callers share one record per model and do not get
    // copies.
    EXPECT_EQ(record, hp::builtin_profile(model)) << m.identifier;
    EXPECT_EQ(record->board_model, model) << m.identifier;
    EXPECT_STREQ(record->board_name, m.name.c_str());
  }
  // A number that belongs to no model answers null, so callers of the lookup have to check before
  // they read.
  EXPECT_EQ(hp::builtin_profile(static_cast<hl_HPeModels_t>(27)), nullptr);
  // The named accessors must lead to the very record the lookup by model gives, not to an equal
  // one; three of them stand as samples.
  EXPECT_EQ(getProfile_BRISCA_KB_v1_0(), hp::builtin_profile(BRISCA_KB_v1_0));
  EXPECT_EQ(getProfile_BRISCA_KD_FX(), hp::builtin_profile(BRISCA_KD_FX));
  EXPECT_EQ(getProfile_BRISCA_KE_Z7020_LY_v1_1(), hp::builtin_profile(BRISCA_KE_Z7020_LY_v1_1));
}

// N is deduced from the array type, so the check spans the complete field; a plain pointer would
// not compile. The start index must not exceed N, and an index equal to N leaves an empty range,
// which counts as zero.
template <std::size_t N>
bool zero_from(const char (&text)[N], std::size_t from) {
  return std::all_of(text + from, text + N, [](char c) { return c == '\0'; });
}

// What the report does not show: the PLL flag, the array entries beyond the
// channel counts, and the unused bytes of the text fields.
TEST(ProfileRecords, HoldWhatTheReportLeavesOut) {
  for (const auto& m : models()) {
    // Names the model in each failure below, where the messages give at most the channel.
    SCOPED_TRACE(m.identifier);
    const hl_HPProfile_t* record = hp::builtin_profile(static_cast<hl_HPeModels_t>(m.value));
    EXPECT_EQ(record->is_pll_control, m.pll_control);
    // Runs over four entries whatever the channel count of the model is. The record is indexed by
    // range first and channel second, while the table's gain() takes the channel first.
    for (unsigned ch = 0; ch < 4; ++ch) {
      EXPECT_EQ(record->fast_adc_gain[0][ch], m.gain(ch, 0)) << "channel " << ch;
      EXPECT_EQ(record->fast_adc_gain[1][ch], m.gain(ch, 1)) << "channel " << ch;
      EXPECT_EQ(record->fast_dac_out_full_scale[ch], m.dac_out(ch)) << "channel " << ch;
    }
    // Starting at the length of the name makes its terminator the first byte checked.
    EXPECT_TRUE(zero_from(record->board_name, m.name.size()));
    // From index 0 the whole field has to be zero, which agrees with the empty EEPROM lines in the
    // report written out above.
    EXPECT_TRUE(zero_from(record->board_model_eeprom, 0));
    EXPECT_TRUE(zero_from(record->board_eth_mac, 0));
  }
}

}  // namespace
