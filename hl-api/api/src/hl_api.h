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

// Generator
//
// Every generator enumeration is a plain integer with named values, so that a
// value out of range reaches the check that refuses it.

// What a channel's table holds; noise drives the output from the FPGA's noise
// source instead of the table.
typedef int hl_waveform_t;
enum {
  HL_GEN_WAVE_SINE = 0,
  HL_GEN_WAVE_SQUARE = 1,
  HL_GEN_WAVE_TRIANGLE = 2,
  HL_GEN_WAVE_RAMP_UP = 3,
  HL_GEN_WAVE_RAMP_DOWN = 4,
  HL_GEN_WAVE_DC = 5,
  HL_GEN_WAVE_PWM = 6,
  HL_GEN_WAVE_ARBITRARY = 7,
  HL_GEN_WAVE_DC_NEG = 8,
  HL_GEN_WAVE_SWEEP = 9,
  HL_GEN_WAVE_NOISE = 10
};

typedef int hl_gen_mode_t;
enum { HL_GEN_MODE_CONTINUOUS = 0, HL_GEN_MODE_BURST = 1, HL_GEN_MODE_UNSUPPORTED = 2 };

typedef int hl_gen_sweep_mode_t;
enum { HL_GEN_SWEEP_LINEAR = 0, HL_GEN_SWEEP_LOG = 1 };

typedef int hl_gen_sweep_dir_t;
enum { HL_GEN_SWEEP_DIR_NORMAL = 0, HL_GEN_SWEEP_DIR_UP_DOWN = 1 };

// The code written into the channel's trigger selector.
typedef int hl_trig_src_t;
enum { HL_GEN_TRIG_SRC_INTERNAL = 1, HL_GEN_TRIG_SRC_EXT_RISING = 2, HL_GEN_TRIG_SRC_EXT_FALLING = 3 };

typedef int hl_gen_gain_t;
enum { HL_GEN_GAIN_X1 = 0, HL_GEN_GAIN_X5 = 1 };

typedef int hl_gen_load_mode_t;
enum { HL_GEN_LOAD_HI_Z = 0, HL_GEN_LOAD_50_OHM = 1 };

