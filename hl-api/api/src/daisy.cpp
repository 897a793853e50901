/*
 * Gives typed access to the bit fields of one FPGA register block. daisy_Init maps the block
 * through the shared descriptor, so cmn_Init has to come first, and daisy_Release unmaps it and
 * clears the pointer. Each public getter and setter names a Field constant and a trace text and
 * leaves the work to get_field or set_field, which refuse while the block is unmapped.
 * daisy_printRegset uses a private mapping instead and works without daisy_Init.
 */
#include "daisy.h"

#include "common.h"
#include "hl_log.h"
#include "hl_platform.h"

#include <cstdint>
#include <cstdio>
#include <source_location>
#include <string>

// Word by word as the FPGA lays the block out; the names are the ones the traces
// print.
struct daisy_regset_t {
  // Members map straight onto hardware addresses, so their order and width must not change. The
  // seven words take 0x1C bytes of the 0x20 that are mapped.
  uint32_t cotrol;           // 0x00 tx_enable, rx_enable
  uint32_t transmit;         // 0x04 data_source, custom
  uint32_t r_training;       // 0x08 enable, state
  uint32_t r_data;           // 0x0C raw, non_zero_data
  uint32_t t_control;        // 0x10 reset
  uint32_t t_error_counter;  // 0x14
  uint32_t t_data_counter;   // 0x18
};

namespace {

constexpr uint32_t kDaisyOffset = 0x500000;
constexpr uint32_t kDaisySize = 0x20;

// Null and all ones (a failed mapping) both mean not mapped.
volatile daisy_regset_t* g_daisy_regset = nullptr;

// A bit field of one register.
struct Field {
  // A pointer to member picks the register without needing a mapped block, so the fields below can
  // be compile-time constants.
  volatile uint32_t daisy_regset_t::*reg;
  uint32_t shift;
  // Given unshifted; the accessors move it into place with shift.
  uint32_t mask;
};

// Fields that share a register are told apart by shift and mask alone, so they must not overlap.
constexpr Field kTxEnable{&daisy_regset_t::cotrol, 0, 0x1};
constexpr Field kRxEnable{&daisy_regset_t::cotrol, 1, 0x1};
constexpr Field kDataSource{&daisy_regset_t::transmit, 0, 0xF};
constexpr Field kCustom{&daisy_regset_t::transmit, 16, 0xFFFF};
constexpr Field kTrainingEnable{&daisy_regset_t::r_training, 0, 0x1};
constexpr Field kTrainingState{&daisy_regset_t::r_training, 1, 0x1};
constexpr Field kDataRaw{&daisy_regset_t::r_data, 0, 0xFFFF};
constexpr Field kNonZeroData{&daisy_regset_t::r_data, 16, 0xFFFF};
constexpr Field kTestReset{&daisy_regset_t::t_control, 0, 0x1};
// The counters fill their whole word, so shift 0 and a full mask leave the value as read.
constexpr Field kErrorCounter{&daisy_regset_t::t_error_counter, 0, 0xFFFFFFFF};
constexpr Field kDataCounter{&daisy_regset_t::t_data_counter, 0, 0xFFFFFFFF};

// The accessors' refusal: a plain line naming the bare function.
bool refuse_unmapped(const std::source_location& where) {
  // Covers the time before daisy_Init, after daisy_Release and after a failed mapping.
  if (cmn_IsMapped(g_daisy_regset)) return false;
  const std::string name(hl_log::bare_name(where.function_name()));
  std::fprintf(stderr, "%s %s", ("[" + name + "]").c_str(), "regset not init\n");
  return true;
}

// The trace shows the argument as given, before it is masked into the field.
int set_field(Field field, uint32_t value, const char* trace,
              const std::source_location& where = std::source_location::current()) {
  // The default argument for where is evaluated at the call, so messages name the public accessor
  // and not this helper.
  if (refuse_unmapped(where)) return HL_ERR_MEM_MAP;
  if (cmn_isEnableDebugReg()) hl_log::warning({trace, where}, value);
  volatile uint32_t* word = &(g_daisy_regset->*field.reg);
  // Read first so that neighbouring fields in the word survive the write, such as data_source when
  // custom is set.
  const uint32_t old = platform::reg_read(word);
  // Writing 0xBEEF to custom over a word of 0x00000003 gives 0xBEEF0003. Bits beyond the mask are
  // cut off, not refused as in cmn_SetShiftedValue: 0x12 for a 4-bit field stores 0x2.
  platform::reg_write(word, (old & ~(field.mask << field.shift)) | ((value & field.mask) << field.shift));
  return HL_OK;
}

// Out is the caller's type: bool for one-bit fields, an integer for data and counters, or the data
// source enumeration.
template <typename Out>
int get_field(Field field, Out* value, const char* trace,
              const std::source_location& where = std::source_location::current()) {
  // On a refusal *value is left untouched, so callers must check the status before using it.
  if (refuse_unmapped(where)) return HL_ERR_MEM_MAP;
  // Shifted before masking: a control word of 0x2 read for rx_enable gives 1, while tx_enable
  // gives 0.
  const uint32_t bits = (platform::reg_read(&(g_daisy_regset->*field.reg)) >> field.shift) & field.mask;
  *value = static_cast<Out>(bits);
  // Traced after the read, so the line shows the field's value and not the whole word.
  if (cmn_isEnableDebugReg()) hl_log::warning({trace, where}, bits);
  return HL_OK;
}

// These tables repeat the shifts and masks of the Field constants for the dump, so a change to the
// layout has to be made in both places.
constexpr cmn_RegField kControlFields[]{{"tx_enable", 0, 1}, {"rx_enable", 1, 1}};
constexpr cmn_RegField kTransmitFields[]{{"data_source", 0, 0xF}, {"custom", 16, 0xFFFF}};
constexpr cmn_RegField kTrainingFields[]{{"enable", 0, 1}, {"state", 1, 1}};
constexpr cmn_RegField kDataFields[]{{"raw", 0, 0xFFFF}, {"non_zero_data", 16, 0xFFFF}};
constexpr cmn_RegField kTestFields[]{{"reset", 0, 1}};
// Offsets are in bytes from the block's start and must match the order of daisy_regset_t. The two
// counters list no fields, so only their word is printed.
constexpr cmn_RegLine kDumpLines[]{
    {"Control", 0x00, kControlFields},
    {"Transmit", 0x04, kTransmitFields},
    {"Receiver training", 0x08, kTrainingFields},
    {"Receiver data", 0x0C, kDataFields},
    {"Testing control", 0x10, kTestFields},
    {"Testing error counter", 0x14},
    {"Testing data counter", 0x18},
};

}  // namespace

