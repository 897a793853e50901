#pragma once
// The fast ADC acquisition's register blocks: their mapping, one accessor per
// register field, the DMA registers with the reservation of a channel's window,
// and the register dump.
//
// Block 1 (map 1) holds channels A and B, block 2 (map 2, four-input boards only)
// channels C and D. Values are raw register contents; the layer checks only the
// channel index, the presence of the blocks and a field's width.

#include "hl_api.h"

#include <cstddef>
#include <cstdint>

// One acquisition block: registers in the first 64 KiB, then the rings of the
// pair's first and second channel. Lane i of a lane register is byte i and
// belongs to channel index i; lane registers are used in block 1 only.
struct osc_control_s {
  uint32_t config;            // per lane: start_write, reset_state_machine, trigger_status, arm_keep,
                              // all_data_written, enable_split_trigger
  uint32_t trig_source;       // per lane: source code (bits 0-3), trig_lock (bit 4)
  uint32_t cha_thr;
  uint32_t chb_thr;
  uint32_t trigger_delay;
  uint32_t data_dec;
  uint32_t wr_ptr_cur;
  uint32_t wr_ptr_trig;
  uint32_t cha_hystersis;
  uint32_t chb_hystersis;
  uint32_t average;           // per lane: bit 0
  uint32_t pre_trig_cnt;
  uint32_t cha_filt_aa;
  uint32_t cha_filt_bb;
  uint32_t cha_filt_kk;
  uint32_t cha_filt_pp;
  uint32_t chb_filt_aa;
  uint32_t chb_filt_bb;
  uint32_t chb_filt_kk;
  uint32_t chb_filt_pp;
  uint32_t cha_axi_addr_low;
  uint32_t cha_axi_addr_high;
  uint32_t cha_axi_delay;
  uint32_t cha_axi_enable;
  uint32_t cha_axi_wr_ptr_trig;
  uint32_t cha_axi_wr_ptr_cur;
  uint32_t unused_068[2];
  uint32_t chb_axi_addr_low;
  uint32_t chb_axi_addr_high;
  uint32_t chb_axi_delay;
  uint32_t chb_axi_enable;
  uint32_t chb_axi_wr_ptr_trig;
  uint32_t chb_axi_wr_ptr_cur;
  uint32_t axi_state;
  uint32_t unused_08c;
  uint32_t ext_trig_dbc;
  uint32_t trigger_lock_ctr;  // per lane: bit 0, write 1 to release the lock
  uint32_t filt_bypass;       // bit 0 first channel, bit 1 second
  uint32_t unused_09c[29];
  uint32_t trigger_delay_ch2;
  uint32_t data_dec_ch2;
  uint32_t wr_ptr_cur_ch2;
  uint32_t wr_ptr_trig_ch2;
  uint32_t unused_120[3];
  uint32_t pre_trig_cnt_ch2;
  uint32_t unused_130[(0x10000 - 0x130) / 4];
  uint32_t ring_first[16384];
  uint32_t ring_second[16384];
};

static_assert(offsetof(osc_control_s, cha_axi_addr_low) == 0x50);
static_assert(offsetof(osc_control_s, chb_axi_addr_low) == 0x70);
static_assert(offsetof(osc_control_s, axi_state) == 0x88);
static_assert(offsetof(osc_control_s, ext_trig_dbc) == 0x90);
static_assert(offsetof(osc_control_s, filt_bypass) == 0x98);
static_assert(offsetof(osc_control_s, trigger_delay_ch2) == 0x110);
static_assert(offsetof(osc_control_s, pre_trig_cnt_ch2) == 0x12C);
static_assert(offsetof(osc_control_s, ring_first) == 0x10000);
static_assert(offsetof(osc_control_s, ring_second) == 0x20000);
static_assert(sizeof(osc_control_s) == 0x30000);

inline constexpr uint32_t OSC_BASE_SIZE = 0x30000;
inline constexpr uint32_t OSC_BASE_ADDR = 0x100000;
inline constexpr uint32_t OSC_BASE_ADDR_4CH = 0x200000;
inline constexpr uint32_t OSC_RING_SAMPLES = 16384;

// Bits of a config lane.
inline constexpr uint32_t OSC_CFG_START_WRITE = 1u << 0;
inline constexpr uint32_t OSC_CFG_RESET_SM = 1u << 1;
inline constexpr uint32_t OSC_CFG_TRIGGER_STATUS = 1u << 2;
inline constexpr uint32_t OSC_CFG_ARM_KEEP = 1u << 3;
inline constexpr uint32_t OSC_CFG_ALL_DATA_WRITTEN = 1u << 4;
inline constexpr uint32_t OSC_CFG_SPLIT_TRIGGER = 1u << 5;
// Bits of a trig_source lane.
inline constexpr uint32_t OSC_TRIG_SOURCE_MASK = 0xF;
inline constexpr uint32_t OSC_TRIG_LOCK = 1u << 4;
// The DMA fill state of the pair's first and second channel in axi_state.
inline constexpr uint32_t OSC_AXI_FILLED_FIRST = 0x10;
inline constexpr uint32_t OSC_AXI_FILLED_SECOND = 0x100000;