// Each answers 24 on a board without the feature it needs (a fast DAC; the 50 Ohm
// switch for the load pair; DMA for the Axi calls) before anything else. Units:
// Hz, degrees, microseconds, volts. hl_GenReset is declared with the reset steps.
int hl_GenOutDisable(hl_channel_t channel);
int hl_GenOutEnable(hl_channel_t channel);
int hl_GenOutIsEnabled(hl_channel_t channel, bool* value);
int hl_GenOutEnableSync(bool enable);
int hl_GenAmp(hl_channel_t channel, float amplitude);
int hl_GenGetAmp(hl_channel_t channel, float* amplitude);
int hl_GenOffset(hl_channel_t channel, float offset);
int hl_GenGetOffset(hl_channel_t channel, float* offset);
int hl_GenSetAmplitudeAndOffsetOrigin(hl_channel_t channel);
int hl_GenFreq(hl_channel_t channel, float frequency);
int hl_GenFreqDirect(hl_channel_t channel, float frequency);
int hl_GenGetFreq(hl_channel_t channel, float* frequency);
int hl_GenSweepStartFreq(hl_channel_t channel, float frequency);
int hl_GenGetSweepStartFreq(hl_channel_t channel, float* frequency);
int hl_GenSweepEndFreq(hl_channel_t channel, float frequency);
int hl_GenGetSweepEndFreq(hl_channel_t channel, float* frequency);
int hl_GenPhase(hl_channel_t channel, float phase);
int hl_GenGetPhase(hl_channel_t channel, float* phase);
int hl_GenWaveform(hl_channel_t channel, hl_waveform_t type);
int hl_GenGetWaveform(hl_channel_t channel, hl_waveform_t* type);
int hl_GenSweepMode(hl_channel_t channel, hl_gen_sweep_mode_t mode);
int hl_GenGetSweepMode(hl_channel_t channel, hl_gen_sweep_mode_t* mode);
int hl_GenSweepDir(hl_channel_t channel, hl_gen_sweep_dir_t mode);
int hl_GenGetSweepDir(hl_channel_t channel, hl_gen_sweep_dir_t* mode);
int hl_GenArbWaveform(hl_channel_t channel, float* waveform, uint32_t length);
int hl_GenArbWaveformNP(hl_channel_t channel, float* np_buffer, uint32_t size);
// *length receives the stored length; 14 when it exceeds size (the first size
// samples are copied).
int hl_GenGetArbWaveform(hl_channel_t channel, float* waveform, uint32_t size, uint32_t* length);
int hl_GenGetArbWaveformNP(hl_channel_t channel, float* np_buffer, uint32_t size, uint32_t* length);
int hl_GenDutyCycle(hl_channel_t channel, float ratio);
int hl_GenGetDutyCycle(hl_channel_t channel, float* ratio);
int hl_GenRiseTime(hl_channel_t channel, float time);
int hl_GenGetRiseTime(hl_channel_t channel, float* time);
int hl_GenFallTime(hl_channel_t channel, float time);
int hl_GenGetFallTime(hl_channel_t channel, float* time);
int hl_GenBurstLastValue(hl_channel_t channel, float amplitude);
int hl_GenGetBurstLastValue(hl_channel_t channel, float* amplitude);
int hl_GenSetInitGenValue(hl_channel_t channel, float amplitude);
int hl_GenGetInitGenValue(hl_channel_t channel, float* amplitude);
int hl_GenMode(hl_channel_t channel, hl_gen_mode_t mode);
int hl_GenGetMode(hl_channel_t channel, hl_gen_mode_t* mode);
int hl_GenBurstCount(hl_channel_t channel, int num);
int hl_GenGetBurstCount(hl_channel_t channel, int* num);
int hl_GenBurstRepetitions(hl_channel_t channel, int repetitions);
int hl_GenGetBurstRepetitions(hl_channel_t channel, int* repetitions);
int hl_GenBurstPeriod(hl_channel_t channel, uint32_t period);
int hl_GenGetBurstPeriod(hl_channel_t channel, uint32_t* period);
int hl_GenTriggerSource(hl_channel_t channel, hl_trig_src_t src);
int hl_GenGetTriggerSource(hl_channel_t channel, hl_trig_src_t* src);
int hl_GenTriggerOnly(hl_channel_t channel);
int hl_GenTriggerOnlyBoth(void);
int hl_GenSynchronise(void);
int hl_GenResetTrigger(hl_channel_t channel);
int hl_GenResetChannelSM(hl_channel_t channel);
int hl_GenSetExtTriggerDebouncerUs(double value);
int hl_GenGetExtTriggerDebouncerUs(double* value);
int hl_GenSetGainOut(hl_channel_t channel, hl_gen_gain_t mode);
int hl_GenGetGainOut(hl_channel_t channel, hl_gen_gain_t* mode);
int hl_GenSetLoadMode(hl_channel_t channel, hl_gen_load_mode_t mode);
int hl_GenGetLoadMode(hl_channel_t channel, hl_gen_load_mode_t* mode);
int hl_SetEnableTempProtection(hl_channel_t channel, bool enable);
int hl_GetEnableTempProtection(hl_channel_t channel, bool* enable);
int hl_SetLatchTempAlarm(hl_channel_t channel, bool status);
int hl_GetLatchTempAlarm(hl_channel_t channel, bool* status);
int hl_GetRuntimeTempAlarm(hl_channel_t channel, bool* status);
int hl_GenAxiSetEnable(hl_channel_t channel, bool state);
int hl_GenAxiGetEnable(hl_channel_t channel, bool* state);
// The window [start, end) of the reserved region, a multiple of 0x80 bytes.
int hl_GenAxiReserveMemory(hl_channel_t channel, uint32_t start, uint32_t end);
int hl_GenAxiReleaseMemory(hl_channel_t channel);
int hl_GenAxiSetDecimationFactor(hl_channel_t channel, uint32_t factor);
int hl_GenAxiGetDecimationFactor(hl_channel_t channel, uint32_t* factor);
int hl_GenAxiWriteWaveform(hl_channel_t channel, float* np_buffer, uint32_t size);
// The generator's registers on standard output.
int hl_PrintAsgRegset(void);

// Acquisition

// Decimation: each value is its factor.
typedef int hl_acq_decimation_t;
enum {
  HL_DEC_1 = 1,
  HL_DEC_2 = 2,
  HL_DEC_4 = 4,
  HL_DEC_8 = 8,
  HL_DEC_16 = 16,
  HL_DEC_32 = 32,
  HL_DEC_64 = 64,
  HL_DEC_128 = 128,
  HL_DEC_256 = 256,
  HL_DEC_512 = 512,
  HL_DEC_1024 = 1024,
  HL_DEC_2048 = 2048,
  HL_DEC_4096 = 4096,
  HL_DEC_8192 = 8192,
  HL_DEC_16384 = 16384,
  HL_DEC_32768 = 32768,
  HL_DEC_65536 = 65536
};

