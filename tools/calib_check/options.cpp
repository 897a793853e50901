#include "options.h"

#include <algorithm>
#include <cstdio>

namespace {

char** find_option(char** begin, char** end, const std::string& option) {
  return std::find_if(begin, end, [&](const char* argument) { return option == argument; });
}

}  // namespace

bool cmdOptionExists(char** begin, char** end, const std::string& option) {
  return find_option(begin, end, option) != end;
}

char* getCmdOption(char** begin, char** end, const std::string& option, int skip) {
  char** const found = find_option(begin, end, option);
  if (found == end) return nullptr;
  // Counted in 64 bits and compared with what is left, so that no skip, however
  // large, forms a pointer past the end of the argument vector.
  const long long step = 1LL + std::max(skip, 0);
  if (step >= end - found) return nullptr;
  return found[step];
}

int CheckMissing(const char* value, const char* name) {
  if (value) return 0;
  std::printf("Missing parameters: %s\n", name);
  std::fflush(stdout);
  return 1;
}
