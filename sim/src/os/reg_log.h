#pragma once
// The register-access log: one line on channel "reg" per product read or write of
// a register in the maps a test chose. The FPGA models' own accesses bypass it.

#include "fpga/fpga.h"

#include <cstdint>

namespace sim {

// `value` is what the read answered or what the write stores.
void log_register_access(const RegisterSite& site, std::uint32_t value, bool write);

}  // namespace sim