// The FPGA's 4-bit trigger-source code of a channel. 0 never triggers; the
// level sources fire when the channel's input crosses its threshold (rising: from
// below threshold - hysteresis to the threshold or above; falling: the mirror).
typedef int hl_acq_trig_src_t;
enum {
  HL_TRIG_SRC_DISABLED = 0,
  HL_TRIG_SRC_NOW = 1,
  HL_TRIG_SRC_CHA_PE = 2,
  HL_TRIG_SRC_CHA_NE = 3,
  HL_TRIG_SRC_CHB_PE = 4,
  HL_TRIG_SRC_CHB_NE = 5,
  HL_TRIG_SRC_EXT_PE = 6,
  HL_TRIG_SRC_EXT_NE = 7,
  HL_TRIG_SRC_CHC_PE = 10,
  HL_TRIG_SRC_CHC_NE = 11,
  HL_TRIG_SRC_CHD_PE = 12,
  HL_TRIG_SRC_CHD_NE = 13
};

typedef int hl_acq_trig_state_t;
enum { HL_TRIG_STATE_TRIGGERED = 0, HL_TRIG_STATE_WAITING = 1 };

// Channel whose trigger level a call sets.
typedef int hl_channel_trigger_t;
enum { HL_TRIG_CH_1 = 0, HL_TRIG_CH_2 = 1, HL_TRIG_CH_3 = 2, HL_TRIG_CH_4 = 3 };

// A multi-channel read-out set, made by hl_createBuffer and owned by the caller.
// Arrays exist only for channels below channel_count and the kinds asked for.
typedef struct {
  uint8_t channel_count;
  uint32_t buffer_length;
  bool calib_counts;  // calibrate the counts (false when created)
  bool calib_volts;   // calibrate the volts (true when created)
  int16_t* counts_int16[4];
  double* volts_double[4];
  float* volts_float[4];
} buffers_t;

// The reset of every channel and of the write state machine.
int hl_AcqResetCh(hl_channel_t channel);
int hl_AcqResetFpga(void);

// Channel 1's settings; the Ch twins act on the channel named where the board has
// a trigger per channel, and otherwise answer 24 unless hl_AcqSetSplitTriggerPass
// lets them act on channel 1.
int hl_AcqSetArmKeep(bool enable);
int hl_AcqSetArmKeepCh(hl_channel_t channel, bool enable);
int hl_AcqGetArmKeep(bool* state);
int hl_AcqGetArmKeepCh(hl_channel_t channel, bool* state);
int hl_AcqGetBufferFillState(bool* state);
int hl_AcqGetBufferFillStateCh(hl_channel_t channel, bool* state);
int hl_AcqSetDecimation(hl_acq_decimation_t decimation);
int hl_AcqSetDecimationCh(hl_channel_t channel, hl_acq_decimation_t decimation);
int hl_AcqGetDecimation(hl_acq_decimation_t* decimation);
int hl_AcqGetDecimationCh(hl_channel_t channel, hl_acq_decimation_t* decimation);
int hl_AcqSetDecimationFactor(uint32_t decimation);
int hl_AcqSetDecimationFactorCh(hl_channel_t channel, uint32_t decimation);
int hl_AcqGetDecimationFactor(uint32_t* decimation);
int hl_AcqGetDecimationFactorCh(hl_channel_t channel, uint32_t* decimation);
int hl_AcqGetSamplingRateHz(float* sampling_rate);
int hl_AcqGetSamplingRateHzCh(hl_channel_t channel, float* sampling_rate);
int hl_AcqSetAveraging(bool enable);
int hl_AcqSetAveragingCh(hl_channel_t channel, bool enable);
int hl_AcqGetAveraging(bool* enable);
int hl_AcqGetAveragingCh(hl_channel_t channel, bool* enable);
int hl_AcqSetTriggerSrc(hl_acq_trig_src_t source);
int hl_AcqSetTriggerSrcCh(hl_channel_t channel, hl_acq_trig_src_t source);
int hl_AcqGetTriggerSrc(hl_acq_trig_src_t* source);
int hl_AcqGetTriggerSrcCh(hl_channel_t channel, hl_acq_trig_src_t* source);
int hl_AcqGetTriggerState(hl_acq_trig_state_t* state);
int hl_AcqGetTriggerStateCh(hl_channel_t channel, hl_acq_trig_state_t* state);
int hl_AcqSetTriggerDelay(int32_t decimated_data_num);
int hl_AcqSetTriggerDelayCh(hl_channel_t channel, int32_t decimated_data_num);
int hl_AcqGetTriggerDelay(int32_t* decimated_data_num);
int hl_AcqGetTriggerDelayCh(hl_channel_t channel, int32_t* decimated_data_num);
int hl_AcqSetTriggerDelayDirect(uint32_t decimated_data_num);
int hl_AcqSetTriggerDelayDirectCh(hl_channel_t channel, uint32_t decimated_data_num);
int hl_AcqGetTriggerDelayDirect(uint32_t* decimated_data_num);
int hl_AcqGetTriggerDelayDirectCh(hl_channel_t channel, uint32_t* decimated_data_num);
int hl_AcqSetTriggerDelayNs(int64_t time_ns);
int hl_AcqSetTriggerDelayNsCh(hl_channel_t channel, int64_t time_ns);
int hl_AcqGetTriggerDelayNs(int64_t* time_ns);
int hl_AcqGetTriggerDelayNsCh(hl_channel_t channel, int64_t* time_ns);
int hl_AcqSetTriggerDelayNsDirect(uint64_t time_ns);
int hl_AcqSetTriggerDelayNsDirectCh(hl_channel_t channel, uint64_t time_ns);
int hl_AcqGetTriggerDelayNsDirect(uint64_t* time_ns);
int hl_AcqGetTriggerDelayNsDirectCh(hl_channel_t channel, uint64_t* time_ns);
int hl_AcqStart(void);
int hl_AcqStartCh(hl_channel_t channel);
int hl_AcqStop(void);
int hl_AcqStopCh(hl_channel_t channel);
int hl_AcqUnlockTrigger(void);
int hl_AcqUnlockTriggerCh(hl_channel_t channel);
int hl_AcqGetUnlockTrigger(bool* state);
int hl_AcqGetUnlockTriggerCh(hl_channel_t channel, bool* state);
int hl_AcqGetPreTriggerCounter(uint32_t* value);
int hl_AcqGetPreTriggerCounterCh(hl_channel_t channel, uint32_t* value);
int hl_AcqGetWritePointer(uint32_t* pos);
int hl_AcqGetWritePointerCh(hl_channel_t channel, uint32_t* pos);
int hl_AcqGetWritePointerAtTrig(uint32_t* pos);
int hl_AcqGetWritePointerAtTrigCh(hl_channel_t channel, uint32_t* pos);
int hl_AcqAxiSetDecimationFactor(uint32_t decimation);
int hl_AcqAxiSetDecimationFactorCh(hl_channel_t channel, uint32_t decimation);
int hl_AcqAxiGetDecimationFactor(uint32_t* decimation);
int hl_AcqAxiGetDecimationFactorCh(hl_channel_t channel, uint32_t* decimation);

