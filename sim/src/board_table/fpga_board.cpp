/*
 * Holds the fixed properties of the known board models and finds them by number or by the model
 * text a board carries. A text is lower-cased and looked up in kTexts, which yields a model
 * number, and that number is the index into kBoards. Both lookups return a pointer into the
 * constant table, or null for an unknown model. The expander address is derived separately,
 * straight from the text.
 */
#include "fpga_board.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace sim {

namespace {

// Short names that keep the table's rows on one line each; they fill the map2 column.
constexpr Map2 kGen = Map2::generator;
constexpr Map2 kAcq = Map2::acquisition;

// clang-format off
constexpr std::array<FpgaBoard, 27> kBoards{{
//  model identifier                  adc dac adc rate   dac rate   abits dbits adcFS chipFS outFS lv   hv    map2 split relays 50ohm dma
  { 0, "BRISCA_KB_v1_0",              2,  2, 125000000, 125000000, 14,  14,  1.0,  1.0,  1.0,  1.0, 20.0, kGen, false, false, false, true},
  { 1, "BRISCA_KA_v1_0",              2,  2, 125000000, 125000000, 14,  14,  1.0,  1.0,  1.0,  1.0, 20.0, kGen, false, false, false, true},
  { 2, "BRISCA_KA_v1_1",              2,  2, 125000000, 125000000, 14,  14,  1.0,  1.0,  1.0,  1.0, 20.0, kGen, false, false, false, true},
  { 3, "BRISCA_KC_v1_0",              2,  2, 122880000, 122880000, 16,  14,  1.0,  1.0,  0.5,  0.5,  0.0, kGen, false, false, false, true},
  { 4, "BRISCA_KC_v1_1",              2,  2, 122880000, 122880000, 16,  14,  1.0,  1.0,  0.5,  0.5,  0.0, kGen, false, false, false, true},
  { 5, "BRISCA_KA_LX_v1_1",           2,  2, 125000000, 125000000, 14,  14,  1.0,  1.0,  1.0,  1.0, 20.0, kGen, false, false, false, true},
  { 6, "BRISCA_KA_Z7020_v1_0",        2,  2, 125000000, 125000000, 14,  14,  1.0,  1.0,  1.0,  1.0, 20.0, kGen, false, false, false, true},
  { 7, "BRISCA_KA_Z7020_LX_v1_1",     2,  2, 125000000, 125000000, 14,  14,  1.0,  1.0,  1.0,  1.0, 20.0, kGen, false, false, false, true},
  { 8, "BRISCA_KA_Z7020_4CH_v1_0",    4,  0, 125000000,         0, 14,   0,  2.0,  0.0,  0.0,  1.0, 20.0, kAcq, true,  false, false, true},
  { 9, "BRISCA_KA_Z7020_4CH_v1_2",    4,  0, 125000000,         0, 14,   0,  2.0,  0.0,  0.0,  1.0, 20.0, kAcq, true,  false, false, true},
  {10, "BRISCA_KA_Z7020_4CH_v1_3",    4,  0, 125000000,         0, 14,   0,  1.0,  0.0,  0.0,  1.0, 20.0, kAcq, true,  false, false, true},
  {11, "BRISCA_KD_v1_0",              2,  2, 250000000, 250000000, 12,  14,  1.0,  2.0,  2.0,  1.0, 20.0, kGen, false, true,  true,  true},
  {12, "BRISCA_KD_v1_1",              2,  2, 250000000, 250000000, 12,  14,  1.0,  2.0,  2.0,  1.0, 20.0, kGen, false, true,  true,  true},
  {13, "BRISCA_KD_v1_2",              2,  2, 250000000, 250000000, 12,  14,  1.0,  2.0,  2.0,  1.0, 20.0, kGen, false, true,  true,  true},
  {14, "BRISCA_KD_FX",                2,  2, 250000000, 250000000, 12,  14,  1.0,  1.0,  2.0,  1.0, 20.0, kGen, false, true,  true,  true},
  {15, "BRISCA_KD_v1_2a",             2,  2, 250000000, 250000000, 12,  14,  1.0,  2.0,  2.0,  1.0, 20.0, kGen, false, true,  true,  true},
  {16, "BRISCA_KD_v1_2b",             2,  2, 250000000, 250000000, 12,  14,  1.0,  2.0,  2.0,  1.0, 20.0, kGen, false, true,  true,  true},
  {17, "BRISCA_KA_LX_BX_v1_1",        2,  2, 125000000, 125000000, 14,  14,  1.0,  1.0,  1.0,  1.0, 20.0, kGen, false, false, false, true},
  {18, "BRISCA_KA_LX_CX1_v1_1",       2,  2, 125000000, 125000000, 14,  14,  1.0,  1.0,  1.0,  1.0, 20.0, kGen, false, false, false, true},
  {19, "BRISCA_KA_LX_CX2_v1_1",       2,  2, 125000000, 125000000, 14,  14,  1.0,  1.0,  1.0,  1.0, 20.0, kGen, false, false, false, true},
  {20, "BRISCA_KA_v2_0",              2,  2, 125000000, 125000000, 14,  14,  1.0,  2.0,  2.0,  1.0, 20.0, kGen, false, false, true,  true},
  {21, "BRISCA_KA_PX_v2_0",           2,  2, 125000000, 125000000, 14,  14,  1.0,  2.0,  2.0,  1.0, 20.0, kGen, false, false, true,  true},
  {22, "BRISCA_KA_Z7020_PX_v2_0",     2,  2, 125000000, 125000000, 14,  14,  1.0,  2.0,  2.0,  1.0, 20.0, kGen, false, false, true,  true},
  {23, "BRISCA_KA_Z7020_IX_v2_0",     2,  2, 125000000, 125000000, 14,  14,  1.0,  2.0,  2.0,  1.0, 20.0, kGen, false, false, true,  true},
  {24, "BRISCA_KA_Z7020_PX_v1_0",     2,  2, 125000000, 125000000, 14,  14,  1.0,  2.0,  2.0,  1.0, 20.0, kGen, false, false, true,  true},
  {25, "BRISCA_KA_Z7020_LY_v1_1",     2,  2, 125000000, 125000000, 14,  14,  1.0,  2.0,  2.0,  1.0, 20.0, kGen, false, false, true,  true},
  {26, "BRISCA_KE_Z7020_LY_v1_1",     2,  2,  62500000, 125000000, 16,  14,  1.0,  2.0,  2.0,  1.0, 20.0, kGen, false, false, true,  true},
}};
// clang-format on

// The model texts boards carry, lower-cased.
struct ModelText {
  // Must be written in lower case, because the lookup lower-cases just the text it is given; an
  // entry with a capital letter would never match.
  const char* text;
  // Index of the row in kBoards.
  int model;
};
// Several texts may lead to one model: the ka and kf v1.0 texts both give 1, hence 28 texts for 27
// rows. The texts write versions with a dot, the identifiers in kBoards with an underscore, so
// "BRISCA_KA_v1_1" is not found here while "BRISCA_KA_v1.1" gives model 2.
constexpr std::array<ModelText, 28> kTexts{{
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
}};

}  // namespace

