/*
 * Keeps the expected properties of each board model as text tables and turns them into Model
 * records, lookups and printable reports. rows_of splits a table into trimmed cells, and
 * build_models joins three of the tables on the model value in the first column. The records and
 * the model texts are parsed on first use and then shared for the rest of the run, while the FPGA
 * image table is parsed again at each lookup. A model value is also the index of its record, which
 * the later tables and the reports rely on. A row with the wrong number of cells throws, so a slip
 * in a table stops the caller instead of shifting values into other fields.
 */
#include "board_tables.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tables {

namespace {

// value | identifier | board name | Zynq
constexpr std::string_view kIdentity = R"(
0 | BRISCA_KB_v1_0 | Brisca KB | 0
1 | BRISCA_KA_v1_0 | Brisca KA v1.0 | 0
2 | BRISCA_KA_v1_1 | Brisca KA v1.1 | 0
3 | BRISCA_KC_v1_0 | Tolvia KC v1.0 | 1
4 | BRISCA_KC_v1_1 | Tolvia KC v1.1 | 1
5 | BRISCA_KA_LX_v1_1 | Brisca KA LX v1.1 | 0
6 | BRISCA_KA_Z7020_v1_0 | Brisca KA-Z7020 v1.0 | 1
7 | BRISCA_KA_Z7020_LX_v1_1 | Brisca KA-Z7020 LX v1.1 | 1
8 | BRISCA_KA_Z7020_4CH_v1_0 | Brisca KA 4-Channel v1.0 | 1
9 | BRISCA_KA_Z7020_4CH_v1_2 | Brisca KA 4-Channel v1.2 | 1
10 | BRISCA_KA_Z7020_4CH_v1_3 | Brisca KA 4-Channel v1.3 | 1
11 | BRISCA_KD_v1_0 | Mernis KD v1.0 | 1
12 | BRISCA_KD_v1_1 | Mernis KD v1.1 | 1
13 | BRISCA_KD_v1_2 | Mernis KD v1.2 | 1
14 | BRISCA_KD_FX | Mernis KD FX | 1
15 | BRISCA_KD_v1_2a | Mernis KD v1.2a | 1
16 | BRISCA_KD_v1_2b | Mernis KD v1.2b | 1
17 | BRISCA_KA_LX_BX_v1_1 | BRISCA_KA LX BX v1.1 | 0
18 | BRISCA_KA_LX_CX1_v1_1 | BRISCA_KA LX CX1 v1.1 | 0
19 | BRISCA_KA_LX_CX2_v1_1 | BRISCA_KA LX CX2 v1.1 | 0
20 | BRISCA_KA_v2_0 | Brisca KA v2.0 | 0
21 | BRISCA_KA_PX_v2_0 | Brisca KA PX v2.0 | 0
22 | BRISCA_KA_Z7020_PX_v2_0 | Brisca KA-Z7020 PX v2.0 | 1
23 | BRISCA_KA_Z7020_IX_v2_0 | Brisca KA-Z7020 IX v2.0 | 1
24 | BRISCA_KA_Z7020_PX_v1_0 | Brisca KA-Z7020 PX v1.0 | 1
25 | BRISCA_KA_Z7020_LY_v1_1 | Brisca KA-Z7020 LY v1.1 | 1
26 | BRISCA_KE_Z7020_LY_v1_1 | Brisca KE-Z7020 LY v1.1 | 1
)";

