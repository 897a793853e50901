// The board API's facade: start-up, reset and release of the register blocks,
// status texts and version.
#include "hl_api.h"

#include "hl_hw_calib.h"

#include "common.h"
#include "daisy.h"
#include "generate.h"
#include "hl_hw_profiles.h"
#include "hl_log.h"
#include "housekeeping.h"
#include "oscilloscope.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <source_location>

// The slow-analog block: slow DAC outputs and the analog input words.
struct ams_regset_t;

namespace {

constexpr uint32_t kAmsOffset = 0x400000;
constexpr uint32_t kAmsSize = 0x30;

// 1 while every block is mapped.
int g_api_state = 0;
// Keeps one thread's mapping and another's release from interleaving; the
// calibration load and the reset run outside it.
std::mutex hl_init_mutex;
volatile ams_regset_t* ams = nullptr;
char version[50] = "";

constexpr std::array<const char*, 29> kStatusTexts{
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
    "Unknown error",
    "Error allocate memory",
    "Api not initialized",
    "Execution error",
};

// One step of start-up, reset or release: the text it is logged with and the call.
struct Step {
  const char* text;
  int (*run)();
};

// Mapping, in this order; the text is the message of a failure, with its status.
constexpr std::array<Step, 6> kMapSteps{{
    {"Error open /dev/uio/api. Code:  %d", cmn_Init},
    {"Error init HK. Code: %d", hk_Init},
    {"Error init ams regset. Code:  %d", [] { return cmn_Map(kAmsSize, kAmsOffset, ams); }},
    {"Error init daisy regset. Code:  %d", daisy_Init},
    {"Error init generator regset. Code:  %d",
     [] { return hl_HPIsFastDAC_PresentOrDefault() ? generate_Init() : HL_OK; }},
    {"Error init osc regset. Code:  %d", [] { return osc_Init(hl_HPGetFastADCChannelsCountOrDefault()); }},
}};

// The reset after the digital pins, whose own failure does not stop it.
constexpr std::array<Step, 4> kResetSteps{{
    {"hk_Reset()", hk_Reset},
    {"hl_AOpinReset()", hl_AOpinReset},
    {"hl_GenReset()", [] { return hl_HPIsFastDAC_PresentOrDefault() ? hl_GenReset() : HL_OK; }},
    {"hl_AcqReset()", hl_AcqReset},
}};

// Release, in this order, every step whatever the state.
constexpr std::array<Step, 6> kReleaseSteps{{
    {"osc_Release()", osc_Release},
    {"generate_Release()", generate_Release},
    {"ams_Release()", [] { return cmn_UnmapAndForget(kAmsSize, ams); }},
    {"hk_Release()", hk_Release},
    {"daisy_Release()", daisy_Release},
    {"cmn_Release()", cmn_Release},
}};

// Maps the blocks unless the API is started; the caller's name is on the log line.
int start_when_down(const std::source_location& caller) {
  if (hl_IsApiInit()) return HL_OK;
  const int status = hl_InitAdresses();
  if (status != HL_OK) {
    hl_log::error({"%s returned \"%s\"\n", caller}, "hl_InitAdresses()", hl_GetError(status));
  }
  return status;
}

// A failed reset leaves the API down.
int reset_or_release(const std::source_location& caller) {
  const int status = hl_Reset();
  if (status != HL_OK) {
    hl_log::error({"Error reset regset. Code:  %d", caller}, status);
    hl_Release();
  }
  return status;
}

}  // namespace

int hl_Init() {
  const auto here = std::source_location::current();
  if (const int status = start_when_down(here); status != HL_OK) return status;
  // A calibration that could not be read (defaults installed, 1) ends the start too.
  if (const int status = hl_CalibInit(); status != 0) {
    hl_Release();
    return status;
  }
  return reset_or_release(here);
}

int hl_InitReset(bool reset) {
  const auto here = std::source_location::current();
  if (const int status = start_when_down(here); status != HL_OK) return status;
  return reset ? reset_or_release(here) : HL_OK;
}

int hl_InitAdresses() {
  if (g_api_state) return HL_ERR_OUT_OF_RANGE;
  std::unique_lock lock(hl_init_mutex);
  for (const auto& step : kMapSteps) {
    if (const int status = step.run(); status != HL_OK) {
      hl_log::error(step.text, status);
      lock.unlock();
      hl_Release();
      return status;
    }
  }
  g_api_state = 1;
  return HL_OK;
}

int hl_Reset() {
  hl_DpinReset();
  for (const auto& step : kResetSteps) {
    if (const int status = step.run(); status != HL_OK) {
      hl_log::error("%s returned \"%s\"\n", step.text, hl_GetError(status));
      return status;
    }
  }
  return HL_OK;
}

int hl_Release() {
  const std::lock_guard lock(hl_init_mutex);
  for (const auto& step : kReleaseSteps) {
    if (const int status = step.run(); status != HL_OK) {
      hl_log::error("%s returned \"%s\"", step.text, hl_GetError(status));
    }
  }
  g_api_state = 0;
  return HL_OK;
}

int hl_IsApiInit() { return g_api_state; }

const char* hl_GetVersion() {
  std::snprintf(version, sizeof version, "%s (%s)", HL_RELEASE_VERSION, HL_BUILD_TAG);
  return version;
}

const char* hl_GetError(int errorCode) {
  const auto index = static_cast<unsigned>(errorCode);
  return index < kStatusTexts.size() ? kStatusTexts[index] : "Unknown error";
}

int hl_EnableDebugReg() {
  cmn_enableDebugReg();
  return HL_OK;
}

// Reset steps of parts whose logic is not built yet: each leaves its part as it is.

int hl_DpinReset() { return HL_OK; }

int hl_AOpinReset() { return HL_OK; }

int hl_GenReset() { return HL_OK; }

int hl_AcqReset() { return HL_OK; }
