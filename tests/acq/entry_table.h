/*
 * Turns the acquisition API into rows a test can loop over: choose rows by guard or block, fill
 * the scratch area with a known byte, run the row, then compare its status and inspect the area.
 * The rows' lambdas capture nothing, so the buffers, counts and buffer set they need are globals,
 * reached through o(), count() and set(). reset_scratch() has to run before a call whose outputs
 * are to be judged, or output of an earlier row is still there. The globals belong to one process,
 * so a test that makes its calls in a child must check them in that child.
 */
#pragma once
// Every acquisition entry point with the profile feature that guards it and
// whether it reaches the acquisition block, each called once with plain
// arguments. Outputs land in one scratch area, so a test can see that a refused
// call left them alone.
#include "hl_api.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace entries {

// A row carries one value, so a call that depends on two features needs a value of its own:
// dma_split marks the per-channel DMA decimation calls. A loop that selects by guard must
// therefore name both, as the DMA guard test does with dma and dma_split; asking for dma alone
// would silently skip those rows. split covers the per-channel variants of ordinary calls, while
// split_mode covers the two calls that set and read the split trigger itself.
enum class Guard { none, split, split_mode, dma, dma_split, range, coupling, filter };

// One call ready to be made. The fields are filled by position in the table, so their order here
// must match the rows.
struct Entry {
  // Printed with a failed expectation; without it a failure inside a loop would not tell which row
  // it came from.
  const char* name;
  Guard guard;
  // Independent of the guard: hl_AcqAxiGetMemoryRegion is guarded by dma but false here, while
  // hl_AcqStart has no guard and is true.
  bool block;  // reaches the acquisition block (27 while it is not mapped)
  // A plain function pointer, which only a lambda without captures converts to. A new row must
  // therefore take its arguments from constants or from the globals below.
  int (*call)();
};

// Differs from the bytes of 0, false and true, so a call that merely clears its output or stores a
// flag is still noticed. A fill of zeros would hide exactly those writes.
inline constexpr unsigned char kUntouched = 0xA5;
// Room for 16384 doubles, 131072 bytes. The alignment of 16 goes with the 16-byte slots of o():
// together they keep each slot aligned for the types stored in it.
alignas(16) inline unsigned char g_scratch[16384 * sizeof(double)];
// Lives outside the scratch area, so scratch_untouched() does not see a call change it; compare it
// with g_count_given for that. Only rows that use count() refresh the pair. After a row that
// passes its length by value, such as the NP variants, both still hold what an earlier row left.
inline uint32_t g_count = 0;
inline uint32_t g_count_given = 0;  // what the caller passed, to see the logic change it
// Also outside the scratch area: only the sample buffers it points to are covered by
// scratch_untouched(), not the fields of the set itself.
inline buffers_t g_set{};

// Fills the whole area rather than the slots a row uses, so output written in the wrong place is
// found as well.
inline void reset_scratch() { std::memset(g_scratch, kUntouched, sizeof g_scratch); }
// Looks at all 131072 bytes and stops at the first one that differs. It compares bytes and needs
// no knowledge of the output's type, so one check serves a bool, four words or a sample buffer
// alike.
inline bool scratch_untouched() {
  for (unsigned char byte : g_scratch) {
    if (byte != kUntouched) return false;
  }
  return true;
}

// The i-th output slot of type T in the scratch area.
template <typename T>
T* o(int slot = 0) {
  // Slots are 16 bytes apart whatever T is, so the four outputs of hl_AcqGetFilterCalibValue start
  // at bytes 0, 16, 32 and 48 and cannot overlap. An array simply runs on into the following
  // slots: 8 floats from slot 0 cover slots 0 and 1. The slot number must stay below 8192, where
  // the area ends.
  return reinterpret_cast<T*>(g_scratch + 16 * slot);
}

// Stores the length twice and hands out only g_count, so g_count_given keeps the caller's value
// when the call writes through the pointer. There is a single pair, so a row can use count() once,
// and the next use overwrites the result.
inline uint32_t* count(uint32_t n) {
  g_count = g_count_given = n;
  return &g_count;
}