// value | oscillator rate | ADC full scale | ADC rate | ADC bits | ADC count | gain LV | gain HV |
// DAC present | DAC full scale | DAC rate | DAC bits | DAC count | DAC out full scale
constexpr std::string_view kConverters = R"(
0 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 1.0 | 125000000 | 14 | 2 | 1.0
1 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 1.0 | 125000000 | 14 | 2 | 1.0
2 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 1.0 | 125000000 | 14 | 2 | 1.0
3 | 122880000 | 1.0 | 122880000 | 16 | 2 | 0.5 | 0.0 | 1 | 1.0 | 122880000 | 14 | 2 | 0.5
4 | 122880000 | 1.0 | 122880000 | 16 | 2 | 0.5 | 0.0 | 1 | 1.0 | 122880000 | 14 | 2 | 0.5
5 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 1.0 | 125000000 | 14 | 2 | 1.0
6 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 1.0 | 125000000 | 14 | 2 | 1.0
7 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 1.0 | 125000000 | 14 | 2 | 1.0
8 | 125000000 | 2.0 | 125000000 | 14 | 4 | 1.0 | 20.0 | 0 | 1.0 | 0 | 0 | 0 | (all 0)
9 | 125000000 | 2.0 | 125000000 | 14 | 4 | 1.0 | 20.0 | 0 | 1.0 | 0 | 0 | 0 | (all 0)
10 | 125000000 | 1.0 | 125000000 | 14 | 4 | 1.0 | 20.0 | 0 | 1.0 | 0 | 0 | 0 | (all 0)
11 | 250000000 | 1.0 | 250000000 | 12 | 2 | 1.0 | 20.0 | 1 | 2.0 | 250000000 | 14 | 2 | 2.0
12 | 250000000 | 1.0 | 250000000 | 12 | 2 | 1.0 | 20.0 | 1 | 2.0 | 250000000 | 14 | 2 | 2.0
13 | 250000000 | 1.0 | 250000000 | 12 | 2 | 1.0 | 20.0 | 1 | 2.0 | 250000000 | 14 | 2 | 2.0
14 | 250000000 | 1.0 | 250000000 | 12 | 2 | 1.0 | 20.0 | 1 | 1.0 | 250000000 | 14 | 2 | 2.0
15 | 250000000 | 1.0 | 250000000 | 12 | 2 | 1.0 | 20.0 | 1 | 2.0 | 250000000 | 14 | 2 | 2.0
16 | 250000000 | 1.0 | 250000000 | 12 | 2 | 1.0 | 20.0 | 1 | 2.0 | 250000000 | 14 | 2 | 2.0
17 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 1.0 | 125000000 | 14 | 2 | 1.0
18 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 1.0 | 125000000 | 14 | 2 | 1.0
19 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 1.0 | 125000000 | 14 | 2 | 1.0
20 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 2.0 | 125000000 | 14 | 2 | 2.0
21 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 2.0 | 125000000 | 14 | 2 | 2.0
22 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 2.0 | 125000000 | 14 | 2 | 2.0
23 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 2.0 | 125000000 | 14 | 2 | 2.0
24 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 2.0 | 125000000 | 14 | 2 | 2.0
25 | 125000000 | 1.0 | 125000000 | 14 | 2 | 1.0 | 20.0 | 1 | 2.0 | 125000000 | 14 | 2 | 2.0
26 | 125000000 | 1.0 | 62500000 | 16 | 2 | 1.0 | 20.0 | 1 | 2.0 | 125000000 | 14 | 2 | 2.0
)";

