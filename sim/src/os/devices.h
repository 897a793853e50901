#pragma once
// Every device of the simulated board, in the order a path is looked up.

#include "devices/device.h"

#include <vector>

namespace sim {

const std::vector<Device*>& devices();

}  // namespace sim
