#pragma once
// The housekeeping register block (identity, LEDs, digital pins, PLL, trigger
// routing): its mapping and its reset step.

// The block's layout depends on the board model.
struct hk_regset_t;

// Maps the block: 0 or the mapping status.
int hk_Init();
// Unmaps the block whatever its state and forgets it; always 0.
int hk_Release();
// Puts the block's board-dependent settings to their power-on state.
int hk_Reset();