// value | LV/HV | AC/DC | DAC x5 | calibration logic | PLL control | ADC filter | DAC temperature
// protection | attenuator controller | external trigger level | its full scale | spectrum rate |
// daisy chain clock | DAC 50 Ohm | split trigger | DIO_N | DIO_P | DDR MB | E3 present |
// E3 high-speed GPIO | its rate | E3 QSPI eMMC
constexpr std::string_view kFeatures = R"(
0 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 0 | 0 | 0 | 8 | 8 | 256 | 0 | 0 | 0 | 0
1 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 1 | 0 | 0 | 8 | 8 | 512 | 0 | 0 | 0 | 0
2 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 1 | 0 | 0 | 8 | 8 | 512 | 0 | 0 | 0 | 0
3 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 61440000 | 0 | 0 | 0 | 11 | 11 | 512 | 0 | 0 | 0 | 0
4 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 61440000 | 0 | 0 | 0 | 11 | 11 | 512 | 0 | 0 | 0 | 0
5 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 1 | 0 | 0 | 8 | 8 | 512 | 0 | 0 | 0 | 0
6 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 0 | 0 | 0 | 11 | 11 | 512 | 0 | 0 | 0 | 0
7 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 0 | 0 | 0 | 11 | 11 | 512 | 0 | 0 | 0 | 0
8 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 0 | 0 | 1 | 11 | 11 | 512 | 0 | 0 | 0 | 0
9 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 0 | 0 | 1 | 11 | 11 | 512 | 0 | 0 | 0 | 0
10 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 0 | 0 | 1 | 11 | 11 | 512 | 0 | 0 | 0 | 0
11 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 10 | 62500000 | 0 | 1 | 0 | 9 | 10 | 1024 | 0 | 0 | 0 | 0
12 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 10 | 62500000 | 0 | 1 | 0 | 9 | 10 | 1024 | 0 | 0 | 0 | 0
13 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 10 | 62500000 | 0 | 1 | 0 | 9 | 10 | 1024 | 0 | 0 | 0 | 0
14 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 10 | 125000000 | 0 | 1 | 0 | 9 | 10 | 1024 | 0 | 0 | 0 | 0
15 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 10 | 62500000 | 0 | 1 | 0 | 9 | 10 | 1024 | 0 | 0 | 0 | 0
16 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 10 | 62500000 | 0 | 1 | 0 | 9 | 10 | 1024 | 0 | 0 | 0 | 0
17 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 0 | 0 | 0 | 11 | 11 | 512 | 0 | 0 | 0 | 0
18 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 0 | 0 | 0 | 11 | 11 | 512 | 0 | 0 | 0 | 0
19 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 0 | 0 | 0 | 11 | 11 | 512 | 0 | 0 | 0 | 0
20 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 0 | 1 | 0 | 8 | 8 | 512 | 1 | 0 | 0 | 0
21 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 1 | 1 | 0 | 8 | 8 | 512 | 1 | 0 | 0 | 1
22 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 1 | 1 | 0 | 11 | 11 | 1024 | 1 | 1 | 1000000000 | 1
23 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 1 | 1 | 0 | 11 | 11 | 1024 | 1 | 1 | 1000000000 | 1
24 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 1 | 1 | 0 | 11 | 11 | 1024 | 1 | 1 | 1000000000 | 1
25 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 1 | 1 | 0 | 8 | 8 | 512 | 0 | 0 | 0 | 0
26 | 1 | 0 | 0 | 1 | 0 | 1 | 0 | 0 | 0 | 0 | 62500000 | 1 | 1 | 0 | 8 | 8 | 512 | 0 | 0 | 0 | 0
)";

// order | model text | board model
constexpr std::string_view kModelTexts = R"(
1 | brisca_kb_v1.0 | 0
2 | brisca_ka_v1.0 | 1
3 | brisca_kf_v1.0 | 1
4 | brisca_ka_v1.1 | 2
5 | brisca_kc_v1.0 | 3
6 | brisca_kc_v1.1 | 4
7 | brisca_ka_lx_v1.1 | 5
8 | brisca_ka_z7020_v1.0 | 6
9 | brisca_ka_z7020_lx_v1.1 | 7
10 | brisca_ka_z7020_4ch_v1.0 | 8
11 | brisca_ka_z7020_4ch_v1.2 | 9
12 | brisca_ka_z7020_4ch_v1.3 | 10
13 | brisca_kd_v1.0 | 11
14 | brisca_kd_v1.1 | 12
15 | brisca_kd_v1.2 | 13
16 | brisca_kd_v1.2a | 15
17 | brisca_kd_v1.2b | 16
18 | brisca_kd_fx | 14
19 | brisca_ka_lx_bx_v1.1 | 17
20 | brisca_ka_lx_cx1_v1.1 | 18
21 | brisca_ka_lx_cx2_v1.1 | 19
22 | brisca_ka_v2.0 | 20
23 | brisca_ka_px_v2.0 | 21
24 | brisca_ka_z7020_px_v1.0 | 24
25 | brisca_ka_z7020_px_v2.0 | 22
26 | brisca_ka_ix_v2.0 | 23
27 | brisca_ka_z7020_ly_v1.1 | 25
28 | brisca_ke_ly_v1.1 | 26
)";

