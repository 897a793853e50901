#pragma once
// The board API: start-up and release of the FPGA register blocks, the board's
// power-on reset, status texts, and the flat entry points built on the blocks.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Status of the board API's calls. 25 has no enumerator and no text of its own.
// Calls can also return -1 (reserved memory, relay switching) and, from hl_Init,
// a calibration status.
typedef enum {
  HL_OK = 0,
  HL_ERR_EEPROM_OPEN = 1,
  HL_ERR_MEM_OPEN = 2,
  HL_ERR_MEM_CLOSE = 3,
  HL_ERR_MEM_MAP = 4,
  HL_ERR_MEM_UNMAP = 5,
  HL_ERR_OUT_OF_RANGE = 6,
  HL_ERR_LED_DIRECTION = 7,
  HL_ERR_READ_ONLY = 8,
  HL_ERR_INPUT_PIN_WRITE = 9,
  HL_ERR_PIN_NUMBER = 10,
  HL_ERR_UNINITIALIZED_ARG = 11,
  HL_ERR_CALIB_NOT_FOUND = 12,
  HL_ERR_CALIB_READ = 13,
  HL_ERR_BUFFER_SMALL = 14,
  HL_ERR_PARAMETER = 15,
  HL_ERR_UNSUPPORTED_FEATURE = 16,
  HL_ERR_NOT_NORMALIZED = 17,
  HL_ERR_BUS_OPEN = 18,
  HL_ERR_BUS_CLOSE = 19,
  HL_ERR_BUS_ACCESS = 20,
  HL_ERR_BUS_READ = 21,
  HL_ERR_BUS_WRITE = 22,
  HL_ERR_EXTENSION_MODULE = 23,
  HL_ERR_NOT_SUPPORTED = 24,
  HL_ERR_ALLOC = 26,
  HL_ERR_API_NOT_INIT = 27,
  HL_ERR_EXECUTION = 28
} hl_error_t;

// Index types are plain integers, so that a value out of range reaches the
// checks that refuse it intact.

// Fast channel: 0 is channel 1 (A) up to 3, channel 4 (D).
typedef int hl_channel_t;
enum { HL_CH_1 = 0, HL_CH_2 = 1, HL_CH_3 = 2, HL_CH_4 = 3 };

// Analog pin: 0-3 the slow DAC outputs AO0-AO3, 4-7 the slow ADC inputs AI0-AI3.
typedef int hl_apin_t;
enum { HL_AOUT_0 = 0, HL_AOUT_1 = 1, HL_AOUT_2 = 2, HL_AOUT_3 = 3, HL_AIN_0 = 4, HL_AIN_1 = 5, HL_AIN_2 = 6, HL_AIN_3 = 7 };

// Input coupling of a fast ADC channel.
typedef int hl_acq_ac_dc_mode_t;
enum { HL_DC = 0, HL_AC = 1 };

// Life cycle. hl_Init starts the API (when it is down), loads the calibration and
// resets the board; hl_InitReset starts it and resets only when asked to.
int hl_Init(void);
int hl_InitReset(bool reset);
// Maps every register block the board has; 6 when the API is already started.
int hl_InitAdresses(void);
int hl_Reset(void);
// Unmaps whatever is mapped and closes the register device; always 0.
int hl_Release(void);
int hl_IsApiInit(void);

// "<release version> (<build tag>)", in a static buffer.
const char* hl_GetVersion(void);
// The text of a status; "Unknown error" for 25 and every code outside 0-28.
const char* hl_GetError(int errorCode);
// Switches the register trace on for the life of the process.
int hl_EnableDebugReg(void);

// Reset steps of the board's parts.
int hl_DpinReset(void);
int hl_AOpinReset(void);
int hl_GenReset(void);
int hl_AcqReset(void);

// Housekeeping, pins, slow analog, external trigger, daisy chain

// Digital pin: 0-7 the LEDs, 8 + i pin i of the P bank, 19 + i pin i of the N bank.
typedef int hl_dpin_t;
enum {
  HL_LED_0 = 0, HL_LED_1, HL_LED_2, HL_LED_3, HL_LED_4, HL_LED_5, HL_LED_6, HL_LED_7,
  HL_DIO0_P = 8, HL_DIO1_P, HL_DIO2_P, HL_DIO3_P, HL_DIO4_P, HL_DIO5_P, HL_DIO6_P, HL_DIO7_P, HL_DIO8_P, HL_DIO9_P,
  HL_DIO10_P,
  HL_DIO0_N = 19, HL_DIO1_N, HL_DIO2_N, HL_DIO3_N, HL_DIO4_N, HL_DIO5_N, HL_DIO6_N, HL_DIO7_N, HL_DIO8_N, HL_DIO9_N,
  HL_DIO10_N
};
typedef int hl_pinDirection_t;
enum { HL_IN = 0, HL_OUT = 1 };
typedef int hl_pinState_t;
enum { HL_LOW = 0, HL_HIGH = 1 };
// Source of the trigger output on a digital pin.
typedef int hl_outTiggerMode_t;
enum { HL_OUT_TR_ADC = 0, HL_OUT_TR_DAC = 1 };