// Life cycle.
int osc_Init(int channels);
int osc_Release();
// True while block 1 is mapped (neither null nor a failed mapping's all ones).
bool osc_IsMapped();
// Prints both blocks as the board holds them, through private mappings.
int osc_printRegset();

// Pair registers (A/C the first channel of a block, B/D the second).
int osc_SetDecimation(hl_channel_t channel, uint32_t factor);
int osc_GetDecimation(hl_channel_t channel, uint32_t* factor);
int osc_SetTriggerDelay(hl_channel_t channel, uint32_t value);
int osc_GetTriggerDelay(hl_channel_t channel, uint32_t* value);
int osc_GetPreTriggerCounter(hl_channel_t channel, uint32_t* value);
int osc_GetWritePointer(hl_channel_t channel, uint32_t* pos);
int osc_GetWritePointerAtTrig(hl_channel_t channel, uint32_t* pos);
int osc_SetEqFilterBypass(hl_channel_t channel, bool enable);
int osc_GetEqFilterBypass(hl_channel_t channel, bool* enable);

// Lane registers of block 1, channel index 0-3.
int osc_SetAveraging(hl_channel_t channel, bool enable);
int osc_GetAveraging(hl_channel_t channel, bool* enable);
int osc_SetTriggerSource(hl_channel_t channel, uint32_t source);
int osc_GetTriggerSource(hl_channel_t channel, uint32_t* source);
int osc_SetUnlockTrigger(hl_channel_t channel);
int osc_GetUnlockTrigger(hl_channel_t channel, bool* locked);
int osc_WriteDataIntoMemory(hl_channel_t channel, bool enable);
int osc_ResetWriteStateMachine(hl_channel_t channel);
int osc_SetArmKeep(hl_channel_t channel, bool enable);
int osc_GetArmKeep(hl_channel_t channel, bool* enable);
int osc_GetBufferFillState(hl_channel_t channel, bool* state);
int osc_GetTriggerState(hl_channel_t channel, bool* triggered);

int osc_SetSplitTriggerMode(bool enable);
int osc_GetSplitTriggerMode(bool* enable);
int osc_SetExtTriggerDebouncer(uint32_t value);
int osc_GetExtTriggerDebouncer(uint32_t* value);

// Per channel: thresholds, hysteresis, filter coefficients and the rings. The
// C and D forms answer 24 without a line while block 2 is not mapped.
int osc_SetThresholdChA(uint32_t value);
int osc_SetThresholdChB(uint32_t value);
int osc_SetThresholdChC(uint32_t value);
int osc_SetThresholdChD(uint32_t value);
int osc_GetThresholdChA(uint32_t* value);
int osc_GetThresholdChB(uint32_t* value);
int osc_GetThresholdChC(uint32_t* value);
int osc_GetThresholdChD(uint32_t* value);
int osc_SetHysteresisChA(uint32_t value);
int osc_SetHysteresisChB(uint32_t value);
int osc_SetHysteresisChC(uint32_t value);
int osc_SetHysteresisChD(uint32_t value);
int osc_GetHysteresisChA(uint32_t* value);
int osc_GetHysteresisChB(uint32_t* value);
int osc_GetHysteresisChC(uint32_t* value);
int osc_GetHysteresisChD(uint32_t* value);
int osc_SetEqFiltersChA(uint32_t aa, uint32_t bb, uint32_t kk, uint32_t pp);
int osc_SetEqFiltersChB(uint32_t aa, uint32_t bb, uint32_t kk, uint32_t pp);
int osc_SetEqFiltersChC(uint32_t aa, uint32_t bb, uint32_t kk, uint32_t pp);
int osc_SetEqFiltersChD(uint32_t aa, uint32_t bb, uint32_t kk, uint32_t pp);
int osc_GetEqFiltersChA(uint32_t* aa, uint32_t* bb, uint32_t* kk, uint32_t* pp);
int osc_GetEqFiltersChB(uint32_t* aa, uint32_t* bb, uint32_t* kk, uint32_t* pp);
int osc_GetEqFiltersChC(uint32_t* aa, uint32_t* bb, uint32_t* kk, uint32_t* pp);
int osc_GetEqFiltersChD(uint32_t* aa, uint32_t* bb, uint32_t* kk, uint32_t* pp);
const volatile uint32_t* osc_GetDataBufferChA();
const volatile uint32_t* osc_GetDataBufferChB();
const volatile uint32_t* osc_GetDataBufferChC();
const volatile uint32_t* osc_GetDataBufferChD();