// board models | image name
constexpr std::string_view kFpgaImages = R"(
0 1 2 5 17 18 19 | z10_ka
3 4 | z20_kc
6 7 | z20_ka
8 9 10 | z20_ka_4ch
11 | z20_kd_1_0
12 13 14 15 16 | z20_kd
20 | z10_ka_v2
21 | z10_ka_px_v2
22 23 24 | z20_ka_v2
25 | z20_ka_ly
26 | z20_ke_ly
)";

// Strips spaces only; a tab would stay in the cell. Text made of nothing but spaces gives an empty
// string.
std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// Cuts the table at line ends and each line at its bars, so a row with three bars gives four
// cells. The cells own their text and do not point into the table.
std::vector<std::vector<std::string>> rows_of(std::string_view table, std::size_t columns) {
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  while (start < table.size()) {
    auto end = table.find('\n', start);
    // Lets the last row end without a line break.
    if (end == std::string_view::npos) end = table.size();
    const auto line = table.substr(start, end - start);
    // Moves past the line break before the empty-line test, so that skipping a line cannot stall
    // the loop. After a last row without a break, start ends up beyond the size and the loop
    // stops.
    start = end + 1;
    // The raw strings begin with a line break, which gives one empty line before the first row. A
    // line holding only spaces is not empty: it becomes a single cell and fails the column check.
    if (line.empty()) continue;
    std::vector<std::string> cells;
    std::size_t from = 0;
    while (true) {
      const auto bar = line.find('|', from);
      // Without a further bar the cell runs to the end of the line. An empty cell is kept as an
      // empty string, so the cells after it keep their column numbers.
      cells.push_back(trim(line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from)));
      if (bar == std::string_view::npos) break;
      from = bar + 1;
    }
    // The fields are later read by column number, so a missing or extra bar has to be caught here.
    // The message carries the row itself, to find it in the table.
    if (cells.size() != columns) throw std::logic_error("table row with a wrong column count: " + std::string(line));
    rows.push_back(std::move(cells));
  }
  return rows;
}

// std::stoul throws when a cell does not start with a number, but ignores text after the digits.
// The largest table value, 1000000000, fits in 32 bits.
unsigned whole(const std::string& cell) { return static_cast<unsigned>(std::stoul(cell)); }
bool flag(const std::string& cell) { return whole(cell) != 0; }
// "(all 0)" stands for a column of zeros.
float real(const std::string& cell) { return cell == "(all 0)" ? 0.0f : std::stof(cell); }

