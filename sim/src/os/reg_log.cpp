/*
 * Turns a register access into one fixed-format text line, such as "write map=0 offset=0x00010
 * value=0x00000001", and drops it early when the state does not log that map.
 */
#include "reg_log.h"

#include "state/state.h"

#include <cstdio>

namespace sim {

void log_register_access(const RegisterSite& site, std::uint32_t value, bool write) {
  State& state = State::get();
  if (!state.logs_registers(site.map)) return;
  char line[80];
  std::snprintf(line, sizeof line, "%s map=%d offset=0x%05X value=0x%08X", write ? "write" : "read", site.map,
                static_cast<unsigned>(site.offset), static_cast<unsigned>(value));
  state.log("reg", line);
}

}  // namespace sim
