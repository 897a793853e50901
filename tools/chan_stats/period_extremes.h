#pragma once
// Per-period extremes of one channel, taken in a single pass with a little state.
//
// A period runs from the first positive sample after a rising zero crossing up to
// and including the last non-positive sample before the next one; samples before
// the first crossing and after the last belong to no period. 0 counts as
// negative, and so does NaN, which never becomes an extreme.

#include <cstdint>

class PeriodExtremes {
 public:
  void add(float sample);

  // Mean of the per-period maxima (minima): the sum in double precision, rounded to
  // single precision, divided by the number of periods; 0 without a whole period.
  float mean_of_maxima() const { return mean(sum_of_maxima_); }
  float mean_of_minima() const { return mean(sum_of_minima_); }

 private:
  float mean(double sum) const;

  bool previous_positive_ = true;  // the first sample can end no crossing
  bool in_period_ = false;
  float max_ = 0.0f;
  float min_ = 0.0f;
  double sum_of_maxima_ = 0.0;
  double sum_of_minima_ = 0.0;
  std::uint64_t periods_ = 0;
};