// Input range, coupling, filters and trigger levels.
int hl_AcqSetGain(hl_channel_t channel, hl_pinState_t state);
int hl_AcqGetGain(hl_channel_t channel, hl_pinState_t* state);
int hl_AcqGetGainV(hl_channel_t channel, float* voltage);
int hl_AcqSetAC_DC(hl_channel_t channel, hl_acq_ac_dc_mode_t mode);
int hl_AcqGetAC_DC(hl_channel_t channel, hl_acq_ac_dc_mode_t* status);
int hl_AcqUpdateAcqFilter(hl_channel_t channel);
int hl_AcqGetFilterCalibValue(hl_channel_t channel, uint32_t* coef_aa, uint32_t* coef_bb, uint32_t* coef_kk,
                              uint32_t* coef_pp);
int hl_AcqSetBypassFilter(hl_channel_t channel, bool enable);
int hl_AcqGetBypassFilter(hl_channel_t channel, bool* enable);
int hl_AcqSetTriggerLevel(hl_channel_trigger_t channel, float voltage);
int hl_AcqGetTriggerLevel(hl_channel_trigger_t channel, float* voltage);
int hl_AcqSetTriggerHyst(float voltage);
int hl_AcqGetTriggerHyst(float* voltage);
int hl_AcqSetSplitTrigger(bool enable);
int hl_AcqGetSplitTrigger(bool* state);
int hl_AcqSetSplitTriggerPass(bool enable);
int hl_AcqGetSplitTriggerPass(bool* enable);
int hl_AcqSetExtTriggerDebouncerUs(double value);
int hl_AcqGetExtTriggerDebouncerUs(double* value);
int hl_AcqConvertFactorToDecimation(uint32_t factor, hl_acq_decimation_t* decimation);

