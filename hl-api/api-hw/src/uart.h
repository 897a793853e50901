#pragma once
// The board's serial port in raw mode: recorded line settings, applied to the open
// port at every opening and on request. One port per process.

#include "hl_hw.h"

#include <cstdint>

int uart_Init();
int uart_InitDevice(const char* device);
int uart_Release();
int uart_SetSettings();

// Reads at most *size bytes; on success *size holds the count read.
int uart_Read(unsigned char* buffer, int* size);
// Writes all size bytes.
int uart_Write(const unsigned char* buffer, int size);

// The setters only record; a setting reaches the port at the next apply or opening.
int uart_SetSpeed(int baud);
int uart_GetSpeed();
int uart_SetBits(hl_uart_bits_size_t size);
hl_uart_bits_size_t uart_GetBits();
int uart_SetStopBits(hl_uart_stop_bits_t mode);
hl_uart_stop_bits_t uart_GetStopBits();
int uart_SetParityMode(hl_uart_parity_t mode);
hl_uart_parity_t uart_GetParityMode();
int uart_Timeout(uint8_t deca_sec);
uint8_t uart_GetTimeout();

// The termios speed code of a rate of the speed table, -1 for any other rate, and
// the way back.
int uart_GetSpeedType(int baud);
int uart_ConvertSpeed(int code);
