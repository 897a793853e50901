/*
 * Gives C and C++ callers one flat record of constants per board model, and functions that answer
 * from the record of the detected board. Detection reads a model text from the EEPROM, finds the
 * model number for it, loads the record of that number and writes the model text and MAC address
 * into it. Reports then print that same record, so what detection stored shows up in them. An
 * unknown model text is no error for detection itself: it returns 0 and leaves the loaded record
 * as it was, null at first.
 */
#pragma once
// Built-in hardware profiles of the 27 supported board models, detection of the
// board model from the identification EEPROM, and the capability queries.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The numbers are positions in the accessor table of common.cpp, so a new model needs its entry
// there at the same index, along with its text and its place in the report order. Numeric order is
// not report order: BRISCA_KD_FX is 14 here but is reported after BRISCA_KD_v1_2b, which is 16.
typedef enum {
  BRISCA_KB_v1_0 = 0,
  BRISCA_KA_v1_0 = 1,
  BRISCA_KA_v1_1 = 2,
  BRISCA_KC_v1_0 = 3,
  BRISCA_KC_v1_1 = 4,
  BRISCA_KA_LX_v1_1 = 5,
  BRISCA_KA_Z7020_v1_0 = 6,
  BRISCA_KA_Z7020_LX_v1_1 = 7,
  BRISCA_KA_Z7020_4CH_v1_0 = 8,
  BRISCA_KA_Z7020_4CH_v1_2 = 9,
  BRISCA_KA_Z7020_4CH_v1_3 = 10,
  BRISCA_KD_v1_0 = 11,
  BRISCA_KD_v1_1 = 12,
  BRISCA_KD_v1_2 = 13,
  BRISCA_KD_FX = 14,
  BRISCA_KD_v1_2a = 15,
  BRISCA_KD_v1_2b = 16,
  BRISCA_KA_LX_BX_v1_1 = 17,
  BRISCA_KA_LX_CX1_v1_1 = 18,
  BRISCA_KA_LX_CX2_v1_1 = 19,
  BRISCA_KA_v2_0 = 20,
  BRISCA_KA_PX_v2_0 = 21,
  BRISCA_KA_Z7020_PX_v2_0 = 22,
  BRISCA_KA_Z7020_IX_v2_0 = 23,
  BRISCA_KA_Z7020_PX_v1_0 = 24,
  BRISCA_KA_Z7020_LY_v1_1 = 25,
  BRISCA_KE_Z7020_LY_v1_1 = 26  // values above are invalid
} hl_HPeModels_t;

typedef enum { HL_HP_Z7010 = 0, HL_HP_Z7020 = 1 } hl_HPeZynqModels_t;

// Detection itself returns three of these: HL_HP_OK, HL_HP_ERR_EEPROM when the file can't be
// opened or positioned, and HL_HP_ERR_NO_HW_REV when the bytes read hold no usable "hw_rev" entry.
// An EEPROM that ends too early therefore gives 4 and not 3 once the seek has succeeded.
// HL_HP_ERR_NO_PROFILE is what the report answers for a null record.
typedef enum {
  HL_HP_OK = 0,
  HL_HP_ERR_ALLOC = 1,
  HL_HP_ERR_NO_PROFILE = 2,
  HL_HP_ERR_EEPROM = 3,
  HL_HP_ERR_NO_HW_REV = 4,
  HL_HP_ERR_NO_FPGA_IMAGE = 5,
  HL_HP_ERR_CHANNEL = 6
} hl_HPeError_t;

// One slow input or output. The profile holds four of these per direction, and its count field
// tells how many of them, from index 0, describe real channels.
typedef struct {
  bool is_signed;
  uint8_t bits;
  float full_scale;
} hl_HPSlowChannel_t;

