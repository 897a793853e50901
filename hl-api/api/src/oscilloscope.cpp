/*
 * Drives the oscilloscope's register blocks: block 1 serves channels A and B, block 2 channels C
 * and D. Settings are reached in two ways: through a Slot, which picks the channel's block and its
 * first or second register, or through a lane, one byte per channel in a shared word of block 1.
 * osc_Init has to map the blocks first; until then the register accessors answer
 * HL_ERR_API_NOT_INIT. For DMA the caller writes a window's start and end, then enables the
 * channel, which reserves that memory, and then asks for the buffer. The register dump at the end
 * works on private mappings of its own and needs no osc_Init.
 */
#include "oscilloscope.h"

#include "axi_manager.h"
#include "common.h"
#include "hl_hw_profiles.h"
#include "hl_log.h"
#include "hl_platform.h"
#include "status.h"


#include <array>
#include <cstdio>
#include <limits>
#include <source_location>
#include <type_traits>

namespace {

using Where = std::source_location;
using Reg = uint32_t osc_control_s::*;

// Block 1, null until osc_Init maps it. It holds the pair registers of channels A and B and the
// lane registers of all four channels.
volatile osc_control_s* osc_reg = nullptr;
// Block 2, mapped only when osc_Init is told there are four channels. While it is null, accessors
// that need it refuse channels C and D.
volatile osc_control_s* osc_reg_4ch = nullptr;
// The four ring pointers point into the mapped blocks and own nothing, so they are valid only as
// long as the mapping behind them.
volatile uint32_t* osc_cha = nullptr;
volatile uint32_t* osc_chb = nullptr;
volatile uint32_t* osc_chc = nullptr;
volatile uint32_t* osc_chd = nullptr;
// Per channel the reserved-memory index of its DMA window (0: none) and the
// window's reserved length; both outlive a release of the blocks.
std::array<uint64_t, 4> osc_axi_mem_reserved_index{};
// Changes only together with the index: dma_on records both after a reservation and forget_window
// zeroes both.
std::array<uint32_t, 4> osc_axi_mem_reserved_bytes{};

// A register of the pair, with the names its trace line gives it. The trace's
// mask text is the one the line has always shown, not always the mask applied.
struct PairField {
  // Taken for channels A and C, the first of their block; `second` is taken for B and D.
  Reg first;
  Reg second;
  const char* first_name;
  const char* second_name;
  // Applied to both reads and writes of the register.
  uint32_t mask;
  const char* mask_text;
};

// Seventeen bits, so the largest factor the mask covers is 0x1FFFF, or 131071.
constexpr PairField kDecimation{&osc_control_s::data_dec, &osc_control_s::data_dec_ch2, "data_dec", "data_dec_ch2",
                                0x1FFFF, "0x1FFFF"};
constexpr PairField kTriggerDelay{&osc_control_s::trigger_delay, &osc_control_s::trigger_delay_ch2,
                                  "trigger_delay", "trigger_delay_ch2", 0xFFFFFFFF, "0xFFFFFFFF"};
constexpr PairField kPreTrigger{&osc_control_s::pre_trig_cnt, &osc_control_s::pre_trig_cnt_ch2, "pre_trig_cnt",
                                "pre_trig_cnt_ch2", 0xFFFFFFFF, "0xFFFFFFFF"};
// Fourteen bits: a position read through this field lies in 0 to 16383.
constexpr PairField kWritePointer{&osc_control_s::wr_ptr_cur, &osc_control_s::wr_ptr_cur_ch2, "wr_ptr_cur",
                                  "wr_ptr_cur_ch2", 0x3FFF, "0x3FFF"};
constexpr PairField kWritePointerAtTrig{&osc_control_s::wr_ptr_trig, &osc_control_s::wr_ptr_trig_ch2, "wr_ptr_trig",
                                        "wr_ptr_trig_ch2", 0x3FFF, "0x3FFF"};
// Sixteen bits are applied, while a trace line of this field shows 0x3FFF. The hysteresis pair
// below behaves the same way.
constexpr PairField kThreshold{&osc_control_s::cha_thr, &osc_control_s::chb_thr, "cha_thr", "chb_thr", 0xFFFF,
                               "0x3FFF"};
constexpr PairField kHysteresis{&osc_control_s::cha_hystersis, &osc_control_s::chb_hystersis, "cha_hystersis",
                                "chb_hystersis", 0xFFFF, "0x3FFF"};
// The order aa, bb, kk, pp is a contract: set_filters, get_filters and the labels in
// Printer::print match their own arrays to this one by position. The first coefficient has 18
// bits, the other three 25.
constexpr std::array<PairField, 4> kFilters{{
    {&osc_control_s::cha_filt_aa, &osc_control_s::chb_filt_aa, "cha_filt_aa", "chb_filt_aa", 0x3FFFF, "0x3FFF"},
    {&osc_control_s::cha_filt_bb, &osc_control_s::chb_filt_bb, "cha_filt_bb", "chb_filt_bb", 0x1FFFFFF, "0x1FFFFFF"},
    {&osc_control_s::cha_filt_kk, &osc_control_s::chb_filt_kk, "cha_filt_kk", "chb_filt_kk", 0x1FFFFFF, "0x1FFFFFF"},
    {&osc_control_s::cha_filt_pp, &osc_control_s::chb_filt_pp, "cha_filt_pp", "chb_filt_pp", 0x1FFFFFF, "0x1FFFFFF"},
}};
constexpr PairField kAxiStart{&osc_control_s::cha_axi_addr_low, &osc_control_s::chb_axi_addr_low,
                              "cha_axi_addr_low", "chb_axi_addr_low", 0xFFFFFFFF, "0xFFFFFFFF"};
// Holds the address of the window's last 8-byte word, not the address after it. window_end and
// dma_on therefore add 8 to get the exclusive end.
constexpr PairField kAxiEnd{&osc_control_s::cha_axi_addr_high, &osc_control_s::chb_axi_addr_high,
                            "cha_axi_addr_high", "chb_axi_addr_high", 0xFFFFFFFF, "0xFFFFFFFF"};
constexpr PairField kAxiDelay{&osc_control_s::cha_axi_delay, &osc_control_s::chb_axi_delay, "cha_axi_delay",
                              "chb_axi_delay", 0xFFFFFFFF, "0xFFFFFFFF"};
// Each channel has an enable register of its own, so switching one channel's DMA cannot disturb
// its neighbour's bit.
constexpr PairField kAxiEnable{&osc_control_s::cha_axi_enable, &osc_control_s::chb_axi_enable, "cha_axi_enable",
                               "chb_axi_enable", 0x1, "0x1"};
// An absolute address, not a position. window_index subtracts the window's start before a caller
// sees it.
constexpr PairField kAxiWritePointer{&osc_control_s::cha_axi_wr_ptr_cur, &osc_control_s::chb_axi_wr_ptr_cur,
                                     "cha_axi_wr_ptr_cur", "chb_axi_wr_ptr_cur", 0xFFFFFFFF, "0xFFFFFFFF"};
constexpr PairField kAxiWritePointerAtTrig{&osc_control_s::cha_axi_wr_ptr_trig, &osc_control_s::chb_axi_wr_ptr_trig,
                                           "cha_axi_wr_ptr_trig", "chb_axi_wr_ptr_trig", 0xFFFFFFFF, "0xFFFFFFFF"};

// One channel's place: its block and whether it is the pair's second channel.
struct Slot {
  volatile osc_control_s* block = nullptr;
  const char* block_name = "";
  bool second = false;

