// A differential target: each input is a sample file. The sample reader, with its
// usual buffer and with small ones that cut tokens at every kind of place, must
// give the pairs a plain fscanf("%f %f") loop gives over the same bytes, bit for
// bit and up to the same place, and the per-period statistics of those pairs must
// equal the ones a direct reading of the rules computes.
#include "period_extremes.h"
#include "sample_reader.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<float, float>>;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "chan_stats fuzz: %s\n", what);
  std::abort();
}

// The bytes as a file; fmemopen refuses an empty buffer, so an empty input is a
// stream over a one-byte buffer of which nothing is read.
std::FILE* open_bytes(const std::uint8_t* data, std::size_t size) {
  static char empty = 0;
  void* bytes = size > 0 ? const_cast<std::uint8_t*>(data) : static_cast<void*>(&empty);
  std::FILE* file = size > 0 ? ::fmemopen(bytes, size, "r") : ::fmemopen(bytes, 1, "r");
  if (!file) fail("cannot open the bytes as a stream");
  if (size == 0) std::fgetc(file);
  return file;
}

Pairs scan_with_library(const std::uint8_t* data, std::size_t size) {
  Pairs pairs;
  std::FILE* file = open_bytes(data, size);
  float a = 0.0f;
  float b = 0.0f;
  while (std::fscanf(file, "%f %f", &a, &b) == 2) pairs.emplace_back(a, b);
  std::fclose(file);
  return pairs;
}

Pairs scan_with_reader(const std::uint8_t* data, std::size_t size, std::size_t buffer) {
  Pairs pairs;
  std::FILE* file = open_bytes(data, size);
  SampleReader reader(file, buffer);
  float a = 0.0f;
  float b = 0.0f;
  while (reader.next(a, b)) pairs.emplace_back(a, b);
  if (reader.next(a, b)) fail("a stopped reader read on");
  std::fclose(file);
  return pairs;
}

bool same_bits(const Pairs& x, const Pairs& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::bit_cast<std::uint32_t>(x[i].first) != std::bit_cast<std::uint32_t>(y[i].first) ||
        std::bit_cast<std::uint32_t>(x[i].second) != std::bit_cast<std::uint32_t>(y[i].second)) {
      return false;
    }
  }
  return true;
}

// The rules read directly: find each rising crossing (a non-positive sample
// followed by a positive one), take the extreme of the samples from one crossing's
// positive sample up to the next crossing's non-positive one, and average.
float reference_mean(const std::vector<float>& samples, bool maxima) {
  const auto sign = [](float s) { return s > 0.0f ? 1 : -1; };
  std::vector<std::size_t> crossings;
  for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
    if (sign(samples[i]) == -1 && sign(samples[i + 1]) == 1) crossings.push_back(i);
  }
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
    float extreme = samples[crossings[k] + 1];
    for (std::size_t i = crossings[k] + 1; i <= crossings[k + 1]; ++i) {
      if (maxima ? samples[i] > extreme : samples[i] < extreme) extreme = samples[i];
    }
    sum += extreme;
    ++count;
  }
  return count == 0 ? 0.0f : static_cast<float>(sum) / static_cast<float>(count);
}

void check_statistics(const Pairs& pairs) {
  PeriodExtremes first;
  PeriodExtremes second;
  std::vector<float> column1;
  std::vector<float> column2;
  for (const auto& [a, b] : pairs) {
    first.add(a);
    second.add(b);
    column1.push_back(a);
    column2.push_back(b);
  }
  const float got[4] = {first.mean_of_maxima(), second.mean_of_maxima(), first.mean_of_minima(),
                        second.mean_of_minima()};
  const float want[4] = {reference_mean(column1, true), reference_mean(column2, true),
                         reference_mean(column1, false), reference_mean(column2, false)};
  for (int i = 0; i < 4; ++i) {
    if (std::bit_cast<std::uint32_t>(got[i]) != std::bit_cast<std::uint32_t>(want[i])) {
      fail("the statistics differ from the rules");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Pairs library = scan_with_library(data, size);
  // The smallest buffer, one that is no power of two, and the usual one.
  for (const std::size_t buffer : {std::size_t{128}, std::size_t{131}, SampleReader::kDefaultBuffer}) {
    if (!same_bits(scan_with_reader(data, size, buffer), library)) fail("the reader differs from the fscanf loop");
  }
  check_statistics(library);
  return 0;
}