// A one-channel set of 8 samples over the scratch area.
inline buffers_t* set() {
  // Starts from a fresh value each time, so nothing that an earlier call left in the set reaches
  // the next one.
  g_set = buffers_t{};
  g_set.channel_count = 1;
  g_set.buffer_length = 8;
  g_set.calib_volts = true;
  // The 8 counts take 16 bytes and fill slot 0. The volts start at slot 2, byte 32, and take 32
  // bytes up to byte 63, so the two buffers stay apart. A longer buffer_length would need the
  // volts moved: from 17 samples on, the counts would run into them.
  g_set.counts_int16[0] = o<int16_t>();
  g_set.volts_float[0] = o<float>(2);
  return &g_set;
}

// The dump writes on standard output; the table's callers only want its status.
inline int quietly(int (*dump)()) {
  // Text already buffered belongs to the real output. Without this flush it would be written after
  // the switch and vanish with the dump.
  std::fflush(stdout);
  // Keeps a second descriptor for the real output, the only way back once descriptor 1 has been
  // replaced.
  const int saved = ::dup(1);
  std::FILE* sink = std::fopen("/dev/null", "w");
  ::dup2(fileno(sink), 1);
  const int status = dump();
  // The dump's text may still sit in the buffer. It has to go out while descriptor 1 points at the
  // sink, or it would appear on the real output after the switch back.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  // Closes the sink's own descriptor; descriptor 1 has been pointed back at the real output by
  // then.
  std::fclose(sink);
  return status;
}

