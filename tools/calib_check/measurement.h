#pragma once
// What calib_check makes of its captures: per capture the mean of the samples above
// 0 V and their deviation, averaged over sliding windows of the last captures, with
// the extremes seen over the whole run and the status line due every 11 captures.

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>

class Measurement {
 public:
  // One triggered pass: the read's status and the samples it delivered (volts,
  // oldest first). A read that failed is no capture: nothing is counted and no
  // line is due. Otherwise gives the status line due after this capture, if any.
  std::optional<std::string> pass(int read_status, std::span<const float> samples);

  // The averaged deviation of the last capture; 0 before the first.
  float last_deviation() const { return last_deviation_; }

 private:
  void add_capture(std::span<const float> samples);
  std::string status_line() const;

  std::deque<float> means_;
  std::deque<float> deviations_;
  float highest_ = 0.0f;
  float lowest_ = 0.0f;
  float min_deviation_ = 1000000.0f;
  float max_deviation_ = 0.0f;
  float averaged_mean_ = 0.0f;
  float last_deviation_ = 0.0f;
  int counter_ = 0;
};

// The float sum of a window, front to back; the window is taken by value, as a
// copy that the sum empties.
float sumQueue(std::deque<float> queue);