  // Applying the member pointer to the volatile block gives a volatile register, so the access
  // goes to the hardware each time. The block must not be null here.
  volatile uint32_t* reg(const PairField& field) const { return &(block->*(second ? field.second : field.first)); }
  // For registers both channels of a block share, such as filt_bypass and axi_state; the caller
  // then uses `second` to choose the bit.
  volatile uint32_t* reg(Reg member) const { return &(block->*member); }
  const char* name(const PairField& field) const { return second ? field.second_name : field.first_name; }
};

// Maps 0 to block 1 first, 1 to block 1 second, 2 to block 2 first and 3 to block 2 second. It
// checks neither the range nor the mapping, so pair_slot and channel_slot do both before calling
// it.
Slot slot_of(hl_channel_t channel) {
  if (channel >= 2) return {osc_reg_4ch, "osc_reg_4ch", channel == 3};
  return {osc_reg, "osc_reg", channel == 1};
}

// The channel-indexed accessors: a bad index is logged, block 1 must be mapped,
// and channels C and D need block 2 (`missing` is the answer without it).
int pair_slot(hl_channel_t channel, int missing, Slot* slot, const Where& where) {
  // The cast turns a negative index into a large number, so one comparison rejects both -1 and 4.
  if (static_cast<unsigned>(channel) > 3) {
    hl_log::error({"Wrong channel %d", where}, channel);
    return HL_ERR_OUT_OF_RANGE;
  }
  // Tested before block 2, so channels C and D also report an uninitialised API while nothing is
  // mapped.
  if (!cmn_IsMapped(osc_reg)) return HL_ERR_API_NOT_INIT;
  if (channel >= 2 && !cmn_IsMapped(osc_reg_4ch)) {
    hl_log::error({"Registers for channels 3 and 4 are not initialized", where});
    return missing;
  }
  *slot = slot_of(channel);
  // The slot is filled only on success; on any other status the caller's slot still has its null
  // block and must not be used.
  return HL_OK;
}

// The per-channel families: C and D answer 24 without a line while block 2 is
// not mapped. Indices outside 0-3 never reach them from the named forms.
int channel_slot(hl_channel_t channel, Slot* slot) {
  // Differs from pair_slot in that nothing is logged and the answer for C and D without block 2 is
  // fixed.
  if (static_cast<unsigned>(channel) > 3) return HL_ERR_OUT_OF_RANGE;
  if (!cmn_IsMapped(osc_reg)) return HL_ERR_API_NOT_INIT;
  if (channel >= 2 && !cmn_IsMapped(osc_reg_4ch)) return HL_ERR_NOT_SUPPORTED;
  *slot = slot_of(channel);
  return HL_OK;
}

// Masked write, traced before it whatever its outcome.
int set_field(const Slot& slot, const PairField& field, uint32_t value, const Where& where) {
  if (cmn_isEnableDebugReg()) {
    hl_log::warning({"cmn_SetValue(&%s->%s) mask %s <- 0x%X", where}, slot.block_name, slot.name(field),
                    field.mask_text, value);
  }
  // Needed as an output argument by the call; its content is not used. The status returned is that
  // of cmn_SetValue.
  uint32_t written = 0;
  return cmn_SetValue(slot.reg(field), value, field.mask, &written);
}

// Unlike set_field it leaves no trace, so reads of pair registers do not show up in the debug log.
int get_field(const Slot& slot, const PairField& field, uint32_t* value) {
  return cmn_GetValue(slot.reg(field), value, field.mask);
}

// `where` is the public function's location, passed down so that log lines name that function and
// not this helper.
int set_pair(hl_channel_t channel, const PairField& field, uint32_t value, const Where& where) {
  Slot slot;
  if (const int status = pair_slot(channel, HL_ERR_NOT_SUPPORTED, &slot, where); status != HL_OK) return status;
  return set_field(slot, field, value, where);
}

// `missing` differs by register: the two write-pointer getters answer HL_ERR_OUT_OF_RANGE for C
// and D without block 2, the other pair getters HL_ERR_NOT_SUPPORTED. Callers that tell the two
// apart depend on this.
int get_pair(hl_channel_t channel, const PairField& field, uint32_t* value, int missing, const Where& where) {
  Slot slot;
  if (const int status = pair_slot(channel, missing, &slot, where); status != HL_OK) return status;
  return get_field(slot, field, value);
}

// `traced` changes only the logging; with false the same masked write is done and the same status
// comes back.
int set_channel(hl_channel_t channel, const PairField& field, uint32_t value, const Where& where,
                bool traced = true) {
  Slot slot;
  if (const int status = channel_slot(channel, &slot); status != HL_OK) return status;
  if (!traced) {
    uint32_t written = 0;
    return cmn_SetValue(slot.reg(field), value, field.mask, &written);
  }
  return set_field(slot, field, value, where);
}

// Writes `value` only after the channel has passed channel_slot; a refused channel leaves the
// caller's variable as it was.
int get_channel(hl_channel_t channel, const PairField& field, uint32_t* value) {
  Slot slot;
  if (const int status = channel_slot(channel, &slot); status != HL_OK) return status;
  return get_field(slot, field, value);
}

// A lane register of block 1 and the name its trace gives it.
struct LaneReg {
  Reg reg;
  const char* name;
};

// These four words carry one byte per channel, channel A in the lowest. They are used from block 1
// only, for C and D as well.
constexpr LaneReg kConfig{&osc_control_s::config, "config"};
constexpr LaneReg kTrigSource{&osc_control_s::trig_source, "trig_source"};
constexpr LaneReg kAverage{&osc_control_s::average, "average"};
constexpr LaneReg kLockControl{&osc_control_s::trigger_lock_ctr, "trigger_lock_ctr"};

// Block 2 is deliberately absent from this check: the lanes of C and D lie in block 1, so they can
// be read and written even when only block 1 is mapped.
int lane_check(hl_channel_t channel, const Where& where) {
  if (static_cast<unsigned>(channel) > 3) {
    hl_log::error({"Wrong channel %d", where}, channel);
    return HL_ERR_OUT_OF_RANGE;
  }
  return cmn_IsMapped(osc_reg) ? HL_OK : HL_ERR_API_NOT_INIT;
}

// Eight bits per lane: channel 0 starts at bit 0, channel 2 at bit 16 and channel 3 at bit 24. The
// result is a valid shift only for channels 0 to 3, which lane_check ensures.
constexpr unsigned lane_shift(hl_channel_t channel) { return 8u * static_cast<unsigned>(channel); }

void trace_lane_write(const LaneReg& lane, uint32_t word, const Where& where) {
  if (cmn_isEnableDebugReg()) hl_log::warning({"[Write] osc_reg->%s <- 0x%X", where}, lane.name, word);
}

// One read and one write of the whole word; the other lanes go back as read.
// `bits` of the lane are replaced by `value`, or ORed in for the command bits.
enum class LaneOp { replace, set };

// `bits` is given as if for channel A and is moved to the channel's lane here. Reading and writing
// are separate steps with no lock between them, so two calls on the same register must not
// overlap, even for different channels; the later write would put back the other lane's old bits.
int lane_write(hl_channel_t channel, const LaneReg& lane, uint32_t bits, uint32_t value, LaneOp op,
               const Where& where) {
  if (const int status = lane_check(channel, where); status != HL_OK) return status;
  volatile uint32_t* reg = &(osc_reg->*lane.reg);
  const unsigned shift = lane_shift(channel);
  uint32_t word = platform::reg_read(reg);
  if (op == LaneOp::set) {
    // In this mode `value` is ignored and no bit is cleared. A command for one channel therefore
    // cannot withdraw anything that stands in the word.
    word |= bits << shift;
  } else {
    // Clears the lane's bits, then inserts the new ones. With channel 2, bits 0x1 and value 0, the
    // word 0x00010101 becomes 0x00000101. Masking `value` first keeps a too-large value from
    // spilling into the next lane.
    word = (word & ~(bits << shift)) | ((value & bits) << shift);
  }
  platform::reg_write(reg, word);
  // Logged after the write and with the whole word, so the line shows all four lanes as they were
  // sent.
  trace_lane_write(lane, word, where);
  return HL_OK;
}

// `value` arrives already shifted down to bit 0 and is written only on HL_OK. `traced` is false
// for the getters of averaging, trigger source and lock, which stay out of the debug log.
int lane_read(hl_channel_t channel, const LaneReg& lane, uint32_t bits, bool traced, uint32_t* value,
              const Where& where) {
  if (const int status = lane_check(channel, where); status != HL_OK) return status;
  const uint32_t word = platform::reg_read(&(osc_reg->*lane.reg));
  if (traced && cmn_isEnableDebugReg()) hl_log::warning({"[Read] osc_reg->%s -> 0x%X", where}, lane.name, word);
  *value = (word >> lane_shift(channel)) & bits;
  return HL_OK;
}

// `bit` serves as the lane mask, and a nonzero result counts as set. `flag` is untouched when the
// read fails.
int lane_flag(hl_channel_t channel, const LaneReg& lane, uint32_t bit, bool traced, bool* flag, const Where& where) {
  uint32_t value = 0;
  const int status = lane_read(channel, lane, bit, traced, &value, where);
  if (status == HL_OK) *flag = value != 0;
  return status;
}

// Bit 5 of each of the four lanes, so one write switches the mode for all channels together. The
// dump shows the same bit as enable_split_trigger.
constexpr uint32_t kSplitTriggerAllLanes = 0x20202020;
// The first value that no longer fits in 20 bits: 0xFFFFF is accepted, 0x100000 refused.
constexpr uint32_t kDebouncerLimit = 0x100000;

}  // namespace

