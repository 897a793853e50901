#pragma once
// Every generator entry point with what it asks before the logic, each called once
// with plain arguments; its outputs land in one Out, so a test can see that a
// refused call left them alone.
#include "hl_api.h"

#include <cstdint>

namespace genentries {

// What each entry point asks before the logic: the profile guard, or nothing (the
// logic's own feature test, or none).
enum class Guard { dac, load, dma, gain, temperature, dump };

// Values an entry point must not touch when it refuses.
struct Out {
  float f = -7.5f;
  int i = -7;
  uint32_t u = 7777;
  bool b = true;
  double d = -7.25;
  uint32_t length = 9;
  float samples[4] = {-1, -1, -1, -1};
  bool operator==(const Out&) const = default;
};

struct Entry {
  const char* name;
  Guard guard;
  bool takes_channel;
  bool cached;  // answers from the cache alone, also with the API down
  int (*call)(hl_channel_t, Out&);
};

inline float kSamples[4] = {0.1f, 0.2f, 0.3f, 0.4f};

inline const Entry kEntries[] = {
    {"hl_GenReset", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenReset(); }},
    {"hl_GenOutDisable", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenOutDisable(c); }},
    {"hl_GenOutEnable", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenOutEnable(c); }},
    {"hl_GenOutIsEnabled", Guard::dac, true, false, [](hl_channel_t c, Out& o) { return hl_GenOutIsEnabled(c, &o.b); }},
    {"hl_GenOutEnableSync", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenOutEnableSync(true); }},
    {"hl_GenAmp", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenAmp(c, 0.1f); }},
    {"hl_GenGetAmp", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetAmp(c, &o.f); }},
    {"hl_GenOffset", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenOffset(c, 0); }},
    {"hl_GenGetOffset", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetOffset(c, &o.f); }},
    {"hl_GenSetAmplitudeAndOffsetOrigin", Guard::dac, true, false,
     [](hl_channel_t c, Out&) { return hl_GenSetAmplitudeAndOffsetOrigin(c); }},
    {"hl_GenFreq", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenFreq(c, 1000); }},
    {"hl_GenFreqDirect", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenFreqDirect(c, 1000); }},
    {"hl_GenGetFreq", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetFreq(c, &o.f); }},
    {"hl_GenSweepStartFreq", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenSweepStartFreq(c, 100); }},
    {"hl_GenGetSweepStartFreq", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetSweepStartFreq(c, &o.f); }},
    {"hl_GenSweepEndFreq", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenSweepEndFreq(c, 100); }},
    {"hl_GenGetSweepEndFreq", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetSweepEndFreq(c, &o.f); }},
    {"hl_GenPhase", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenPhase(c, 10); }},
    {"hl_GenGetPhase", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetPhase(c, &o.f); }},
    {"hl_GenWaveform", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenWaveform(c, 2); }},
    {"hl_GenGetWaveform", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetWaveform(c, &o.i); }},
    {"hl_GenSweepMode", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenSweepMode(c, 1); }},
    {"hl_GenGetSweepMode", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetSweepMode(c, &o.i); }},
    {"hl_GenSweepDir", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenSweepDir(c, 1); }},
    {"hl_GenGetSweepDir", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetSweepDir(c, &o.i); }},
    {"hl_GenArbWaveform", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenArbWaveform(c, kSamples, 4); }},
    {"hl_GenArbWaveformNP", Guard::dac, true, false,
     [](hl_channel_t c, Out&) { return hl_GenArbWaveformNP(c, kSamples, 4); }},
    {"hl_GenGetArbWaveform", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetArbWaveform(c, o.samples, 3, &o.length); }},
    {"hl_GenGetArbWaveformNP", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetArbWaveformNP(c, o.samples, 3, &o.length); }},
    {"hl_GenDutyCycle", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenDutyCycle(c, 0.3f); }},
    {"hl_GenGetDutyCycle", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetDutyCycle(c, &o.f); }},
    {"hl_GenRiseTime", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenRiseTime(c, 2); }},
    {"hl_GenGetRiseTime", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetRiseTime(c, &o.f); }},
    {"hl_GenFallTime", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenFallTime(c, 2); }},
    {"hl_GenGetFallTime", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetFallTime(c, &o.f); }},
    {"hl_GenBurstLastValue", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenBurstLastValue(c, 0.1f); }},
    {"hl_GenGetBurstLastValue", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetBurstLastValue(c, &o.f); }},
    {"hl_GenSetInitGenValue", Guard::dac, true, false,
     [](hl_channel_t c, Out&) { return hl_GenSetInitGenValue(c, 0.1f); }},
    {"hl_GenGetInitGenValue", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetInitGenValue(c, &o.f); }},
    {"hl_GenMode", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenMode(c, 1); }},
    {"hl_GenGetMode", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetMode(c, &o.i); }},
    {"hl_GenBurstCount", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenBurstCount(c, 2); }},
    {"hl_GenGetBurstCount", Guard::dac, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetBurstCount(c, &o.i); }},
    {"hl_GenBurstRepetitions", Guard::dac, true, false,
     [](hl_channel_t c, Out&) { return hl_GenBurstRepetitions(c, 2); }},
    {"hl_GenGetBurstRepetitions", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetBurstRepetitions(c, &o.i); }},
    {"hl_GenBurstPeriod", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenBurstPeriod(c, 0); }},
    {"hl_GenGetBurstPeriod", Guard::dac, true, true,
     [](hl_channel_t c, Out& o) { return hl_GenGetBurstPeriod(c, &o.u); }},
    {"hl_GenTriggerSource", Guard::dac, true, false, [](hl_channel_t c, Out&) { return hl_GenTriggerSource(c, 2); }},
    {"hl_GenGetTriggerSource", Guard::dac, true, false,
     [](hl_channel_t c, Out& o) { return hl_GenGetTriggerSource(c, &o.i); }},
    {"hl_GenTriggerOnly", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenTriggerOnly(HL_CH_1); }},
    {"hl_GenTriggerOnlyBoth", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenTriggerOnlyBoth(); }},
    {"hl_GenSynchronise", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenSynchronise(); }},
    {"hl_GenResetTrigger", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenResetTrigger(HL_CH_1); }},
    {"hl_GenResetChannelSM", Guard::dac, false, false, [](hl_channel_t, Out&) { return hl_GenResetChannelSM(HL_CH_1); }},
    {"hl_GenSetExtTriggerDebouncerUs", Guard::dac, false, false,
     [](hl_channel_t, Out&) { return hl_GenSetExtTriggerDebouncerUs(1); }},
    {"hl_GenGetExtTriggerDebouncerUs", Guard::dac, false, false,
     [](hl_channel_t, Out& o) { return hl_GenGetExtTriggerDebouncerUs(&o.d); }},
    {"hl_GenSetGainOut", Guard::gain, true, false, [](hl_channel_t c, Out&) { return hl_GenSetGainOut(c, 0); }},
    {"hl_GenGetGainOut", Guard::gain, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetGainOut(c, &o.i); }},
    {"hl_GenSetLoadMode", Guard::load, true, false, [](hl_channel_t c, Out&) { return hl_GenSetLoadMode(c, 0); }},
    {"hl_GenGetLoadMode", Guard::load, true, true, [](hl_channel_t c, Out& o) { return hl_GenGetLoadMode(c, &o.i); }},
    {"hl_SetEnableTempProtection", Guard::temperature, true, false,
     [](hl_channel_t c, Out&) { return hl_SetEnableTempProtection(c, true); }},
    {"hl_GetEnableTempProtection", Guard::temperature, true, false,
     [](hl_channel_t c, Out& o) { return hl_GetEnableTempProtection(c, &o.b); }},
    {"hl_SetLatchTempAlarm", Guard::temperature, true, false,
     [](hl_channel_t c, Out&) { return hl_SetLatchTempAlarm(c, true); }},
    {"hl_GetLatchTempAlarm", Guard::temperature, true, false,
     [](hl_channel_t c, Out& o) { return hl_GetLatchTempAlarm(c, &o.b); }},
    {"hl_GetRuntimeTempAlarm", Guard::temperature, true, false,
     [](hl_channel_t c, Out& o) { return hl_GetRuntimeTempAlarm(c, &o.b); }},
    {"hl_GenAxiSetEnable", Guard::dma, true, false, [](hl_channel_t c, Out&) { return hl_GenAxiSetEnable(c, false); }},
    {"hl_GenAxiGetEnable", Guard::dma, true, false, [](hl_channel_t c, Out& o) { return hl_GenAxiGetEnable(c, &o.b); }},
    {"hl_GenAxiReserveMemory", Guard::dma, true, false,
     [](hl_channel_t c, Out&) { return hl_GenAxiReserveMemory(c, 0x1000000, 0x1000080); }},
    {"hl_GenAxiReleaseMemory", Guard::dma, true, false, [](hl_channel_t c, Out&) { return hl_GenAxiReleaseMemory(c); }},
    {"hl_GenAxiWriteWaveform", Guard::dma, true, false,
     [](hl_channel_t c, Out&) { return hl_GenAxiWriteWaveform(c, kSamples, 4); }},
    {"hl_GenAxiSetDecimationFactor", Guard::dma, true, false,
     [](hl_channel_t c, Out&) { return hl_GenAxiSetDecimationFactor(c, 2); }},
    {"hl_GenAxiGetDecimationFactor", Guard::dma, true, false,
     [](hl_channel_t c, Out& o) { return hl_GenAxiGetDecimationFactor(c, &o.u); }},
    {"hl_PrintAsgRegset", Guard::dump, false, false, [](hl_channel_t, Out&) { return hl_PrintAsgRegset(); }},
};

}  // namespace genentries
