/*
 * Declares calls that report in two ways: record getters return an hl_calib_params_t by value,
 * while calls that can fail return an hl_calib_error and give their data through pointers. Where a
 * call takes factory, the flag chooses between the two storage zones. The print calls return a
 * plain int, so their result can't be tested as an hl_calib_error.
 */
#pragma once
// The calibration service: the active record of the process, its loading for the
// detected board model, its getters, the writes into the zones, and the
// maintenance calls on raw images and records.

#include "hl_hw_calib.h"

#include <cstdint>
#include <cstdio>

hl_calib_error calib_Init(bool factory);
hl_calib_error calib_InitModel(hl_HPeModels_t model, bool factory, bool adjust);
hl_calib_error calib_InitModelEx(hl_HPeModels_t model, bool factory, hl_calib_params_t* out, bool adjust);

// The caller gets its own 768-byte copy, so editing it leaves the active record as it was.
hl_calib_params_t calib_GetParams();
void calib_SetParams(const hl_calib_params_t& record);
hl_calib_params_t calib_GetDefaultCalib(bool bypassFilters);
hl_calib_params_t calib_GetUniversalDefaultCalib(bool bypassFilters);
void calib_SetToZero(bool universal, bool bypassFilters);

hl_calib_error calib_Reset(bool factory, bool universal, bool bypassFilters);
hl_calib_error calib_LoadFromFactoryZone(bool toUniversal);
hl_calib_error calib_WriteParams(hl_HPeModels_t model, hl_calib_params_t* record, bool factory,
                                 bool skipRecalculation);
hl_calib_error calib_WriteDirectlyParams(hl_calib_params_t* record, bool factory, bool skipRecalculation);

hl_calib_error calib_GetFastADCFilter(hl_channel_calib_t channel, channel_filter_t* out);
hl_calib_error calib_GetFastADCFilter_1_20(hl_channel_calib_t channel, channel_filter_t* out);
// The correction comes out in two forms: gain and offset as they are, and calib as integers, where
// convertFloatToInt holds a gain of 1.0 at precision 10 as 1024 over a base of 1024.
hl_calib_error calib_GetFastADCCalibValue(hl_channel_calib_t channel, hl_acq_ac_dc_mode_calib_t mode, double* gain,
                                          int32_t* offset, uint_gain_calib_t* calib);
hl_calib_error calib_GetFastADCCalibValue_1_20(hl_channel_calib_t channel, hl_acq_ac_dc_mode_calib_t mode,
                                               double* gain, int32_t* offset, uint_gain_calib_t* calib);
hl_calib_error calib_GetFastDACCalibValue(hl_channel_calib_t channel, hl_gen_gain_calib_t gain,
                                          hl_gen_load_calib_t load, double* outGain, int32_t* outOffset,
                                          uint_gain_calib_t* calib);

hl_calib_error calib_GetEEPROM(uint8_t** data, uint16_t* size, bool factory);
hl_calib_error calib_ConvertEEPROM(uint8_t* data, uint16_t size, hl_calib_params_t* out);
hl_calib_error calib_ConvertToOld(hl_calib_params_t* record);
int calib_PrintEx(FILE* stream, hl_calib_params_t* record);
int calib_Print(hl_calib_params_t* record);
