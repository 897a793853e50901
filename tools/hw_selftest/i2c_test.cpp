// The I2C test: writes "*TEST*" to the start of the EEPROM at 0x51 and reads it back.
#include "hl_hw.h"
#include "hl_platform.h"
#include "report.h"
#include "selftests.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kAddress = 0x51;
// The EEPROM finishes its internal write cycle well within this.
constexpr useconds_t kWriteCycleMicroseconds = 1000000;
constexpr char kPattern[] = "*TEST*";
constexpr int kPatternLength = sizeof kPattern - 1;

bool write(const Report& report, std::uint8_t* buffer, int length) {
  return report.check(hl_I2C_IOCTL_WriteBuffer(buffer, length) == HL_HW_OK,
                      with_number("Test hl_I2C_IOCTL_WriteBuffer %d", length));
}

}  // namespace

int testI2C(bool verbose) {
  const Report report(verbose);
  char dev[] = "/dev/i2c-0";
  if (hl_I2C_InitDevice(dev, kAddress) != HL_HW_OK) {
    std::fputs("Hl hl_I2C_InitDevice failed!\n", stderr);
    return -1;
  }
  report.line("Init I2C [OK]\n");
  if (!report.check(hl_I2C_setForceMode(true) == HL_HW_OK, "Test hl_I2C_setForceMode")) return -1;
  bool force = false;
  if (!report.check(hl_I2C_getForceMode(&force) == HL_HW_OK && force, "Test hl_I2C_getForceMode")) return -1;
  int address = 0;
  if (!report.check(hl_I2C_getDevAddress(&address) == HL_HW_OK && address == kAddress,
                    "Test hl_I2C_getDevAddress")) {
    return -1;
  }

  // The word address 0 in front of the pattern: two bytes that start as blanks so
  // that the text's length counts them, then become zeros.
  char text[] = "  *TEST*";
  const int length = static_cast<int>(std::strlen(text));
  auto* const buffer = reinterpret_cast<std::uint8_t*>(text);
  buffer[0] = 0;
  buffer[1] = 0;
  if (!write(report, buffer, length)) return -1;
  platform::usleep(kWriteCycleMicroseconds);
  // The address alone sets the EEPROM's pointer back to the start.
  buffer[0] = 0;
  buffer[1] = 0;
  if (!write(report, buffer, 2)) return -1;
  platform::usleep(kWriteCycleMicroseconds);

  std::uint8_t read_back[kPatternLength] = {};
  if (!report.check(hl_I2C_IOCTL_ReadBuffer(read_back, kPatternLength) == HL_HW_OK,
                    with_number("Test hl_I2C_IOCTL_ReadBuffer %d", kPatternLength))) {
    return -1;
  }
  const bool same = std::memcmp(read_back, kPattern, kPatternLength) == 0;
  return report.check(same, "Test Compare read/write from eeprom") ? 0 : -1;
}
