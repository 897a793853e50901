#pragma once
// Conversions between volts, converter codes and calibrated counts.
//
// A converter code sits in the low `bits` bits of a uint32: two's complement for
// the fast converters, straight binary for the slow ones. Calibration comes as a
// fixed-point gain over a base (gain == base means none) and an offset in counts.

#include "hl_log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace convert_detail {

// A code never has more bits than the uint32 that carries it.
constexpr unsigned code_width(uint8_t bits) { return std::min<unsigned>(bits, 32u); }

// The bits of a `bits`-wide code.
constexpr uint32_t code_mask(uint8_t bits) {
  const unsigned width = code_width(bits);
  return width == 32 ? ~uint32_t{0} : (uint32_t{1} << width) - 1;
}

// The sign bit of a `bits`-wide two's complement code (0 for an empty code).
constexpr uint32_t sign_bit(uint8_t bits) {
  const unsigned width = code_width(bits);
  return width == 0 ? 0 : uint32_t{1} << (width - 1);
}

// The code read as a signed number: every bit above the code takes its sign.
constexpr uint32_t sign_extend(uint32_t counts, uint8_t bits) {
  return (counts & sign_bit(bits)) ? counts ^ ~code_mask(bits) : counts;
}

// (s - offset) * gain wraps in 32 bits like the FPGA's multiplier; the quotient
// is taken on the signed product in 64 bits, so a base of 2^31 or more stays a
// positive divisor.
constexpr int32_t calibrate(uint32_t counts, uint8_t bits, uint32_t gain, uint32_t base, int32_t offset) {
  const uint32_t product = (sign_extend(counts, bits) - static_cast<uint32_t>(offset)) * gain;
  return static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(product)) / static_cast<int64_t>(base));
}

}  // namespace convert_detail

// Volts to a converter code. A zero gain or full scale ends the process.
inline uint32_t cmn_convertToCnt(float voltage, uint8_t bits, float fullScale, bool is_signed, double gain,
                                 int32_t offset) {
  if (gain == 0 || fullScale == 0) hl_log::fatal("convertToCnt devide by zero");

  float v = static_cast<float>(static_cast<double>(voltage) / gain);
  if (v > fullScale) {
    v = fullScale;
  } else if (v < -fullScale) {
    v = -fullScale;
  }
  if (!is_signed && v < 0) v = 0;

  const unsigned width = convert_detail::code_width(bits);
  const unsigned span_bits = is_signed && width > 0 ? width - 1 : width;
  const int64_t n = int64_t{1} << span_bits;
  const float n_float = static_cast<float>(n);
  float quotient = n_float * v / fullScale;
  // A NaN voltage, gain or full scale gives the code of 0 V; the clamp keeps an
  // overflowing product inside the range the saturation below ends in anyway.
  if (std::isnan(quotient)) quotient = 0;
  quotient = std::clamp(quotient, -n_float, n_float);

  int64_t c = static_cast<int64_t>(std::round(quotient)) + offset;
  if (c >= n) {
    c = n - 1;
  } else if (c < -n) {
    c = -n;
  }
  if (c < 0) return static_cast<uint32_t>(c) & convert_detail::code_mask(bits);
  return static_cast<uint32_t>(c);
}

// A converter code to volts, calibrated.
inline float cmn_convertToVoltSigned(uint32_t counts, uint8_t bits, float fullScale, uint32_t gain, uint32_t base,
                                     int32_t offset) {
  const int32_t q = convert_detail::calibrate(counts, bits, gain, base, offset);
  const float span = static_cast<float>(convert_detail::sign_bit(bits));
  return static_cast<float>(q) * fullScale / span;
}

// A converter code as a calibrated signed count.
inline int32_t cmn_CalibCntsSigned(uint32_t counts, uint8_t bits, uint32_t gain, uint32_t base, int32_t offset) {
  return convert_detail::calibrate(counts, bits, gain, base, offset);
}

// A floating-point value to an integer type by truncation toward zero, saturating
// at the type's bounds; NaN gives 0. C++ leaves the plain conversion undefined for
// these values, and the board and the PC answer differently.
template <typename Int>
constexpr Int cmn_saturatingCast(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::lowest());
  constexpr double highest = static_cast<double>(std::numeric_limits<Int>::max());
  if (value <= lowest) return std::numeric_limits<Int>::lowest();
  if (value >= highest) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}
