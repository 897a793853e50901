#pragma once
// The housekeeping register block (identity, LEDs, digital pins, PLL, trigger
// routing): its mapping, its reset step, its layout versions and the bit
// operations that depend on them.

#include "hl_api.h"

#include <cstdint>

// The registers every layout version has, and the external-trigger register of
// versions 0-2. Offsets 0x40-0x68 differ by version and are reached by offset.
struct hk_regset_t {
  uint32_t id;                   // 0x00
  uint32_t dna_lo;               // 0x04
  uint32_t dna_hi;               // 0x08
  uint32_t digital_loop;         // 0x0C
  uint32_t direction_p;          // 0x10
  uint32_t direction_n;          // 0x14
  uint32_t output_p;             // 0x18
  uint32_t output_n;             // 0x1C
  uint32_t input_p;              // 0x20
  uint32_t input_n;              // 0x24
  uint32_t reserved_2;           // 0x28
  uint32_t reserved_3;           // 0x2C
  uint32_t led_control;          // 0x30
  uint32_t can_control;          // 0x34
  uint32_t reserved_38[2];       // 0x38
  uint32_t pll_control;          // 0x40, versions 1 and 2
  uint32_t version_specific[47];  // 0x44
  uint32_t fpga_ready;           // 0x100
  uint32_t freq_meter;           // 0x104
  uint32_t reserved_108[958];    // 0x108
  uint32_t ext_trigger;          // 0x1000, versions 0-2
};

// Layout version, by board model.
typedef int hk_version_t;

// Maps the block: 0 or the mapping status.
int hk_Init();
// Unmaps the block whatever its state and forgets it; always 0.
int hk_Release();
// The mapped block, or null while it is not mapped.
volatile hk_regset_t* hk_GetHK();
// Puts the block's board-dependent settings to their power-on state: the PLL
// control off where the board has one.
int hk_Reset();
// Prints every register of the block's layout through a private mapping.
int hk_printRegset();

// The detected board's layout version; version 0 when no model is known.
hk_version_t house_getHKVersion();

// One-bit settings. 24 where the board's layout lacks them, 27 while the block is
// not mapped.
int house_SetPllControlEnable(bool enable);
int house_GetPllControlEnable(bool* enable);
int house_GetPllControlLocked(bool* locked);
int house_SetEnableDaisyChainSync(bool enable);
int house_GetEnableDaisyChainSync(bool* enable);
int house_SetDpinEnableTrigOutput(bool enable);
int house_GetDpinEnableTrigOutput(bool* enable);
int house_SetSourceTrigOutput(hl_outTiggerMode_t mode);
int house_GetSourceTrigOutput(hl_outTiggerMode_t* mode);
int house_SetCANModeEnable(bool enable);
int house_GetCANModeEnable(bool* enable);
