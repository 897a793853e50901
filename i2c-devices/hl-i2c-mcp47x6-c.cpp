#include "hl-i2c-mcp47x6-c.h"

#include "hl-i2c-mcp47x6.h"

#include <algorithm>
#include <cmath>

namespace {

using HL_MCP47X6::mcp47x6;

constexpr const char* kBus = "/dev/i2c-0";
// The DAC's full scale on its supply reference; the level is a third of the volts.
constexpr double kFullScale = 3.3;
constexpr float kDivider = 3.0f;

}  // namespace

int hl_setExtTriggerLevel(float voltage) {
  if (std::isnan(voltage)) return -1;
  mcp47x6 dac(HL_MCP47X6::MCP4716, kBus);
  if (!dac.readConfig()) return 2;
  dac.setGain(0);
  dac.setPowerDown(0);
  dac.setVReference(0);
  const double max = dac.getMaxLevel();
  // Limited while still floating point: a huge level must not reach the conversion.
  const double code = std::min(static_cast<double>(std::fabs(voltage / kDivider)) / kFullScale * max, max);
  dac.setOutputLevel(static_cast<uint16_t>(code));
  return dac.writeConfig() ? 0 : 3;
}

int hl_getExtTriggerLevel(float* voltage) {
  mcp47x6 dac(HL_MCP47X6::MCP4716, kBus);
  if (!dac.readConfig()) return 2;
  if (dac.getPowerDown() != 0) {
    *voltage = 0.0f;
    return 0;
  }
  const float fraction = static_cast<float>(dac.getOutputLevel()) / static_cast<float>(dac.getMaxLevel());
  float volts = static_cast<float>(fraction * kFullScale) * kDivider;
  // A gain of 2x is never written by this system; such a reading is halved.
  if (dac.getGain() != 0) volts /= 2;
  *voltage = volts;
  return 0;
}
