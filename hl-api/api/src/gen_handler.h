#pragma once
// The generator logic: the cached state of both channels, the checks of every
// request, the synthesis of the waveform tables, bursts, triggers, sweep, gain,
// load, temperature protection, DMA playback and the defaults.
//
// Every operation that would store a setting or reach a register answers 27 while
// the generator block is not mapped, after the refusals that come before it.

#include "hl_api.h"

#include <cstdint>

// Synthesis of one period into `buffer` at amplitude a; N samples.
int synthesis_sin(float a, float* buffer, uint16_t N);
int synthesis_triangle(float a, float* buffer, uint16_t N);
int synthesis_rampUp(float a, float* buffer, uint16_t N);
int synthesis_rampDown(float a, float* buffer, uint16_t N);
int synthesis_DC(float a, float* buffer, uint16_t N);
int synthesis_DC_NEG(float a, float* buffer, uint16_t N);
int synthesis_PWM(float a, float duty, float* buffer, uint16_t N);
int synthesis_square(float a, float frequency, float rise, float fall, float* buffer, uint16_t N);
int synthesis_sweep(float a, float frequency, float startFrequency, float endFrequency, float phaseRad,
                    hl_gen_sweep_mode_t mode, hl_gen_sweep_dir_t dir, float* buffer, uint16_t N);
int synthesis_arbitrary(float a, hl_channel_t ch, float* buffer, uint32_t* size);
// The table of a waveform that takes no parameter (sine, triangle, the ramps, DC
// and negative DC): its generator's 16384 samples at amplitude 1.0, computed on
// first use and kept for the life of the process. Null for every other waveform.
const float* synthesis_fixedTable(hl_waveform_t waveform);
// Recomputes the channel's table from its settings and writes it.
int synthesize_signal(hl_channel_t ch);

int gen_Enable(hl_channel_t ch);
int gen_Disable(hl_channel_t ch);
int gen_EnableSync(bool enable);
int gen_IsEnable(hl_channel_t ch, bool* enabled);

int gen_checkAmplitudeAndOffset(hl_channel_t ch, float amplitude, float offset);
int gen_setAmplitude(hl_channel_t ch, float volts);
int gen_getAmplitude(hl_channel_t ch, float* volts);
int gen_setOffset(hl_channel_t ch, float volts);
int gen_getOffset(hl_channel_t ch, float* volts);
int gen_setAmplitudeAndOffsetOrigin(hl_channel_t ch);

int gen_setFrequency(hl_channel_t ch, float frequency);
int gen_setFrequencyDirect(hl_channel_t ch, float frequency);
int gen_getFrequency(hl_channel_t ch, float* frequency);
int gen_setRiseFallMin(hl_channel_t ch, float us);
int gen_setRiseFallMax(hl_channel_t ch, float us);
int gen_getRiseFallMin(hl_channel_t ch, float* us);
int gen_getRiseFallMax(hl_channel_t ch, float* us);
int gen_setRiseTime(hl_channel_t ch, float us);
int gen_setFallTime(hl_channel_t ch, float us);
int gen_getRiseTime(hl_channel_t ch, float* us);
int gen_getFallTime(hl_channel_t ch, float* us);

int gen_setSweepStartFrequency(hl_channel_t ch, float frequency);
int gen_setSweepEndFrequency(hl_channel_t ch, float frequency);
int gen_getSweepStartFrequency(hl_channel_t ch, float* frequency);
int gen_getSweepEndFrequency(hl_channel_t ch, float* frequency);
int gen_setPhase(hl_channel_t ch, float degrees);
int gen_getPhase(hl_channel_t ch, float* degrees);
int gen_setWaveform(hl_channel_t ch, hl_waveform_t waveform);
int gen_getWaveform(hl_channel_t ch, hl_waveform_t* waveform);
int gen_setArbWaveform(hl_channel_t ch, const float* samples, uint32_t length);
// *length holds the capacity of samples on entry and the stored length after.
int gen_getArbWaveform(hl_channel_t ch, float* samples, uint32_t* length);
int gen_setDutyCycle(hl_channel_t ch, float fraction);
int gen_getDutyCycle(hl_channel_t ch, float* fraction);

int gen_setGenMode(hl_channel_t ch, hl_gen_mode_t mode);
int gen_getGenMode(hl_channel_t ch, hl_gen_mode_t* mode);
int gen_setBurstCount(hl_channel_t ch, int periods);
int gen_getBurstCount(hl_channel_t ch, int* periods);
int gen_setBurstRepetitions(hl_channel_t ch, int bursts);
int gen_getBurstRepetitions(hl_channel_t ch, int* bursts);
int gen_setBurstPeriod(hl_channel_t ch, uint32_t us);
int gen_getBurstPeriod(hl_channel_t ch, uint32_t* us);
int gen_setBurstLastValue(hl_channel_t ch, float volts);
int gen_getBurstLastValue(hl_channel_t ch, float* volts);
int gen_setInitGenValue(hl_channel_t ch, float volts);
int gen_getInitGenValue(hl_channel_t ch, float* volts);

int gen_setTriggerSource(hl_channel_t ch, hl_trig_src_t source);
int gen_getTriggerSource(hl_channel_t ch, hl_trig_src_t* source);
int gen_TriggerOnly(uint32_t ch);
int gen_TriggerOnlyBoth();
int gen_TriggerSync();
int gen_Trigger(uint32_t ch);
int gen_ResetChannelSM(hl_channel_t ch);
int gen_SynchroniseSM();
int triggerIfInternal(hl_channel_t ch);
int gen_GetDACSamplePeriod(double* ns);
int gen_SetExtTriggerDebouncerUs(double us);
int gen_GetExtTriggerDebouncerUs(double* us);

int gen_setSweepMode(hl_channel_t ch, hl_gen_sweep_mode_t mode);
int gen_getSweepMode(hl_channel_t ch, hl_gen_sweep_mode_t* mode);
int gen_setSweepDir(hl_channel_t ch, hl_gen_sweep_dir_t dir);
int gen_getSweepDir(hl_channel_t ch, hl_gen_sweep_dir_t* dir);

int gen_setGainOut(hl_channel_t ch, hl_gen_gain_t gain);
int gen_getGainOut(hl_channel_t ch, hl_gen_gain_t* gain);
int gen_setLoadMode(hl_channel_t ch, hl_gen_load_mode_t mode);
int gen_getLoadMode(hl_channel_t ch, hl_gen_load_mode_t* mode);
int gen_setEnableTempProtection(hl_channel_t ch, bool enable);
int gen_getEnableTempProtection(hl_channel_t ch, bool* enabled);
int gen_setLatchTempAlarm(hl_channel_t ch, bool value);
int gen_getLatchTempAlarm(hl_channel_t ch, bool* value);
int gen_getRuntimeTempAlarm(hl_channel_t ch, bool* value);

// The window [start, end) of the reserved region for the channel's DMA playback.
int gen_axi_ReserveMemory(hl_channel_t ch, uint32_t start, uint32_t end);
int gen_axi_ReleaseMemory(hl_channel_t ch);
int gen_axi_WriteWaveform(hl_channel_t ch, const float* samples, uint32_t count);
int gen_axi_SetEnable(hl_channel_t ch, bool enable);
int gen_axi_GetEnable(hl_channel_t ch, bool* enabled);
int gen_axi_SetDecimation(hl_channel_t ch, uint32_t factor);
int gen_axi_GetDecimation(hl_channel_t ch, uint32_t* factor);

int gen_SetDefaultValues();
