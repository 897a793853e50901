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

#ifdef __cplusplus
}
#endif
