#pragma once
// One SPI bus through spidev: the recorded bus settings, read from and written to
// the device on request, and one message set transferred as a single transaction.

#include "hl_hw.h"

#include <cstdint>

int spi_Init();
int spi_InitDevice(const char* device);
int spi_Release();

int spi_SetDefaultSettings();
int spi_GetSettings();
int spi_SetSettings();

// The getters give the recorded field, the setters only record it; a setting
// reaches the device at the next spi_SetSettings.
int spi_GetMode(hl_spi_mode_t* mode);
int spi_SetMode(hl_spi_mode_t mode);
int spi_GetState(hl_spi_state_t* state);
int spi_SetState(hl_spi_state_t state);
int spi_GetCSMode(hl_spi_cs_mode_t* mode);
int spi_SetCSMode(hl_spi_cs_mode_t mode);
int spi_GetOrderBit(hl_spi_order_bit_t* order);
int spi_SetOrderBit(hl_spi_order_bit_t order);
int spi_GetSpeed(int* speed);
int spi_SetSpeed(int speed);
int spi_GetWordLen(int* len);
int spi_SetWordLen(int len);

// The message set. Buffers handed out belong to the set and stay valid until their
// message is set again or the set is destroyed.
int spi_CreateMessage(uint32_t count);
int spi_DestoryMessage();
int spi_GetMessageLen(uint32_t* count);
int spi_GetRxBuffer(uint32_t index, uint8_t** buffer, uint32_t* len);
int spi_GetTxBuffer(uint32_t index, uint8_t** buffer, uint32_t* len);
int spi_GetCSChangeState(uint32_t index, bool* cs_change);
int spi_SetBufferForMessage(uint32_t index, const uint8_t* tx_buffer, bool init_rx_buffer, uint32_t len,
                            bool cs_change);

int spi_ReadWrite();