// Block 1 is mapped for every board, block 2 only when `channels` is exactly 4. With another count
// osc_reg_4ch and the ring pointers of C and D are not set here, and the accessors that need block
// 2 refuse those channels.
int osc_Init(int channels) {
  if (const int status = cmn_Map(OSC_BASE_SIZE, OSC_BASE_ADDR, osc_reg); status != HL_OK) {
    hl_status::log_failed("cmn_Map(OSC_BASE_SIZE, OSC_BASE_ADDR, (void**)&osc_reg)", status);
    return status;
  }
  // The rings are part of the block itself, so their pointers are taken only after the mapping has
  // succeeded.
  osc_cha = osc_reg->ring_first;
  osc_chb = osc_reg->ring_second;
  if (channels == 4) {
    if (const int status = cmn_Map(OSC_BASE_SIZE, OSC_BASE_ADDR_4CH, osc_reg_4ch); status != HL_OK) {
      hl_status::log_failed("cmn_Map(OSC_BASE_SIZE, base_addr, (void**)&osc_reg_4ch)", status);
      return status;
    }
    osc_chc = osc_reg_4ch->ring_first;
    osc_chd = osc_reg_4ch->ring_second;
  }
  return HL_OK;
}

// The null tests allow a release when only block 1, or neither block, was mapped. DMA reservations
// are not given back here; that happens when a channel's DMA is disabled or enabled anew.
int osc_Release() {
  if (osc_reg != nullptr) cmn_UnmapAndForget(OSC_BASE_SIZE, osc_reg);
  if (osc_reg_4ch != nullptr) cmn_UnmapAndForget(OSC_BASE_SIZE, osc_reg_4ch);
  // These point into the blocks just unmapped. Clearing them makes the data buffer getters return
  // null instead of a stale address. Pointers a caller has kept are no longer usable.
  osc_cha = osc_chb = osc_chc = osc_chd = nullptr;
  return HL_OK;
}

// Speaks for block 1 only; a true answer does not mean that channels C and D are available.
bool osc_IsMapped() { return cmn_IsMapped(osc_reg); }

// Pair registers.

int osc_SetDecimation(hl_channel_t channel, uint32_t factor) {
  return set_pair(channel, kDecimation, factor, Where::current());
}

int osc_GetDecimation(hl_channel_t channel, uint32_t* factor) {
  return get_pair(channel, kDecimation, factor, HL_ERR_NOT_SUPPORTED, Where::current());
}

int osc_SetTriggerDelay(hl_channel_t channel, uint32_t value) {
  return set_pair(channel, kTriggerDelay, value, Where::current());
}

int osc_GetTriggerDelay(hl_channel_t channel, uint32_t* value) {
  return get_pair(channel, kTriggerDelay, value, HL_ERR_NOT_SUPPORTED, Where::current());
}

int osc_GetPreTriggerCounter(hl_channel_t channel, uint32_t* value) {
  return get_pair(channel, kPreTrigger, value, HL_ERR_NOT_SUPPORTED, Where::current());
}

// For C and D without block 2 this and the next getter report the channel as out of range, not as
// unsupported.
int osc_GetWritePointer(hl_channel_t channel, uint32_t* pos) {
  return get_pair(channel, kWritePointer, pos, HL_ERR_OUT_OF_RANGE, Where::current());
}

int osc_GetWritePointerAtTrig(hl_channel_t channel, uint32_t* pos) {
  return get_pair(channel, kWritePointerAtTrig, pos, HL_ERR_OUT_OF_RANGE, Where::current());
}

// Both channels of a block share one word: bit 0 for A or C, bit 1 for B or D. The word is read
// first so that the neighbour's bit goes back unchanged. This write is not traced.
int osc_SetEqFilterBypass(hl_channel_t channel, bool enable) {
  Slot slot;
  if (const int status = pair_slot(channel, HL_ERR_NOT_SUPPORTED, &slot, Where::current()); status != HL_OK) {
    return status;
  }
  volatile uint32_t* reg = slot.reg(&osc_control_s::filt_bypass);
  const uint32_t bit = slot.second ? 0x2 : 0x1;
  const uint32_t word = platform::reg_read(reg);
  platform::reg_write(reg, enable ? word | bit : word & ~bit);
  return HL_OK;
}

int osc_GetEqFilterBypass(hl_channel_t channel, bool* enable) {
  Slot slot;
  if (const int status = pair_slot(channel, HL_ERR_NOT_SUPPORTED, &slot, Where::current()); status != HL_OK) {
    return status;
  }
  *enable = (platform::reg_read(slot.reg(&osc_control_s::filt_bypass)) & (slot.second ? 0x2 : 0x1)) != 0;
  return HL_OK;
}

// Lane registers.

int osc_SetAveraging(hl_channel_t channel, bool enable) {
  return lane_write(channel, kAverage, 0x1, enable ? 1 : 0, LaneOp::replace, Where::current());
}

int osc_GetAveraging(hl_channel_t channel, bool* enable) {
  return lane_flag(channel, kAverage, 0x1, false, enable, Where::current());
}

// Bits of `source` beyond OSC_TRIG_SOURCE_MASK are dropped without an error, so a too-large code
// is stored as its masked part.
int osc_SetTriggerSource(hl_channel_t channel, uint32_t source) {
  // Only the code's four bits reach the lane; trig_lock is the FPGA's.
  return lane_write(channel, kTrigSource, OSC_TRIG_SOURCE_MASK, source, LaneOp::replace, Where::current());
}

