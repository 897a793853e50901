// The yardstick for chan_stats as a whole program: the same statistics and output
// over a plain fscanf("%f %f") loop. Time both on one large sample file, e.g. six
// million pairs:
//
//   awk 'BEGIN { srand(7); for (i = 0; i < 6000000; i++)
//          printf "%.6f %.6f\n", 1.2 * sin(i * 0.0314) + (rand() - 0.5) / 10,
//                                0.8 * cos(i * 0.0314) + (rand() - 0.5) / 10 }' > /tmp/samples.txt
//   build/bench/bin/chan_stats -f /tmp/samples.txt
//   build/bench/bench/chan_stats_fscanf /tmp/samples.txt
#include "period_extremes.h"

#include <cstdio>

int main(int argc, char** argv) {
  std::FILE* file = argc > 1 ? std::fopen(argv[1], "r") : nullptr;
  if (!file) return 1;
  PeriodExtremes channel1;
  PeriodExtremes channel2;
  float first = 0.0f;
  float second = 0.0f;
  while (std::fscanf(file, "%f %f", &first, &second) == 2) {
    channel1.add(first);
    channel2.add(second);
  }
  std::fclose(file);
  std::printf("CH1Max=%f CH2Max=%f CH1Min=%f CH2Min=%f\n", channel1.mean_of_maxima(), channel2.mean_of_maxima(),
              channel1.mean_of_minima(), channel2.mean_of_minima());
  return 0;
}