// Rows keep their effects: a loop over the table carries settings from one row into the next, and
// the reset rows in the middle change them again. The per-channel variants whose names end in Ch
// pass channel 1, other calls that take a channel pass 0. hl_AcqAxiEnable passes false, so running
// it reserves no memory. hl_AcqGetNormalizedDataPos returns a position instead of a status, so its
// row makes one: 0 if 16385 comes back as 1, otherwise 99. A new entry point needs its guard and
// block set to match its behaviour, since tests take their expectations from them.
inline const Entry kEntries[] = {
    {"hl_AcqSetArmKeep", Guard::none, true, [] { return hl_AcqSetArmKeep(true); }},
    {"hl_AcqSetArmKeepCh", Guard::split, true, [] { return hl_AcqSetArmKeepCh(1, true); }},
    {"hl_AcqGetArmKeep", Guard::none, true, [] { return hl_AcqGetArmKeep(o<bool>()); }},
    {"hl_AcqGetArmKeepCh", Guard::split, true, [] { return hl_AcqGetArmKeepCh(1, o<bool>()); }},
    {"hl_AcqGetBufferFillState", Guard::none, true, [] { return hl_AcqGetBufferFillState(o<bool>()); }},
    {"hl_AcqGetBufferFillStateCh", Guard::split, true, [] { return hl_AcqGetBufferFillStateCh(1, o<bool>()); }},
    {"hl_AcqSetDecimation", Guard::none, true, [] { return hl_AcqSetDecimation(HL_DEC_8); }},
    {"hl_AcqSetDecimationCh", Guard::split, true, [] { return hl_AcqSetDecimationCh(1, HL_DEC_8); }},
    {"hl_AcqGetDecimation", Guard::none, true, [] { return hl_AcqGetDecimation(o<hl_acq_decimation_t>()); }},
    {"hl_AcqGetDecimationCh", Guard::split, true, [] { return hl_AcqGetDecimationCh(1, o<hl_acq_decimation_t>()); }},
    {"hl_AcqSetDecimationFactor", Guard::none, true, [] { return hl_AcqSetDecimationFactor(16u); }},
    {"hl_AcqSetDecimationFactorCh", Guard::split, true, [] { return hl_AcqSetDecimationFactorCh(1, 16u); }},
    {"hl_AcqGetDecimationFactor", Guard::none, true, [] { return hl_AcqGetDecimationFactor(o<uint32_t>()); }},
    {"hl_AcqGetDecimationFactorCh", Guard::split, true, [] { return hl_AcqGetDecimationFactorCh(1, o<uint32_t>()); }},
    {"hl_AcqGetSamplingRateHz", Guard::none, true, [] { return hl_AcqGetSamplingRateHz(o<float>()); }},
    {"hl_AcqGetSamplingRateHzCh", Guard::split, true, [] { return hl_AcqGetSamplingRateHzCh(1, o<float>()); }},
    {"hl_AcqSetAveraging", Guard::none, true, [] { return hl_AcqSetAveraging(true); }},
    {"hl_AcqSetAveragingCh", Guard::split, true, [] { return hl_AcqSetAveragingCh(1, true); }},
    {"hl_AcqGetAveraging", Guard::none, true, [] { return hl_AcqGetAveraging(o<bool>()); }},
    {"hl_AcqGetAveragingCh", Guard::split, true, [] { return hl_AcqGetAveragingCh(1, o<bool>()); }},
    {"hl_AcqSetTriggerSrc", Guard::none, true, [] { return hl_AcqSetTriggerSrc(0); }},
    {"hl_AcqSetTriggerSrcCh", Guard::split, true, [] { return hl_AcqSetTriggerSrcCh(1, 0); }},
    {"hl_AcqGetTriggerSrc", Guard::none, true, [] { return hl_AcqGetTriggerSrc(o<hl_acq_trig_src_t>()); }},
    {"hl_AcqGetTriggerSrcCh", Guard::split, true, [] { return hl_AcqGetTriggerSrcCh(1, o<hl_acq_trig_src_t>()); }},
    {"hl_AcqGetTriggerState", Guard::none, true, [] { return hl_AcqGetTriggerState(o<hl_acq_trig_state_t>()); }},
    {"hl_AcqGetTriggerStateCh", Guard::split, true, [] { return hl_AcqGetTriggerStateCh(1, o<hl_acq_trig_state_t>()); }},
    {"hl_AcqSetTriggerDelay", Guard::none, true, [] { return hl_AcqSetTriggerDelay(10); }},
    {"hl_AcqSetTriggerDelayCh", Guard::split, true, [] { return hl_AcqSetTriggerDelayCh(1, 10); }},
    {"hl_AcqGetTriggerDelay", Guard::none, true, [] { return hl_AcqGetTriggerDelay(o<int32_t>()); }},
    {"hl_AcqGetTriggerDelayCh", Guard::split, true, [] { return hl_AcqGetTriggerDelayCh(1, o<int32_t>()); }},
    {"hl_AcqSetTriggerDelayDirect", Guard::none, true, [] { return hl_AcqSetTriggerDelayDirect(8200u); }},
    {"hl_AcqSetTriggerDelayDirectCh", Guard::split, true, [] { return hl_AcqSetTriggerDelayDirectCh(1, 8200u); }},
    {"hl_AcqGetTriggerDelayDirect", Guard::none, true, [] { return hl_AcqGetTriggerDelayDirect(o<uint32_t>()); }},
    {"hl_AcqGetTriggerDelayDirectCh", Guard::split, true, [] { return hl_AcqGetTriggerDelayDirectCh(1, o<uint32_t>()); }},
    {"hl_AcqSetTriggerDelayNs", Guard::none, true, [] { return hl_AcqSetTriggerDelayNs(int64_t{80}); }},
    {"hl_AcqSetTriggerDelayNsCh", Guard::split, true, [] { return hl_AcqSetTriggerDelayNsCh(1, int64_t{80}); }},
    {"hl_AcqGetTriggerDelayNs", Guard::none, true, [] { return hl_AcqGetTriggerDelayNs(o<int64_t>()); }},
    {"hl_AcqGetTriggerDelayNsCh", Guard::split, true, [] { return hl_AcqGetTriggerDelayNsCh(1, o<int64_t>()); }},
    {"hl_AcqSetTriggerDelayNsDirect", Guard::none, true, [] { return hl_AcqSetTriggerDelayNsDirect(uint64_t{80}); }},
    {"hl_AcqSetTriggerDelayNsDirectCh", Guard::split, true, [] { return hl_AcqSetTriggerDelayNsDirectCh(1, uint64_t{80}); }},
    {"hl_AcqGetTriggerDelayNsDirect", Guard::none, true, [] { return hl_AcqGetTriggerDelayNsDirect(o<uint64_t>()); }},
    {"hl_AcqGetTriggerDelayNsDirectCh", Guard::split, true, [] { return hl_AcqGetTriggerDelayNsDirectCh(1, o<uint64_t>()); }},
    {"hl_AcqStart", Guard::none, true, [] { return hl_AcqStart(); }},
    {"hl_AcqStartCh", Guard::split, true, [] { return hl_AcqStartCh(1); }},
    {"hl_AcqStop", Guard::none, true, [] { return hl_AcqStop(); }},
    {"hl_AcqStopCh", Guard::split, true, [] { return hl_AcqStopCh(1); }},
    {"hl_AcqUnlockTrigger", Guard::none, true, [] { return hl_AcqUnlockTrigger(); }},
    {"hl_AcqUnlockTriggerCh", Guard::split, true, [] { return hl_AcqUnlockTriggerCh(1); }},
    {"hl_AcqGetUnlockTrigger", Guard::none, true, [] { return hl_AcqGetUnlockTrigger(o<bool>()); }},
    {"hl_AcqGetUnlockTriggerCh", Guard::split, true, [] { return hl_AcqGetUnlockTriggerCh(1, o<bool>()); }},
    {"hl_AcqGetPreTriggerCounter", Guard::none, true, [] { return hl_AcqGetPreTriggerCounter(o<uint32_t>()); }},
    {"hl_AcqGetPreTriggerCounterCh", Guard::split, true, [] { return hl_AcqGetPreTriggerCounterCh(1, o<uint32_t>()); }},
    {"hl_AcqGetWritePointer", Guard::none, true, [] { return hl_AcqGetWritePointer(o<uint32_t>()); }},
    {"hl_AcqGetWritePointerCh", Guard::split, true, [] { return hl_AcqGetWritePointerCh(1, o<uint32_t>()); }},
    {"hl_AcqGetWritePointerAtTrig", Guard::none, true, [] { return hl_AcqGetWritePointerAtTrig(o<uint32_t>()); }},
    {"hl_AcqGetWritePointerAtTrigCh", Guard::split, true, [] { return hl_AcqGetWritePointerAtTrigCh(1, o<uint32_t>()); }},
    {"hl_AcqAxiSetDecimationFactor", Guard::dma, true, [] { return hl_AcqAxiSetDecimationFactor(16u); }},
    {"hl_AcqAxiSetDecimationFactorCh", Guard::dma_split, true, [] { return hl_AcqAxiSetDecimationFactorCh(1, 16u); }},
    {"hl_AcqAxiGetDecimationFactor", Guard::dma, true, [] { return hl_AcqAxiGetDecimationFactor(o<uint32_t>()); }},
    {"hl_AcqAxiGetDecimationFactorCh", Guard::dma_split, true, [] { return hl_AcqAxiGetDecimationFactorCh(1, o<uint32_t>()); }},
    {"hl_AcqReset", Guard::none, true, [] { return hl_AcqReset(); }},
    {"hl_AcqResetCh", Guard::split, true, [] { return hl_AcqResetCh(1); }},
    {"hl_AcqSetGain", Guard::range, true, [] { return hl_AcqSetGain(0, 1); }},
    {"hl_AcqSetAC_DC", Guard::coupling, false, [] { return hl_AcqSetAC_DC(0, HL_AC); }},
    {"hl_AcqGetAC_DC", Guard::coupling, false, [] { return hl_AcqGetAC_DC(0, o<hl_acq_ac_dc_mode_t>()); }},
    {"hl_AcqUpdateAcqFilter", Guard::filter, true, [] { return hl_AcqUpdateAcqFilter(0); }},
    {"hl_AcqGetFilterCalibValue", Guard::filter, true, [] { return hl_AcqGetFilterCalibValue(0, o<uint32_t>(0), o<uint32_t>(1), o<uint32_t>(2), o<uint32_t>(3)); }},
    {"hl_AcqSetSplitTrigger", Guard::split_mode, true, [] { return hl_AcqSetSplitTrigger(true); }},
    {"hl_AcqGetSplitTrigger", Guard::split_mode, true, [] { return hl_AcqGetSplitTrigger(o<bool>()); }},
    {"hl_AcqAxiEnable", Guard::dma, true, [] { return hl_AcqAxiEnable(0, false); }},
    {"hl_AcqAxiGetMemoryRegion", Guard::dma, false, [] { return hl_AcqAxiGetMemoryRegion(o<uint32_t>(0), o<uint32_t>(1)); }},
    {"hl_AcqAxiSetBufferSamples", Guard::dma, true, [] { return hl_AcqAxiSetBufferSamples(0, 0x1000000, 64); }},
    {"hl_AcqAxiSetBufferBytes", Guard::dma, true, [] { return hl_AcqAxiSetBufferBytes(0, 0x1000000, 128); }},
    {"hl_AcqAxiGetBufferFillState", Guard::dma, true, [] { return hl_AcqAxiGetBufferFillState(0, o<bool>()); }},
    {"hl_AcqAxiSetTriggerDelay", Guard::dma, true, [] { return hl_AcqAxiSetTriggerDelay(0, 5); }},
    {"hl_AcqAxiGetTriggerDelay", Guard::dma, true, [] { return hl_AcqAxiGetTriggerDelay(0, o<int32_t>()); }},
    {"hl_AcqAxiGetWritePointer", Guard::dma, true, [] { return hl_AcqAxiGetWritePointer(0, o<uint32_t>()); }},
    {"hl_AcqAxiGetWritePointerAtTrig", Guard::dma, true, [] { return hl_AcqAxiGetWritePointerAtTrig(0, o<uint32_t>()); }},
    {"hl_AcqAxiGetDataRaw", Guard::dma, true, [] { return hl_AcqAxiGetDataRaw(0, 0, count(8), o<int16_t>()); }},
    {"hl_AcqAxiGetDataRawNP", Guard::dma, true, [] { return hl_AcqAxiGetDataRawNP(0, 0, o<int16_t>(), 8); }},
    {"hl_AcqAxiGetDataV", Guard::dma, true, [] { return hl_AcqAxiGetDataV(0, 0, count(8), o<float>()); }},
    {"hl_AcqAxiGetDataVNP", Guard::dma, true, [] { return hl_AcqAxiGetDataVNP(0, 0, o<float>(), 8); }},
    {"hl_AcqGetGain", Guard::none, false, [] { return hl_AcqGetGain(0, o<hl_pinState_t>()); }},
    {"hl_AcqGetGainV", Guard::none, false, [] { return hl_AcqGetGainV(0, o<float>()); }},
    {"hl_AcqSetTriggerLevel", Guard::none, true, [] { return hl_AcqSetTriggerLevel(0, 0.1f); }},
    {"hl_AcqGetTriggerLevel", Guard::none, false, [] { return hl_AcqGetTriggerLevel(0, o<float>()); }},
    {"hl_AcqSetTriggerHyst", Guard::none, true, [] { return hl_AcqSetTriggerHyst(0.01f); }},
    {"hl_AcqGetTriggerHyst", Guard::none, false, [] { return hl_AcqGetTriggerHyst(o<float>()); }},
    {"hl_AcqSetBypassFilter", Guard::none, true, [] { return hl_AcqSetBypassFilter(0, true); }},
    {"hl_AcqGetBypassFilter", Guard::none, true, [] { return hl_AcqGetBypassFilter(0, o<bool>()); }},
    {"hl_AcqSetExtTriggerDebouncerUs", Guard::none, true, [] { return hl_AcqSetExtTriggerDebouncerUs(1.0); }},
    {"hl_AcqGetExtTriggerDebouncerUs", Guard::none, true, [] { return hl_AcqGetExtTriggerDebouncerUs(o<double>()); }},
    {"hl_AcqConvertFactorToDecimation", Guard::none, false, [] { return hl_AcqConvertFactorToDecimation(8, o<hl_acq_decimation_t>()); }},
    {"hl_AcqResetFpga", Guard::none, true, [] { return hl_AcqResetFpga(); }},
    {"hl_AcqGetNormalizedDataPos", Guard::none, false, [] { return hl_AcqGetNormalizedDataPos(16385) == 1 ? 0 : 99; }},
    {"hl_AcqGetBufSize", Guard::none, false, [] { return hl_AcqGetBufSize(o<uint32_t>()); }},
    {"hl_AcqGetDataRaw", Guard::none, true, [] { return hl_AcqGetDataRaw(0, 0, count(8), o<int16_t>()); }},
    {"hl_AcqGetDataRawNP", Guard::none, true, [] { return hl_AcqGetDataRawNP(0, 0, o<int16_t>(), 8); }},
    {"hl_AcqGetDataRawWithCalib", Guard::none, true, [] { return hl_AcqGetDataRawWithCalib(0, 0, count(8), o<int16_t>()); }},
    {"hl_AcqGetDataRawWithCalibNP", Guard::none, true, [] { return hl_AcqGetDataRawWithCalibNP(0, 0, o<int16_t>(), 8); }},
    {"hl_AcqGetDataPosRaw", Guard::none, true, [] { return hl_AcqGetDataPosRaw(0, 0, 7, o<int16_t>(), count(16)); }},
    {"hl_AcqGetDataPosRawNP", Guard::none, true, [] { return hl_AcqGetDataPosRawNP(0, 0, 7, o<int16_t>(), 8); }},
    {"hl_AcqGetDataPosV", Guard::none, true, [] { return hl_AcqGetDataPosV(0, 0, 7, o<float>(), count(16)); }},
    {"hl_AcqGetDataPosVNP", Guard::none, true, [] { return hl_AcqGetDataPosVNP(0, 0, 7, o<float>(), 8); }},
    {"hl_AcqGetOldestDataRaw", Guard::none, true, [] { return hl_AcqGetOldestDataRaw(0, count(8), o<int16_t>()); }},
    {"hl_AcqGetOldestDataRawNP", Guard::none, true, [] { return hl_AcqGetOldestDataRawNP(0, o<int16_t>(), 8); }},
    {"hl_AcqGetLatestDataRaw", Guard::none, true, [] { return hl_AcqGetLatestDataRaw(0, count(8), o<int16_t>()); }},
    {"hl_AcqGetLatestDataRawNP", Guard::none, true, [] { return hl_AcqGetLatestDataRawNP(0, o<int16_t>(), 8); }},
    {"hl_AcqGetDataV", Guard::none, true, [] { return hl_AcqGetDataV(0, 0, count(8), o<float>()); }},
    {"hl_AcqGetDataVNP", Guard::none, true, [] { return hl_AcqGetDataVNP(0, 0, o<float>(), 8); }},
    {"hl_AcqGetOldestDataV", Guard::none, true, [] { return hl_AcqGetOldestDataV(0, count(8), o<float>()); }},
    {"hl_AcqGetOldestDataVNP", Guard::none, true, [] { return hl_AcqGetOldestDataVNP(0, o<float>(), 8); }},
    {"hl_AcqGetLatestDataV", Guard::none, true, [] { return hl_AcqGetLatestDataV(0, count(8), o<float>()); }},
    {"hl_AcqGetLatestDataVNP", Guard::none, true, [] { return hl_AcqGetLatestDataVNP(0, o<float>(), 8); }},
    {"hl_AcqGetData", Guard::none, true, [] { return hl_AcqGetData(0, set()); }},
    {"hl_AcqGetDataWithCorrection", Guard::none, true, [] { return hl_AcqGetDataWithCorrection(0, count(8), -2, set()); }},
    {"hl_AcqSetOffset", Guard::none, false, [] { return hl_AcqSetOffset(0, 0.0f); }},
    {"hl_AcqGetOffset", Guard::none, false, [] { return hl_AcqGetOffset(0, o<float>()); }},
    {"hl_AcqAxiSetOffset", Guard::none, false, [] { return hl_AcqAxiSetOffset(0, 0.0f); }},
    {"hl_AcqAxiGetOffset", Guard::none, false, [] { return hl_AcqAxiGetOffset(0, o<float>()); }},
    {"hl_AcqSetSplitTriggerPass", Guard::none, false, [] { return hl_AcqSetSplitTriggerPass(false); }},
    {"hl_AcqGetSplitTriggerPass", Guard::none, false, [] { return hl_AcqGetSplitTriggerPass(o<bool>()); }},
    {"hl_PrintOscRegset", Guard::none, false, [] { return quietly(hl_PrintOscRegset); }},
};

}  // namespace entries
