#include "fpga.h"

namespace sim {

std::uint32_t Fpga::read(const RegisterSite& site) {
  return block_model(site.map).read(site, site.block[site.offset / 4]);
}

void Fpga::write(const RegisterSite& site, std::uint32_t value) { block_model(site.map).write(site, value); }

Fpga& fpga() {
  static Fpga instance;
  return instance;
}

BlockModel& block_model(int map) {
  // Housekeeping, slow analog and daisy chain are plain memory; the generator and
  // acquisition blocks gain their models with their register layers.
  (void)map;
  static BlockModel plain;
  return plain;
}

}  // namespace sim
