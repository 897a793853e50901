#include "housekeeping.h"

#include "common.h"

#include <cstdint>

namespace {

constexpr uint32_t kHkOffset = 0x000000;
constexpr uint32_t kHkSize = 0x2000;

volatile hk_regset_t* hk = nullptr;

}  // namespace

int hk_Init() { return cmn_Map(kHkSize, kHkOffset, hk); }

int hk_Release() {
  cmn_UnmapAndForget(kHkSize, hk);
  return 0;
}

int hk_Reset() {
  // Nothing of the block is reset yet.
  return 0;
}
