/*
 * Fills a board specification with the starting text of its sensor and LED files, keyed by path
 * below the state directory.
 */
#include "periph_files.h"

#include <string>

namespace sim::files {

void add_peripheral_files(BoardSpec& spec) {
  // Temperature is (raw + offset) * scale in thousandths of a degree: (2500 - 2219) * 123.040771 =
  // 34574. A rail is raw * scale in millivolts: 1365 * 0.732421875 is about 999.8.
  const std::string xadc = std::string(kXadcDir) + "/";
  // About 34.6 degrees Celsius and the nominal rails.
  const std::pair<const char*, const char*> readings[] = {
      {"in_temp0_raw", "2500"},
      {"in_temp0_offset", "-2219"},
      {"in_temp0_scale", "123.040771"},
      {"in_voltage0_vccint_raw", "1365"},
      {"in_voltage0_vccint_scale", "0.732421875"},
      {"in_voltage1_vccaux_raw", "2458"},
      {"in_voltage1_vccaux_scale", "0.732421875"},
      {"in_voltage2_vccbram_raw", "1365"},
      {"in_voltage2_vccbram_scale", "0.732421875"},
      {"in_voltage3_vccpint_raw", "1365"},
      {"in_voltage3_vccpint_scale", "0.732421875"},
      {"in_voltage4_vccpaux_raw", "2458"},
      {"in_voltage4_vccpaux_scale", "0.732421875"},
      {"in_voltage5_vccoddr_raw", "2048"},
      {"in_voltage5_vccoddr_scale", "0.732421875"},
      {"in_voltage12_raw", "1000"},
  };
  for (const auto& [file, text] : readings) spec.files[xadc + file] = std::string(text) + "\n";
  const std::string leds = std::string(kLedDir) + "/";
  // Unlike the sensor readings, the trigger names are stored without a newline.
  spec.files[leds + "led8/trigger"] = "mmc0";
  spec.files[leds + "led9/trigger"] = "heartbeat";
}

}  // namespace sim::files
