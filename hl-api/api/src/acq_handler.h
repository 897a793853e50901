/*
 * Declares free functions that set up, run and read an acquisition, through the ring buffers or
 * through DMA memory. Callers pass a channel rather than a handle, so the state behind these calls
 * is shared by the whole process. Results mostly come back through pointers, which leaves the int
 * return for a status. The acq_axi_ group repeats the size, delay, decimation, pointer and
 * read-out calls for DMA, so a change to one path often has a counterpart in the other.
 */
#pragma once
// The acquisition logic between the flat entry points and the register layer:
// the per-channel state the FPGA cannot hold (range, coupling, levels in volts,
// read-out offsets, DMA buffer lengths, the unit of the last trigger delay),
// argument checks and conversions, the read-out of the rings and the DMA windows,
// and the per-channel defaults.

#include "hl_api.h"

#include <cstdint>

// Capture control.
int acq_Start(hl_channel_t channel);
int acq_Stop(hl_channel_t channel);
int acq_SetUnlockTrigger(hl_channel_t channel);
int acq_GetUnlockTrigger(hl_channel_t channel, bool* state);
int acq_SetArmKeep(hl_channel_t channel, bool enable);
int acq_GetArmKeep(hl_channel_t channel, bool* state);
int acq_GetBufferFillState(hl_channel_t channel, bool* state);
int acq_SetAveraging(hl_channel_t channel, bool enable);
int acq_GetAveraging(hl_channel_t channel, bool* enable);
// Takes no channel, unlike the setters around it, so one call changes the mode for the whole
// device.
int acq_SetSplitTriggerMode(bool enable);
int acq_GetSplitTriggerMode(bool* enable);
int acq_SetTriggerSrc(hl_channel_t channel, hl_acq_trig_src_t source);
int acq_GetTriggerSrc(hl_channel_t channel, hl_acq_trig_src_t* source);
int acq_GetTriggerState(hl_channel_t channel, hl_acq_trig_state_t* state);
int acq_ResetFpga();

// Timing, decimation and trigger delay.
int acq_GetADCSamplePeriod(double* period);
// A float holds 24 significant bits, so whole rates above 16777216 Hz may be rounded; compare with
// a tolerance. The period getter uses double.
int acq_GetSamplingRateHz(hl_channel_t channel, float* rate);
// A uint32_t can hold factors that have no matching enumerator, so check the return value before
// using the output.
int acq_ConvertFactorToDecimation(uint32_t factor, hl_acq_decimation_t* decimation);
int acq_SetDecimation(hl_channel_t channel, hl_acq_decimation_t decimation);
int acq_GetDecimation(hl_channel_t channel, hl_acq_decimation_t* decimation);
int acq_SetDecimationFactor(hl_channel_t channel, uint32_t factor);
int acq_GetDecimationFactor(hl_channel_t channel, uint32_t* factor);
// Returns the count itself, with no status to test. The input is 64-bit but the result is 32-bit,
// so a time worth more than 2147483647 samples has no valid result.
int32_t cnvTimeToSmpls(hl_channel_t channel, int64_t ns);
int64_t cnvSmplsToTime(hl_channel_t channel, int32_t samples);
int acq_SetTriggerDelay(hl_channel_t channel, int32_t samples);
// The Direct variants are unsigned and cannot carry a negative delay: passing -1 here arrives as
// 4294967295. Use the signed variants for delays below zero.
int acq_SetTriggerDelayDirect(hl_channel_t channel, uint32_t value);
int acq_SetTriggerDelayNs(hl_channel_t channel, int64_t ns);
int acq_SetTriggerDelayNsDirect(hl_channel_t channel, uint64_t ns);
int acq_GetTriggerDelay(hl_channel_t channel, int32_t* samples);
int acq_GetTriggerDelayDirect(hl_channel_t channel, uint32_t* value);
int acq_GetTriggerDelayNs(hl_channel_t channel, int64_t* ns);
int acq_GetTriggerDelayNsDirect(hl_channel_t channel, uint64_t* ns);
int acq_SetExtTriggerDebouncerUs(double us);
int acq_GetExtTriggerDebouncerUs(double* us);