// Read-out of the 16384-sample rings, in counts and in volts. The NP forms take
// the count by value and report only the status.
uint32_t hl_AcqGetNormalizedDataPos(uint32_t pos);
int hl_AcqGetBufSize(uint32_t* size);
int hl_AcqGetDataRaw(hl_channel_t channel, uint32_t pos, uint32_t* size, int16_t* buffer);
int hl_AcqGetDataRawNP(hl_channel_t channel, uint32_t pos, int16_t* buffer, uint32_t size);
int hl_AcqGetDataRawWithCalib(hl_channel_t channel, uint32_t pos, uint32_t* size, int16_t* buffer);
int hl_AcqGetDataRawWithCalibNP(hl_channel_t channel, uint32_t pos, int16_t* buffer, uint32_t size);
int hl_AcqGetDataPosRaw(hl_channel_t channel, uint32_t start_pos, uint32_t end_pos, int16_t* buffer, uint32_t* size);
int hl_AcqGetDataPosRawNP(hl_channel_t channel, uint32_t start_pos, uint32_t end_pos, int16_t* buffer, uint32_t size);
int hl_AcqGetDataPosV(hl_channel_t channel, uint32_t start_pos, uint32_t end_pos, float* buffer, uint32_t* size);
int hl_AcqGetDataPosVNP(hl_channel_t channel, uint32_t start_pos, uint32_t end_pos, float* buffer, uint32_t size);
int hl_AcqGetOldestDataRaw(hl_channel_t channel, uint32_t* size, int16_t* buffer);
int hl_AcqGetOldestDataRawNP(hl_channel_t channel, int16_t* buffer, uint32_t size);
int hl_AcqGetLatestDataRaw(hl_channel_t channel, uint32_t* size, int16_t* buffer);
int hl_AcqGetLatestDataRawNP(hl_channel_t channel, int16_t* buffer, uint32_t size);
int hl_AcqGetDataV(hl_channel_t channel, uint32_t pos, uint32_t* size, float* buffer);
int hl_AcqGetDataVNP(hl_channel_t channel, uint32_t pos, float* buffer, uint32_t size);
int hl_AcqGetOldestDataV(hl_channel_t channel, uint32_t* size, float* buffer);
int hl_AcqGetOldestDataVNP(hl_channel_t channel, float* buffer, uint32_t size);
int hl_AcqGetLatestDataV(hl_channel_t channel, uint32_t* size, float* buffer);
int hl_AcqGetLatestDataVNP(hl_channel_t channel, float* buffer, uint32_t size);
int hl_AcqGetData(uint32_t pos, buffers_t* out);
int hl_AcqGetDataWithCorrection(uint32_t pos, uint32_t* size, int32_t offset, buffers_t* out);
int hl_AcqSetOffset(hl_channel_t channel, float value);
int hl_AcqGetOffset(hl_channel_t channel, float* value);

// DMA capture into a window of the reserved memory region.
int hl_AcqAxiEnable(hl_channel_t channel, bool enable);
int hl_AcqAxiGetMemoryRegion(uint32_t* start, uint32_t* size);
int hl_AcqAxiSetBufferSamples(hl_channel_t channel, uint32_t address, uint32_t samples);
int hl_AcqAxiSetBufferBytes(hl_channel_t channel, uint32_t address, uint32_t size);
int hl_AcqAxiGetBufferFillState(hl_channel_t channel, bool* state);
int hl_AcqAxiSetTriggerDelay(hl_channel_t channel, int32_t decimated_data_num);
int hl_AcqAxiGetTriggerDelay(hl_channel_t channel, int32_t* decimated_data_num);
int hl_AcqAxiGetWritePointer(hl_channel_t channel, uint32_t* pos);
int hl_AcqAxiGetWritePointerAtTrig(hl_channel_t channel, uint32_t* pos);
int hl_AcqAxiGetDataRaw(hl_channel_t channel, uint32_t pos, uint32_t* size, int16_t* buffer);
int hl_AcqAxiGetDataRawNP(hl_channel_t channel, uint32_t pos, int16_t* buffer, uint32_t size);
int hl_AcqAxiGetDataV(hl_channel_t channel, uint32_t pos, uint32_t* size, float* buffer);
int hl_AcqAxiGetDataVNP(hl_channel_t channel, uint32_t pos, float* buffer, uint32_t size);
int hl_AcqAxiSetOffset(hl_channel_t channel, float value);
int hl_AcqAxiGetOffset(hl_channel_t channel, float* value);

// Prints both acquisition blocks; works whether or not the API is started.
int hl_PrintOscRegset(void);

// A read-out set of `channels` (at most 4) arrays of `length` samples of each kind
// asked for; null when too many channels, a size that does not fit, or no memory.
buffers_t* hl_createBuffer(uint8_t channels, uint32_t length, bool counts, bool volts_double, bool volts_float);
// Frees the arrays, nulls their pointers and sets the length to 0; the record
// stays the caller's. A null record is ignored.
void hl_deleteBuffer(buffers_t* buffer);

#ifdef __cplusplus
}
#endif