// The identity table comes first because it creates the records; the other two only fill in
// records that already exist. The cell numbers below follow the column headings above each table,
// so adding or moving a column means changing the count given to rows_of and every index after it.
std::vector<Model> build_models() {
  std::vector<Model> models;
  for (const auto& r : rows_of(kIdentity, 4)) {
    Model m;
    m.value = static_cast<int>(whole(r[0]));
    // Compared before the record is added, so the first row must be 0, the next 1, and so on. This
    // is what allows models().at(value) to find a model without a search.
    if (m.value != static_cast<int>(models.size())) throw std::logic_error("identity rows out of order");
    m.identifier = r[1];
    m.name = r[2];
    m.zynq = static_cast<int>(whole(r[3]));
    models.push_back(m);
  }
  for (const auto& r : rows_of(kConverters, 14)) {
    // The row finds its record by value and not by its place in the table. A value that has no
    // identity row throws std::out_of_range.
    Model& m = models.at(whole(r[0]));
    m.oscillator_rate = whole(r[1]);
    m.adc_full_scale = real(r[2]);
    // Kept apart from the oscillator rate because the two can differ: model 26 has a 125 MHz
    // oscillator and a 62.5 MHz ADC rate.
    m.adc_rate = whole(r[3]);
    m.adc_bits = whole(r[4]);
    m.adc_count = whole(r[5]);
    m.gain_lv = real(r[6]);
    m.gain_hv = real(r[7]);
    // Models 8, 9 and 10 have no DAC. Their rate, bits and count are 0 as well, and it is the zero
    // count, not this flag, that makes dac_out return 0 and leaves the channel lines out of the
    // report.
    m.dac_present = flag(r[8]);
    m.dac_full_scale = real(r[9]);
    m.dac_rate = whole(r[10]);
    m.dac_bits = whole(r[11]);
    m.dac_count = whole(r[12]);
    // Separate from the full scale of the chip: model 3 has 1.0 at the chip and 0.5 at the output,
    // model 14 has 1.0 and 2.0.
    m.dac_out_full_scale = real(r[13]);
  }
  for (const auto& r : rows_of(kFeatures, 22)) {
    Model& m = models.at(whole(r[0]));
    m.lv_hv = flag(r[1]);
    m.ac_dc = flag(r[2]);
    m.dac_gain_x5 = flag(r[3]);
    m.calibration_logic = flag(r[4]);
    // The report does not print this flag, so a wrong value here would not show up in its text.
    m.pll_control = flag(r[5]);
    m.adc_filter = flag(r[6]);
    m.dac_temp_protection = flag(r[7]);
    m.attenuator = flag(r[8]);
    m.ext_trigger_level = flag(r[9]);
    m.ext_trigger_full_scale = whole(r[10]);
    m.spectrum_rate = whole(r[11]);
    m.daisy_chain_clock = flag(r[12]);
    m.dac_50ohm = flag(r[13]);
    m.split_trigger = flag(r[14]);
    // The two pin counts are not always equal: models 11 to 16 have 9 on the N side and 10 on the
    // P side.
    m.gpio_n = whole(r[15]);
    m.gpio_p = whole(r[16]);
    m.ddr_mb = whole(r[17]);
    m.e3_present = flag(r[18]);
    m.e3_high_speed_gpio = flag(r[19]);
    m.e3_high_speed_gpio_rate = whole(r[20]);
    m.e3_qspi_emmc = flag(r[21]);
  }
  return models;
}

// Formats one short piece of text with the rules of printf, so each argument must match its
// conversion; nothing here checks that. Output beyond 511 characters is cut off. The names and the
// EEPROM strings, whose length is not fixed here, are therefore joined with + in the report and do
// not pass through this buffer.
std::string format(const char* format, auto... args) {
  char line[512];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

}  // namespace

// Channels count from 0, and one beyond the ADC count gives 0 instead of an error. Range 0 selects
// the LV gain and every other number the HV gain. On model 3, with two channels, gain(1, 0) is
// 0.5, gain(1, 1) is 0.0 because its HV gain is 0, and gain(2, 0) is 0 because the channel does
// not exist.
float Model::gain(unsigned channel, int range) const {
  if (channel >= adc_count) return 0.0f;
  return range == 0 ? gain_lv : gain_hv;
}

// Channels count from 0 here too. Model 11 gives 2.0 for channels 0 and 1 and 0 for channel 2; a
// model without a DAC gives 0 for every channel.
float Model::dac_out(unsigned channel) const { return channel < dac_count ? dac_out_full_scale : 0.0f; }

const std::vector<Model>& models() {
  // Built on the first call, and by one thread only if several arrive together. If a table is
  // malformed the exception leaves this function, and the next call tries again.
  static const std::vector<Model> all = build_models();
  return all;
}

