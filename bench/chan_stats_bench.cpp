// chan_stats' reading against a plain fscanf("%f %f") loop over the same large
// sample file, and the two must agree on every pair.
//
//   cmake -S . -B build/bench -DHL_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/bench --target chan_stats_bench && build/bench/bench/chan_stats_bench
#include "sample_reader.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace {

std::string g_path;
std::size_t g_bytes = 0;

// Two channels of a noisy sine, as a capture writes them: "%.6f %.6f" a line.
void write_samples(const std::string& path, std::size_t lines) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) std::abort();
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-0.05, 0.05);
  for (std::size_t i = 0; i < lines; ++i) {
    const double phase = static_cast<double>(i) * 0.0314;
    std::fprintf(file, "%.6f %.6f\n", 1.2 * std::sin(phase) + noise(random), 0.8 * std::cos(phase) + noise(random));
  }
  g_bytes = static_cast<std::size_t>(std::ftell(file));
  std::fclose(file);
}

// A checksum over the bits of every pair; the count goes in the high bits.
template <typename Read>
std::uint64_t digest(Read read) {
  std::FILE* file = std::fopen(g_path.c_str(), "r");
  if (!file) std::abort();
  std::uint64_t sum = 0;
  std::uint64_t count = 0;
  float a = 0.0f;
  float b = 0.0f;
  auto next = read(file);
  while (next(a, b)) {
    sum = sum * 31 + std::bit_cast<std::uint32_t>(a) * 7 + std::bit_cast<std::uint32_t>(b);
    ++count;
  }
  std::fclose(file);
  return sum ^ (count << 40);
}

auto with_fscanf(std::FILE* file) {
  return [file](float& a, float& b) { return std::fscanf(file, "%f %f", &a, &b) == 2; };
}

auto with_reader(std::FILE* file) {
  return [reader = std::make_shared<SampleReader>(file)](float& a, float& b) { return reader->next(a, b); };
}

void FscanfLoop(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(digest(with_fscanf));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_bytes));
}

void SampleReaderLoop(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(digest(with_reader));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_bytes));
}

BENCHMARK(FscanfLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(SampleReaderLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/chan_stats_bench-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return 1;
  ::close(fd);
  g_path = pattern;
  write_samples(g_path, 2000000);
  if (digest(with_fscanf) != digest(with_reader)) {
    std::fprintf(stderr, "the two readings differ\n");
    ::unlink(g_path.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ::unlink(g_path.c_str());
  return 0;
}
