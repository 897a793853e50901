/*
 * Turns each capture into a mean and a deviation of its positive samples and smooths both over
 * sliding windows. pass drops failed reads, hands good ones to add_capture and decides from
 * counter_ whether status_line is due. Windows, extremes and counter live in the object, so one
 * instance has to see the whole run.
 */
#include "measurement.h"

#include <cmath>
#include <cstdio>

namespace {

// The windows average over at most this many captures between passes.
constexpr std::size_t kWindow = 100;
// A status line follows every 11th capture, the first after the 12th.
constexpr int kCapturesPerLine = 10;

float average(const std::deque<float>& window) { return sumQueue(window) / static_cast<float>(window.size()); }

}  // namespace

float sumQueue(std::deque<float> queue) {
  float sum = 0.0f;
  while (!queue.empty()) {
    sum += queue.front();
    queue.pop_front();
  }
  return sum;
}

std::optional<std::string> Measurement::pass(int read_status, std::span<const float> samples) {
  if (read_status != 0) return std::nullopt;
  add_capture(samples);
  std::optional<std::string> line;
  // Tested before the increment: capture 12 finds 11 here and the counter restarts at 1, so
  // capture 23 is next.
  if (counter_ > kCapturesPerLine) {
    line = status_line();
    counter_ = 0;
  }
  ++counter_;
  return line;
}

void Measurement::add_capture(std::span<const float> samples) {
  int positive = 0;
  float sum = 0.0f;
  for (const float sample : samples) {
    if (sample > 0.0f) {
      ++positive;
      sum += sample;
    }
    if (sample > highest_) highest_ = sample;
    if (sample < lowest_) lowest_ = sample;
  }
  const float mean = positive > 0 ? sum / static_cast<float>(positive) : 0.0f;
  // A sum over the samples, deliberately not divided by their number.
  float deviation = 0.0f;
  // Samples 1.0, 0.5 and -1.0 give mean 0.75 and deviation 0.25 + 0.25 = 0.5.
  if (positive > 0) {
    for (const float sample : samples) {
      if (sample > 0.0f) deviation += std::fabs(mean - sample);
    }
  }

  means_.push_back(mean);
  deviations_.push_back(deviation);
  averaged_mean_ = average(means_);
  last_deviation_ = average(deviations_);
  if (means_.size() > kWindow) means_.pop_front();
  // The average was taken before trimming, so a full window spans 101 values. The extremes start
  // with capture 101, which keeps averages over few captures out.
  if (deviations_.size() > kWindow) {
    deviations_.pop_front();
    if (last_deviation_ < min_deviation_) min_deviation_ = last_deviation_;
    if (last_deviation_ > max_deviation_) max_deviation_ = last_deviation_;
  }
}

std::string Measurement::status_line() const {
  char line[256];
  // Still 0 until the extremes start, so the short form is used till then.
  if (max_deviation_ > 0.0f) {
    std::snprintf(line, sizeof line,
                  "avg of maximum value %6.3f deviation %6.3f (MIN %6.3f) - (MAX %6.3f) maximum V %6.3f minimum V %6.3f\r",
                  averaged_mean_, last_deviation_, min_deviation_, max_deviation_, highest_, lowest_);
  } else {
    std::snprintf(line, sizeof line, "avg of maximum value %6.3f deviation %6.3f\r", averaged_mean_, last_deviation_);
  }
  return line;
}
