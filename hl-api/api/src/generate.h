#pragma once
// The fast DAC generator's register block: its mapping.

// Maps the block: 0 or the mapping status.
int generate_Init();
// Unmaps the block when it was mapped: 0 or the unmap status.
int generate_Release();
