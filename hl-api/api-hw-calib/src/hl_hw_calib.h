#pragma once
// The calibration store: the board's calibration record, loaded from the EEPROM
// user zone for the detected board model, its getters, and the calls that reset,
// rewrite, read raw or print it. Statuses are hl_calib_error values as plain int.

#include <stdbool.h>
#include <stdint.h>

#include "hl_hw_profiles.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  HL_CALIB_OK = 0,
  HL_CALIB_ERR_READ = 1,        // stored calibration unreadable: family defaults installed
  HL_CALIB_ERR_WRITE = 2,       // recalculation, encoding, allocation or EEPROM write failed
  HL_CALIB_ERR_NOT_INIT = 3,    // board model not known yet, or above the last model
  HL_CALIB_ERR_INVALID = 4,     // model query failed, unknown pack id, too little data
  HL_CALIB_ERR_CHANNEL = 5,     // channel not in the requested table
  HL_CALIB_ERR_MODE = 6,        // selector outside its values, record not universal, no name
  HL_CALIB_ERR_BASE_SCALE = 7,  // base scale of a legacy gain word not recognised
  HL_CALIB_ERR_FORMAT = 8       // unknown format id in a raw image
} hl_calib_error;

typedef enum { HL_CALIB_CH1 = 0, HL_CALIB_CH2 = 1, HL_CALIB_CH3 = 2, HL_CALIB_CH4 = 3 } hl_channel_calib_t;
typedef enum { HL_CALIB_DC = 0, HL_CALIB_AC = 1 } hl_acq_ac_dc_mode_calib_t;
typedef enum { HL_CALIB_GAIN_X1 = 0, HL_CALIB_GAIN_X5 = 1 } hl_gen_gain_calib_t;
typedef enum { HL_CALIB_LOAD_HI_Z = 0, HL_CALIB_LOAD_50_OHM = 1 } hl_gen_load_calib_t;

// One calibration entry: calibValue is gainCalc in gain units of baseScale volts.
typedef struct {
  float baseScale;
  uint32_t calibValue;
  int32_t offset;
  double gainCalc;
} channel_calib_t;

// Equalisation filter coefficients of one fast ADC channel.
typedef struct {
  uint32_t AA;
  uint32_t BB;
  uint32_t PP;
  uint32_t KK;
} channel_filter_t;

// Fixed-point gain: gain / base is gainCalc, base = 2^precision.
typedef struct {
  uint32_t gain;
  uint32_t base;
  uint8_t precision;
  int32_t offset;
} uint_gain_calib_t;

// The calibration record. Entries at or above a table's count, and filters of
// channels at or above the count of their range's DC table, are zero.
typedef struct {
  uint8_t dataStructureId;  // 1-4 legacy layouts, 5 and 6 universal, 0 for an unknown model
  uint8_t wpCheck;          // write counter as found in the image
  uint8_t fast_adc_count_1_1;
  channel_calib_t fast_adc_1_1[4];
  channel_filter_t fast_adc_filter_1_1[4];
  uint8_t fast_adc_count_1_20;
  channel_calib_t fast_adc_1_20[4];
  channel_filter_t fast_adc_filter_1_20[4];
  uint8_t fast_adc_count_1_1_ac;
  channel_calib_t fast_adc_1_1_ac[4];
  uint8_t fast_adc_count_1_20_ac;
  channel_calib_t fast_adc_1_20_ac[4];
  uint8_t fast_dac_count_x1_HiZ;
  channel_calib_t fast_dac_x1_HiZ[2];
  uint8_t fast_dac_count_x1_50Ohm;
  channel_calib_t fast_dac_x1_50Ohm[2];
  uint8_t fast_dac_count_x5_HiZ;
  channel_calib_t fast_dac_x5_HiZ[2];
  uint8_t fast_dac_count_x5_50Ohm;
  channel_calib_t fast_dac_x5_50Ohm[2];
} hl_calib_params_t;

// Loads the user zone for the detected board model into the active record.
int hl_CalibInit(void);
// Loads the user zone for the given model; the detected model is left as it is.
int hl_CalibInitSpecific(hl_HPeModels_t model);
// A copy of the active record, as it is (nothing is loaded).
hl_calib_params_t hl_GetCalibrationSettings(void);
// The legacy default record of the board's family, filters not bypassed.
hl_calib_params_t hl_GetDefaultCalibrationSettings(void);
// Writes the family defaults into a zone and reloads the active record from it.
int hl_CalibrationReset(bool factory, bool universal, bool bypassFilters);
// Copies the factory zone into the user zone, optionally in the universal layout.
int hl_CalibrationFactoryReset(bool toUniversal);
// Write a record into a zone; the Ex form keeps the record's gain words as given.
int hl_CalibrationWriteParams(hl_calib_params_t record, bool factory);
int hl_CalibrationWriteParamsEx(hl_calib_params_t record, bool factory);
// Makes the record active as it is; always 0.
int hl_CalibrationSetParams(hl_calib_params_t record);

int hl_CalibGetFastADCFilter(hl_channel_calib_t channel, channel_filter_t* out);
int hl_CalibGetFastADCFilter_1_20(hl_channel_calib_t channel, channel_filter_t* out);
int hl_CalibGetFastADCCalibValue(hl_channel_calib_t channel, hl_acq_ac_dc_mode_calib_t mode, double* gain,
                                 int* offset);
int hl_CalibGetFastADCCalibValue_1_20(hl_channel_calib_t channel, hl_acq_ac_dc_mode_calib_t mode, double* gain,
                                      int* offset);
int hl_CalibGetFastADCCalibValueI(hl_channel_calib_t channel, hl_acq_ac_dc_mode_calib_t mode,
                                  uint_gain_calib_t* calib);
int hl_CalibGetFastADCCalibValue_1_20I(hl_channel_calib_t channel, hl_acq_ac_dc_mode_calib_t mode,
                                       uint_gain_calib_t* calib);
int hl_CalibGetFastDACCalibValue(hl_channel_calib_t channel, hl_gen_gain_calib_t gain, hl_gen_load_calib_t load,
                                 double* outGain, int* outOffset);
int hl_CalibGetFastDACCalibValueI(hl_channel_calib_t channel, hl_gen_gain_calib_t gain, hl_gen_load_calib_t load,
                                  uint_gain_calib_t* calib);

// The display name of a universal item id, a constant text of the library
// (never freed by the caller); 6 with the empty text for ids without a name.
int hl_GetNameOfUniversalId(uint16_t id, const char** name);

// The raw image of a zone in a buffer from malloc, released by the caller with free.
int hl_CalibGetEEPROM(uint8_t** data, uint16_t* size, bool factory);
// Decodes a raw image by its format id.
int hl_CalibConvertEEPROM(uint8_t* data, uint16_t size, hl_calib_params_t* out);
// Rewrites a universal record in place into the legacy form of the board's family.
int hl_CalibConvertToOld(hl_calib_params_t* record);
// Prints the record on standard output; 0.
int hl_CalibPrint(hl_calib_params_t* record);

#ifdef __cplusplus
}
#endif