int osc_GetTriggerSource(hl_channel_t channel, uint32_t* source) {
  return lane_read(channel, kTrigSource, OSC_TRIG_SOURCE_MASK, false, source, Where::current());
}

// A command rather than a setting: it raises the channel's bit in trigger_lock_ctr and there is no
// call here that lowers it. The result is observed through osc_GetUnlockTrigger, which looks at
// another register.
int osc_SetUnlockTrigger(hl_channel_t channel) {
  return lane_write(channel, kLockControl, 0x1, 1, LaneOp::set, Where::current());
}

// True means the trigger is locked, despite the name. The bit comes from the channel's lane in
// trig_source, next to the source code, not from trigger_lock_ctr, which osc_SetUnlockTrigger
// writes.
int osc_GetUnlockTrigger(hl_channel_t channel, bool* locked) {
  return lane_flag(channel, kTrigSource, OSC_TRIG_LOCK, false, locked, Where::current());
}

// Passing false clears the start bit, so this call both starts and stops writing. Other bits of
// the lane go back as read.
int osc_WriteDataIntoMemory(hl_channel_t channel, bool enable) {
  return lane_write(channel, kConfig, OSC_CFG_START_WRITE, enable ? OSC_CFG_START_WRITE : 0, LaneOp::replace,
                    Where::current());
}

// Uses the OR form, since the reset is a command bit and nothing else in the lane may change.
int osc_ResetWriteStateMachine(hl_channel_t channel) {
  return lane_write(channel, kConfig, OSC_CFG_RESET_SM, OSC_CFG_RESET_SM, LaneOp::set, Where::current());
}

int osc_SetArmKeep(hl_channel_t channel, bool enable) {
  return lane_write(channel, kConfig, OSC_CFG_ARM_KEEP, enable ? OSC_CFG_ARM_KEEP : 0, LaneOp::replace,
                    Where::current());
}

int osc_GetArmKeep(hl_channel_t channel, bool* enable) {
  return lane_flag(channel, kConfig, OSC_CFG_ARM_KEEP, true, enable, Where::current());
}

int osc_GetBufferFillState(hl_channel_t channel, bool* state) {
  return lane_flag(channel, kConfig, OSC_CFG_ALL_DATA_WRITTEN, true, state, Where::current());
}

int osc_GetTriggerState(hl_channel_t channel, bool* triggered) {
  return lane_flag(channel, kConfig, OSC_CFG_TRIGGER_STATUS, true, triggered, Where::current());
}

// Takes no channel because the mode applies to all of them; the other bits of each lane are
// preserved.
int osc_SetSplitTriggerMode(bool enable) {
  if (!cmn_IsMapped(osc_reg)) return HL_ERR_API_NOT_INIT;
  volatile uint32_t* reg = &osc_reg->config;
  const uint32_t read = platform::reg_read(reg);
  const uint32_t word = enable ? read | kSplitTriggerAllLanes : read & ~kSplitTriggerAllLanes;
  platform::reg_write(reg, word);
  trace_lane_write(kConfig, word, Where::current());
  return HL_OK;
}

// Tests the word without a lane shift. The setter changes the four lanes together, so one lane's
// bit answers for all.
int osc_GetSplitTriggerMode(bool* enable) {
  if (!cmn_IsMapped(osc_reg)) return HL_ERR_API_NOT_INIT;
  const uint32_t word = platform::reg_read(&osc_reg->config);
  if (cmn_isEnableDebugReg()) hl_log::warning("[Read] osc_reg->config -> 0x%X", word);
  *enable = (word & OSC_CFG_SPLIT_TRIGGER) != 0;
  return HL_OK;
}

// The limit is checked before any write, so a refused value leaves both blocks alone. An accepted
// one goes to each mapped block, which keeps the two debouncers equal.
int osc_SetExtTriggerDebouncer(uint32_t value) {
  if (!cmn_IsMapped(osc_reg)) return HL_ERR_API_NOT_INIT;
  if (value >= kDebouncerLimit) {
    hl_log::error("Error value 0x%X very big", value);
    return HL_ERR_PARAMETER;
  }
  if (cmn_isEnableDebugReg()) hl_log::warning("[osc_SetExtTriggerDebouncer] osc_reg.ext_trig_dbc <- 0x%X", value);
  platform::reg_write(&osc_reg->ext_trig_dbc, value);
  // On boards with two channels block 2 is not mapped; that is a normal case and the call still
  // succeeds.
  if (cmn_IsMapped(osc_reg_4ch)) {
    if (cmn_isEnableDebugReg()) {
      hl_log::warning("[osc_SetExtTriggerDebouncer] osc_reg_4ch.ext_trig_dbc <- 0x%X", value);
    }
    platform::reg_write(&osc_reg_4ch->ext_trig_dbc, value);
  }
  return HL_OK;
}

// Reads block 1 only, which is enough because the setter gives block 2 the same value.
int osc_GetExtTriggerDebouncer(uint32_t* value) {
  if (!cmn_IsMapped(osc_reg)) return HL_ERR_API_NOT_INIT;
  *value = platform::reg_read(&osc_reg->ext_trig_dbc);
  return HL_OK;
}

// Per-channel families. The named forms do the work, so that a trace names
// them; the index forms pick the named one.

namespace {

// F is a function type and the array holds pointers to such functions. The position is the channel
// number, so entries have to stand in the order A, B, C, D.
template <typename F, std::size_t N = 4>
using Family = std::array<F*, N>;

// Calls the named form for the channel, or answers a bad index itself without a log line. For the
// data buffers that answer is null, for the other families HL_ERR_OUT_OF_RANGE.
template <typename F, typename... Args>
auto by_index(const Family<F>& family, hl_channel_t channel, Args... args) {
  using Result = decltype(family[0](args...));
  if (static_cast<unsigned>(channel) > 3) {
    // Has to be decided at compile time: a null pointer cannot initialise an int and an error code
    // cannot initialise a pointer, so only the branch that fits the result type may be compiled.
    if constexpr (std::is_pointer_v<Result>) {
      return Result{nullptr};
    } else {
      return Result{HL_ERR_OUT_OF_RANGE};
    }
  }
  return family[static_cast<unsigned>(channel)](args...);
}

// The channel is checked once for all four coefficients. The status of each single write is
// dropped, so HL_OK means that the channel was reachable, not that every coefficient was accepted.
int set_filters(hl_channel_t channel, uint32_t aa, uint32_t bb, uint32_t kk, uint32_t pp, const Where& where) {
  Slot slot;
  if (const int status = channel_slot(channel, &slot); status != HL_OK) return status;
  // A refused coefficient keeps its register; the others are written all the same.
  const std::array<uint32_t, 4> values{aa, bb, kk, pp};
  for (std::size_t i = 0; i < kFilters.size(); ++i) set_field(slot, kFilters[i], values[i], where);
  return HL_OK;
}

// The four outputs are filled in the order of kFilters, after a single channel check; a refused
// channel leaves all of them untouched.
int get_filters(hl_channel_t channel, uint32_t* aa, uint32_t* bb, uint32_t* kk, uint32_t* pp) {
  Slot slot;
  if (const int status = channel_slot(channel, &slot); status != HL_OK) return status;
  const std::array<uint32_t*, 4> values{aa, bb, kk, pp};
  for (std::size_t i = 0; i < kFilters.size(); ++i) get_field(slot, kFilters[i], values[i]);
  return HL_OK;
}

}  // namespace

