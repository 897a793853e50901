/*
 * Gives C callers the calibration store by forwarding each call to the calib and calib_universal
 * modules, keeping no state of its own. Where the public interface has two calls for one
 * operation, both go to the same module function and differ in a fixed argument or in which output
 * pointers are null.
 */
#include "hl_hw_calib.h"

#include "calib.h"
#include "calib_universal.h"

int hl_CalibInit(void) { return calib_Init(false); }

int hl_CalibInitSpecific(hl_HPeModels_t model) { return calib_InitModel(model, false, false); }

hl_calib_params_t hl_GetCalibrationSettings(void) { return calib_GetParams(); }

hl_calib_params_t hl_GetDefaultCalibrationSettings(void) { return calib_GetDefaultCalib(false); }

int hl_CalibrationReset(bool factory, bool universal, bool bypassFilters) {
  return calib_Reset(factory, universal, bypassFilters);
}

int hl_CalibrationFactoryReset(bool toUniversal) { return calib_LoadFromFactoryZone(toUniversal); }

// The writes work on the copy passed by value: the caller's record never changes.
int hl_CalibrationWriteParams(hl_calib_params_t record, bool factory) {
  // The last argument is all that separates this call from the Ex form, which passes true to keep
  // the gain words as given.
  return calib_WriteDirectlyParams(&record, factory, false);
}

int hl_CalibrationWriteParamsEx(hl_calib_params_t record, bool factory) {
  return calib_WriteDirectlyParams(&record, factory, true);
}

int hl_CalibrationSetParams(hl_calib_params_t record) {
  // The module call yields no status here, so the result is a constant success.
  calib_SetParams(record);
  return HL_CALIB_OK;
}

int hl_CalibGetFastADCFilter(hl_channel_calib_t channel, channel_filter_t* out) {
  return calib_GetFastADCFilter(channel, out);
}

int hl_CalibGetFastADCFilter_1_20(hl_channel_calib_t channel, channel_filter_t* out) {
  return calib_GetFastADCFilter_1_20(channel, out);
}

int hl_CalibGetFastADCCalibValue(hl_channel_calib_t channel, hl_acq_ac_dc_mode_calib_t mode, double* gain,
                                 int* offset) {
  return calib_GetFastADCCalibValue(channel, mode, gain, offset, nullptr);
}

int hl_CalibGetFastADCCalibValue_1_20(hl_channel_calib_t channel, hl_acq_ac_dc_mode_calib_t mode, double* gain,
                                      int* offset) {
  return calib_GetFastADCCalibValue_1_20(channel, mode, gain, offset, nullptr);
}

int hl_CalibGetFastADCCalibValueI(hl_channel_calib_t channel, hl_acq_ac_dc_mode_calib_t mode,
                                  uint_gain_calib_t* calib) {
  // Null for the double and offset outputs: the fixed-point structure carries its own offset.
  return calib_GetFastADCCalibValue(channel, mode, nullptr, nullptr, calib);
}

int hl_CalibGetFastADCCalibValue_1_20I(hl_channel_calib_t channel, hl_acq_ac_dc_mode_calib_t mode,
                                       uint_gain_calib_t* calib) {
  return calib_GetFastADCCalibValue_1_20(channel, mode, nullptr, nullptr, calib);
}

int hl_CalibGetFastDACCalibValue(hl_channel_calib_t channel, hl_gen_gain_calib_t gain, hl_gen_load_calib_t load,
                                 double* outGain, int* outOffset) {
  // Same split as the ADC getters, with gain step and load selecting the table in place of the
  // coupling mode.
  return calib_GetFastDACCalibValue(channel, gain, load, outGain, outOffset, nullptr);
}

int hl_CalibGetFastDACCalibValueI(hl_channel_calib_t channel, hl_gen_gain_calib_t gain, hl_gen_load_calib_t load,
                                  uint_gain_calib_t* calib) {
  return calib_GetFastDACCalibValue(channel, gain, load, nullptr, nullptr, calib);
}

int hl_GetNameOfUniversalId(uint16_t id, const char** name) {
  const char* text = getNameOfUniversalId(id);
  // A null name is accepted and leaves just the status, which lets a caller test whether an id has
  // a name. Otherwise the pointer is stored even when the status is an error.
  if (name) *name = text;
  // The first character decides: id 0 and ids above 72 yield the empty text and so
  // HL_CALIB_ERR_MODE.
  return *text ? HL_CALIB_OK : HL_CALIB_ERR_MODE;
}

int hl_CalibGetEEPROM(uint8_t** data, uint16_t* size, bool factory) { return calib_GetEEPROM(data, size, factory); }

int hl_CalibConvertEEPROM(uint8_t* data, uint16_t size, hl_calib_params_t* out) {
  return calib_ConvertEEPROM(data, size, out);
}

int hl_CalibConvertToOld(hl_calib_params_t* record) { return calib_ConvertToOld(record); }

int hl_CalibPrint(hl_calib_params_t* record) { return calib_Print(record); }
