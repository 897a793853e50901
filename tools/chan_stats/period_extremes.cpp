/*
 * Cuts a sample stream into periods at each rise above 0 and averages the extremes of the closed
 * ones; a period still open at the end is not counted.
 */
#include "period_extremes.h"

void PeriodExtremes::add(float sample) {
  const bool positive = sample > 0.0f;
  if (positive && !previous_positive_) {
    if (in_period_) {
      sum_of_maxima_ += max_;
      sum_of_minima_ += min_;
      ++periods_;
    }
    in_period_ = true;
    max_ = sample;
    min_ = sample;
  } else if (in_period_) {
    if (sample > max_) max_ = sample;
    if (sample < min_) min_ = sample;
  }
  previous_positive_ = positive;
}

float PeriodExtremes::mean(double sum) const {
  if (periods_ == 0) return 0.0f;
  return static_cast<float>(sum) / static_cast<float>(periods_);
}