// Where::current() stands in each named form because it reports the place where it is written.
// Moved into set_channel, it would give every trace the same function name.
int osc_SetThresholdChA(uint32_t value) { return set_channel(0, kThreshold, value, Where::current()); }
int osc_SetThresholdChB(uint32_t value) { return set_channel(1, kThreshold, value, Where::current()); }
int osc_SetThresholdChC(uint32_t value) { return set_channel(2, kThreshold, value, Where::current()); }
int osc_SetThresholdChD(uint32_t value) { return set_channel(3, kThreshold, value, Where::current()); }
int osc_GetThresholdChA(uint32_t* value) { return get_channel(0, kThreshold, value); }
int osc_GetThresholdChB(uint32_t* value) { return get_channel(1, kThreshold, value); }
int osc_GetThresholdChC(uint32_t* value) { return get_channel(2, kThreshold, value); }
int osc_GetThresholdChD(uint32_t* value) { return get_channel(3, kThreshold, value); }
int osc_SetHysteresisChA(uint32_t value) { return set_channel(0, kHysteresis, value, Where::current()); }
// Channel B's hysteresis has never been traced.
int osc_SetHysteresisChB(uint32_t value) { return set_channel(1, kHysteresis, value, Where::current(), false); }
int osc_SetHysteresisChC(uint32_t value) { return set_channel(2, kHysteresis, value, Where::current()); }
int osc_SetHysteresisChD(uint32_t value) { return set_channel(3, kHysteresis, value, Where::current()); }
int osc_GetHysteresisChA(uint32_t* value) { return get_channel(0, kHysteresis, value); }
int osc_GetHysteresisChB(uint32_t* value) { return get_channel(1, kHysteresis, value); }
int osc_GetHysteresisChC(uint32_t* value) { return get_channel(2, kHysteresis, value); }
int osc_GetHysteresisChD(uint32_t* value) { return get_channel(3, kHysteresis, value); }
int osc_SetEqFiltersChA(uint32_t aa, uint32_t bb, uint32_t kk, uint32_t pp) {
  return set_filters(0, aa, bb, kk, pp, Where::current());
}
int osc_SetEqFiltersChB(uint32_t aa, uint32_t bb, uint32_t kk, uint32_t pp) {
  return set_filters(1, aa, bb, kk, pp, Where::current());
}
int osc_SetEqFiltersChC(uint32_t aa, uint32_t bb, uint32_t kk, uint32_t pp) {
  return set_filters(2, aa, bb, kk, pp, Where::current());
}
int osc_SetEqFiltersChD(uint32_t aa, uint32_t bb, uint32_t kk, uint32_t pp) {
  return set_filters(3, aa, bb, kk, pp, Where::current());
}
int osc_GetEqFiltersChA(uint32_t* aa, uint32_t* bb, uint32_t* kk, uint32_t* pp) { return get_filters(0, aa, bb, kk, pp); }
int osc_GetEqFiltersChB(uint32_t* aa, uint32_t* bb, uint32_t* kk, uint32_t* pp) { return get_filters(1, aa, bb, kk, pp); }
int osc_GetEqFiltersChC(uint32_t* aa, uint32_t* bb, uint32_t* kk, uint32_t* pp) { return get_filters(2, aa, bb, kk, pp); }
int osc_GetEqFiltersChD(uint32_t* aa, uint32_t* bb, uint32_t* kk, uint32_t* pp) { return get_filters(3, aa, bb, kk, pp); }
// Null before osc_Init and after osc_Release; for C and D also null when osc_Init was not given
// four channels. These getters return no status, so callers must test the pointer.
const volatile uint32_t* osc_GetDataBufferChA() { return osc_cha; }
const volatile uint32_t* osc_GetDataBufferChB() { return osc_chb; }
const volatile uint32_t* osc_GetDataBufferChC() { return osc_chc; }
const volatile uint32_t* osc_GetDataBufferChD() { return osc_chd; }

// Goes through the named forms so that a traced write shows the channel's own function, whichever
// entry was used. The other index forms in this group follow the same scheme.
int osc_SetThresholdCh(hl_channel_t channel, uint32_t value) {
  static constexpr Family<int(uint32_t)> family{osc_SetThresholdChA, osc_SetThresholdChB, osc_SetThresholdChC,
                                                osc_SetThresholdChD};
  return by_index(family, channel, value);
}

int osc_SetHysteresisCh(hl_channel_t channel, uint32_t value) {
  static constexpr Family<int(uint32_t)> family{osc_SetHysteresisChA, osc_SetHysteresisChB, osc_SetHysteresisChC,
                                                osc_SetHysteresisChD};
  return by_index(family, channel, value);
}

int osc_SetEqFiltersCh(hl_channel_t channel, uint32_t aa, uint32_t bb, uint32_t kk, uint32_t pp) {
  static constexpr Family<int(uint32_t, uint32_t, uint32_t, uint32_t)> family{
      osc_SetEqFiltersChA, osc_SetEqFiltersChB, osc_SetEqFiltersChC, osc_SetEqFiltersChD};
  return by_index(family, channel, aa, bb, kk, pp);
}

int osc_GetEqFiltersCh(hl_channel_t channel, uint32_t* aa, uint32_t* bb, uint32_t* kk, uint32_t* pp) {
  static constexpr Family<int(uint32_t*, uint32_t*, uint32_t*, uint32_t*)> family{
      osc_GetEqFiltersChA, osc_GetEqFiltersChB, osc_GetEqFiltersChC, osc_GetEqFiltersChD};
  return by_index(family, channel, aa, bb, kk, pp);
}

const volatile uint32_t* osc_GetDataBufferCh(hl_channel_t channel) {
  static constexpr Family<const volatile uint32_t*()> family{osc_GetDataBufferChA, osc_GetDataBufferChB,
                                                             osc_GetDataBufferChC, osc_GetDataBufferChD};
  return by_index(family, channel);
}

// DMA registers.

namespace {

// Turns an absolute DMA address into the index of a 16-bit sample, matching the uint16_t buffer
// that osc_axi_GetDataBufferCh returns. With a window starting at 0x1000, the address 0x1010 lies
// 16 bytes in and gives index 8.
int window_index(hl_channel_t channel, const PairField& pointer, uint32_t* pos) {
  uint32_t address = 0;
  if (const int status = get_channel(channel, pointer, &address); status != HL_OK) return status;
  uint32_t start = 0;
  // The status is not looked at: the same channel has just passed the same checks for the pointer
  // register.
  get_channel(channel, kAxiStart, &start);
  *pos = (address - start) >> 1;
  return HL_OK;
}

// Converts the stored address of the last 8-byte word to the address just past the window: a
// register value of 0x1FF8 is reported as 0x2000.
int window_end(hl_channel_t channel, uint32_t* address) {
  uint32_t last_word = 0;
  const int status = get_channel(channel, kAxiEnd, &last_word);
  if (status == HL_OK) *address = last_word + 8;
  return status;
}

int dma_filled(hl_channel_t channel, bool* state) {
  Slot slot;
  if (const int status = channel_slot(channel, &slot); status != HL_OK) return status;
  // Both channels of a block report in this one word, so the slot selects the block and `second`
  // selects the bit.
  const uint32_t word = platform::reg_read(slot.reg(&osc_control_s::axi_state));
  const uint32_t bit = slot.second ? OSC_AXI_FILLED_SECOND : OSC_AXI_FILLED_FIRST;
  return cmn_AreBitsSet(word, bit, bit, state);
}

}  // namespace

