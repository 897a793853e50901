// The board's own converter errors: each input has one per range and coupling, and
// the relays' positions choose which one a sample carries.
#include "hltest.h"
#include "sim/board.h"
#include "fpga/signal_path.h"

#include <gtest/gtest.h>

namespace {

using sim::Range;

TEST(BoardErrors, EachInputCarriesTheErrorOfItsLatchedRangeAndCoupling) {
  // A 12-bit converter of 1 V behind relays; both inputs see 0.5 V DC.
  const sim::Signal half_volt{sim::Shape::dc, 0, 0, 0.5, 0};
  auto board = sim::board()
                   .model("BRISCA_KD_v1.1")
                   .noise(1, 0)
                   .input(0, half_volt)
                   .input(1, half_volt)
                   .adc_error(0, Range::lv, false, {0, -50})
                   .adc_error(1, Range::lv, false, {0.1, 7})
                   .adc_error(1, Range::lv, true, {0.2, -9})
                   .adc_error(1, Range::hv, false, {-0.1, 11})
                   .adc_error(1, Range::hv, true, {0, 3})
                   .build();
  struct Case {
    const char* name;
    bool ac, lv;
    std::int32_t input1, input2;
  };
  const auto code = [](double volts, std::int32_t offset) { return sim::volts_to_code(volts, 1.0, 12, offset); };
  const Case cases[] = {
      {"DC 1:1", false, true, code(0.5, -50), code(0.5 * 1.1, 7)},
      {"AC 1:1", true, true, 0, -9},  // AC takes the DC signal away
      {"DC 1:20", false, false, code(0.5 / 20, 0), code(0.5 / 20 * 0.9, 11)},
      {"AC 1:20", true, false, 0, 3},
  };
  for (const auto& c : cases) {
    sim::RelayPositions relays;
    relays.ac = {c.ac, c.ac};
    relays.lv = {c.lv, c.lv};
    board.set_relays(relays);
    EXPECT_EQ(sim::InputPath(0).code(0), c.input1) << c.name;
    EXPECT_EQ(sim::InputPath(1).code(0), c.input2) << c.name;
  }
}

}  // namespace
