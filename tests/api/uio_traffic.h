#pragma once
// The register device's traffic as the simulated board records it, with each
// opened descriptor named A, B, ... in order of opening, so that expectations do
// not depend on the numbers a process happens to be given.

#include "sim/board.h"

#include <fcntl.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace uio {

inline std::vector<std::string> traffic(const sim::Board& board) {
  std::map<std::string, char> names;
  char next = 'A';
  std::vector<std::string> result;
  for (auto line : board.log("uio")) {
    const auto at = line.find("fd=");
    if (at != std::string::npos) {
      const auto end = line.find(' ', at);
      const std::string number = line.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
      if (line.starts_with("open ")) names[number] = next++;
      line.replace(at + 3, number.size(), 1, names[number]);
    }
    result.push_back(line);
  }
  return result;
}

inline std::string opened(char fd = 'A') {
  char line[64];
  std::snprintf(line, sizeof line, "open fd=%c flags=0x%X", fd, static_cast<unsigned>(O_RDWR | O_SYNC));
  return line;
}

inline std::string mapped(int map, unsigned size, char fd = 'A') {
  char line[64];
  std::snprintf(line, sizeof line, "mmap fd=%c map=%d length=0x%X", fd, map, size);
  return line;
}

inline std::string unmapped(int map, unsigned size) {
  char line[64];
  std::snprintf(line, sizeof line, "munmap map=%d length=0x%X", map, size);
  return line;
}

inline std::string closed(char fd = 'A') { return std::string("close fd=") + fd; }

}  // namespace uio