const std::vector<ModelText>& model_texts() {
  static const std::vector<ModelText> all = [] {
    std::vector<ModelText> texts;
    // The order number in the first cell is not read; the order of the rows decides. Two texts may
    // name the same model, as the second and third rows do for model 1.
    for (const auto& r : rows_of(kModelTexts, 3)) texts.push_back({r[1], static_cast<int>(whole(r[2]))});
    return texts;
  }();
  return all;
}

// Returns the first text when a model has several, so model 1 gives brisca_ka_v1.0 and never
// brisca_kf_v1.0. Moving rows in the table can therefore change the result.
std::string text_of(int model) {
  for (const auto& t : model_texts()) {
    if (t.model == model) return t.text;
  }
  throw std::logic_error("model without a text");
}

// The first cell lists several models, separated by spaces. Each entry is compared as a whole
// number, so looking for 1 does not stop at 17 or 10. For 14 the search passes four rows and
// matches the third entry of the fifth, which gives z20_kd.
std::string fpga_image(int model) {
  for (const auto& r : rows_of(kFpgaImages, 2)) {
    std::size_t from = 0;
    const std::string& list = r[0];
    while (from < list.size()) {
      auto space = list.find(' ', from);
      // The last number of a list has no space after it and runs to the end of the cell.
      if (space == std::string::npos) space = list.size();
      // Exactly one space may stand between two numbers: a double space would pass an empty string
      // to std::stoi, which throws.
      if (std::stoi(list.substr(from, space - from)) == model) return r[1];
      from = space + 1;
    }
  }
  throw std::logic_error("model without an FPGA image");
}

// Each of the 27 models appears once, in the order in which the model text table first names it
// and not by value: 14 follows 16, and 24 comes before 22. A new model has to be added here as
// well, or all_reports leaves it out.
const std::vector<int>& report_order() {
  static const std::vector<int> order{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                      15, 16, 14, 17, 18, 19, 20, 21, 24, 22, 23, 25, 26};
  return order;
}

