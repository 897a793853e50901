#pragma once
// The board API's status texts and the log line of a step that failed. Every unit
// of the API reports through here, the facade included, whose hl_GetError answers
// with these texts.

#include <source_location>

namespace hl_status {

// The text of a status; 25 and every value outside 0-28, negative ones included,
// read "Unknown error".
const char* text(int status);

// The call a failed step made, as text (for example "hk_Reset()"), together with
// the place that reports it: by default the caller of log_failed, whose function,
// file and line the log line then names.
struct Call {
  const char* text;
  std::source_location where;
  // NOLINTNEXTLINE(google-explicit-constructor): lets callers pass the plain text.
  constexpr Call(const char* call, std::source_location loc = std::source_location::current())
      : text(call), where(loc) {}
};

// Steps report with a message that ends in a newline of its own, so an empty line
// follows the log line; release reports without it.
enum class Ending { newline, none };

// "[E]" line "<call> returned "<status text>"".
void log_failed(Call call, int status, Ending ending = Ending::newline);

}  // namespace hl_status
