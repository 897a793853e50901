#pragma once
// How both chip drivers take the library's I2C selection for their chip.

#include "hl_hw.h"

#include <cstdint>

// Selects the chip with forced binding, since a kernel driver may hold its address.
inline bool select_chip(const char* device, uint8_t address) {
  if (hl_I2C_InitDevice(device, address) != HL_HW_OK) return false;
  hl_I2C_setForceMode(true);
  return true;
}
