/*
 * Switches and queries two LED-class LEDs through their sysfs trigger files and the Ethernet LEDs
 * through a PHY register. For the first two, a constant record gives the directory and trigger
 * name, and get_state and set_state read or write the trigger file. The Ethernet calls run through
 * phy_read or phy_write into phy_op, which reuses one socket. On both routes a failure reaches the
 * led_ caller as HL_HW_ERR_UNSUPPORTED.
 */
#include "led_system.h"

#include "hl_hw.h"
#include "hl_log.h"
#include "hl_platform.h"
#include "hw_handles.h"

#include <linux/mii.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

// `bracketed` has to be `on` in square brackets: the file lists the available triggers and
// brackets the active one.
struct LedClassLed {
  const char* dir;
  const char* on;         // the trigger that lights it
  const char* bracketed;  // how the trigger list marks that trigger active
};

constexpr LedClassLed mmc_Led{"/sys/devices/platform/led-system/leds/led8", "mmc0", "[mmc0]"};
constexpr LedClassLed heartbeat_Led{"/sys/devices/soc0/led-system-red/leds/led9", "heartbeat", "[heartbeat]"};
constexpr const char* kOff = "none";

constexpr eth_phy_t eth{"eth0", 1, 0x1B};
constexpr uint16_t kEthLedsOn = 0x0F00;

// The socket for MII requests, kept for the life of the process once created.
int sd = -1;

constexpr std::size_t kTriggerPathSize = 256;

// Taking the array by reference keeps its size, so sizeof gives 256 and not the size of a pointer.
void trigger_path(const LedClassLed& led, char (&path)[kTriggerPathSize]) {
  std::snprintf(path, sizeof path, "%s/%s", led.dir, "trigger");
}

// With "none [mmc0] heartbeat" the MMC LED reads as on; with "[none] mmc0 heartbeat" it reads as
// off, although the name is listed.
int get_state(const LedClassLed& led, bool* enable) {
  char path[kTriggerPathSize];
  trigger_path(led, path);
  std::string triggers;
  if (!GetValueFromFile(path, triggers)) return HL_HW_ERR_UNSUPPORTED;
  *enable = triggers.find(led.bracketed) != std::string::npos;
  return HL_HW_OK;
}

int set_state(const LedClassLed& led, bool enable) {
  char path[kTriggerPathSize];
  trigger_path(led, path);
  return SetValueToFile(path, enable ? led.on : kOff) ? HL_HW_OK : HL_HW_ERR_UNSUPPORTED;
}

}  // namespace

// Answers 1 for success and 0 for failure, unlike the HL_HW codes.
int GetValueFromFile(const char* path, std::string& text) {
  const Stream file(platform::fopen(path, "r"));
  if (!file) return 0;
  // The whole list: a long one must not hide the active trigger.
  text.clear();
  char chunk[512];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, n);
  // fread gives 0 both at the end and on an error; only ferror tells them apart.
  return std::ferror(file.get()) ? 0 : 1;
}

int SetValueToFile(const char* path, const char* text) {
  Descriptor file(platform::open(path, O_WRONLY));
  if (!file.valid()) return 0;
  // One write: the kernel takes or refuses the trigger name right there.
  const std::size_t length = std::strlen(text);
  const bool written = platform::write(file.get(), text, length) == static_cast<ssize_t>(length);
  // Closed here and not by the destructor, which would drop the result; this runs even after a
  // failed write.
  const bool closed = file.close() == 0;
  return written && closed ? 1 : 0;
}

int led_GetMMCState(bool* enable) { return get_state(mmc_Led, enable); }
int led_SetMMCState(bool enable) { return set_state(mmc_Led, enable); }
int led_GetHeartBeatState(bool* enable) { return get_state(heartbeat_Led, enable); }
int led_SetHeartBeatState(bool enable) { return set_state(heartbeat_Led, enable); }

// *value is always read as the input and, on success, replaced by the output, so callers must
// initialise it even for a read.
int phy_op(const eth_phy_t& phy, uint16_t* value, unsigned long request) {
  if (sd < 0) {
    sd = platform::socket(AF_INET, SOCK_DGRAM, 0);
    // sd stays negative after a failure, so the next request tries again.
    if (sd < 0) return sd;
  }
  ifreq ifr{};
  std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", phy.name);
  // The MII data lives inside the request itself.
  mii_ioctl_data mii{};
  mii.phy_id = phy.phy;
  mii.reg_num = phy.reg;
  mii.val_in = *value;
  mii.val_out = 0;
  std::memcpy(&ifr.ifr_ifru, &mii, sizeof mii);
  if (platform::ioctl(sd, request, &ifr) != 0) return -errno;
  std::memcpy(&mii, &ifr.ifr_ifru, sizeof mii);
  *value = mii.val_out;
  return 0;
}

int phy_read(uint16_t* value) {
  const int result = phy_op(eth, value, SIOCGMIIREG);
  if (result != 0) hl_log::error_bare("phy_read (%d)", result);
  return result;
}

int phy_write(uint16_t value) {
  const int result = phy_op(eth, &value, SIOCSMIIREG);
  if (result != 0) hl_log::error_bare("phy_write (%d)", result);
  return result;
}

int led_GetEthState(bool* state) {
  uint16_t value = 0;
  if (phy_read(&value) != 0) return HL_HW_ERR_UNSUPPORTED;
  *state = value != 0;
  return HL_HW_OK;
}

int led_SetEthState(bool state) {
  return phy_write(state ? kEthLedsOn : 0) != 0 ? HL_HW_ERR_UNSUPPORTED : HL_HW_OK;
}