// Builds the text line by line, so spacing, tabs, blank lines and labels are all part of the
// result. The model supplies the numbers, and the two string arguments are copied in unchanged.
std::string report(const Model& m, std::string_view eeprom_text, std::string_view mac) {
  const std::string stars(71, '*');
  std::string r = stars + "\n";
  r += "Board\n";
  r += format("\t* Board model (hl_HPeModels_t) %d\n", m.value);
  r += "\t* Board name: " + m.name + "\n";
  r += "\t* Board model from eeprom: " + std::string(eeprom_text) + "\n";
  r += "\t* Board MAC address from eeprom: " + std::string(mac) + "\n";
  r += format("\t* Zynq model (hl_HPeZynqModels_t) %d\n", m.zynq);
  r += format("\t* RAM size: %u MB\n", m.ddr_mb);
  r += format("\t* Oscillator Rate: %u\n", m.oscillator_rate);
  // %f prints six decimals, so a full scale of 1.0 appears as 1.000000.
  r += format("\t* ADC chip Full Scale: %f\n", double(m.adc_full_scale));
  r += format("\t* DAC chip Full Scale: %f\n", double(m.dac_full_scale));
  r += "FAST ADC\n";
  r += format("\t* Rate: %u\n", m.adc_rate);
  r += format("\t* Filter present: %d\n", int(m.adc_filter));
  r += format("\t* Spectrum resolution: %u\n", m.spectrum_rate);
  r += format("\t* Count: %u\n", m.adc_count);
  r += "\t* Is signed: 1\n";
  r += format("\t* Bits: %u\n", m.adc_bits);
  r += format("\t* HV mode (1:20): %d\n", int(m.lv_hv));
  r += format("\t* AD/DC mode: %d\n", int(m.ac_dc));
  // The printed channel numbers start at 1, while gain() counts from 0. An empty line follows each
  // ADC channel, unlike the DAC channels below.
  for (unsigned ch = 1; ch <= m.adc_count; ++ch) {
    r += format("\t\t- Channel: %u Gain NORMAL (LV) = %f\n", ch, double(m.gain_lv));
    r += format("\t\t- Channel: %u Gain HIGH = %f\n", ch, double(m.gain_hv));
    r += "\n";
  }
  r += "FAST DAC\n";
  r += format("\t* Is present: %d\n", int(m.dac_present));
  r += format("\t* Rate: %u\n", m.dac_rate);
  r += format("\t* Count: %u\n", m.dac_count);
  r += "\t* Is signed: 1\n";
  r += format("\t* Bits: %u\n", m.dac_bits);
  // With a DAC count of 0 this prints nothing, and the SLOW ADC heading follows the bits line
  // directly.
  for (unsigned ch = 1; ch <= m.dac_count; ++ch) {
    r += format("\t\t- Channel: %u Out full scale %f\n", ch, double(m.dac_out_full_scale));
  }
  r += "SLOW ADC\n";
  // The count is fixed text while the loop below runs kSlowCount times, so the two have to be
  // changed together. The same holds for the slow DAC.
  r += "\t* Count: 4\n";
  for (unsigned i = 0; i < Model::kSlowCount; ++i) {
    r += "\t\t- Is signed: 0\n\t\t- Bits: 11\n\t\t- Full scale: 3.500000\n";
  }
  r += "SLOW DAC\n";
  r += "\t* Count: 4\n";
  for (unsigned i = 0; i < Model::kSlowCount; ++i) {
    r += "\t\t- Is signed: 0\n\t\t- Bits: 8\n\t\t- Full scale: 1.800000\n";
  }
  r += format("FAST DAC x5 gain: %d\n", int(m.dac_gain_x5));
  r += format("FAST DAC 50 Ohm mode (Hi-Z): %d\n", int(m.dac_50ohm));
  r += format("FAST DAC overheating protection: %d\n", int(m.dac_temp_protection));
  r += format("FAST ADC/DAC calibration: %d\n", int(m.calibration_logic));
  r += format("FAST ADC attenuator controller: %d\n", int(m.attenuator));
  r += format("FAST ADC External trigger level available: %d\n", int(m.ext_trigger_level));
  r += format("FAST ADC External trigger level full scale: %u\n", m.ext_trigger_full_scale);
  r += "FAST ADC External trigger level is signed: 0\n";
  r += "FAST ADC DMA mode support (v0.94): 1\n";
  r += format("FAST ADC Split trigger mode (v0.94): %d\n", int(m.split_trigger));
  // The line break at the start of the format leaves an empty line that sets this group apart; the
  // E3 group does the same.
  r += format("\nDaisy chain clock sync support: %d\n", int(m.daisy_chain_clock));
  r += format("GPIO DIO_N count: %u\n", m.gpio_n);
  r += format("GPIO DIO_P count: %u\n", m.gpio_p);
  r += format("\nE3 Is present: %d\n", int(m.e3_present));
  r += format("E3 High speed GPIO support: %d\n", int(m.e3_high_speed_gpio));
  r += format("E3 High speed GPIO rate: %u\n", m.e3_high_speed_gpio_rate);
  r += format("E3 QSPI for eMMC support: %d\n", int(m.e3_qspi_emmc));
  r += stars + "\n";
  return r;
}

// Joins the reports of all models in report order with nothing in between, so the closing star
// line of one is followed directly by the opening one of the next. Only the detected model
// receives the EEPROM text and the MAC address; the other calls leave them out. If detected is not
// a listed model, such as -1, the two strings appear nowhere.
std::string all_reports(int detected, std::string_view eeprom_text, std::string_view mac) {
  std::string all;
  for (const int model : report_order()) {
    all += model == detected ? report(models().at(model), eeprom_text, mac) : report(models().at(model));
  }
  return all;
}

}  // namespace tables
