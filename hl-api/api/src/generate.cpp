#include "generate.h"

// The generator's register layer is not built yet: start-up and release have
// nothing of it to map or unmap.

int generate_Init() { return 0; }

int generate_Release() { return 0; }
