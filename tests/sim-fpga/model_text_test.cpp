// Which board the configured model text names, for every text a board carries.
#include "board_table/fpga_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// One test looks up each listed text twice through sim::fpga_board, once as written and once in
// upper case, and expects the paired model number both times. The table is the only thing to
// extend when a text is added.
struct Text {
  const char* text;
  int model;
};

// The texts boards carry and the model each names, written apart from the
// simulator's own list.
constexpr Text kTexts[] = {
    {"brisca_kb_v1.0", 0},           {"brisca_ka_v1.0", 1},           {"brisca_kf_v1.0", 1},
    {"brisca_ka_v1.1", 2},           {"brisca_kc_v1.0", 3},           {"brisca_kc_v1.1", 4},
    {"brisca_ka_lx_v1.1", 5},        {"brisca_ka_z7020_v1.0", 6},     {"brisca_ka_z7020_lx_v1.1", 7},
    {"brisca_ka_z7020_4ch_v1.0", 8}, {"brisca_ka_z7020_4ch_v1.2", 9}, {"brisca_ka_z7020_4ch_v1.3", 10},
    {"brisca_kd_v1.0", 11},          {"brisca_kd_v1.1", 12},          {"brisca_kd_v1.2", 13},
    {"brisca_kd_v1.2a", 15},         {"brisca_kd_v1.2b", 16},         {"brisca_kd_fx", 14},
    {"brisca_ka_lx_bx_v1.1", 17},    {"brisca_ka_lx_cx1_v1.1", 18},   {"brisca_ka_lx_cx2_v1.1", 19},
    {"brisca_ka_v2.0", 20},          {"brisca_ka_px_v2.0", 21},       {"brisca_ka_z7020_px_v1.0", 24},
    {"brisca_ka_z7020_px_v2.0", 22}, {"brisca_ka_ix_v2.0", 23},       {"brisca_ka_z7020_ly_v1.1", 25},
    {"brisca_ke_ly_v1.1", 26},
};

TEST(ModelText, EveryTextNamesItsBoardInAnyLetterCase) {
  for (const auto& t : kTexts) {
    std::string upper = t.text;
    // The lambda takes unsigned char because std::toupper is undefined for negative values other
    // than EOF.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const std::string& text : {std::string(t.text), upper}) {
      const sim::FpgaBoard* board = sim::fpga_board(text);
      // The assertion has to stop the test here, since the next line reads through the pointer;
      // texts later in the table then stay unchecked.
      ASSERT_NE(board, nullptr) << text;
      EXPECT_EQ(board->model, t.model) << text;
    }
  }
}

}  // namespace
