// Puts a fresh simulated board of another model in place of the one that
// HL_SIM_DIR (or the default directory) names, calibrated as it leaves production,
// so that the tools can be tried on that model.
//
//   board_model MODEL      for instance board_model BRISCA_KD_v1.2
//
// Everything the old board held (registers left running, EEPROM, configuration,
// logs) goes with it.
#include "sim/board.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MODEL\n", argc > 0 ? argv[0] : "board_model");
    return 2;
  }
  try {
    const sim::Board fresh = sim::board().model(argv[1]).nominal_calibration().replace_current();
    std::printf("simulated board %s in %s\n", argv[1], fresh.dir().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "board_model: %s\n", e.what());
    return 1;
  }
  return 0;
}