// There is one writable record per model, handed out by pointer. Detection changes the two EEPROM
// texts in place, so a pointer taken earlier sees the new texts. The counts are kept apart from
// arrays of fixed size, and code that walks an array has to stay below both.
typedef struct {
  hl_HPeModels_t board_model;
  char board_name[255];
  // Holds the text as spelled in the EEPROM, with its upper-case letters, although the match is
  // made on a lower-cased copy. Detection accepts at most 253 characters, which leaves room for
  // the NUL.
  char board_model_eeprom[255];
  // Detection accepts at most 18 characters and leaves this field alone when the EEPROM has no
  // usable "ethaddr" entry.
  char board_eth_mac[20];
  hl_HPeZynqModels_t zynq_model;
  uint32_t oscillator_rate;
  float fast_adc_full_scale;
  uint32_t fast_adc_rate;
  bool fast_adc_is_signed;
  uint8_t fast_adc_bits;
  uint8_t fast_adc_count;
  // Range comes first, then channel: [0][2] is the 1:1 gain of the third channel and [1][2] its
  // 1:20 gain.
  float fast_adc_gain[2][4];
  bool fast_dac_present;
  float fast_dac_full_scale;
  uint32_t fast_dac_rate;
  bool fast_dac_is_signed;
  uint8_t fast_dac_bits;
  uint8_t fast_dac_count;
  float fast_dac_out_full_scale[4];
  bool fast_adc_is_lv_hv;
  bool fast_adc_is_ac_dc;
  uint8_t slow_adc_count;
  hl_HPSlowChannel_t slow_adc[4];
  uint8_t slow_dac_count;
  hl_HPSlowChannel_t slow_dac[4];
  bool is_dac_gain_x5;
  bool is_calibration_logic;
  bool is_pll_control;
  bool is_fast_adc_filter;
  bool is_dac_temp_protection;
  bool is_attenuator_controller;
  bool is_ext_trigger_level;
  // Held as a whole number, while its query hands it out as a float.
  uint8_t ext_trigger_full_scale;
  bool ext_trigger_is_signed;
  uint32_t spectrum_rate;
  bool is_daisy_chain_clock;
  bool is_dma_v0_94;
  bool is_dac_50ohm_mode;
  bool is_split_trigger;
  uint8_t gpio_n_count;
  uint8_t gpio_p_count;
  uint16_t ddr_size_mb;
  bool e3_high_speed_gpio;
  bool e3_qspi_emmc;
  uint32_t e3_high_speed_gpio_rate;
  bool e3_present;
} hl_HPProfile_t;

// Status queries: 0 and the field through the pointer, or the detection status
// with the out value untouched. OrDefault twins never fail: while no model is
// recognised they answer from board model 0's record.
int hl_HPGetModel(hl_HPeModels_t* value);
int hl_HPGetModelName(char** value);
int hl_HPGetModelEEPROM(char** value);
int hl_HPGetModelETH_MAC_Address(char** value);
int hl_HPGetZynqModel(hl_HPeZynqModels_t* value);
hl_HPeZynqModels_t hl_HPGetZynqModelOrDefault(void);
int hl_HPGetDDRSize(uint32_t* value);
uint32_t hl_HPGetDDRSizeOrDefault(void);
int hl_HPGetBaseSpeedHz(uint32_t* value);
uint32_t hl_HPGetBaseSpeedHzOrDefault(void);
int hl_HPGetBaseFastADCSpeedHz(uint32_t* value);
uint32_t hl_HPGetBaseFastADCSpeedHzOrDefault(void);
int hl_HPGetHWADCFullScale(float* value);
float hl_HPGetHWADCFullScaleOrDefault(void);
int hl_HPGetHWDACFullScale(float* value);
float hl_HPGetHWDACFullScaleOrDefault(void);
int hl_HPGetSpectrumFastADCSpeedHz(uint32_t* value);
uint32_t hl_HPGetSpectrumFastADCSpeedHzOrDefault(void);
int hl_HPGetFastADCChannelsCount(uint8_t* value);
uint8_t hl_HPGetFastADCChannelsCountOrDefault(void);
int hl_HPGetFastADCIsSigned(bool* value);
bool hl_HPGetFastADCIsSignedOrDefault(void);
int hl_HPGetFastADCBits(uint8_t* value);
uint8_t hl_HPGetFastADCBitsOrDefault(void);
int hl_HPIsFastDAC_Present(bool* value);
bool hl_HPIsFastDAC_PresentOrDefault(void);
int hl_HPGetFastDACIsTempProtection(bool* value);
bool hl_HPGetFastDACIsTempProtectionOrDefault(void);
int hl_HPGetBaseFastDACSpeedHz(uint32_t* value);
uint32_t hl_HPGetBaseFastDACSpeedHzOrDefault(void);
int hl_HPGetFastDACChannelsCount(uint8_t* value);
uint8_t hl_HPGetFastDACChannelsCountOrDefault(void);
int hl_HPGetFastDACIsSigned(bool* value);
bool hl_HPGetFastDACIsSignedOrDefault(void);
int hl_HPGetFastDACBits(uint8_t* value);
uint8_t hl_HPGetFastDACBitsOrDefault(void);
int hl_HPGetFastADCIsLV_HV(bool* value);
bool hl_HPGetFastADCIsLV_HVOrDefault(void);
int hl_HPGetFastADCIsAC_DC(bool* value);
bool hl_HPGetFastADCIsAC_DCOrDefault(void);
int hl_HPGetFastADCIsFilterPresent(bool* value);
bool hl_HPGetFastADCIsFilterPresentOrDefault(void);
int hl_HPGetSlowADCChannelsCount(uint8_t* value);
uint8_t hl_HPGetSlowADCChannelsCountOrDefault(void);
int hl_HPGetSlowDACChannelsCount(uint8_t* value);
uint8_t hl_HPGetSlowDACChannelsCountOrDefault(void);
int hl_HPGetIsGainDACx5(bool* value);
bool hl_HPGetIsGainDACx5OrDefault(void);
int hl_HPGetIsDAC50OhmMode(bool* value);
bool hl_HPGetIsDAC50OhmModeOrDefault(void);
int hl_HPGetIsCalibrationLogicPresent(bool* value);
bool hl_HPGetIsCalibrationLogicPresentOrDefault(void);
int hl_HPGetIsPLLControlEnable(bool* value);
bool hl_HPGetIsPLLControlEnableOrDefault(void);
int hl_HPGetIsAttenuatorControllerPresent(bool* value);
bool hl_HPGetIsAttenuatorControllerPresentOrDefault(void);
int hl_HPGetIsExternalTriggerLevelPresent(bool* value);
bool hl_HPGetIsExternalTriggerLevelPresentOrDefault(void);
int hl_HPGetIsExternalTriggerFullScale(float* value);
float hl_HPGetIsExternalTriggerFullScalePresentOrDefault(void);
int hl_HPGetIsExternalTriggerIsSigned(bool* value);
bool hl_HPGetIsExternalTriggerIsSignedOrDefault(void);
int hl_HPGetIsDaisyChainClockAvailable(bool* value);
bool hl_HPGetIsDaisyChainClockAvailableOrDefault(void);
int hl_HPGetIsDMAinv0_94(bool* value);
bool hl_HPGetIsDMAinv0_94OrDefault(void);
int hl_HPGetFastADCIsSplitTrigger(bool* value);
bool hl_HPGetFastADCIsSplitTriggerOrDefault(void);
int hl_HPGetGPIO_N_Count(uint8_t* value);
uint8_t hl_HPGetGPIO_N_CountOrDefault(void);
int hl_HPGetGPIO_P_Count(uint8_t* value);
uint8_t hl_HPGetGPIO_P_CountOrDefault(void);
int hl_HPGetIsE3HighSpeedGPIO(bool* value);
bool hl_HPGetIsE3HighSpeedGPIOOrDefault(void);
int hl_HPGetIsE3HighSpeedGPIORate(uint32_t* value);
uint32_t hl_HPGetIsE3HighSpeedGPIORateOrDefault(void);
int hl_HPGetIsE3QSPIeMMC(bool* value);
bool hl_HPGetIsE3QSPIeMMCOrDefault(void);
int hl_HPGetIsE3Present(bool* value);
bool hl_HPGetIsE3PresentOrDefault(void);