// Calls that reach a register block answer 27 while the API is not started.

// Whole registers of the housekeeping block.
int hl_IdGetID(uint32_t* id);
// The device DNA, high word first.
int hl_IdGetDNA(uint64_t* dna);
int hl_GetFreqCounter(uint32_t* value);
int hl_LEDSetState(uint32_t state);
int hl_LEDGetState(uint32_t* state);
int hl_GPIOpSetDirection(uint32_t direction);
int hl_GPIOpGetDirection(uint32_t* direction);
int hl_GPIOnSetDirection(uint32_t direction);
int hl_GPIOnGetDirection(uint32_t* direction);
// Setters drive the output register, getters read the input register.
int hl_GPIOpSetState(uint32_t state);
int hl_GPIOpGetState(uint32_t* state);
int hl_GPIOnSetState(uint32_t state);
int hl_GPIOnGetState(uint32_t* state);
int hl_EnableDigitalLoop(bool enable);

// Single digital pins: 16 for a pin beyond its bank, 7 for an LED set to input,
// a profile status when the bank sizes cannot be read.
int hl_DpinSetDirection(hl_dpin_t pin, hl_pinDirection_t direction);
int hl_DpinGetDirection(hl_dpin_t pin, hl_pinDirection_t* direction);
int hl_DpinSetState(hl_dpin_t pin, hl_pinState_t state);
int hl_DpinGetState(hl_dpin_t pin, hl_pinState_t* state);

// One-bit settings; 24 on boards without them.
int hl_GetPllControlEnable(bool* enable);
int hl_SetPllControlEnable(bool enable);
int hl_GetPllControlLocked(bool* locked);
int hl_SetEnableDaisyChainTrigSync(bool enable);
int hl_GetEnableDaisyChainTrigSync(bool* enable);
int hl_SetDpinEnableTrigOutput(bool enable);
int hl_GetDpinEnableTrigOutput(bool* enable);
int hl_SetSourceTrigOutput(hl_outTiggerMode_t mode);
int hl_GetSourceTrigOutput(hl_outTiggerMode_t* mode);
int hl_SetCANModeEnable(bool enable);
int hl_GetCANModeEnable(bool* enable);

// The external trigger level, in volts, set through the trigger-level DAC; the
// getter answers the last level set. 24 on boards without it.
int hl_SetExternalTriggerLevel(float voltage);
int hl_GetExternalTriggerLevel(float* voltage);

// Slow analog outputs 0-3: codes in the slow DAC's bits, or volts. 10 for an
// output above 3, 6 for a code that does not fit.
int hl_AOpinSetValueRaw(uint32_t pin, uint32_t value);
int hl_AOpinGetValueRaw(uint32_t pin, uint32_t* value);
int hl_AOpinSetValue(uint32_t pin, float value);
int hl_AOpinGetValue(uint32_t pin, float* value, uint32_t* raw);
int hl_AOpinGetRange(uint32_t pin, float* min_val, float* max_val);
// Slow analog inputs 0-3 (and the XADC's own input 4), read afresh on every call:
// 1 when no reading can be had, 10 for an index above 4.
int hl_AIpinGetValueRaw(uint32_t pin, uint32_t* value);
int hl_AIpinGetValue(uint32_t pin, float* value, uint32_t* raw);
// Analog pins by hl_apin_t: outputs 0-3, inputs 4-7; 10 for any other pin.
int hl_ApinSetValueRaw(hl_apin_t pin, uint32_t value);
int hl_ApinSetValue(hl_apin_t pin, float value);
int hl_ApinGetValueRaw(hl_apin_t pin, uint32_t* value);
int hl_ApinGetValue(hl_apin_t pin, float* value, uint32_t* raw);
int hl_ApinGetRange(hl_apin_t pin, float* min_val, float* max_val);
int hl_ApinReset(void);

// Transmitter and receiver of the daisy chain together; 24 on boards without
// the daisy-chain clock.
int hl_SetEnableDiasyChainClockSync(bool enable);
int hl_GetEnableDiasyChainClockSync(bool* enable);

// Register dumps on standard output; they work whether or not the API is started.
int hl_PrintHouseRegset(void);
int hl_PrintAmsRegset(void);
int hl_PrintDaisyRegset(void);

#ifdef __cplusplus
}
#endif
