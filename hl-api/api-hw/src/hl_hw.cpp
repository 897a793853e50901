#include "hl_hw.h"

#include "spi.h"
#include "uart.h"

namespace {

// The storing getters: the module's value through the caller's pointer, then 0.
template <typename T>
int store(T* out, T value) {
  *out = value;
  return HL_HW_OK;
}

}  // namespace

// ---- UART ----

int hl_UartInit(void) { return uart_Init(); }
int hl_UartRelease(void) { return uart_Release(); }
int hl_UartSetSettings(void) { return uart_SetSettings(); }
int hl_UartRead(unsigned char* buffer, int* size) { return uart_Read(buffer, size); }
int hl_UartWrite(unsigned char* buffer, int size) { return uart_Write(buffer, size); }
int hl_UartSetSpeed(int speed) { return uart_SetSpeed(speed); }
int hl_UartGetSpeed(int* speed) { return store(speed, uart_GetSpeed()); }
int hl_UartSetBits(hl_uart_bits_size_t size) { return uart_SetBits(size); }
int hl_UartGetBits(hl_uart_bits_size_t* size) { return store(size, uart_GetBits()); }
int hl_UartSetStopBits(hl_uart_stop_bits_t mode) { return uart_SetStopBits(mode); }
int hl_UartGetStopBits(hl_uart_stop_bits_t* mode) { return store(mode, uart_GetStopBits()); }
int hl_UartSetParityMode(hl_uart_parity_t mode) { return uart_SetParityMode(mode); }
int hl_UartGetParityMode(hl_uart_parity_t* mode) { return store(mode, uart_GetParityMode()); }
int hl_UartSetTimeout(uint8_t deca_sec) { return uart_Timeout(deca_sec); }
int hl_UartGetTimeout(uint8_t* deca_sec) { return store(deca_sec, uart_GetTimeout()); }

// ---- SPI ----

int hl_SPI_Init(void) { return spi_Init(); }
int hl_SPI_InitDevice(const char* device) { return spi_InitDevice(device); }
int hl_SPI_SetDefaultSettings(void) { return spi_SetDefaultSettings(); }
int hl_SPI_GetSettings(void) { return spi_GetSettings(); }
int hl_SPI_SetSettings(void) { return spi_SetSettings(); }
int hl_SPI_Release(void) { return spi_Release(); }
int hl_SPI_GetMode(hl_spi_mode_t* mode) { return spi_GetMode(mode); }
int hl_SPI_SetMode(hl_spi_mode_t mode) { return spi_SetMode(mode); }
int hl_SPI_GetState(hl_spi_state_t* state) { return spi_GetState(state); }
int hl_SPI_SetState(hl_spi_state_t state) { return spi_SetState(state); }
int hl_SPI_GetCSMode(hl_spi_cs_mode_t* mode) { return spi_GetCSMode(mode); }
int hl_SPI_SetCSMode(hl_spi_cs_mode_t mode) { return spi_SetCSMode(mode); }
int hl_SPI_GetOrderBit(hl_spi_order_bit_t* order) { return spi_GetOrderBit(order); }
int hl_SPI_SetOrderBit(hl_spi_order_bit_t order) { return spi_SetOrderBit(order); }
int hl_SPI_GetSpeed(int* speed) { return spi_GetSpeed(speed); }
int hl_SPI_SetSpeed(int speed) { return spi_SetSpeed(speed); }
int hl_SPI_GetWordLen(int* len) { return spi_GetWordLen(len); }
int hl_SPI_SetWordLen(int len) { return spi_SetWordLen(len); }
int hl_SPI_ReadWrite(void) { return spi_ReadWrite(); }
int hl_SPI_CreateMessage(uint32_t len) { return spi_CreateMessage(len); }
int hl_SPI_GetMessageLen(uint32_t* len) { return spi_GetMessageLen(len); }
int hl_SPI_GetRxBuffer(uint32_t msg, uint8_t** buffer, uint32_t* len) { return spi_GetRxBuffer(msg, buffer, len); }
int hl_SPI_GetTxBuffer(uint32_t msg, uint8_t** buffer, uint32_t* len) { return spi_GetTxBuffer(msg, buffer, len); }
int hl_SPI_GetCSChangeState(uint32_t msg, bool* cs_change) { return spi_GetCSChangeState(msg, cs_change); }

int hl_SPI_SetBufferForMessage(uint32_t msg, const uint8_t* tx_buffer, bool init_rx_buffer, uint32_t len,
                               bool cs_change) {
  return spi_SetBufferForMessage(msg, tx_buffer, init_rx_buffer, len, cs_change);
}

int hl_SPI_DestoryMessage(void) { return spi_DestoryMessage(); }
