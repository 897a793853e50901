#pragma once
// Shared helpers of the board API: the register device and its block mappings,
// masked register access, the register-trace switch and the index conversions
// into the calibration store's selectors.

#include "hl_api.h"

#include <cstdint>
#include <span>
#include <sys/mman.h>

#include "hl_hw_calib.h"

// The shared descriptor of the register device: opened by cmn_Init (0, or 2 when
// the open fails), closed by cmn_Release (0, or 3 when closing fails).
int cmn_Init();
int cmn_Release();

// Maps `size` bytes of the block at `offset` from the FPGA register base through
// the shared descriptor into *mapped: 0, or 4 (the failed mapping's all-ones value
// is stored too). Unmapping answers 5 on any refusal or failure and nulls *mapped
// on success.
int cmn_Map(uint32_t size, uint32_t offset, void** mapped);
int cmn_Unmap(uint32_t size, void** mapped);

// The same through a private descriptor, for the register dumps, which work
// whether or not the API is started.
int cmn_InitMap(uint32_t size, uint32_t offset, void** mapped, int* descriptor);
int cmn_ReleaseClose(int descriptor, uint32_t size, void** mapped);

// Typed forms for the block pointers of the register layers.
template <typename Block>
int cmn_Map(uint32_t size, uint32_t offset, volatile Block*& block) {
  void* mapped = nullptr;
  const int status = cmn_Map(size, offset, &mapped);
  block = static_cast<volatile Block*>(mapped);
  return status;
}

template <typename Block>
int cmn_Unmap(uint32_t size, volatile Block*& block) {
  void* mapped = const_cast<void*>(static_cast<const volatile void*>(block));
  const int status = cmn_Unmap(size, &mapped);
  block = static_cast<volatile Block*>(mapped);
  return status;
}

// What a release step does with its block: unmap it and forget it whatever the
// unmap answers. A failed mapping leaves the all-ones value, which the unmap
// refuses; after release the block is gone all the same. Answers the unmap's
// status, which most release steps ignore.
template <typename Block>
int cmn_UnmapAndForget(uint32_t size, volatile Block*& block) {
  const int status = cmn_Unmap(size, block);
  block = nullptr;
  return status;
}

// The reserved DMA region from the device tree: 0, or 2 (both outputs 0) when its
// node cannot be opened or read.
int cmn_GetReservedMemory(uint32_t* start, uint32_t* size);

// Whether a block pointer holds a mapping: null and the all-ones value of a
// failed mapping both mean it does not.
template <typename Block>
bool cmn_IsMapped(volatile Block* block) {
  return block != nullptr && static_cast<const volatile void*>(block) != MAP_FAILED;
}

// The same for the place an unmapping call is handed: that place, and the
// pointer in it, may each be null or all ones.
inline bool cmn_HoldsMapping(void* const* mapped) {
  return mapped != nullptr && mapped != reinterpret_cast<void* const*>(MAP_FAILED) && cmn_IsMapped(*mapped);
}

// One line of a register dump: a register and the bit fields printed below it.
struct cmn_RegField {
  const char* name;
  uint32_t shift;
  uint32_t mask;
};
struct cmn_RegLine {
  const char* name;
  uint32_t offset;
  std::span<const cmn_RegField> fields = {};
};

// Prints the registers of the block at `offset` from the FPGA register base,
// read through a private mapping, with their physical addresses. Nothing is
// printed when the block cannot be mapped; answers the mapping's or the
// release's status.
int cmn_printRegset(uint32_t size, uint32_t offset, std::span<const cmn_RegLine> lines);

// Masked register access. A value or bit set with bits outside the mask is refused
// with 6 before the register is touched.
int cmn_GetValue(volatile uint32_t* field, uint32_t* value, uint32_t mask);
int cmn_GetShiftedValue(volatile uint32_t* field, uint32_t* value, uint32_t mask, uint32_t bitsToShift);
int cmn_SetValue(volatile uint32_t* field, uint32_t value, uint32_t mask, uint32_t* settedValue);
int cmn_SetShiftedValue(volatile uint32_t* field, uint32_t value, uint32_t mask, uint32_t bitsToShift,
                        uint32_t* settedValue);
int cmn_SetBits(volatile uint32_t* field, uint32_t bits, uint32_t mask);
int cmn_UnsetBits(volatile uint32_t* field, uint32_t bits, uint32_t mask);
// Tests a register value already read: are all of `bits` set?
int cmn_AreBitsSet(uint32_t field, uint32_t bits, uint32_t mask, bool* result);

void cmn_enableDebugReg();
bool cmn_isEnableDebugReg();

// API indices to the calibration store's selectors; a value out of range ends the
// process.
hl_channel_calib_t convertCh(hl_channel_t ch);
hl_channel_t convertChFromIndex(uint8_t index);
hl_channel_calib_t convertPINCh(hl_apin_t pin);
hl_acq_ac_dc_mode_calib_t convertPower(hl_acq_ac_dc_mode_t mode);
