// The XADC's IIO attribute files: files of the state directory's xadc/ folder.
#include "state_file_device.h"
#include "state/periph_files.h"

#include <string>

namespace sim {

Device& xadc_device() {
  static StateFileDevice device("xadc", "/sys/devices/soc0/axi/83c00000.xadc_wiz/iio:device1/",
                                std::string(files::kXadcDir) + "/", true);
  return device;
}

}  // namespace sim
