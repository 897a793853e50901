/*
 * Gathers the simulated devices, each behind an accessor function declared here, into one fixed
 * list of pointers.
 */
#include "board_files.h"
#include "device.h"
#include "state_file_device.h"

namespace sim {

Device& uio_device();
Device& serial_device();
Device& spidev_device();
Device& i2c_device();
Device& xadc_device();
Device& led_trigger_device();

namespace {

Device& eeprom_device() {
  static StateFileDevice device("eeprom", "/sys/bus/i2c/devices/0-0050/eeprom", files::kEeprom);
  return device;
}

}  // namespace

const std::vector<Device*>& devices() {
  // Built on the first call, which constructs the devices through their accessors, so start-up
  // order between files does not matter.
  static const std::vector<Device*> all{&uio_device(), &eeprom_device(), &serial_device(), &spidev_device(),
                                        &i2c_device(), &xadc_device(), &led_trigger_device()};
  return all;
}

}  // namespace sim
