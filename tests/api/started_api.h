#pragma once
// Runs board API code in a fresh child with the API started, and reads what the
// register-access log saw of it.

#include "hl_api.h"
#include "hltest.h"
#include "sim/board.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace api_test {

// body runs between a start without reset and the release; the child's status is
// body's (100 when the start fails).
inline hltest::Outcome started(const std::function<int()>& body) {
  return hltest::in_child([&body] {
    if (hl_InitReset(false) != 0) return 100;
    const int status = body();
    hl_Release();
    return status;
  });
}

// The register-access log's lines of one direction ("read", "write") on one map.
inline std::vector<std::string> accesses(const sim::Board& board, const std::string& direction, int map) {
  return hltest::starting_with(board.log("reg"), direction + " map=" + std::to_string(map) + " ");
}

inline std::string access(const std::string& direction, int map, std::uint32_t offset, std::uint32_t value) {
  char line[80];
  std::snprintf(line, sizeof line, "%s map=%d offset=0x%05X value=0x%08X", direction.c_str(), map, offset, value);
  return line;
}

inline std::string write(int map, std::uint32_t offset, std::uint32_t value) {
  return access("write", map, offset, value);
}

}  // namespace api_test
