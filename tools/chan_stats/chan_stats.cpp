// chan_stats: the averaged per-period maxima and minima of both columns of a
// two-column sample file.
#include "options.h"
#include "period_extremes.h"
#include "sample_reader.h"

#include <cstdio>
#include "hl_platform.h"

#include <memory>

namespace {

void UsingArgs(const char* program) { std::printf("Usage with file: %s -f FILE_NAME\n", program); }

}  // namespace

int main(int argc, char** argv) {
  char** const end = argv + argc;
  if (!cmdOptionExists(argv, end, "-f")) {
    UsingArgs(argc > 0 ? argv[0] : "");
    return 255;
  }
  // "-f" as the last argument names no file; that is refused like a file that
  // cannot be opened.
  const char* const name = getCmdOption(argv, end, "-f", 0);
  const platform::Stream file(name ? std::fopen(name, "r") : nullptr);
  if (!file) {
    std::fputs("We can't open the file.", stdout);
    return 1;
  }

  SampleReader reader(file.get());
  PeriodExtremes channel1;
  PeriodExtremes channel2;
  float first = 0.0f;
  float second = 0.0f;
  while (reader.next(first, second)) {
    channel1.add(first);
    channel2.add(second);
  }
  std::printf("CH1Max=%f CH2Max=%f CH1Min=%f CH2Min=%f\n", channel1.mean_of_maxima(), channel2.mean_of_maxima(),
              channel1.mean_of_minima(), channel2.mean_of_minima());
  return 0;
}