// The same per-channel families by channel index 0-3, for the logic above them.
int osc_SetThresholdCh(hl_channel_t channel, uint32_t value);
int osc_SetHysteresisCh(hl_channel_t channel, uint32_t value);
int osc_SetEqFiltersCh(hl_channel_t channel, uint32_t aa, uint32_t bb, uint32_t kk, uint32_t pp);
int osc_GetEqFiltersCh(hl_channel_t channel, uint32_t* aa, uint32_t* bb, uint32_t* kk, uint32_t* pp);
const volatile uint32_t* osc_GetDataBufferCh(hl_channel_t channel);

// DMA registers. A and B use block 1, C and D block 2; the C and D forms answer 24
// without a line while block 2 is not mapped.
int osc_axi_SetAddressStartChA(uint32_t address);
int osc_axi_SetAddressStartChB(uint32_t address);
int osc_axi_SetAddressStartChC(uint32_t address);
int osc_axi_SetAddressStartChD(uint32_t address);
int osc_axi_GetAddressStartChA(uint32_t* address);
int osc_axi_GetAddressStartChB(uint32_t* address);
int osc_axi_GetAddressStartChC(uint32_t* address);
int osc_axi_GetAddressStartChD(uint32_t* address);
// The end register holds the window's last 8-byte word; the getter answers the
// window's end (register + 8).
int osc_axi_SetAddressEndChA(uint32_t address);
int osc_axi_SetAddressEndChB(uint32_t address);
int osc_axi_SetAddressEndChC(uint32_t address);
int osc_axi_SetAddressEndChD(uint32_t address);
int osc_axi_GetAddressEndChA(uint32_t* address);
int osc_axi_GetAddressEndChB(uint32_t* address);
int osc_axi_GetAddressEndChC(uint32_t* address);
int osc_axi_GetAddressEndChD(uint32_t* address);
int osc_axi_SetTriggerDelayChA(uint32_t value);
int osc_axi_SetTriggerDelayChB(uint32_t value);
int osc_axi_SetTriggerDelayChC(uint32_t value);
int osc_axi_SetTriggerDelayChD(uint32_t value);
int osc_axi_GetTriggerDelayChA(uint32_t* value);
int osc_axi_GetTriggerDelayChB(uint32_t* value);
int osc_axi_GetTriggerDelayChC(uint32_t* value);
int osc_axi_GetTriggerDelayChD(uint32_t* value);
// Sample index in the window: (write address - start) / 2.
int osc_axi_GetWritePointerChA(uint32_t* pos);
int osc_axi_GetWritePointerChB(uint32_t* pos);
int osc_axi_GetWritePointerChC(uint32_t* pos);
int osc_axi_GetWritePointerChD(uint32_t* pos);
int osc_axi_GetWritePointerAtTrigChA(uint32_t* pos);
int osc_axi_GetWritePointerAtTrigChB(uint32_t* pos);
int osc_axi_GetWritePointerAtTrigChC(uint32_t* pos);
int osc_axi_GetWritePointerAtTrigChD(uint32_t* pos);
int osc_axi_GetBufferFillStateChA(bool* state);
int osc_axi_GetBufferFillStateChB(bool* state);
int osc_axi_GetBufferFillStateChC(bool* state);
int osc_axi_GetBufferFillStateChD(bool* state);

// Switching on releases the channel's previous window, reserves and maps the one
// the start and end registers describe (start up to end register + 8) and sets
// the enable bit; switching off releases the window and clears the bit. A
// switch-on refused after the old window was released leaves the channel off.
int osc_axi_EnableChA(bool enable);
int osc_axi_EnableChB(bool enable);
int osc_axi_EnableChC(bool enable);
int osc_axi_EnableChD(bool enable);
int osc_axi_EnableCh(hl_channel_t channel, bool enable);
// The channel's mapped window as 16-bit samples, or null (after a line) while it
// has none; *bytes receives the reserved length.
const volatile uint16_t* osc_axi_GetDataBufferCh(hl_channel_t channel, uint32_t* bytes = nullptr);

// The DMA families by channel index 0-3 (the caller checks the range).
int osc_axi_SetAddressStartCh(hl_channel_t channel, uint32_t address);
int osc_axi_GetAddressStartCh(hl_channel_t channel, uint32_t* address);
int osc_axi_SetAddressEndCh(hl_channel_t channel, uint32_t address);
int osc_axi_GetAddressEndCh(hl_channel_t channel, uint32_t* address);
int osc_axi_SetTriggerDelayCh(hl_channel_t channel, uint32_t value);
int osc_axi_GetTriggerDelayCh(hl_channel_t channel, uint32_t* value);
int osc_axi_GetWritePointerCh(hl_channel_t channel, uint32_t* pos);
int osc_axi_GetWritePointerAtTrigCh(hl_channel_t channel, uint32_t* pos);
int osc_axi_GetBufferFillStateCh(hl_channel_t channel, bool* state);
