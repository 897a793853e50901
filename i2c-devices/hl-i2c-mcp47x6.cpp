#include "hl-i2c-mcp47x6.h"

#include "chip_select.h"
#include "hl_hw.h"

#include <mutex>

namespace HL_MCP47X6 {

namespace {

// Held from the device selection to the last transfer of one class operation.
std::mutex g_mcp_i2c_mutex;

constexpr uint8_t kConfigBits = 0x1F;
constexpr uint8_t kGainBit = 0x01;
constexpr uint8_t kPowerDownBits = 0x06;
constexpr uint8_t kReferenceBits = 0x18;
constexpr uint8_t kReadCommand = 0x00;
constexpr int kReadLength = 8;
constexpr uint8_t kWriteVolatileConfig = 0x80;
constexpr uint8_t kWriteAll = 0x60;

// How each model lays out its code: in a read answer, in the fast volatile write
// and in the write-all word.
struct ModelFormat {
  uint16_t max_level;
  int answer_size;     // bytes a read must deliver
  int read_shift;      // of the two-byte code in an answer; 0 = one byte
  int upper_shift;     // code bits in the command byte of the fast write
  int data_shift;      // left shift of the code into the fast write's data byte
  int word_shift;      // of the code in the write-all word
};

constexpr ModelFormat kModels[] = {
    {255, 4, 0, -1, 0, 8},
    {1023, 6, 6, 6, 2, 6},
    {4095, 6, 4, 8, 0, 4},
};
// Any other model has no code: only the two configuration bytes are read.
constexpr ModelFormat kUnknownModel{0, 4, -1, -1, -1, 0};

constexpr const ModelFormat& format(mcp47x6_model model) {
  return model >= MCP4706 && model <= MCP4726 ? kModels[model] : kUnknownModel;
}

constexpr uint16_t swap_bytes(uint16_t word) { return static_cast<uint16_t>((word << 8) | (word >> 8)); }

}  // namespace

mcp47x6::mcp47x6(mcp47x6_model model, const char* devicePath, uint8_t address)
    : m_model(model), m_address(address), m_devicePath(devicePath) {}

bool mcp47x6::select() const { return select_chip(m_devicePath.c_str(), m_address); }

bool mcp47x6::readConfig() {
  std::lock_guard lock(g_mcp_i2c_mutex);
  if (!select()) return false;
  const ModelFormat& f = format(m_model);
  uint8_t b[kReadLength] = {};
  int length = kReadLength;
  // Only a full answer is taken: a short one would leave bytes never delivered.
  if (hl_I2C_SMBUS_ReadBuffer(kReadCommand, b, &length) != HL_HW_OK || length < f.answer_size) return false;
  m_config = b[0] & kConfigBits;
  if (f.read_shift < 0) {
    m_eepromConfig = b[3] & kConfigBits;
  } else if (f.read_shift == 0) {
    m_level = b[1];
    m_eepromConfig = b[2] & kConfigBits;
    m_eepromLevel = b[3];
  } else {
    m_level = static_cast<uint16_t>(((b[1] * 256 + b[2]) >> f.read_shift) & f.max_level);
    m_eepromConfig = b[3] & kConfigBits;
    m_eepromLevel = static_cast<uint16_t>(((b[4] * 256 + b[5]) >> f.read_shift) & f.max_level);
  }
  return true;
}

bool mcp47x6::writeConfig() {
  std::lock_guard lock(g_mcp_i2c_mutex);
  if (!select()) return false;
  const ModelFormat& f = format(m_model);
  // Fast write: power-down bits and the upper code bits in the command byte.
  const uint8_t upper = f.upper_shift < 0 ? 0 : static_cast<uint8_t>((m_level >> f.upper_shift) & 0x0F);
  const uint8_t command = static_cast<uint8_t>(((m_config << 3) & 0x30) | upper);
  const uint8_t data = f.data_shift < 0 ? 0 : static_cast<uint8_t>((m_level << f.data_shift) & 0xFF);
  // The configuration goes out even when the code did not.
  const bool level_sent = hl_I2C_SMBUS_Write(command, data) == HL_HW_OK;
  const bool config_sent = hl_I2C_SMBUS_WriteCommand(static_cast<uint8_t>(kWriteVolatileConfig | (m_config & kConfigBits))) == HL_HW_OK;
  return level_sent && config_sent;
}

bool mcp47x6::writeConfigAll() {
  std::lock_guard lock(g_mcp_i2c_mutex);
  if (!select()) return false;
  const ModelFormat& f = format(m_model);
  const auto word = static_cast<uint16_t>(f.max_level == 0 ? 0 : m_level << f.word_shift);
  // SMBus sends a word low byte first; the chip takes the upper code bits first.
  return hl_I2C_SMBUS_WriteWord(static_cast<uint8_t>(kWriteAll | m_config), swap_bytes(word)) == HL_HW_OK;
}

void mcp47x6::setGain(uint8_t gain) { m_config = static_cast<uint8_t>((m_config & ~kGainBit) | (gain & kGainBit)); }
uint8_t mcp47x6::getGain() const { return m_config & kGainBit; }
uint8_t mcp47x6::getGainEeprom() const { return m_eepromConfig & kGainBit; }

void mcp47x6::setPowerDown(uint8_t powerDown) {
  m_config = static_cast<uint8_t>((powerDown & kPowerDownBits) | (m_config & ~kPowerDownBits));
}
uint8_t mcp47x6::getPowerDown() const { return m_config & kPowerDownBits; }
uint8_t mcp47x6::getPowerDownEeprom() const { return m_eepromConfig & kPowerDownBits; }

void mcp47x6::setVReference(uint8_t reference) {
  m_config = static_cast<uint8_t>((reference & kReferenceBits) | (m_config & ~kReferenceBits));
}
uint8_t mcp47x6::getVReferenc() const { return m_config & kReferenceBits; }
uint8_t mcp47x6::getVReferencEeprom() const { return m_eepromConfig & kReferenceBits; }

void mcp47x6::setOutputLevel(uint16_t level) { m_level = level; }
uint16_t mcp47x6::getOutputLevel() const { return m_level; }
uint16_t mcp47x6::getOutputLevelEeprom() const { return m_eepromLevel; }

uint16_t mcp47x6::getMaxLevel() const { return format(m_model).max_level; }

}  // namespace HL_MCP47X6
