// The boot loader's environment tool. Only "fw_printenv -n hw_rev" exists: it
// prints the configured "fw_env.hw_rev" text (default: the board's model) and a
// newline, or nothing for an empty text. With "fw_env.start=fail" it cannot be
// started. Every command asked for is logged on channel "exec"; nothing real runs.
#include "platform_hooks.h"
#include "state/state.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace sim {

FILE* run_command(const char* command, const char* mode) {
  if (!command || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  auto& state = State::get();
  state.log("exec", command);
  if (std::string_view(command) != "fw_printenv -n hw_rev" || std::string_view(mode) != "r") {
    errno = ENOENT;
    return nullptr;
  }
  if (state.config("fw_env.start") == "fail") {
    errno = EAGAIN;
    return nullptr;
  }
  const std::string value = state.config("fw_env.hw_rev").value_or(state.config("model").value_or(""));
  FILE* pipe = std::tmpfile();
  if (!pipe) return nullptr;
  if (!value.empty()) {
    std::fputs(value.c_str(), pipe);
    std::fputc('\n', pipe);
  }
  std::rewind(pipe);
  return pipe;
}

}  // namespace sim
