#include "hl-i2c-max7311.h"

#include "chip_select.h"
#include "hl_hw.h"
#include "hl_log.h"
#include "hl_platform.h"

#include <array>
#include <climits>
#include <cstdio>
#include <mutex>
#include <optional>

namespace {

constexpr const char* kBus = "/dev/i2c-0";
constexpr uint8_t kAddress = 0x20;
constexpr uint8_t kAddressKD12 = 0x21;
constexpr const char* kKD12 = "BRISCA_KD_v1.2";

// Expander registers: output ports and configuration of pins 0-7 and 8-15, time-out.
constexpr uint8_t kOutput0 = 0x02;
constexpr uint8_t kOutput1 = 0x03;
constexpr uint8_t kConfig0 = 0x06;
constexpr uint8_t kConfig1 = 0x07;
constexpr uint8_t kTimeout = 0x08;

// The relays' pin pairs for channel selectors 1 and 2.
struct Relay {
  uint16_t channel1;
  uint16_t channel2;
};
constexpr Relay kCoupling{0x000C, 0x0003};
constexpr Relay kAttenuator{0x00C0, 0x0030};
constexpr Relay kGain{0x0C00, 0x0300};

uint8_t g_I2C_address = 0;
int g_sleep_time = 50000;
// Held from the device selection to the last transfer of one operation.
std::mutex g_max_i2c_mutex;

// The output register holding a mask's pins and the mask within it. Pin groups
// use the limit 0xFF, single pins 0x80; for one-pin masks both agree.
struct PinRegister {
  uint8_t reg;
  uint8_t mask;
};
constexpr PinRegister pin_register(uint16_t mask, uint16_t limit) {
  return mask > limit ? PinRegister{kOutput1, static_cast<uint8_t>(mask >> 8)}
                      : PinRegister{kOutput0, static_cast<uint8_t>(mask)};
}

// Value 0 drives the upper pin of each pair, 1 the lower one, anything else neither.
constexpr uint8_t pattern(int value) {
  return value == 0 ? 0xAA : value == 1 ? 0x55 : 0x00;
}

// Selects the expander and reads one of its registers; the caller holds the lock.
std::optional<uint8_t> select_and_read(const char* device, uint8_t addr, uint8_t reg) {
  uint8_t value = 0;
  if (!select_chip(device, addr) || hl_I2C_SMBUS_Read(reg, &value) != HL_HW_OK) return std::nullopt;
  return value;
}

// Rewrites the register holding some pins with what `update` makes of its old
// byte and the pins' mask within it.
template <typename Update>
int rewrite(const char* device, uint8_t addr, PinRegister pins, Update update) {
  std::lock_guard lock(g_max_i2c_mutex);
  const auto old = select_and_read(device, addr, pins.reg);
  if (!old) return -1;
  return hl_I2C_SMBUS_Write(pins.reg, static_cast<uint8_t>(update(*old, pins.mask))) == HL_HW_OK ? 0 : -1;
}

int pulse(const Relay& relay, int channel, int value) {
  if (channel != 1 && channel != 2) return -1;
  const uint16_t mask = channel == 1 ? relay.channel1 : relay.channel2;
  if (setPIN_GROUP(mask, value) != 0) return -1;
  platform::usleep(static_cast<useconds_t>(g_sleep_time));
  return setPIN_GROUP(mask, -1) != 0 ? -1 : 0;
}

}  // namespace

std::string exec(const char* command) {
  std::string output;
  FILE* pipe = platform::popen(command, "r");
  if (!pipe) {
    hl_log::error_bare("popen() failed!");
    return output;
  }
  char piece[128];
  while (std::fgets(piece, sizeof piece, pipe)) output += piece;
  platform::pclose(pipe);
  return output;
}

uint8_t getDefaultAddress() {
  if (g_I2C_address != 0) return g_I2C_address;
  // Chosen once: a tool that cannot start leaves the default for the process.
  g_I2C_address = kAddress;
  if (exec("fw_printenv -n hw_rev").find(kKD12) != std::string::npos) g_I2C_address = kAddressKD12;
  return g_I2C_address;
}

int setPIN_GROUP_EX(const char* device, uint8_t addr, uint16_t mask, int value) {
  return rewrite(device, addr, pin_register(mask, 0xFF),
                 [&](uint8_t old, uint8_t bits) { return (pattern(value) & bits) | (old & ~bits); });
}

int setPIN_GROUP(uint16_t mask, int value) { return setPIN_GROUP_EX(kBus, getDefaultAddress(), mask, value); }

int setPIN_EX(const char* device, uint8_t addr, uint16_t mask, int value) {
  // Sets the masked bits for value 1 and clears them for value 0.
  const unsigned all_of_value = 0u - static_cast<unsigned>(value);
  return rewrite(device, addr, pin_register(mask, 0x80),
                 [&](uint8_t old, uint8_t bits) { return old ^ ((all_of_value ^ old) & bits); });
}

int setPIN(uint16_t mask, int value) { return setPIN_EX(kBus, getDefaultAddress(), mask, value); }

int getPIN_EX(const char* device, uint8_t addr, uint16_t mask) {
  const PinRegister pins = pin_register(mask, 0x80);
  std::lock_guard lock(g_max_i2c_mutex);
  const auto current = select_and_read(device, addr, pins.reg);
  if (!current) return -1;
  return (*current & pins.mask) != 0 ? 1 : 0;
}

int getPIN(uint16_t mask) { return getPIN_EX(kBus, getDefaultAddress(), mask); }

int initController(const char* device, uint8_t addr) {
  std::lock_guard lock(g_max_i2c_mutex);
  if (!select_chip(device, addr)) return 0;
  // Every transfer runs even after one failed, so the outputs end low where they can.
  bool ok = true;
  const auto write = [&](uint8_t reg, uint8_t value) { ok = (hl_I2C_SMBUS_Write(reg, value) == HL_HW_OK) && ok; };
  // The value-0 coil of every relay pair at once, then all pins outputs and low.
  write(kOutput0, 0xAA);
  write(kOutput1, 0xAA);
  platform::usleep(static_cast<useconds_t>(g_sleep_time));
  constexpr std::array<uint8_t, 4> kCleared{kOutput0, kOutput1, kConfig0, kConfig1};
  for (const uint8_t reg : kCleared) write(reg, 0);
  for (const uint8_t reg : kCleared) {
    uint8_t value = 0xFF;
    ok = (hl_I2C_SMBUS_Read(reg, &value) == HL_HW_OK && value == 0) && ok;
  }
  return ok ? 1 : 0;
}

int initControllerDefault() { return initController(kBus, getDefaultAddress()); }

int hl_initController() { return initControllerDefault(); }

int setSleepTime(int ms) {
  // Zero, negative or overflowing pulse lengths would leave a coil driven: refused,
  // the current length stays and is answered.
  const long long microseconds = static_cast<long long>(ms) * 1000;
  if (ms <= 0 || microseconds > INT_MAX) return g_sleep_time;
  g_sleep_time = static_cast<int>(microseconds);
  return g_sleep_time;
}

int hl_setSleepTime(int ms) { return setSleepTime(ms); }

int hl_check() {
  const uint8_t addr = getDefaultAddress();
  if (addr == kAddressKD12) return 0;
  std::lock_guard lock(g_max_i2c_mutex);
  return select_and_read(kBus, addr, kTimeout).value_or(255);
}

int hl_setAC_DC(int channel, int value) { return pulse(kCoupling, channel, value); }
int hl_setAttenuator(int channel, int value) { return pulse(kAttenuator, channel, value); }
int hl_setGainOut(int channel, int value) { return pulse(kGain, channel, value); }