// Writing a start or end address reserves nothing. The registers are read back when the channel is
// enabled, so a changed window takes effect on the reservation only with the next enable.
int osc_axi_SetAddressStartChA(uint32_t address) { return set_channel(0, kAxiStart, address, Where::current()); }
int osc_axi_SetAddressStartChB(uint32_t address) { return set_channel(1, kAxiStart, address, Where::current()); }
int osc_axi_SetAddressStartChC(uint32_t address) { return set_channel(2, kAxiStart, address, Where::current()); }
int osc_axi_SetAddressStartChD(uint32_t address) { return set_channel(3, kAxiStart, address, Where::current()); }

int osc_axi_SetAddressStartCh(hl_channel_t channel, uint32_t address) {
  static constexpr Family<int(uint32_t)> family{osc_axi_SetAddressStartChA, osc_axi_SetAddressStartChB, osc_axi_SetAddressStartChC,
                                              osc_axi_SetAddressStartChD};
  return by_index(family, channel, address);
}

int osc_axi_GetAddressStartChA(uint32_t* address) { return get_channel(0, kAxiStart, address); }
int osc_axi_GetAddressStartChB(uint32_t* address) { return get_channel(1, kAxiStart, address); }
int osc_axi_GetAddressStartChC(uint32_t* address) { return get_channel(2, kAxiStart, address); }
int osc_axi_GetAddressStartChD(uint32_t* address) { return get_channel(3, kAxiStart, address); }

int osc_axi_GetAddressStartCh(hl_channel_t channel, uint32_t* address) {
  static constexpr Family<int(uint32_t*)> family{osc_axi_GetAddressStartChA, osc_axi_GetAddressStartChB, osc_axi_GetAddressStartChC,
                                              osc_axi_GetAddressStartChD};
  return by_index(family, channel, address);
}

// Expects the address of the window's last 8-byte word and stores it as given. For a window from
// 0x1000 up to but not including 0x2000, pass 0x1FF8.
int osc_axi_SetAddressEndChA(uint32_t address) { return set_channel(0, kAxiEnd, address, Where::current()); }
int osc_axi_SetAddressEndChB(uint32_t address) { return set_channel(1, kAxiEnd, address, Where::current()); }
int osc_axi_SetAddressEndChC(uint32_t address) { return set_channel(2, kAxiEnd, address, Where::current()); }
int osc_axi_SetAddressEndChD(uint32_t address) { return set_channel(3, kAxiEnd, address, Where::current()); }

int osc_axi_SetAddressEndCh(hl_channel_t channel, uint32_t address) {
  static constexpr Family<int(uint32_t)> family{osc_axi_SetAddressEndChA, osc_axi_SetAddressEndChB, osc_axi_SetAddressEndChC,
                                              osc_axi_SetAddressEndChD};
  return by_index(family, channel, address);
}

// Not the mirror of the setter: the getter answers with the exclusive end, 8 above the register.
// After setting 0x1FF8 it returns 0x2000, and that value must have 8 taken off before it is
// written back.
int osc_axi_GetAddressEndChA(uint32_t* address) { return window_end(0, address); }
int osc_axi_GetAddressEndChB(uint32_t* address) { return window_end(1, address); }
int osc_axi_GetAddressEndChC(uint32_t* address) { return window_end(2, address); }
int osc_axi_GetAddressEndChD(uint32_t* address) { return window_end(3, address); }

int osc_axi_GetAddressEndCh(hl_channel_t channel, uint32_t* address) {
  static constexpr Family<int(uint32_t*)> family{osc_axi_GetAddressEndChA, osc_axi_GetAddressEndChB, osc_axi_GetAddressEndChC,
                                              osc_axi_GetAddressEndChD};
  return by_index(family, channel, address);
}

// The DMA path has a delay register per channel that is separate from the one osc_SetTriggerDelay
// writes; setting one leaves the other as it was.
int osc_axi_SetTriggerDelayChA(uint32_t value) { return set_channel(0, kAxiDelay, value, Where::current()); }
int osc_axi_SetTriggerDelayChB(uint32_t value) { return set_channel(1, kAxiDelay, value, Where::current()); }
int osc_axi_SetTriggerDelayChC(uint32_t value) { return set_channel(2, kAxiDelay, value, Where::current()); }
int osc_axi_SetTriggerDelayChD(uint32_t value) { return set_channel(3, kAxiDelay, value, Where::current()); }

int osc_axi_SetTriggerDelayCh(hl_channel_t channel, uint32_t value) {
  static constexpr Family<int(uint32_t)> family{osc_axi_SetTriggerDelayChA, osc_axi_SetTriggerDelayChB, osc_axi_SetTriggerDelayChC,
                                              osc_axi_SetTriggerDelayChD};
  return by_index(family, channel, value);
}

int osc_axi_GetTriggerDelayChA(uint32_t* value) { return get_channel(0, kAxiDelay, value); }
int osc_axi_GetTriggerDelayChB(uint32_t* value) { return get_channel(1, kAxiDelay, value); }
int osc_axi_GetTriggerDelayChC(uint32_t* value) { return get_channel(2, kAxiDelay, value); }
int osc_axi_GetTriggerDelayChD(uint32_t* value) { return get_channel(3, kAxiDelay, value); }

int osc_axi_GetTriggerDelayCh(hl_channel_t channel, uint32_t* value) {
  static constexpr Family<int(uint32_t*)> family{osc_axi_GetTriggerDelayChA, osc_axi_GetTriggerDelayChB, osc_axi_GetTriggerDelayChC,
                                              osc_axi_GetTriggerDelayChD};
  return by_index(family, channel, value);
}

// The position is counted in samples from the window's start, so it depends on the start register
// as it stands now. Moving the start while data is being kept shifts every position read
// afterwards.
int osc_axi_GetWritePointerChA(uint32_t* pos) { return window_index(0, kAxiWritePointer, pos); }
int osc_axi_GetWritePointerChB(uint32_t* pos) { return window_index(1, kAxiWritePointer, pos); }
int osc_axi_GetWritePointerChC(uint32_t* pos) { return window_index(2, kAxiWritePointer, pos); }
int osc_axi_GetWritePointerChD(uint32_t* pos) { return window_index(3, kAxiWritePointer, pos); }

int osc_axi_GetWritePointerCh(hl_channel_t channel, uint32_t* pos) {
  static constexpr Family<int(uint32_t*)> family{osc_axi_GetWritePointerChA, osc_axi_GetWritePointerChB, osc_axi_GetWritePointerChC,
                                              osc_axi_GetWritePointerChD};
  return by_index(family, channel, pos);
}

int osc_axi_GetWritePointerAtTrigChA(uint32_t* pos) { return window_index(0, kAxiWritePointerAtTrig, pos); }
int osc_axi_GetWritePointerAtTrigChB(uint32_t* pos) { return window_index(1, kAxiWritePointerAtTrig, pos); }
int osc_axi_GetWritePointerAtTrigChC(uint32_t* pos) { return window_index(2, kAxiWritePointerAtTrig, pos); }
int osc_axi_GetWritePointerAtTrigChD(uint32_t* pos) { return window_index(3, kAxiWritePointerAtTrig, pos); }

int osc_axi_GetWritePointerAtTrigCh(hl_channel_t channel, uint32_t* pos) {
  static constexpr Family<int(uint32_t*)> family{osc_axi_GetWritePointerAtTrigChA, osc_axi_GetWritePointerAtTrigChB, osc_axi_GetWritePointerAtTrigChC,
                                              osc_axi_GetWritePointerAtTrigChD};
  return by_index(family, channel, pos);
}

// Each of these reads the block's axi_state anew, so the answer is the state at the time of the
// call.
int osc_axi_GetBufferFillStateChA(bool* state) { return dma_filled(0, state); }
int osc_axi_GetBufferFillStateChB(bool* state) { return dma_filled(1, state); }
int osc_axi_GetBufferFillStateChC(bool* state) { return dma_filled(2, state); }
int osc_axi_GetBufferFillStateChD(bool* state) { return dma_filled(3, state); }

