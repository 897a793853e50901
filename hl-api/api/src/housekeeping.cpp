/*
 * Maps the housekeeping registers and lets callers read or change single bits in them. The public
 * setters and getters first ask which register layout the board has, then hand a register and a
 * bit to set_bit or get_bit, which check the mapping before touching hardware. Because the layout
 * check comes first, a setting the board lacks is refused as unsupported even while nothing is
 * mapped. hk_Init must succeed before the bit operations work; the dump only needs the layout
 * version, from which it picks its line tables.
 */
#include "housekeeping.h"

#include "common.h"
#include "hl_hw_profiles.h"
#include "hl_log.h"
#include "hl_platform.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kHkOffset = 0x000000;
// The external-trigger register lies at 0x1000, so a mapping of 0x1000 bytes would end just before
// it.
constexpr uint32_t kHkSize = 0x2000;

// Null until hk_Init maps the block and again after hk_Release. Code that uses it goes through
// cmn_IsMapped first.
volatile hk_regset_t* hk = nullptr;

// Layout version per board model 0-26.
constexpr std::array<hk_version_t, 27> kVersions{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2,
                                                 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3};

// Bits of the one-bit settings.
constexpr uint32_t kPllEnable = 1u << 0;
constexpr uint32_t kPllLocked = 1u << 8;
constexpr uint32_t kExtTriggerSync = 1u << 0;
constexpr uint32_t kExtTriggerOutput = 1u << 1;
constexpr uint32_t kExtTriggerSource = 1u << 2;
constexpr uint32_t kCanEnable = 1u << 0;

// Both tests are needed: at 0x40, version 3 has the IDELAY reset where versions 1 and 2 have the
// PLL control, so a write made on the profile flag alone could hit another register.
bool has_pll() {
  if (!hl_HPGetIsPLLControlEnableOrDefault()) return false;
  const hk_version_t version = house_getHKVersion();
  return version == 1 || version == 2;
}

// Version 3 has neither the external-trigger register nor, by choice, the CAN bit.
bool is_version_3() { return house_getHKVersion() == 3; }

// Replaces one bit of a register with bit 0 of `value`.
int set_bit(volatile uint32_t hk_regset_t::*reg, uint32_t bit, uint32_t value) {
  if (!cmn_IsMapped(hk)) return HL_ERR_API_NOT_INIT;
  volatile uint32_t* word = &(hk->*reg);
  const uint32_t old = platform::reg_read(word);
  // The neighbouring bits go back as read. With bit 0x4 and an old word of 0x3, value 1 writes 0x7
  // and value 0 writes 0x3; a value of 2 counts as 0.
  platform::reg_write(word, (value & 1) ? old | bit : old & ~bit);
  return HL_OK;
}

// Out is bool for the switches and hl_outTiggerMode_t for the trigger source. The target is
// written only when the block is mapped, so callers must check the status before using it.
template <typename Out>
int get_bit(volatile uint32_t hk_regset_t::*reg, uint32_t bit, Out* value) {
  if (!cmn_IsMapped(hk)) return HL_ERR_API_NOT_INIT;
  *value = static_cast<Out>((platform::reg_read(&(hk->*reg)) & bit) != 0);
  return HL_OK;
}

constexpr cmn_RegField kCanFields[]{{"Enable", 0, 1}};
// The first number is the bit position: "locked" at 8 is the bit kPllLocked tests.
constexpr cmn_RegField kPllFields[]{{"enable", 0, 1}, {"refDetected", 4, 1}, {"locked", 8, 1}};
constexpr cmn_RegField kExtTriggerFields[]{{"Enable", 0, 1}, {"gpio_adc_dac", 1, 1}, {"out_selector", 2, 1}};

constexpr cmn_RegLine kCommonLines[]{
    {"ID", 0x00},           {"DNA LOW", 0x04},          {"DNA HIGH", 0x08},    {"Digital Loopback", 0x0C},
    {"Direction P", 0x10},  {"Direction N", 0x14},      {"Output P", 0x18},    {"Output N", 0x1C},
    {"Input P", 0x20},      {"Input N", 0x24},          {"Reserved 2", 0x28},  {"Reserved 3", 0x2C},
    {"LED control", 0x30},  {"CAN control", 0x34, kCanFields},
};
constexpr cmn_RegLine kAdcSpiLines[]{
    {"ADC SPI Control word", 0x50},
    {"ADC SPI Write data / start transfer", 0x54},
    {"ADC SPI Read data / Transfer busy", 0x58},
};
// Versions 1 and 2 begin alike; version 1 has input delays for its channels C and D
// where version 2 has the ADC's SPI.
constexpr cmn_RegLine kPllLines[]{
    {"PLL control", 0x40, kPllFields}, {"IDELAY reset", 0x44}, {"IDELAY CHA", 0x48}, {"IDELAY CHB", 0x4C},
};
// These two offsets are also the first two of kAdcSpiLines, so a layout may list one table or the
// other, not both.
constexpr cmn_RegLine kIdelayCdLines[]{{"IDELAY CHC", 0x50}, {"IDELAY CHD", 0x54}};
constexpr cmn_RegLine kDacSpiLines[]{
    {"DAC SPI Control word", 0x60},
    {"DAC SPI Write data / start transfer", 0x64},
    {"DAC SPI Read data / Transfer busy", 0x68},
};
constexpr cmn_RegLine kVersion3Lines[]{{"IDELAY reset", 0x40}};
constexpr cmn_RegLine kClockLines[]{{"FPGA ready", 0x100}, {"ADC clock frequency meter", 0x104}};
constexpr cmn_RegLine kExtTriggerLines[]{{"External trigger", 0x1000, kExtTriggerFields}};

