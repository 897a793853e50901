#pragma once
// The lines a register dump prints: a register with its physical address and
// value, and a bit field of the register above it.

#include <cstdint>
#include <cstdio>
#include <string>

namespace dump {

inline std::string reg_line(const std::string& name, std::uint32_t address, std::uint32_t value) {
  char line[128];
  std::snprintf(line, sizeof line, "%-25s\t0x%X = 0x%08X (%d)", name.c_str(), address, value,
                static_cast<int>(value));
  return line;
}

inline std::string field_line(const std::string& name, std::uint32_t value) {
  char line[128];
  std::snprintf(line, sizeof line, " - %-39s = 0x%08X (%d)", name.c_str(), value, static_cast<int>(value));
  return line;
}

}  // namespace dump
