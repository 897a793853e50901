// The board API's facade: start-up, reset and release of the register blocks,
// status texts and version.
#include "hl_api.h"

#include "hl_hw_calib.h"

#include "common.h"
#include "daisy.h"
#include "gen_handler.h"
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

// The reset step asks the profile as well; this guard is the entry point's own.
int hl_GenReset() { return hl_HPIsFastDAC_PresentOrDefault() ? gen_SetDefaultValues() : HL_ERR_NOT_SUPPORTED; }

int hl_AcqReset() { return HL_OK; }

// Generator entry points: each asks the profile for the feature it needs, then
// hands its arguments to the generator logic unchanged.

namespace {

bool has_fast_dac() { return hl_HPIsFastDAC_PresentOrDefault(); }
bool has_load_switch() { return hl_HPGetIsDAC50OhmModeOrDefault(); }
bool has_dma() { return hl_HPGetIsDMAinv0_94OrDefault(); }

}  // namespace

int hl_GenOutDisable(hl_channel_t channel) { return has_fast_dac() ? gen_Disable(channel) : HL_ERR_NOT_SUPPORTED; }

int hl_GenOutEnable(hl_channel_t channel) { return has_fast_dac() ? gen_Enable(channel) : HL_ERR_NOT_SUPPORTED; }

int hl_GenOutIsEnabled(hl_channel_t channel, bool* value) { return has_fast_dac() ? gen_IsEnable(channel, value) : HL_ERR_NOT_SUPPORTED; }

int hl_GenOutEnableSync(bool enable) { return has_fast_dac() ? gen_EnableSync(enable) : HL_ERR_NOT_SUPPORTED; }