// Builds the list in rising offset order. Version 0 gets the common, clock and trigger lines, 17
// in all; version 2 adds the PLL, ADC SPI and DAC SPI lines and reaches 27.
std::vector<cmn_RegLine> dump_lines(hk_version_t version) {
  std::vector<cmn_RegLine> lines(std::begin(kCommonLines), std::end(kCommonLines));
  const auto add = [&lines](std::span<const cmn_RegLine> more) { lines.insert(lines.end(), more.begin(), more.end()); };
  switch (version) {
    case 1: add(kPllLines); add(kIdelayCdLines); break;
    case 2: add(kPllLines); add(kAdcSpiLines); add(kDacSpiLines); break;
    case 3: add(kVersion3Lines); add(kAdcSpiLines); break;
    default: break;
  }
  add(kClockLines);
  if (version != 3) add(kExtTriggerLines);
  return lines;
}

}  // namespace

int hk_Init() { return cmn_Map(kHkSize, kHkOffset, hk); }

int hk_Release() {
  cmn_UnmapAndForget(kHkSize, hk);
  return 0;
}

volatile hk_regset_t* hk_GetHK() { return hk; }

int hk_Reset() {
  // The setter checks the layout again, so the profile flag alone does not lead to a write.
  if (hl_HPGetIsPLLControlEnableOrDefault()) return house_SetPllControlEnable(false);
  return HL_OK;
}

int hk_printRegset() {
  // Asked before the block is mapped: a failed model query is logged before the dump.
  const auto lines = dump_lines(house_getHKVersion());
  return cmn_printRegset(kHkSize, kHkOffset, lines);
}

hk_version_t house_getHKVersion() {
  hl_HPeModels_t model = BRISCA_KA_v1_0;
  // A failed query is logged but does not end the lookup, which goes on with whatever model holds;
  // it starts as BRISCA_KA_v1_0.
  if (hl_HPGetModel(&model) != HL_HP_OK) hl_log::error("Can't get board model");
  // As an unsigned number a negative model becomes very large, so the single comparison below
  // covers both ends of the table.
  const auto index = static_cast<unsigned>(model);
  if (index >= kVersions.size()) {
    hl_log::error("Can't get board model");
    return 0;
  }
  // Model 9 gives version 1, model 12 gives 2, model 20 gives 0 and model 25 gives 3. A new model
  // needs its own entry at its enum position.
  return kVersions[index];
}

int house_SetPllControlEnable(bool enable) {
  if (!has_pll()) return HL_ERR_NOT_SUPPORTED;
  return set_bit(&hk_regset_t::pll_control, kPllEnable, enable);
}

int house_GetPllControlEnable(bool* enable) {
  if (!has_pll()) return HL_ERR_NOT_SUPPORTED;
  return get_bit(&hk_regset_t::pll_control, kPllEnable, enable);
}

int house_GetPllControlLocked(bool* locked) {
  if (!has_pll()) return HL_ERR_NOT_SUPPORTED;
  return get_bit(&hk_regset_t::pll_control, kPllLocked, locked);
}

int house_SetEnableDaisyChainSync(bool enable) {
  if (is_version_3()) return HL_ERR_NOT_SUPPORTED;
  return set_bit(&hk_regset_t::ext_trigger, kExtTriggerSync, enable);
}

int house_GetEnableDaisyChainSync(bool* enable) {
  if (is_version_3()) return HL_ERR_NOT_SUPPORTED;
  return get_bit(&hk_regset_t::ext_trigger, kExtTriggerSync, enable);
}

int house_SetDpinEnableTrigOutput(bool enable) {
  if (is_version_3()) return HL_ERR_NOT_SUPPORTED;
  return set_bit(&hk_regset_t::ext_trigger, kExtTriggerOutput, enable);
}

int house_GetDpinEnableTrigOutput(bool* enable) {
  if (is_version_3()) return HL_ERR_NOT_SUPPORTED;
  return get_bit(&hk_regset_t::ext_trigger, kExtTriggerOutput, enable);
}

int house_SetSourceTrigOutput(hl_outTiggerMode_t mode) {
  if (is_version_3()) return HL_ERR_NOT_SUPPORTED;
  // Only bit 0 of the mode reaches the register, so the mode must be one of the two values 0 and
  // 1.
  return set_bit(&hk_regset_t::ext_trigger, kExtTriggerSource, static_cast<uint32_t>(mode));
}

int house_GetSourceTrigOutput(hl_outTiggerMode_t* mode) {
  if (is_version_3()) return HL_ERR_NOT_SUPPORTED;
  return get_bit(&hk_regset_t::ext_trigger, kExtTriggerSource, mode);
}

// The CAN bit lies in the part every layout shares, yet version 3 boards refuse it.
int house_SetCANModeEnable(bool enable) {
  if (is_version_3()) return HL_ERR_NOT_SUPPORTED;
  return set_bit(&hk_regset_t::can_control, kCanEnable, enable);
}

int house_GetCANModeEnable(bool* enable) {
  if (is_version_3()) return HL_ERR_NOT_SUPPORTED;
  return get_bit(&hk_regset_t::can_control, kCanEnable, enable);
}
