#pragma once
// The per-sample conversions of the ring read-outs, with everything they need
// fetched before the loop and the converter's signedness chosen once per read.

#include "convert.h"
#include "hl_hw_calib.h"
#include "hl_platform.h"

#include <algorithm>
#include <cstdint>

namespace acq_readout {

inline constexpr uint32_t kRingMask = 16384 - 1;

struct Counts {
  uint32_t mask;
  uint8_t bits;
  uint_gain_calib_t calibration;

  int16_t signed_count(uint32_t word) const {
    return static_cast<int16_t>(
        cmn_CalibCntsSigned(word & mask, bits, calibration.gain, calibration.base, calibration.offset));
  }
  uint32_t unsigned_count(uint32_t word) const {
    return (calibration.gain * ((word & mask) - static_cast<uint32_t>(calibration.offset))) / calibration.base;
  }
};

struct Volts {
  uint32_t mask;
  uint8_t bits;
  float full_scale;
  float gain_v;
  float offset;
  uint_gain_calib_t calibration;

  float signed_volts(uint32_t word) const {
    const float v = cmn_convertToVoltSigned(word & mask, bits, full_scale, calibration.gain, calibration.base,
                                            calibration.offset);
    return offset + v * gain_v;
  }
  float unsigned_volts(uint32_t word) const {
    const uint32_t q =
        (calibration.gain * ((word & mask) - static_cast<uint32_t>(calibration.offset))) / calibration.base;
    const float v =
        static_cast<float>(q) * full_scale / static_cast<float>(uint64_t{1} << std::min<uint8_t>(bits, 32));
    return offset + v * gain_v;
  }
};

// Ring words from `pos` on, wrapping, one register read each.
template <typename Store>
void each_word(const volatile uint32_t* ring, uint32_t pos, uint32_t size, Store store) {
  for (uint32_t i = 0; i < size; ++i) store(i, platform::reg_read(&ring[(pos + i) & kRingMask]));
}

inline void counts(const volatile uint32_t* ring, uint32_t pos, uint32_t size, bool is_signed, const Counts& c,
                   int16_t* out) {
  if (is_signed) {
    each_word(ring, pos, size, [&](uint32_t i, uint32_t word) { out[i] = c.signed_count(word); });
  } else {
    each_word(ring, pos, size, [&](uint32_t i, uint32_t word) { out[i] = static_cast<int16_t>(c.unsigned_count(word)); });
  }
}

// Volts of a converter taken as signed, as the single-channel read-outs give them.
template <typename T>
void volts(const volatile uint32_t* ring, uint32_t pos, uint32_t size, const Volts& v, T* out) {
  each_word(ring, pos, size, [&](uint32_t i, uint32_t word) { out[i] = v.signed_volts(word); });
}

}  // namespace acq_readout
