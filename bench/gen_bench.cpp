// Waveform synthesis against the transcendental calls it cannot avoid, and a
// whole generator reset on the simulated board.
//
//   cmake -S . -B build/bench -G Ninja -DHL_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/bench --target gen_synthesis_bench gen_reset_bench
//   build/bench/bench/gen_synthesis_bench
//   build/bench/bench/gen_reset_bench
// Instruction counts (the functions below are kept out of line); a minimum time
// of 0 runs one iteration, each repetition one more:
//   valgrind --tool=callgrind --toggle-collect='*synthesize_all_shapes*'
//     build/bench/bench/gen_synthesis_bench --benchmark_filter=AllShapes --benchmark_min_time=0
// (one command line; likewise *compute_all_shapes*, *sinf_loop*, *sine_only*, *sine_computed* and, in
// gen_reset_bench, *generator_reset*). The first call in a process computes the kept tables it uses;
// --benchmark_repetitions=11 less one call, over 10, gives the cost of each later call.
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

// One table of every shape as the channel logic gets it: the shapes without
// parameters from their kept tables, the others computed.
[[gnu::noinline]] void synthesize_all_shapes(float* buffer) {
  for (const hl_waveform_t kept : {HL_GEN_WAVE_SINE, HL_GEN_WAVE_TRIANGLE, HL_GEN_WAVE_RAMP_UP,
                                   HL_GEN_WAVE_RAMP_DOWN, HL_GEN_WAVE_DC, HL_GEN_WAVE_DC_NEG}) {
    benchmark::DoNotOptimize(synthesis_fixedTable(kept));
  }
  synthesis_PWM(1, 0.3f, buffer, kN);
  synthesis_square(1, 1000, 1, 1, buffer, kN);
  synthesis_sweep(1, 1000, 100, 10000, 0, HL_GEN_SWEEP_LOG, HL_GEN_SWEEP_DIR_UP_DOWN, buffer, kN);
}

// Every shape computed afresh: what the kept tables cost once per process.
[[gnu::noinline]] void compute_all_shapes(float* buffer) {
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

[[gnu::noinline]] const float* sine_only() { return synthesis_fixedTable(HL_GEN_WAVE_SINE); }

[[gnu::noinline]] void sine_computed(float* buffer) { synthesis_sin(1, buffer, kN); }

void BM_SynthesisAllShapes(benchmark::State& state) {
  std::vector<float> buffer(kN);
  for (auto _ : state) {
    synthesize_all_shapes(buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_ComputeAllShapes(benchmark::State& state) {
  std::vector<float> buffer(kN);
  for (auto _ : state) {
    compute_all_shapes(buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_SynthesisSine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sine_only());
}

void BM_ComputeSine(benchmark::State& state) {
  std::vector<float> buffer(kN);
  for (auto _ : state) {
    sine_computed(buffer.data());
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
BENCHMARK(BM_ComputeAllShapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SynthesisSine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeSine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SinfLoop)->Unit(benchmark::kMicrosecond);

#else
// Ten syntheses of each channel's table and every register write, through the
// simulator's register look-ups.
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
