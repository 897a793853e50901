#pragma once
// The daisy-chain register block (links between chained boards): its mapping,
// one accessor per field and its dump.

#include <cstdint>

// Code of what the transmitter sends, 4 bits.
typedef int daisy_data_source_t;

// Maps the block: 0 or the mapping status.
int daisy_Init();
// Unmaps a block that was mapped and forgets it; always 0.
int daisy_Release();
int daisy_printRegset();

// Field accessors: 0, or 4 while the block is not mapped. Each access is traced
// while the register trace is on.
int daisy_SetTXEnable(bool enable);
int daisy_GetTXEnable(bool* state);
int daisy_SetRXEnable(bool enable);
int daisy_GetRXEnable(bool* state);
int daisy_SetDataMode(daisy_data_source_t mode);
int daisy_GetDataMode(daisy_data_source_t* mode);
int daisy_SetDataCustom(uint16_t data);
int daisy_GetDataCustom(uint16_t* data);
int daisy_SetReceiverTrainingEnable(bool enable);
int daisy_GetReceiverTrainingEnable(bool* state);
int daisy_GetReceiverTrainingState(bool* state);
int daisy_GetReceiverDataRaw(uint16_t* data);
int daisy_GetReceiverNonZeroData(uint16_t* data);
int daisy_SetResetTesting(bool enable);
int daisy_GetResetTesting(bool* state);
int daisy_GetTestingErrorCounter(uint32_t* count);
int daisy_GetTestingDataCounter(uint32_t* count);
