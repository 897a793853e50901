/*
 * Keeps one process-wide callback behind a mutex and calls it with a microsecond count.
 */
#include "platform_hooks.h"

#include <mutex>

namespace sim {

namespace {

struct Hook {
  std::mutex mutex;
  std::function<void(unsigned)> function;
};

Hook& hook() {
  static Hook h;
  return h;
}

}  // namespace

void set_sleep_hook(std::function<void(unsigned)> function) {
  std::lock_guard lock(hook().mutex);
  hook().function = std::move(function);
}

void run_sleep_hook(unsigned microseconds) {
  // Calling a copy outside the lock lets the callback replace the hook without deadlock.
  std::function<void(unsigned)> function;
  {
    std::lock_guard lock(hook().mutex);
    function = hook().function;
  }
  if (function) function(microseconds);
}

}  // namespace sim
