#pragma once
// The fast ADC acquisition's register blocks: their mapping.

// Maps the block of channels 1 and 2, and with 4 channels that of channels 3
// and 4: 0 or the mapping status.
int osc_Init(int channels);
// Unmaps whatever is mapped; always 0.
int osc_Release();
