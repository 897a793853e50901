#include "oscilloscope.h"

// The acquisition's register layer is not built yet: start-up and release have
// nothing of it to map or unmap.

int osc_Init(int channels) {
  (void)channels;
  return 0;
}

int osc_Release() { return 0; }