int osc_axi_GetBufferFillStateCh(hl_channel_t channel, bool* state) {
  static constexpr Family<int(bool*)> family{osc_axi_GetBufferFillStateChA, osc_axi_GetBufferFillStateChB, osc_axi_GetBufferFillStateChC,
                                              osc_axi_GetBufferFillStateChD};
  return by_index(family, channel, state);
}

namespace {

// Gives the reservation back and clears its record. It also runs for a channel that holds none, in
// which case the index passed is 0. The channel must already be checked, as it indexes the arrays
// directly.
void forget_window(hl_channel_t channel) {
  const auto at = static_cast<std::size_t>(channel);
  axi_releaseMemory(osc_axi_mem_reserved_index[at]);
  osc_axi_mem_reserved_index[at] = 0;
  osc_axi_mem_reserved_bytes[at] = 0;
}

int write_enable(const Slot& slot, bool on, const Where& where) { return set_field(slot, kAxiEnable, on ? 1 : 0, where); }

// Reserves the window described by the channel's start and end registers and then switches its DMA
// on. With start 0x1000 and last word 0x1FF8 the end is 0x2000 and 0x1000 bytes are reserved. The
// caller must have written both registers before.
int dma_on(hl_channel_t channel, const Slot& slot, const Where& where) {
  const auto at = static_cast<std::size_t>(channel);
  uint32_t last_word = 0;
  uint32_t start = 0;
  get_field(slot, kAxiEnd, &last_word);
  get_field(slot, kAxiStart, &start);
  // Comes before the old window is given up, so when the manager cannot be started the earlier
  // reservation and the enable bit both stay as they were.
  if (const int status = axi_initManager(); status != HL_OK) {
    hl_status::log_failed({"axi_initManager()", where}, status);
    return status;
  }
  // From here on the old window is gone: a refusal must not leave the FPGA
  // writing into memory that nobody owns.
  forget_window(channel);
  // Computed in 64 bits because a last word at 0xFFFFFFF8 ends at 0x100000000; in 32 bits that
  // would wrap to 0 and look like an end below the start.
  const uint64_t end = uint64_t{last_word} + 8;
  // Refuses an empty or reversed window, and one whose length does not fit the 32-bit size passed
  // on below: start 0 with end 0x100000000 is one byte too long.
  if (start >= end || end - start > std::numeric_limits<uint32_t>::max()) {
    write_enable(slot, false, where);
    return HL_ERR_OUT_OF_RANGE;
  }
  uint64_t index = 0;
  const auto size = static_cast<uint32_t>(end - start);
  if (const int status = axi_reserveMemory(start, size, &index); status != HL_OK) {
    hl_status::log_failed({"axi_reserveMemory(ch_addr_start, ch_addr_end - ch_addr_start, &index)", where},
                          status);
    // The result of switching off is dropped so that the caller gets the reason for the refusal.
    write_enable(slot, false, where);
    return status;
  }
  // Recorded only after the reservation has succeeded, so a nonzero index stands for memory this
  // channel holds and osc_axi_GetDataBufferCh may look up.
  osc_axi_mem_reserved_index[at] = index;
  osc_axi_mem_reserved_bytes[at] = size;
  // Last of all, so that the FPGA is switched on only once the window is reserved and recorded.
  return write_enable(slot, true, where);
}

// The channel check comes first in both directions. A refused channel, for example after
// osc_Release, therefore keeps its reservation record. Enabling a channel that is already on
// releases its window and reserves it again from the current registers.
int dma_enable(hl_channel_t channel, bool enable, const Where& where) {
  Slot slot;
  if (const int status = channel_slot(channel, &slot); status != HL_OK) return status;
  if (enable) return dma_on(channel, slot, where);
  forget_window(channel);
  return write_enable(slot, false, where);
}

}  // namespace

int osc_axi_EnableChA(bool enable) { return dma_enable(0, enable, Where::current()); }
int osc_axi_EnableChB(bool enable) { return dma_enable(1, enable, Where::current()); }
int osc_axi_EnableChC(bool enable) { return dma_enable(2, enable, Where::current()); }
int osc_axi_EnableChD(bool enable) { return dma_enable(3, enable, Where::current()); }

int osc_axi_EnableCh(hl_channel_t channel, bool enable) {
  static constexpr Family<int(bool)> family{osc_axi_EnableChA, osc_axi_EnableChB, osc_axi_EnableChC,
                                            osc_axi_EnableChD};
  return by_index(family, channel, enable);
}

// Depends on the reservation, not on the register mapping, so it can still answer after
// osc_Release. The pointer belongs to the reservation and must not be used after the channel is
// disabled or enabled again. A bad index gives null without a log line.
const volatile uint16_t* osc_axi_GetDataBufferCh(hl_channel_t channel, uint32_t* bytes) {
  if (static_cast<unsigned>(channel) > 3) return nullptr;
  const auto at = static_cast<std::size_t>(channel);
  uint16_t* mapped = nullptr;
  uint32_t size = 0;
  // Index 0 is tested first, so a channel without a window is never looked up. The log counts
  // channels from 1, so channel 0 appears as 1.
  if (osc_axi_mem_reserved_index[at] == 0 || axi_getMapped(osc_axi_mem_reserved_index[at], &mapped, &size) != 0) {
    hl_log::error("Buffer for channel %d not mapped", channel + 1);
    return nullptr;
  }
  // The length is the one reserved in dma_on, not the size axi_getMapped reports. It is in bytes,
  // so 0x1000 means 2048 samples. Callers that do not need it may pass null.
  if (bytes != nullptr) *bytes = osc_axi_mem_reserved_bytes[at];
  return mapped;
}

// Register dump.

namespace {

// Added to the block offset and the register offset to form the address printed on each line.
constexpr uint32_t kPhysicalBase = 0x40000000;

// One named field of a register for the dump. The mask applies after the shift, so it is written
// as if the field began at bit 0.
struct Bit {
  const char* name;
  unsigned shift;
  uint32_t mask;
};

// Positions within one lane; Printer::lanes adds the lane's own shift for each channel.
constexpr std::array<Bit, 6> kConfigBits{{{"start_write", 0, 1},
                                          {"reset_state_machine", 1, 1},
                                          {"trigger_status", 2, 1},
                                          {"arm_keep", 3, 1},
                                          {"all_data_written", 4, 1},
                                          {"enable_split_trigger", 5, 1}}};
constexpr std::array<Bit, 2> kTrigSourceBits{{{"trig_source", 0, 0xF}, {"trig_lock", 4, 1}}};
constexpr std::array<Bit, 1> kAverageBits{{{"average", 0, 1}}};
constexpr std::array<Bit, 1> kLockBits{{{"trig_lock", 0, 1}}};
// The second channel's fields lie 16 bits above the first's. The names ch1 and ch2 mean the place
// within the block, so in the dump of block 2 they stand for channels 3 and 4.
constexpr std::array<Bit, 8> kAxiStateBits{{{"trig_armed_ch1", 0, 1},
                                            {"trig_has_arrived_ch1", 2, 1},
                                            {"trig_remines_armed_ch1", 3, 1},
                                            {"acq_delay_passed_ch1", 4, 1},
                                            {"trig_armed_ch2", 16, 1},
                                            {"trig_has_arrived_ch2", 18, 1},
                                            {"trig_remines_armed_ch2", 19, 1},
                                            {"acq_delay_passed_ch2", 20, 1}}};
constexpr std::array<Bit, 1> kDebouncerBits{{{"ext_trig_dbc", 0, 0xFFFFF}}};
constexpr std::array<Bit, 2> kBypassBits{{{"bypass_ch1", 0, 1}, {"bypass_ch2", 1, 1}}};

// Prints one block. It reads registers and never writes them, and it does not own the mapping,
// which must outlast it.
class Printer {
 public:
  // `first` is the number, counted from 1, of the block's first channel: 1 for block 1, 3 for
  // block 2. `channels` is the board's total and only sets how many lanes are printed.
  Printer(const volatile osc_control_s* block, uint32_t base, int first, int channels)
      : block_(block), base_(base), first_(first), channels_(channels) {}

