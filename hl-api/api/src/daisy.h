#pragma once
// The daisy-chain register block (links between chained boards): its mapping.

struct daisy_regset_t;

// Maps the block: 0 or the mapping status.
int daisy_Init();
// Unmaps a block that was mapped and forgets it; always 0.
int daisy_Release();
