// The devices of the simulated board that the platform calls route to, in lookup order.
#include "devices.h"

#include "devices/state_file_device.h"
#include "state/board_files.h"

namespace sim {

Device& uio_device();
Device& serial_device();
Device& spidev_device();
Device& i2c_device();
Device& xadc_device();
Device& led_trigger_device();
Device& devmem_device();

namespace {

// Never destroyed, like the list below: devices still answer while the process exits.
Device& eeprom_device() {
  static auto* device = new StateFileDevice("eeprom", "/sys/bus/i2c/devices/0-0050/eeprom", files::kEeprom);
  return *device;
}

Device& devicetree_device() {
  static auto* device = new StateFileDevice(
      "devicetree", "/sys/firmware/devicetree/base/reserved-memory/buffer@1000000/reg", files::kReservedMemoryNode);
  return *device;
}

}  // namespace

const std::vector<Device*>& devices() {
  static const auto* all = new std::vector<Device*>{
      &uio_device(),  &eeprom_device(), &serial_device(),      &spidev_device(),     &i2c_device(),
      &xadc_device(), &led_trigger_device(), &devicetree_device(), &devmem_device()};
  return *all;
}

}  // namespace sim
