#pragma once
// Helpers shared by the peripheral library's and the chip drivers' tests.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>


#include "hltest.h"

namespace periph_testing {

using Lines = std::vector<std::string>;

using hltest::open_descriptors;

// Whether `body` finishes in time on a thread of its own; a body stuck on a lock
// is left behind rather than hanging the test.
inline bool completes_within(std::function<void()> body, std::chrono::milliseconds limit) {
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  auto state = std::make_shared<Done>();
  std::thread([state, body = std::move(body)] {
    body();
    std::lock_guard lock(state->mutex);
    state->done = true;
    state->cv.notify_all();
  }).detach();
  std::unique_lock lock(state->mutex);
  return state->cv.wait_for(lock, limit, [&] { return state->done; });
}

}  // namespace periph_testing