  uint32_t line(const char* label, Reg member) const {
    // A member pointer cannot be handed to offsetof, so the offset is found by subtracting the
    // block's address from the register's.
    const uint32_t offset = static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(&(block_->*member)) -
                                                  reinterpret_cast<std::uintptr_t>(block_));
    // Read once and returned, so that a field breakdown printed below describes the same value as
    // this line even if the hardware has changed it since.
    const uint32_t value = platform::reg_read(&(block_->*member));
    std::printf("%-25s\t0x%X = 0x%08X (%d)\n", label, kPhysicalBase + base_ + offset, value,
                static_cast<int>(value));
    return value;
  }

  // A label naming channel first + index.
  uint32_t channel_line(const char* label, int index, Reg member) const {
    // `label` is a format with one %d for the channel number. It is no literal here, hence the
    // silenced warning; each label passed in must keep exactly that one conversion. A text longer
    // than the buffer is cut.
    char text[255];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, label, first_ + index);
#pragma GCC diagnostic pop
    return line(text, member);
  }

  static Reg pick(const PairField& field, int index) { return index ? field.second : field.first; }

  // `shift` is the start of the lane, 0 for registers without lanes. For the trigger source word
  // 0x1300 and shift 8, trig_source prints as 3 and trig_lock as 1.
  template <std::size_t N>
  static void bits(uint32_t word, const std::array<Bit, N>& fields, unsigned shift = 0) {
    for (const auto& field : fields) {
      const uint32_t value = (word >> (field.shift + shift)) & field.mask;
      std::printf(" - %-39s = 0x%08X (%d)\n", field.name, value, static_cast<int>(value));
    }
  }

  template <std::size_t N>
  void lanes(const char* label, Reg member, const std::array<Bit, N>& fields) const {
    // The register is read a single time and all lanes are decoded from that word, so the channels
    // shown belong to the same moment.
    const uint32_t word = line(label, member);
    for (int channel = 0; channel < channels_; ++channel) {
      std::printf("Channel %d\n", channel + 1);
      bits(word, fields, lane_shift(channel));
    }
  }

  void print() const {
    // True only for block 1. Its lane registers cover all channels, so they are left out when
    // block 2 is printed.
    const bool lanes_here = first_ == 1;
    if (lanes_here) lanes("Configuration", &osc_control_s::config, kConfigBits);
    if (lanes_here) lanes("Trigger source", &osc_control_s::trig_source, kTrigSourceBits);
    channel_line("Channel %d threshold", 0, &osc_control_s::cha_thr);
    channel_line("Channel %d threshold", 1, &osc_control_s::chb_thr);
    channel_line("Channel %d trigger delay", 0, &osc_control_s::trigger_delay);
    channel_line("Channel %d decimation", 0, &osc_control_s::data_dec);
    channel_line("Channel %d current write pointer", 0, &osc_control_s::wr_ptr_cur);
    channel_line("Channel %d trigger write pointer", 0, &osc_control_s::wr_ptr_trig);
    channel_line("Channel %d hysteresis", 0, &osc_control_s::cha_hystersis);
    channel_line("Channel %d hysteresis", 1, &osc_control_s::chb_hystersis);
    if (lanes_here) lanes("Average", &osc_control_s::average, kAverageBits);
    channel_line("Channel %d Pre Trigger counter", 0, &osc_control_s::pre_trig_cnt);
    static constexpr std::array<const char*, 4> kFilterLabels{"Channel %d AA filter", "Channel %d BB filter",
                                                              "Channel %d KK filter", "Channel %d PP filter"};
    for (int index = 0; index < 2; ++index) {
      for (std::size_t i = 0; i < kFilters.size(); ++i) channel_line(kFilterLabels[i], index, pick(kFilters[i], index));
    }
    for (int index = 0; index < 2; ++index) {
      // Hides the static pick within this loop and binds the current index, so each line below
      // names just its register pair.
      const auto pick = [index](const PairField& field) { return Printer::pick(field, index); };
      channel_line("Channel %d AXI lower address", index, pick(kAxiStart));
      channel_line("Channel %d AXI upper address", index, pick(kAxiEnd));
      channel_line("Channel %d AXI trigger delay", index, pick(kAxiDelay));
      channel_line("Channel %d AXI enable", index, pick(kAxiEnable));
      channel_line("Channel %d AXI WP trigger", index, pick(kAxiWritePointerAtTrig));
      channel_line("Channel %d AXI WP current", index, pick(kAxiWritePointer));
    }
    bits(line("AXI state", &osc_control_s::axi_state), kAxiStateBits);
    bits(line("External trigger debuncer", &osc_control_s::ext_trig_dbc), kDebouncerBits);
    if (lanes_here) lanes("Trigger lock control", &osc_control_s::trigger_lock_ctr, kLockBits);
    bits(line("Filter bypass", &osc_control_s::filt_bypass), kBypassBits);
    channel_line("Channel %d trigger delay", 1, &osc_control_s::trigger_delay_ch2);
    channel_line("Channel %d decimation", 1, &osc_control_s::data_dec_ch2);
    channel_line("Channel %d current write pointer", 1, &osc_control_s::wr_ptr_cur_ch2);
    channel_line("Channel %d trigger write pointer", 1, &osc_control_s::wr_ptr_trig_ch2);
    channel_line("Channel %d Pre Trigger counter", 1, &osc_control_s::pre_trig_cnt_ch2);
  }

 private:
  const volatile osc_control_s* block_;
  uint32_t base_;
  int first_;
  int channels_;
};

// A private mapping of one block for the time of the dump.
struct PrivateBlock {
  void* mapped = nullptr;
  int descriptor = -1;
  int open(uint32_t offset) { return cmn_InitMap(OSC_BASE_SIZE, offset, &mapped, &descriptor); }
  void close() { cmn_ReleaseClose(descriptor, OSC_BASE_SIZE, &mapped); }
  const volatile osc_control_s* block() const { return static_cast<const volatile osc_control_s*>(mapped); }
};

}  // namespace

// Both mappings are made before anything is printed, so a failed one yields a status and no
// partial dump. The channel count comes from the board profile, not from what osc_Init was given.
int osc_printRegset() {
  const int channels = hl_HPGetFastADCChannelsCountOrDefault();
  PrivateBlock first;
  if (const int status = first.open(OSC_BASE_ADDR); status != HL_OK) return status;
  PrivateBlock second;
  if (channels == 4) {
    if (const int status = second.open(OSC_BASE_ADDR_4CH); status != HL_OK) {
      // The first mapping is already open at this point and would be leaked by a plain return.
      first.close();
      return status;
    }
  }
  Printer(first.block(), OSC_BASE_ADDR, 1, channels).print();
  if (channels == 4) Printer(second.block(), OSC_BASE_ADDR_4CH, 3, channels).print();
  first.close();
  if (channels == 4) second.close();
  return HL_OK;
}
