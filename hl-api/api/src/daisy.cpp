#include "daisy.h"

#include "common.h"

#include <cstdint>

namespace {

constexpr uint32_t kDaisyOffset = 0x500000;
constexpr uint32_t kDaisySize = 0x20;

// Null and all ones (a failed mapping) both mean not mapped.
volatile daisy_regset_t* g_daisy_regset = nullptr;

}  // namespace

int daisy_Init() { return cmn_Map(kDaisySize, kDaisyOffset, g_daisy_regset); }

int daisy_Release() {
  cmn_UnmapAndForget(kDaisySize, g_daisy_regset);
  return 0;
}
