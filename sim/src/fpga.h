#pragma once
// The FPGA behind the mapped register blocks. It runs synchronously inside the
// register accessors, in the caller's thread: a write may start an action, a read
// returns what the hardware would show. Blocks without a model are plain memory.

#include <cstdint>
#include <optional>

namespace sim {

struct RegisterSite {
  int map;                        // UIO map index of the block
  std::uint32_t offset;           // byte offset of the register in the block
  volatile std::uint32_t* block;  // start of this process' mapping of the block
};

// Locates a register inside the mapped blocks of this process.
std::optional<RegisterSite> find_register(const volatile void* address);

// What one register block does beyond storing words.
class BlockModel {
 public:
  virtual ~BlockModel() = default;
  // The value software reads; `stored` is the word in the block.
  virtual std::uint32_t read(const RegisterSite& /*site*/, std::uint32_t stored) { return stored; }
  // Stores a word written by software; hardware-owned bits and command bits are the
  // model's to keep or clear.
  virtual void write(const RegisterSite& site, std::uint32_t value) {
    site.block[site.offset / 4] = value;
  }
};

class Fpga {
 public:
  std::uint32_t read(const RegisterSite& site);
  void write(const RegisterSite& site, std::uint32_t value);
};

Fpga& fpga();

// The model of one UIO map (never null: plain memory when nothing more is modelled).
BlockModel& block_model(int map);

}  // namespace sim
