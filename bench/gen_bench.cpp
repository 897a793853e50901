// Waveform synthesis against the transcendental calls it cannot avoid, and a
// whole generator reset on the simulated board.
//
//   cmake -S . -B build/bench -DHL_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/bench --target gen_synthesis_bench gen_reset_bench
//   build/bench/bench/gen_synthesis_bench
//   build/bench/bench/gen_reset_bench
// Instruction counts of one call each (the functions below are kept out of line):
//   valgrind --tool=callgrind --toggle-collect='*synthesize_all_shapes*'
//     build/bench/bench/gen_synthesis_bench --benchmark_filter=AllShapes --benchmark_min_time=1x
// (one command line; likewise *sinf_loop*, *sine_only* and, in gen_reset_bench, *generator_reset*)
#include "gen_handler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#if defined(HL_BENCH_RESET)
#include "hl_api.h"
#include "hl_hw_calib.h"
#include "sim/board.h"
#endif

namespace {

#if !defined(HL_BENCH_RESET)
constexpr uint16_t kN = 16384;

// One table of every shape the synthesis computes.
[[gnu::noinline]] void synthesize_all_shapes(float* buffer) {
  synthesis_sin(1, buffer, kN);
  synthesis_triangle(1, buffer, kN);
  synthesis_rampUp(1, buffer, kN);
  synthesis_rampDown(1, buffer, kN);
  synthesis_DC(1, buffer, kN);
  synthesis_DC_NEG(1, buffer, kN);
  synthesis_PWM(1, 0.3f, buffer, kN);
  synthesis_square(1, 1000, 1, 1, buffer, kN);
  synthesis_sweep(1, 1000, 100, 10000, 0, HL_GEN_SWEEP_LOG, HL_GEN_SWEEP_DIR_UP_DOWN, buffer, kN);
}

// The floor: libm's single-precision sine over one table.
[[gnu::noinline]] void sinf_loop(float* buffer) {
  for (uint16_t i = 0; i < kN; ++i) buffer[i] = std::sin(static_cast<float>(i) * 6.2831853f / kN);
}

[[gnu::noinline]] void sine_only(float* buffer) { synthesis_sin(1, buffer, kN); }

void BM_SynthesisAllShapes(benchmark::State& state) {
  std::vector<float> buffer(kN);
  for (auto _ : state) {
    synthesize_all_shapes(buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_SynthesisSine(benchmark::State& state) {
  std::vector<float> buffer(kN);
  for (auto _ : state) {
    sine_only(buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_SinfLoop(benchmark::State& state) {
  std::vector<float> buffer(kN);
  for (auto _ : state) {
    sinf_loop(buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
}

BENCHMARK(BM_SynthesisAllShapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SynthesisSine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SinfLoop)->Unit(benchmark::kMicrosecond);

#else
// Ten syntheses of each table and every register write, through the simulator's
// register look-ups.
[[gnu::noinline]] int generator_reset() { return hl_GenReset(); }

void BM_GenReset(benchmark::State& state) {
  auto board = sim::board().nominal_calibration().build();
  if (hl_InitReset(false) != 0) state.SkipWithError("the API did not start");
  hl_CalibInit();
  for (auto _ : state) benchmark::DoNotOptimize(generator_reset());
  hl_Release();
}
BENCHMARK(BM_GenReset)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
