/*
 * Turns XADC readings from IIO sysfs files into degrees and volts. Every read passes through
 * scan_file, which opens the file, lets a callback parse one number and reports how that went.
 * Temperature combines offset, raw count and scale, the supply rails combine raw count and scale,
 * and I4 needs the raw count alone. Nothing is cached, so each call reads the files again.
 */
#include "sensors.h"

#include "hl_log.h"
#include "hl_platform.h"
#include "hw_handles.h"

#include <cstdio>
#include <source_location>

namespace {

constexpr const char* kTempRaw = "/sys/devices/soc0/axi/83c00000.xadc_wiz/iio:device1/in_temp0_raw";
constexpr const char* kTempOffset = "/sys/devices/soc0/axi/83c00000.xadc_wiz/iio:device1/in_temp0_offset";
constexpr const char* kTempScale = "/sys/devices/soc0/axi/83c00000.xadc_wiz/iio:device1/in_temp0_scale";
constexpr const char* kI4Raw = "/sys/devices/soc0/axi/83c00000.xadc_wiz/iio:device1/in_voltage12_raw";
constexpr const char* kRawFormat = "/sys/devices/soc0/axi/83c00000.xadc_wiz/iio:device1/%s_raw";
constexpr const char* kScaleFormat = "/sys/devices/soc0/axi/83c00000.xadc_wiz/iio:device1/%s_scale";

constexpr std::size_t kPathSize = 200;

// Converts one number at the start of a file: 0 converted, 1 no number (an empty
// file included), -1 the file cannot be opened, reported in the caller's name.
template <typename Scan>
int scan_file(const char* path, Scan scan, std::source_location where = std::source_location::current()) {
  const Stream file(platform::fopen(path, "r"));
  if (!file) {
    hl_log::error_bare(hl_log::Site("Can't open %s", where), path);
    return -1;
  }
  return scan(file.get()) ? 0 : 1;
}

}  // namespace

// Scans a signed number because the offset is negative: -2200 is stored as 4294965096, its value
// modulo 2^32. A file without a number gives 0 in *value; one that cannot be opened leaves *value
// alone.
int sens_GetValueFromFile(const char* path, uint32_t* value) {
  return scan_file(path, [&](FILE* file) {
    int number = 0;
    const bool converted = std::fscanf(file, "%d", &number) == 1;
    *value = converted ? static_cast<uint32_t>(number) : 0;
    return converted;
  });
}

int sens_GetFValueFromFile(const char* path, float* value) {
  return scan_file(path, [&](FILE* file) { return std::fscanf(file, "%f", value) == 1; });
}

// With raw 2600, offset -2200 and scale 123, the unsigned sum wraps to 400, and 400 * 123 / 1000
// gives 49.2 degrees. Any failed read answers -1, also where the file merely held no number; *raw
// may already be set by then.
int GetTempValueRaw(uint32_t* raw, float* degrees) {
  uint32_t offset = 0;
  float scale = 0;
  if (sens_GetValueFromFile(kTempOffset, &offset) != 0) return -1;
  if (sens_GetValueFromFile(kTempRaw, raw) != 0) return -1;
  if (sens_GetFValueFromFile(kTempScale, &scale) != 0) return -1;
  // The offset is negative: the sum is a signed count.
  const auto counts = static_cast<int32_t>(*raw + offset);
  *degrees = static_cast<float>(counts) * scale / 1000.0f;
  return 0;
}

float sens_GetCPUTemp(uint32_t* raw) {
  float degrees = 0;
  return GetTempValueRaw(raw, &degrees) == 0 ? degrees : -1.0f;
}

// IIO scales a voltage to millivolts, hence the division by 1000: raw 1365 at scale 0.7324 is
// about 1000 mV, or 1.0 V.
int GetValueRaw(const char* name, uint32_t* raw, float* volts) {
  char raw_path[kPathSize];
  char scale_path[kPathSize];
  std::snprintf(raw_path, sizeof raw_path, kRawFormat, name);
  std::snprintf(scale_path, sizeof scale_path, kScaleFormat, name);
  float scale = 0;
  if (sens_GetValueFromFile(raw_path, raw) != 0) return -1;
  if (sens_GetFValueFromFile(scale_path, &scale) != 0) return -1;
  *volts = static_cast<float>(*raw) * scale / 1000.0f;
  return 0;
}

// The name is the part of the file name before "_raw" and "_scale", so one string leads to both
// files.
int sens_GetPowerVCCINT(uint32_t* raw, float* volts) { return GetValueRaw("in_voltage0_vccint", raw, volts); }
int sens_GetPowerVCCAUX(uint32_t* raw, float* volts) { return GetValueRaw("in_voltage1_vccaux", raw, volts); }
int sens_GetPowerVCCBRAM(uint32_t* raw, float* volts) { return GetValueRaw("in_voltage2_vccbram", raw, volts); }
int sens_GetPowerVCCPINT(uint32_t* raw, float* volts) { return GetValueRaw("in_voltage3_vccpint", raw, volts); }
int sens_GetPowerVCCPAUX(uint32_t* raw, float* volts) { return GetValueRaw("in_voltage4_vccpaux", raw, volts); }
int sens_GetPowerVCCDDR(uint32_t* raw, float* volts) { return GetValueRaw("in_voltage5_vccoddr", raw, volts); }

int AI4pinGetValueRaw(uint32_t* raw) {
  return scan_file(kI4Raw, [&](FILE* file) { return std::fscanf(file, "%u", raw) == 1; });
}

int sens_GetPowerI4(uint32_t* raw, float* value) {
  // Read into a local first, so *raw and *value change only when the reading succeeds.
  uint32_t counts = 0;
  const int status = AI4pinGetValueRaw(&counts);
  // Passes on 1 and -1 as they are, where GetValueRaw turns both into -1.
  if (status != 0) return status;
  // I4 carries the supply through a 60.99 : 4.99 divider onto the 12-bit input.
  const float fraction = static_cast<float>(counts) / 4095.0f;
  *raw = counts;
  *value = static_cast<float>(fraction * 60.99 / 4.99);
  return 0;
}
