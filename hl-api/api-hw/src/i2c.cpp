/*
 * Holds the selection of one I2C device and forwards every transfer to the helper calls with it.
 * i2c_InitDevice only records node and address, so a node that does not exist shows up at the
 * first transfer, not there. Each transfer first checks that an address was selected and then
 * hands back the helper's status unchanged.
 */
#include "i2c.h"

#include "hl_hw.h"
#include "hl_log.h"
#include "i2c-helper.h"

#include <cstring>
#include <source_location>

namespace {

// The selected device: one library-wide setting, outside the transaction lock.
char g_devicePath[256] = "/dev/i2c-0";
// -1 stands for no address yet; selected ones are 0x03 to 0x77, so the sign tells the two apart.
int g_addr = -1;
bool g_forceMode = false;

constexpr int kFirstAddress = 0x03;
constexpr int kLastAddress = 0x77;

// A transfer needs a selected address; the message names the function asking.
bool address_selected(std::source_location where = std::source_location::current()) {
  if (g_addr >= 0) return true;
  hl_log::error_bare(hl_log::Site("Device address not set.", where));
  return false;
}

// Meant for use after address_selected(), since -1 would come out as 0xFF.
uint8_t address() { return static_cast<uint8_t>(g_addr & 0xFF); }

}  // namespace

// Worked through: 0x02 - 0x03 wraps to 0xFFFFFFFF, above the limit of 0x74, and is refused, while
// 0x77 gives exactly 0x74 and passes.
int i2c_InitDevice(const char* device, int addr) {
  // The difference is taken unsigned, so that negative addresses are out of range
  // too and none can overflow it.
  if (static_cast<unsigned>(addr) - kFirstAddress > static_cast<unsigned>(kLastAddress - kFirstAddress)) {
    hl_log::error_bare("Device address out of range [0x03-0x77].");
    return HL_HW_ERR_I2C_INIT;
  }
  g_addr = addr;
  const std::size_t length = std::strlen(device);
  if (length >= sizeof g_devicePath) return HL_HW_ERR_I2C_INIT;
  std::memcpy(g_devicePath, device, length + 1);
  return HL_HW_OK;
}

// Applies from the next transfer on; with it set, the address is bound through I2C_SLAVE_FORCE,
// which works even where a kernel driver holds it.
int i2c_setForceMode(bool force) {
  g_forceMode = force;
  return HL_HW_OK;
}

bool i2c_getForceMode() { return g_forceMode; }

int i2c_getDevAddress() { return g_addr; }

int i2c_SMBUS_Read(uint8_t reg, uint8_t* value) {
  // The default argument is evaluated at this call, so the log line names this function.
  if (!address_selected()) return HL_HW_ERR_I2C_INIT;
  return i2c_SBMUS_read_byte(g_devicePath, address(), reg, value, g_forceMode);
}

int i2c_SMBUS_ReadWord(uint8_t reg, uint16_t* value) {
  if (!address_selected()) return HL_HW_ERR_I2C_INIT;
  return i2c_SBMUS_read_word(g_devicePath, address(), reg, value, g_forceMode);
}

int i2c_SMBUS_ReadCommand(uint8_t* value) {
  if (!address_selected()) return HL_HW_ERR_I2C_INIT;
  return i2c_SBMUS_read_command(g_devicePath, address(), value, g_forceMode);
}

int i2c_SMBUS_ReadBuffer(uint8_t reg, uint8_t* buffer, int* len) {
  if (!address_selected()) return HL_HW_ERR_I2C_INIT;
  return i2c_SBMUS_read_buffer(g_devicePath, address(), reg, buffer, len, g_forceMode);
}

int i2c_SMBUS_Write(uint8_t reg, uint8_t value) {
  if (!address_selected()) return HL_HW_ERR_I2C_INIT;
  return i2c_SBMUS_write_byte(g_devicePath, address(), reg, value, g_forceMode);
}

int i2c_SMBUS_WriteWord(uint8_t reg, uint16_t value) {
  if (!address_selected()) return HL_HW_ERR_I2C_INIT;
  return i2c_SBMUS_write_word(g_devicePath, address(), reg, value, g_forceMode);
}

int i2c_SMBUS_WriteCommand(uint8_t value) {
  if (!address_selected()) return HL_HW_ERR_I2C_INIT;
  return i2c_SBMUS_write_command(g_devicePath, address(), value, g_forceMode);
}

int i2c_SMBUS_WriteBuffer(uint8_t reg, uint8_t* buffer, int len) {
  if (!address_selected()) return HL_HW_ERR_I2C_INIT;
  return i2c_SBMUS_write_buffer(g_devicePath, address(), reg, buffer, len, g_forceMode);
}

// A bare message without a register number, up to 65535 bytes long.
int i2c_IOCTL_ReadBuffer(uint8_t* buffer, int len) {
  if (!address_selected()) return HL_HW_ERR_I2C_INIT;
  return i2c_IOCTL_read_buffer(g_devicePath, address(), buffer, len, g_forceMode);
}

int i2c_IOCTL_WriteBuffer(uint8_t* buffer, int len) {
  if (!address_selected()) return HL_HW_ERR_I2C_INIT;
  return i2c_IOCTL_write_buffer(g_devicePath, address(), buffer, len, g_forceMode);
}
