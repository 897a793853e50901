/*
 * Turns the PHY register file into an array of words and back, and enters the starting sensor and
 * LED texts into a BoardSpec. Nothing here touches the disk: the functions work on strings and on
 * the spec's `files` map, whose keys are paths relative to the state directory.
 */
#include "periph_files.h"

#include <string>

namespace sim::files {

std::string led_trigger_file(std::string_view led) {
  return std::string(kLedDir) + "/" + std::string(led) + "/trigger";
}

PhyRegisters decode_phy_registers(std::string_view bytes) {
  PhyRegisters registers{};
  // Needs both bytes of a register, so a lone last byte is dropped: 5 bytes fill registers 0 and
  // 1.
  for (std::size_t i = 0; i < registers.size() && 2 * i + 1 < bytes.size(); ++i) {
    // Without the casts through uint8_t, a signed char of 0x80 or above would be sign-extended and
    // set the bits above it.
    registers[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                              (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return registers;
}

std::string encode_phy_registers(const PhyRegisters& registers) {
  std::string bytes;
  for (const std::uint16_t value : registers) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
  }
  return bytes;
}

void add_peripheral_files(BoardSpec& spec) {
  // IIO readings are (raw + offset) * scale in thousandths: (2500 - 2219) * 123.04 is about 34574
  // millidegrees, 1365 * 0.7324 about 1000 mV.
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
      // The slow analog inputs AI0-AI3, each its own reading.
      {"in_voltage9_raw", "100"},
      {"in_voltage11_raw", "200"},
      {"in_voltage10_raw", "300"},
      {"in_voltage8_raw", "400"},
      {"in_voltage12_raw", "1000"},
  };
  for (const auto& [file, text] : readings) spec.files[xadc + file] = std::string(text) + "\n";
  spec.files[led_trigger_file("led8")] = "mmc0";
  spec.files[led_trigger_file("led9")] = "heartbeat";
}

}  // namespace sim::files
