#pragma once
// The one rule from the generator's registers to the volts at an output
// connector, for the generator's block model, the acquisition's inputs and the tests.
//
//   table, noise and DMA codes (14-bit, relative to 1.0) pass the amplitude word:
//     volts = chip full scale × (code × scale / 2^26 + offset / 2^13)
//   the initial and final levels are codes of the output's own full scale:
//     volts = output full scale × code / 2^13
//   then the output stage: the board's error (volts × (1 + gain) + offset codes of
//   the chip), × 5 at x5, clipped at the stage's reach (output full scale, × 5 at
//   x5), halved into a 50 Ohm load.

#include "sim/signal.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace sim {

inline constexpr double kDacCodeSpan = 8192.0;  // 2^13: the codes of a 14-bit DAC's half range

// `code` may be a mean of codes.
inline double amplitude_volts(double code, std::uint32_t scale, std::int32_t offset, double chip_full_scale) {
  return chip_full_scale * (code * static_cast<double>(scale) / (kDacCodeSpan * kDacCodeSpan) +
                            static_cast<double>(offset) / kDacCodeSpan);
}

inline double level_volts(std::int32_t code, double out_full_scale) {
  return out_full_scale * static_cast<double>(code) / kDacCodeSpan;
}

inline double output_stage(double volts, const ConverterError& error, bool x5, bool fifty_ohm, double chip_full_scale,
                           double out_full_scale) {
  double v = volts * (1 + error.gain) + static_cast<double>(error.offset) * chip_full_scale / kDacCodeSpan;
  const double gain = x5 ? 5.0 : 1.0;
  const double reach = out_full_scale * gain;
  v = std::clamp(v * gain, -reach, reach);
  return fifty_ohm ? v / 2 : v;
}

// The configuration key saying what output `output` (0-based) drives: "50ohm" for
// a 50 Ohm load, anything else (the default) high impedance.
inline std::string output_load_key(int output) { return "output" + std::to_string(output + 1) + ".load"; }

}  // namespace sim
