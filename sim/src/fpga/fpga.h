#pragma once
// The FPGA behind the mapped register blocks. It runs synchronously inside the
// register accessors, in the caller's thread: a write may start an action, a read
// returns what the hardware would show. Which models run depends on the board
// (fpga_board.h); blocks without a model are plain memory.
//
// The FPGA has its own view of every block file (and of the reserved memory),
// mapped privately: not a register block of the product, not on any traffic log.
// A model keeps all hardware state in the block words or in a state file, never
// only in process memory, so the next process and the test kit see what the
// hardware shows.

#include "signal_path.h"
#include "board_table/fpga_board.h"
#include "devices/device.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace sim {

// Bits of one register that software cannot simply store.
struct RegisterBits {
  std::uint32_t hardware = 0;  // the hardware's: a write leaves them as they are
  std::uint32_t command = 0;   // write-1 commands: acted on, never stored, read back 0
};

// What one register block does beyond storing words.
class BlockModel {
 public:
  virtual ~BlockModel() = default;
  // The value software reads; `stored` is the word in the block.
  virtual std::uint32_t read(const RegisterSite& /*site*/, std::uint32_t stored) { return stored; }
  // Software wrote `value`. The default stores it (store()); a model that acts on
  // a write stores first, then acts on `value` (command bits included).
  virtual void write(const RegisterSite& site, std::uint32_t value) { store(site, value); }
  // The register's hardware-owned and command bits; none by default.
  virtual RegisterBits bits(const RegisterSite& /*site*/) const { return {}; }

 protected:
  // Stores a software write merged with what the hardware owns: hardware bits keep
  // their stored value, command bits are dropped. Returns the word stored.
  std::uint32_t store(const RegisterSite& site, std::uint32_t value) const;
};

// The generator's model also drives the DAC outputs that the cable loops back.
class GeneratorModel : public BlockModel, public DacOutput {};

class Fpga {
 public:
  Fpga();
  ~Fpga();
  Fpga(const Fpga&) = delete;
  Fpga& operator=(const Fpga&) = delete;

  // The board of the configured model text; nullptr for a text the FPGA does not know.
  const FpgaBoard* board();
  // The model of a UIO map (never null: plain memory when nothing more is modelled).
  BlockModel& model(int map);
  // The generator's outputs; nullptr on a board without a generator.
  DacOutput* dac();
  // The FPGA's own view of block `map` (its whole file, shared with every mapping
  // of it); nullptr for a map that does not exist or cannot be mapped.
  volatile std::uint32_t* block(int map);
  // The FPGA's own view of the board's physical memory (DMA): `length` bytes from
  // physical address `physical` on; nullptr where the memory does not reach.
  volatile std::uint8_t* memory(std::uint64_t physical, std::size_t length);

  // A software access, located by the device layer's find_register.
  std::uint32_t read(const RegisterSite& site);
  void write(const RegisterSite& site, std::uint32_t value);

 private:
  struct Attached;
  // What was built for the state directory attached now; rebuilt after a switch.
  Attached& attached();

  std::unique_ptr<Attached> attached_;
};

Fpga& fpga();

// The model of one UIO map for the current board (never null).
BlockModel& block_model(int map);

}  // namespace sim