// The number is used directly as an array index, so each row of kBoards has to stand at the
// position its first column names; a new model goes at the end, with the array size raised. Valid
// numbers are 0 to 26, and others, negative ones included, give null.
const FpgaBoard* fpga_board(int model) {
  if (model < 0 || model >= static_cast<int>(kBoards.size())) return nullptr;
  // The table has static storage, so the pointer stays valid and nobody frees it. Rows 8 to 10
  // have no DAC and hold 0 for its rate, bits and full scales, and rows 3 and 4 hold 0 for the hv
  // range; check before dividing by these.
  return &kBoards[static_cast<std::size_t>(model)];
}

const FpgaBoard* fpga_board(std::string_view model_text) {
  std::string lower(model_text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F can be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& entry : kTexts) {
    // The whole text has to match, apart from case: a trailing blank or newline leads to null.
    // "BRISCA_KD_v1.2b" becomes "brisca_kd_v1.2b" and returns row 16.
    if (lower == entry.text) return fpga_board(entry.model);
  }
  return nullptr;
}

int expander_address(std::string_view model_text) {
  // A substring search, so suffixed texts count too: "BRISCA_KD_v1.2a" and "BRISCA_KD_v1.2b" give
  // 0x21 like the plain v1.2, while "BRISCA_KD_v1.1" gives 0x20. Boards without relays also get
  // 0x20, so the result does not tell whether an expander is fitted; the relays column of the
  // table does.
  return model_text.find("BRISCA_KD_v1.2") != std::string_view::npos ? 0x21 : 0x20;
}

}  // namespace sim
