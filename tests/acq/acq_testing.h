#pragma once
// Shared set-up of the acquisition tests: a started API on a simulated board in a
// fresh child process, with a calibration the test chooses.
#include "hl_api.h"
#include "hl_hw_calib.h"
#include "hltest.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace acqtest {

// Board model texts of the boards the tests use.
inline constexpr const char* kKa = "BRISCA_KA_v1.0";       // 125 MHz, 14 bits, 1 V, LV/HV, no split
inline constexpr const char* kKc = "BRISCA_KC_v1.0";       // 122.88 MHz, 16 bits, no HV range, no filter
inline constexpr const char* k4Ch = "BRISCA_KA_Z7020_4CH_v1.0";  // four inputs, split trigger
inline constexpr const char* k4Ch2 = "BRISCA_KA_Z7020_4CH_v1.2";
inline constexpr const char* kKd = "BRISCA_KD_v1.0";       // 250 MHz, 12 bits, relays

// Every fast ADC entry of the active record at the given gain and offset.
inline void set_adc_calibration(double gain, int32_t offset) {
  hl_calib_params_t record = hl_GetCalibrationSettings();
  for (auto* table : {record.fast_adc_1_1, record.fast_adc_1_20, record.fast_adc_1_1_ac, record.fast_adc_1_20_ac}) {
    for (int i = 0; i < 4; ++i) {
      table[i].gainCalc = gain;
      table[i].offset = offset;
    }
  }
  hl_CalibrationSetParams(record);
}

// A calibration of its own for every range, coupling and channel: gains away
// from 1 that the integer form keeps exactly, offsets of both signs, so that a
// read-out or a level that takes another table's entry shows it.
struct AdcCalibration {
  double gain;
  int32_t offset;
};

inline AdcCalibration distinct_calibration(int range, bool ac, int channel) {
  static constexpr AdcCalibration kTables[2][2][4] = {
      {{{0.75, 4}, {1.25, -6}, {0.8125, 3}, {1.0625, -5}}, {{0.875, -3}, {1.125, 5}, {0.9375, -7}, {1.3125, 6}}},
      {{{0.625, 7}, {1.375, -8}, {0.6875, 2}, {1.4375, -4}},
       {{0.5625, -2}, {1.1875, 9}, {0.53125, 8}, {1.21875, -9}}},
  };
  return kTables[range][ac ? 1 : 0][channel];
}

// A signed code through the integer form of a calibration: ((code - offset) x
// gain) / base with a 15-bit base, truncated toward zero.
inline int32_t calibrated(int32_t code, AdcCalibration c) {
  const auto gain = static_cast<int64_t>(c.gain * 32768);
  return static_cast<int32_t>((code - c.offset) * gain / 32768);
}

inline void set_distinct_adc_calibration() {
  hl_calib_params_t record = hl_GetCalibrationSettings();
  channel_calib_t* tables[2][2] = {{record.fast_adc_1_1, record.fast_adc_1_1_ac},
                                   {record.fast_adc_1_20, record.fast_adc_1_20_ac}};
  for (int range = 0; range < 2; ++range) {
    for (int ac = 0; ac < 2; ++ac) {
      for (int channel = 0; channel < 4; ++channel) {
        const AdcCalibration c = distinct_calibration(range, ac != 0, channel);
        tables[range][ac][channel].gainCalc = c.gain;
        tables[range][ac][channel].offset = c.offset;
      }
    }
  }
  hl_CalibrationSetParams(record);
}

inline constexpr const char* kSetUpDone = "--- set up\n";

// What the test body wrote on standard error, with the file and line fields masked.
inline std::string body_log(const hltest::Outcome& child) {
  const auto at = child.err.find(kSetUpDone);
  return hltest::mask_log(at == std::string::npos ? child.err : child.err.substr(at + std::string(kSetUpDone).size()));
}

// Runs body in a child with the API started without reset and the calibration
// at gain 1, offset 0. Failures inside body are reported by the parent's check.
inline hltest::Outcome started(const std::function<void()>& body) {
  return hltest::in_child([&body] {
    if (hl_InitReset(false) != 0) return 100;
    hl_CalibInit();
    set_adc_calibration(1.0, 0);
    std::fputs(kSetUpDone, stderr);
    body();
    hl_Release();
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
}

// The same without starting the API.
inline hltest::Outcome down(const std::function<void()>& body) {
  return hltest::in_child([&body] {
    body();
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
}

inline void expect_passed(const hltest::Outcome& child) {
  EXPECT_EQ(child.status, 0) << child.out << "\n--- stderr:\n" << child.err;
}

// Register offsets in block 1 (map 1) and its rings.
inline constexpr uint32_t kRingA = 0x10000;
inline constexpr uint32_t kRingB = 0x20000;

}  // namespace acqtest