// Per-channel queries: 6 for a channel at or above the field's count (or 4). The
// fast ADC gain also answers 6 for a range index other than 0 (1:1) or 1 (1:20),
// and stores 0.0 in both cases; the other queries leave the value untouched.
int hl_HPGetFastADCGain(uint32_t channel, int range, float* value);
// Channels count from 0 in these queries, but the printed report numbers them from 1, so channel 0
// here is "Channel: 1" there.
float hl_HPGetFastADCGainOrDefault(uint32_t channel, int range);
int hl_HPGetFastDACOutFullScale(uint32_t channel, float* value);
float hl_HPGetFastDACOutFullScaleOrDefault(uint32_t channel);
int hl_HPGetSlowADCIsSigned(uint32_t channel, bool* value);
bool hl_HPGetSlowADCIsSignedOrDefault(uint32_t channel);
int hl_HPGetSlowADCBits(uint32_t channel, uint8_t* value);
uint8_t hl_HPGetSlowADCBitsOrDefault(uint32_t channel);
int hl_HPGetSlowADCFullScale(uint32_t channel, float* value);
float hl_HPGetSlowADCFullScaleOrDefault(uint32_t channel);
int hl_HPGetSlowDACIsSigned(uint32_t channel, bool* value);
bool hl_HPGetSlowDACIsSignedOrDefault(uint32_t channel);
int hl_HPGetSlowDACBits(uint32_t channel, uint8_t* value);
uint8_t hl_HPGetSlowDACBitsOrDefault(uint32_t channel);
int hl_HPGetSlowDACFullScale(uint32_t channel, float* value);
float hl_HPGetSlowDACFullScaleOrDefault(uint32_t channel);

int hl_HPGetFPGAVersion(const char** value);

// Reports on standard output.
int hl_HPPrint(void);
// Needs no detection beforehand, as it walks the built-in records directly. After one, the
// detected model's record also shows the texts taken from the EEPROM.
int hl_HPPrintAll(void);

#ifdef __cplusplus
}
#endif
