#pragma once
// A single-channel I2C DAC of the 8, 10 or 12-bit family. The object holds the
// chip's volatile and EEPROM configuration and code as last read; the setters
// change only the object, writeConfig sends level and configuration.
//
// Configuration bits: 0 gain (0 = 1x, 1 = 2x), 1-2 power-down (0 = powered),
// 3-4 reference (0 = the supply).

#include <cstdint>
#include <string>

namespace HL_MCP47X6 {

enum mcp47x6_model : int32_t {
  MCP4706 = 0,  // 8 bits
  MCP4716 = 1,  // 10 bits
  MCP4726 = 2,  // 12 bits
};

class mcp47x6 {
 public:
  mcp47x6(mcp47x6_model model, const char* devicePath, uint8_t address = 0x60);
  mcp47x6(const mcp47x6&) = delete;
  mcp47x6& operator=(const mcp47x6&) = delete;

  bool readConfig();
  bool writeConfig();
  bool writeConfigAll();

  void setGain(uint8_t gain);
  uint8_t getGain() const;
  uint8_t getGainEeprom() const;
  // Power-down and reference are given in place: 0, 2, 4, 6 and 0, 8, 16, 24.
  void setPowerDown(uint8_t powerDown);
  uint8_t getPowerDown() const;
  uint8_t getPowerDownEeprom() const;
  void setVReference(uint8_t reference);
  uint8_t getVReferenc() const;
  uint8_t getVReferencEeprom() const;
  void setOutputLevel(uint16_t level);
  uint16_t getOutputLevel() const;
  uint16_t getOutputLevelEeprom() const;
  uint16_t getMaxLevel() const;

 private:
  // Selects the chip with forced binding; the caller holds the driver lock.
  bool select() const;

  mcp47x6_model m_model;
  uint8_t m_address;
  std::string m_devicePath;
  uint8_t m_config = 0;
  uint8_t m_eepromConfig = 0;
  uint16_t m_level = 0;
  uint16_t m_eepromLevel = 0;
};

}  // namespace HL_MCP47X6
