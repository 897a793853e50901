// What the simulated board costs per capture: a tool's capture loop reads the
// 16384 words of a ring through the register accessors, and an acquisition model
// evaluates the input over a decimation (131072 evaluations at decimation 8).
//
//   cmake -S . -B build/bench -DHL_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/bench --target sim_fpga_bench && build/bench/bench/sim_fpga_bench
#include "hl_platform.h"
#include "sim/board.h"
#include "fpga/signal_path.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <vector>

namespace {

constexpr std::size_t kRingWords = 16384;
constexpr std::size_t kBlockBytes = 0x30000;

// The acquisition block of a fresh board, mapped as the product maps it.
class MappedBlock {
 public:
  MappedBlock() : board_(sim::board().build()) {
    fd_ = platform::open("/dev/uio/api", O_RDWR | O_SYNC);
    base_ = platform::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 1 * platform::page_size());
    if (base_ == MAP_FAILED) std::abort();
  }
  ~MappedBlock() {
    platform::munmap(base_, kBlockBytes);
    platform::close(fd_);
  }
  MappedBlock(const MappedBlock&) = delete;
  MappedBlock& operator=(const MappedBlock&) = delete;
  volatile std::uint32_t* ring() const { return static_cast<volatile std::uint32_t*>(base_) + 0x10000 / 4; }
  sim::Board& board() { return board_; }

 private:
  sim::Board board_;
  int fd_ = -1;
  void* base_ = MAP_FAILED;
};

void RingReadThroughTheAccessor(benchmark::State& state) {
  MappedBlock block;
  volatile std::uint32_t* ring = block.ring();
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kRingWords; ++i) sum += platform::reg_read(&ring[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRingWords));
}
BENCHMARK(RingReadThroughTheAccessor);

void RingWriteThroughTheAccessor(benchmark::State& state) {
  MappedBlock block;
  volatile std::uint32_t* ring = block.ring();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kRingWords; ++i) platform::reg_write(&ring[i], static_cast<std::uint32_t>(i));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRingWords));
}
BENCHMARK(RingWriteThroughTheAccessor);

// The test kit's read of a whole ring, as tests compare captures.
void RingReadByTheTestKit(benchmark::State& state) {
  MappedBlock block;
  for (auto _ : state) benchmark::DoNotOptimize(block.board().read_block(1, 0x10000, kRingWords));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRingWords));
}
BENCHMARK(RingReadByTheTestKit);

// One capture of 16384 samples at decimation 8 with averaging, from a sine and
// from the looped-back generator.
void CaptureBatch(benchmark::State& state, sim::Signal signal) {
  auto board = sim::board().model("BRISCA_KA_v1.1").input(0, signal).build();
  const sim::InputPath path(0);
  std::vector<std::int32_t> codes(kRingWords);
  std::uint64_t first = 0;
  for (auto _ : state) {
    path.batch(first, 8, true, codes);
    first += 8 * kRingWords;
    benchmark::DoNotOptimize(codes.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRingWords * 8));
}
BENCHMARK_CAPTURE(CaptureBatch, sine, sim::Signal{sim::Shape::sine, 0.5, 1e3, 0, 0});
BENCHMARK_CAPTURE(CaptureBatch, generator, sim::Signal{sim::Shape::generator, 0, 0, 0, 0});

}  // namespace

BENCHMARK_MAIN();