// Read-out of the rings.
uint32_t acq_GetNormalizedDataPos(uint32_t pos);
int acq_GetBufferSize(uint32_t* size);
int acq_GetWritePointer(hl_channel_t channel, uint32_t* pos);
int acq_GetWritePointerAtTrig(hl_channel_t channel, uint32_t* pos);
int acq_GetPreTriggerCounter(hl_channel_t channel, uint32_t* value);
int acq_SetOffset(hl_channel_t channel, float value);
int acq_GetOffset(hl_channel_t channel, float* value);
// Size is a pointer because it can carry a count in both directions; set it before each call,
// since the previous call may have changed it. Of the raw read-outs, this is the one that lets the
// caller choose calibration.
int acq_GetDataRaw(hl_channel_t channel, uint32_t pos, uint32_t* size, int16_t* buffer, bool calibrate);
// Here the buffer comes before the size, the reverse of acq_GetDataRaw.
int acq_GetDataPosRaw(hl_channel_t channel, uint32_t start, uint32_t end, int16_t* buffer, uint32_t* size);
int acq_GetOldestDataRaw(hl_channel_t channel, uint32_t* size, int16_t* buffer);
int acq_GetLatestDataRaw(hl_channel_t channel, uint32_t* size, int16_t* buffer);
int acq_GetDataV(hl_channel_t channel, uint32_t pos, uint32_t* size, float* buffer);
// The compiler cannot check a void buffer, so is_float must match the real element type or the
// samples are written with the wrong width.
int acq_GetDataVEx(hl_channel_t channel, uint32_t pos, uint32_t* size, void* buffer, bool is_float);
int acq_GetDataPosV(hl_channel_t channel, uint32_t start, uint32_t end, float* buffer, uint32_t* size);
int acq_GetOldestDataV(hl_channel_t channel, uint32_t* size, float* buffer);
int acq_GetLatestDataV(hl_channel_t channel, uint32_t* size, float* buffer);
int acq_GetData(uint32_t pos, buffers_t* out);
int acq_GetDataWithCorrection(uint32_t pos, uint32_t* size, int32_t offset, buffers_t* out);
int acq_GetDataInBuffer(hl_channel_t channel, uint32_t pos, uint32_t* size, int32_t offset, buffers_t* out);

// Input range, coupling, trigger levels and filters.
int acq_GetGain(hl_channel_t channel, hl_pinState_t* state);
int acq_GetGainV(hl_channel_t channel, float* gain);
int acq_SetGain(hl_channel_t channel, hl_pinState_t state);
int acq_GetAC_DC(hl_channel_t channel, hl_acq_ac_dc_mode_t* mode);
int acq_SetAC_DC(hl_channel_t channel, hl_acq_ac_dc_mode_t mode);
int acq_SetChannelThreshold(hl_channel_t channel, float voltage);
int acq_GetChannelThreshold(hl_channel_t channel, float* voltage);
int acq_SetChannelThresholdHyst(hl_channel_t channel, float voltage);
int acq_GetChannelThresholdHyst(hl_channel_t channel, float* voltage);
// Takes hl_channel_trigger_t, not the hl_channel_t used by acq_SetChannelThreshold, so the two
// enums must not be mixed.
int acq_SetTriggerLevel(hl_channel_trigger_t channel, float voltage);
int acq_GetTriggerLevel(hl_channel_trigger_t channel, float* voltage);
// One hysteresis without a channel argument, whereas acq_SetChannelThresholdHyst works per
// channel.
int acq_SetTriggerHyst(float voltage);
int acq_GetTriggerHyst(float* voltage);
int setEqFilters(hl_channel_t channel);
int acq_UpdateAcqFilter(hl_channel_t channel);
int acq_SetEqFilterBypass(hl_channel_t channel, bool enable);
int acq_GetEqFilterBypass(hl_channel_t channel, bool* enable);
// All four outputs share one type, so swapped arguments still compile; keep the order at every
// call.
int acq_GetFilterCalibValue(hl_channel_t channel, uint32_t* aa, uint32_t* bb, uint32_t* kk, uint32_t* pp);

// DMA capture.
int acq_axi_GetMemoryRegion(uint32_t* start, uint32_t* size);
int acq_axi_SetBufferSamples(hl_channel_t channel, uint32_t address, uint32_t samples);
// Same signature as the samples variant, so a mix-up compiles silently. Raw samples are read out
// as int16_t, two bytes each: 1024 samples fill 2048 bytes.
int acq_axi_SetBufferBytes(hl_channel_t channel, uint32_t address, uint32_t bytes);
int acq_axi_Enable(hl_channel_t channel, bool enable);
int acq_axi_GetDataRaw(hl_channel_t channel, uint32_t pos, uint32_t* size, int16_t* buffer);
int acq_axi_GetDataV(hl_channel_t channel, uint32_t pos, uint32_t* size, float* buffer);
int acq_axi_GetDataVEx(hl_channel_t channel, uint32_t pos, uint32_t* size, void* buffer, bool is_float);
int acq_axi_SetTriggerDelay(hl_channel_t channel, int32_t samples);
int acq_axi_SetTriggerDelayNs(hl_channel_t channel, int64_t ns);
int acq_axi_GetTriggerDelay(hl_channel_t channel, int32_t* samples);
int acq_axi_GetTriggerDelayNs(hl_channel_t channel, int64_t* ns);
int acq_axi_SetDecimationFactor(hl_channel_t channel, uint32_t factor);
int acq_axi_GetDecimationFactor(hl_channel_t channel, uint32_t* factor);
int acq_axi_GetWritePointer(hl_channel_t channel, uint32_t* pos);
int acq_axi_GetWritePointerAtTrig(hl_channel_t channel, uint32_t* pos);
int acq_axi_GetBufferFillState(hl_channel_t channel, bool* state);
int acq_axi_SetOffset(hl_channel_t channel, float value);
int acq_axi_GetOffset(hl_channel_t channel, float* value);

// Defaults and reset.
int acq_SetDefault(hl_channel_t channel);
int acq_Reset(hl_channel_t channel);
int acq_SetDefaultAll();