int hl_GenAmp(hl_channel_t channel, float amplitude) { return has_fast_dac() ? gen_setAmplitude(channel, amplitude) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetAmp(hl_channel_t channel, float* amplitude) { return has_fast_dac() ? gen_getAmplitude(channel, amplitude) : HL_ERR_NOT_SUPPORTED; }

int hl_GenOffset(hl_channel_t channel, float offset) { return has_fast_dac() ? gen_setOffset(channel, offset) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetOffset(hl_channel_t channel, float* offset) { return has_fast_dac() ? gen_getOffset(channel, offset) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSetAmplitudeAndOffsetOrigin(hl_channel_t channel) { return has_fast_dac() ? gen_setAmplitudeAndOffsetOrigin(channel) : HL_ERR_NOT_SUPPORTED; }

int hl_GenFreq(hl_channel_t channel, float frequency) { return has_fast_dac() ? gen_setFrequency(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

int hl_GenFreqDirect(hl_channel_t channel, float frequency) { return has_fast_dac() ? gen_setFrequencyDirect(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetFreq(hl_channel_t channel, float* frequency) { return has_fast_dac() ? gen_getFrequency(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSweepStartFreq(hl_channel_t channel, float frequency) { return has_fast_dac() ? gen_setSweepStartFrequency(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetSweepStartFreq(hl_channel_t channel, float* frequency) { return has_fast_dac() ? gen_getSweepStartFrequency(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSweepEndFreq(hl_channel_t channel, float frequency) { return has_fast_dac() ? gen_setSweepEndFrequency(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetSweepEndFreq(hl_channel_t channel, float* frequency) { return has_fast_dac() ? gen_getSweepEndFrequency(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

int hl_GenPhase(hl_channel_t channel, float phase) { return has_fast_dac() ? gen_setPhase(channel, phase) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetPhase(hl_channel_t channel, float* phase) { return has_fast_dac() ? gen_getPhase(channel, phase) : HL_ERR_NOT_SUPPORTED; }

int hl_GenWaveform(hl_channel_t channel, hl_waveform_t type) { return has_fast_dac() ? gen_setWaveform(channel, type) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetWaveform(hl_channel_t channel, hl_waveform_t* type) { return has_fast_dac() ? gen_getWaveform(channel, type) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSweepMode(hl_channel_t channel, hl_gen_sweep_mode_t mode) { return has_fast_dac() ? gen_setSweepMode(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetSweepMode(hl_channel_t channel, hl_gen_sweep_mode_t* mode) { return has_fast_dac() ? gen_getSweepMode(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSweepDir(hl_channel_t channel, hl_gen_sweep_dir_t mode) { return has_fast_dac() ? gen_setSweepDir(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetSweepDir(hl_channel_t channel, hl_gen_sweep_dir_t* mode) { return has_fast_dac() ? gen_getSweepDir(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenArbWaveform(hl_channel_t channel, float* waveform, uint32_t length) { return has_fast_dac() ? gen_setArbWaveform(channel, waveform, length) : HL_ERR_NOT_SUPPORTED; }

int hl_GenArbWaveformNP(hl_channel_t channel, float* np_buffer, uint32_t size) { return hl_GenArbWaveform(channel, np_buffer, size); }

int hl_GenGetArbWaveform(hl_channel_t channel, float* waveform, uint32_t size, uint32_t* length) {
  if (!has_fast_dac()) return HL_ERR_NOT_SUPPORTED;
  // The logic reads the capacity from *length and leaves the stored length there.
  *length = size;
  return gen_getArbWaveform(channel, waveform, length);
}

int hl_GenGetArbWaveformNP(hl_channel_t channel, float* np_buffer, uint32_t size, uint32_t* length) { return hl_GenGetArbWaveform(channel, np_buffer, size, length); }

int hl_GenDutyCycle(hl_channel_t channel, float ratio) { return has_fast_dac() ? gen_setDutyCycle(channel, ratio) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetDutyCycle(hl_channel_t channel, float* ratio) { return has_fast_dac() ? gen_getDutyCycle(channel, ratio) : HL_ERR_NOT_SUPPORTED; }

int hl_GenRiseTime(hl_channel_t channel, float time) { return has_fast_dac() ? gen_setRiseTime(channel, time) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetRiseTime(hl_channel_t channel, float* time) { return has_fast_dac() ? gen_getRiseTime(channel, time) : HL_ERR_NOT_SUPPORTED; }

int hl_GenFallTime(hl_channel_t channel, float time) { return has_fast_dac() ? gen_setFallTime(channel, time) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetFallTime(hl_channel_t channel, float* time) { return has_fast_dac() ? gen_getFallTime(channel, time) : HL_ERR_NOT_SUPPORTED; }

int hl_GenBurstLastValue(hl_channel_t channel, float amplitude) { return has_fast_dac() ? gen_setBurstLastValue(channel, amplitude) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetBurstLastValue(hl_channel_t channel, float* amplitude) { return has_fast_dac() ? gen_getBurstLastValue(channel, amplitude) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSetInitGenValue(hl_channel_t channel, float amplitude) { return has_fast_dac() ? gen_setInitGenValue(channel, amplitude) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetInitGenValue(hl_channel_t channel, float* amplitude) { return has_fast_dac() ? gen_getInitGenValue(channel, amplitude) : HL_ERR_NOT_SUPPORTED; }

int hl_GenMode(hl_channel_t channel, hl_gen_mode_t mode) { return has_fast_dac() ? gen_setGenMode(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetMode(hl_channel_t channel, hl_gen_mode_t* mode) { return has_fast_dac() ? gen_getGenMode(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenBurstCount(hl_channel_t channel, int num) { return has_fast_dac() ? gen_setBurstCount(channel, num) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetBurstCount(hl_channel_t channel, int* num) { return has_fast_dac() ? gen_getBurstCount(channel, num) : HL_ERR_NOT_SUPPORTED; }

int hl_GenBurstRepetitions(hl_channel_t channel, int repetitions) { return has_fast_dac() ? gen_setBurstRepetitions(channel, repetitions) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetBurstRepetitions(hl_channel_t channel, int* repetitions) { return has_fast_dac() ? gen_getBurstRepetitions(channel, repetitions) : HL_ERR_NOT_SUPPORTED; }

int hl_GenBurstPeriod(hl_channel_t channel, uint32_t period) { return has_fast_dac() ? gen_setBurstPeriod(channel, period) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetBurstPeriod(hl_channel_t channel, uint32_t* period) { return has_fast_dac() ? gen_getBurstPeriod(channel, period) : HL_ERR_NOT_SUPPORTED; }

int hl_GenTriggerSource(hl_channel_t channel, hl_trig_src_t src) { return has_fast_dac() ? gen_setTriggerSource(channel, src) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetTriggerSource(hl_channel_t channel, hl_trig_src_t* src) { return has_fast_dac() ? gen_getTriggerSource(channel, src) : HL_ERR_NOT_SUPPORTED; }

int hl_GenTriggerOnly(hl_channel_t channel) { return has_fast_dac() ? gen_TriggerOnly(static_cast<uint32_t>(channel)) : HL_ERR_NOT_SUPPORTED; }

int hl_GenTriggerOnlyBoth() { return has_fast_dac() ? gen_TriggerOnlyBoth() : HL_ERR_NOT_SUPPORTED; }

int hl_GenSynchronise() { return has_fast_dac() ? gen_TriggerSync() : HL_ERR_NOT_SUPPORTED; }

int hl_GenResetTrigger(hl_channel_t channel) { return has_fast_dac() ? gen_Trigger(static_cast<uint32_t>(channel)) : HL_ERR_NOT_SUPPORTED; }

int hl_GenResetChannelSM(hl_channel_t channel) { return has_fast_dac() ? gen_ResetChannelSM(channel) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSetExtTriggerDebouncerUs(double value) { return has_fast_dac() ? gen_SetExtTriggerDebouncerUs(value) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetExtTriggerDebouncerUs(double* value) { return has_fast_dac() ? gen_GetExtTriggerDebouncerUs(value) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSetGainOut(hl_channel_t channel, hl_gen_gain_t mode) { return gen_setGainOut(channel, mode); }

int hl_GenGetGainOut(hl_channel_t channel, hl_gen_gain_t* mode) { return gen_getGainOut(channel, mode); }

int hl_GenSetLoadMode(hl_channel_t channel, hl_gen_load_mode_t mode) { return has_load_switch() ? gen_setLoadMode(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetLoadMode(hl_channel_t channel, hl_gen_load_mode_t* mode) { return has_load_switch() ? gen_getLoadMode(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_SetEnableTempProtection(hl_channel_t channel, bool enable) { return gen_setEnableTempProtection(channel, enable); }

int hl_GetEnableTempProtection(hl_channel_t channel, bool* enable) { return gen_getEnableTempProtection(channel, enable); }

int hl_SetLatchTempAlarm(hl_channel_t channel, bool status) { return gen_setLatchTempAlarm(channel, status); }

int hl_GetLatchTempAlarm(hl_channel_t channel, bool* status) { return gen_getLatchTempAlarm(channel, status); }

int hl_GetRuntimeTempAlarm(hl_channel_t channel, bool* status) { return gen_getRuntimeTempAlarm(channel, status); }

int hl_GenAxiSetEnable(hl_channel_t channel, bool state) { return has_dma() ? gen_axi_SetEnable(channel, state) : HL_ERR_NOT_SUPPORTED; }

int hl_GenAxiGetEnable(hl_channel_t channel, bool* state) { return has_dma() ? gen_axi_GetEnable(channel, state) : HL_ERR_NOT_SUPPORTED; }

int hl_GenAxiReserveMemory(hl_channel_t channel, uint32_t start, uint32_t end) {
  return has_dma() ? gen_axi_ReserveMemory(channel, start, end) : HL_ERR_NOT_SUPPORTED;
}

int hl_GenAxiReleaseMemory(hl_channel_t channel) {
  return has_dma() ? gen_axi_ReleaseMemory(channel) : HL_ERR_NOT_SUPPORTED;
}

int hl_GenAxiSetDecimationFactor(hl_channel_t channel, uint32_t factor) { return has_dma() ? gen_axi_SetDecimation(channel, factor) : HL_ERR_NOT_SUPPORTED; }

int hl_GenAxiGetDecimationFactor(hl_channel_t channel, uint32_t* factor) { return has_dma() ? gen_axi_GetDecimation(channel, factor) : HL_ERR_NOT_SUPPORTED; }

int hl_GenAxiWriteWaveform(hl_channel_t channel, float* np_buffer, uint32_t size) {
  return has_dma() ? gen_axi_WriteWaveform(channel, np_buffer, size) : HL_ERR_NOT_SUPPORTED;
}

int hl_PrintAsgRegset() { return generate_printRegset(); }
