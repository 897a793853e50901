// The ring read-out's cost per sample, in counts and in volts with calibration,
// beside the plainest loop that converts the same words. The ring is a plain
// 16384-word array standing in for the mapped block.
//
//   cmake -S . -B build/bench -DHL_BENCH=ON -DHL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/bench --target acq_readout_bench && build/bench/bench/acq_readout_bench
#include "acq_readout.h"
#include "convert.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kSamples = 16384;
constexpr uint8_t kBits = 14;
// A calibration of about 0.99 with an offset, as a board leaves production.
constexpr uint_gain_calib_t kCalibration{32440, 32768, 15, -12};

// Words of a 14-bit converter, half of them negative.
std::vector<uint32_t> ring_words() {
  std::vector<uint32_t> ring(kSamples);
  for (uint32_t i = 0; i < kSamples; ++i) ring[i] = (i * 2654435761u) & 0x3FFF;
  return ring;
}

void ReadOutCounts(benchmark::State& state) {
  const auto ring = ring_words();
  std::vector<int16_t> out(kSamples);
  const acq_readout::Counts counts{convert_detail::code_mask(kBits), kBits, kCalibration};
  for (auto _ : state) {
    acq_readout::counts(ring.data(), 11, kSamples, true, counts, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}

void MinimalCounts(benchmark::State& state) {
  const auto ring = ring_words();
  const volatile uint32_t* words = ring.data();
  std::vector<int16_t> out(kSamples);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kSamples; ++i) {
      out[i] = static_cast<int16_t>(cmn_CalibCntsSigned(words[(11 + i) & 0x3FFF] & 0x3FFF, kBits, kCalibration.gain,
                                                        kCalibration.base, kCalibration.offset));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}

void ReadOutVolts(benchmark::State& state) {
  const auto ring = ring_words();
  std::vector<float> out(kSamples);
  const acq_readout::Volts volts{convert_detail::code_mask(kBits), kBits, 1.0f, 1.0f, 0.0f, kCalibration};
  for (auto _ : state) {
    acq_readout::volts(ring.data(), 11, kSamples, volts, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}

void MinimalVolts(benchmark::State& state) {
  const auto ring = ring_words();
  const volatile uint32_t* words = ring.data();
  std::vector<float> out(kSamples);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kSamples; ++i) {
      out[i] = cmn_convertToVoltSigned(words[(11 + i) & 0x3FFF] & 0x3FFF, kBits, 1.0f, kCalibration.gain,
                                       kCalibration.base, kCalibration.offset);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}

// The fixed-count runs are for instruction counts under callgrind:
//   valgrind --tool=callgrind --toggle-collect='*ReadOutCounts*' \
//     build/bench/bench/acq_readout_bench --benchmark_filter='ReadOutCounts/iterations:256'
// gives the instructions of 256 read-outs of 16384 samples.
BENCHMARK(ReadOutCounts);
BENCHMARK(MinimalCounts);
BENCHMARK(ReadOutVolts);
BENCHMARK(MinimalVolts);
BENCHMARK(ReadOutCounts)->Iterations(256);
BENCHMARK(MinimalCounts)->Iterations(256);
BENCHMARK(ReadOutVolts)->Iterations(256);
BENCHMARK(MinimalVolts)->Iterations(256);

}  // namespace

BENCHMARK_MAIN();