// On a failed mmap the pointer holds the all-ones value, and with the shared descriptor closed it
// becomes null; the accessors refuse in either case.
int daisy_Init() { return cmn_Map(kDaisySize, kDaisyOffset, g_daisy_regset); }

int daisy_Release() {
  // Must run before cmn_Release, because the unmap is refused once the shared descriptor is
  // closed. The pointer is cleared whatever the unmap answers, and the function returns 0
  // regardless.
  cmn_UnmapAndForget(kDaisySize, g_daisy_regset);
  return 0;
}

int daisy_printRegset() { return cmn_printRegset(kDaisySize, kDaisyOffset, kDumpLines); }

int daisy_SetTXEnable(bool enable) { return set_field(kTxEnable, enable, "g_daisy_regset->cotrol.tx_enable <- 0x%X"); }
int daisy_GetTXEnable(bool* state) { return get_field(kTxEnable, state, "g_daisy_regset->cotrol.tx_enable -> 0x%X"); }
int daisy_SetRXEnable(bool enable) { return set_field(kRxEnable, enable, "g_daisy_regset->cotrol.rx_enable <- 0x%X"); }
int daisy_GetRXEnable(bool* state) { return get_field(kRxEnable, state, "g_daisy_regset->cotrol.rx_enable -> 0x%X"); }

int daisy_SetDataMode(daisy_data_source_t mode) {
  // The enumerator's number goes into the low four bits, so its values have to stay within 0 to
  // 15.
  return set_field(kDataSource, static_cast<uint32_t>(mode), "g_daisy_regset->transmit.data_source <- 0x%X");
}
int daisy_GetDataMode(daisy_data_source_t* mode) {
  // The raw number is cast to the enumeration unchecked, so a value without an enumerator can come
  // back.
  return get_field(kDataSource, mode, "g_daisy_regset->transmit.data_source -> 0x%X");
}

int daisy_SetDataCustom(uint16_t data) { return set_field(kCustom, data, "g_daisy_regset->transmit.custom <- 0x%X"); }
int daisy_GetDataCustom(uint16_t* data) { return get_field(kCustom, data, "g_daisy_regset->transmit.custom -> 0x%X"); }

int daisy_SetReceiverTrainingEnable(bool enable) {
  // Sets bit 0 only. The state in bit 1 of the same register is written back as it was read.
  return set_field(kTrainingEnable, enable, "g_daisy_regset->r_training.enable <- 0x%X");
}
int daisy_GetReceiverTrainingEnable(bool* state) {
  return get_field(kTrainingEnable, state, "g_daisy_regset->r_training.enable -> 0x%X");
}
int daisy_GetReceiverTrainingState(bool* state) {
  return get_field(kTrainingState, state, "g_daisy_regset->r_training.state -> 0x%X");
}

int daisy_GetReceiverDataRaw(uint16_t* data) { return get_field(kDataRaw, data, "g_daisy_regset->r_data.raw -> 0x%X"); }
int daisy_GetReceiverNonZeroData(uint16_t* data) {
  return get_field(kNonZeroData, data, "g_daisy_regset->r_data.non_zero_data -> 0x%X");
}

int daisy_SetResetTesting(bool enable) {
  // Writes the level it is given and does not pulse it: the bit stays set until a call with false.
  return set_field(kTestReset, enable, "g_daisy_regset->t_control.reset <- 0x%X");
}
int daisy_GetResetTesting(bool* state) {
  return get_field(kTestReset, state, "g_daisy_regset->t_control.reset -> 0x%X");
}

int daisy_GetTestingErrorCounter(uint32_t* count) {
  // Each counter is fetched by its own register read, so the error and data counts are not a
  // snapshot of one moment.
  return get_field(kErrorCounter, count, "g_daisy_regset->t_error_counter -> 0x%X");
}
int daisy_GetTestingDataCounter(uint32_t* count) {
  return get_field(kDataCounter, count, "g_daisy_regset->t_data_counter -> 0x%X");
}
