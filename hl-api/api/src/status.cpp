/*
 * Maps a status number to a fixed English text and logs failed calls with that same text, so log
 * lines and direct lookups agree.
 */
#include "status.h"

#include "hl_log.h"

#include <array>

namespace hl_status {

namespace {

constexpr const char* kUnknown = "Unknown error";

// The position is the status number, so entries must keep their order; the filler at 25 keeps
// "Error allocate memory" at 26.
constexpr std::array<const char*, 29> kTexts{
    "OK",
    "Failed to Open EEPROM Device.",
    "Failed to open memory device.",
    "Failed to close memory device.",
    "Failed to map memory device.",
    "Failed to unmap memory device.",
    "Value out of range.",
    "LED input direction is not valid.",
    "Modifying read only filed is not allowed.",
    "Writing to input pin is not valid.",
    "Invalid Pin number.",
    "Uninitialized Input Argument.",
    "Failed to Find Calibration Parameters.",
    "Failed to Read Calibration Parameters.",
    "Buffer too small",
    "Invalid parameter value",
    "Unsupported Feature",
    "Data not normalized",
    "Failed to open bus",
    "Failed to close bus",
    "Failed to acquire bus access",
    "Failed to read from the bus",
    "Failed to write to the bus",
    "Extension module not connected",
    "Command not supported",
    kUnknown,
    "Error allocate memory",
    "Api not initialized",
    "Execution error",
};

}  // namespace

const char* text(int status) {
  // A negative status wraps to a huge unsigned value, -1 to 4294967295, so the one upper bound
  // check rejects it too.
  const auto index = static_cast<unsigned>(status);
  return index < kTexts.size() ? kTexts[index] : kUnknown;
}

void log_failed(Call call, int status, Ending ending) {
  // Passing call.where makes the line name the reporting caller; the default location would name
  // this function.
  hl_log::error({ending == Ending::newline ? "%s returned \"%s\"\n" : "%s returned \"%s\"", call.where}, call.text,
                text(status));
}

}  // namespace hl_status
