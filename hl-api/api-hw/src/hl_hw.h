/*
 * Declares the C interface to the board's peripherals, usable from C and C++ alike. Most calls
 * return an hl_hw_error_t value as a plain int and deliver results through pointers; hl_HwGetError
 * turns such a value into text. With no handles, settings made by one caller apply to the whole
 * process. UART, SPI and I2C each have calls that select or open the device, separate from those
 * that transfer data.
 */
#pragma once
// The peripheral library: serial port, SPI bus, I2C devices, on-chip temperature
// and supply readings, and the system LEDs. Process-wide state only, no handles.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The numbers are explicit and grouped by module: 13 to 16 general, apart from the UART timeout at
// 14, then 25 to 29 UART, 40 to 45 SPI and 60 to 64 I2C. Compiled callers hold these numbers, so
// existing ones must not move. A code added without a text in hl_hw.cpp is reported as "Unknown
// error".
typedef enum {
  HL_HW_OK = 0,
  HL_HW_ERR_ALLOC = 13,
  HL_HW_ERR_UART_TIMEOUT = 14,
  HL_HW_ERR_PARAMETER = 15,
  HL_HW_ERR_UNSUPPORTED = 16,
  HL_HW_ERR_UART_INIT = 25,
  HL_HW_ERR_UART_READ = 26,
  HL_HW_ERR_UART_WRITE = 27,
  HL_HW_ERR_UART_SET_SETTINGS = 28,
  HL_HW_ERR_UART_GET_SETTINGS = 29,
  HL_HW_ERR_SPI_INIT = 40,
  HL_HW_ERR_SPI_GET_SETTINGS = 41,
  HL_HW_ERR_SPI_SET_SETTINGS = 42,
  HL_HW_ERR_SPI_READ_WRITE = 43,
  HL_HW_ERR_SPI_NO_MESSAGE = 44,
  HL_HW_ERR_SPI_INDEX = 45,
  HL_HW_ERR_I2C_INIT = 60,
  HL_HW_ERR_I2C_READ = 61,
  HL_HW_ERR_I2C_WRITE = 62,
  HL_HW_ERR_I2C_SLAVE = 63,
  HL_HW_ERR_I2C_NULL_BUFFER = 64
} hl_hw_error_t;

// The UART and SPI settings are plain integers: any value crosses the interface
// well defined, and the calls judge it (an enumeration type would make a value
// outside its list undefined in C++).
typedef int hl_uart_bits_size_t;
// These are selectors, not bit counts: eight data bits is 2, and passing the number 8 matches none
// of them.
enum { HL_UART_BITS_6 = 0, HL_UART_BITS_7 = 1, HL_UART_BITS_8 = 2 };
typedef int hl_uart_stop_bits_t;
// Again a selector: one stop bit is 0 and two stop bits is 1.
enum { HL_UART_STOP_BITS_1 = 0, HL_UART_STOP_BITS_2 = 1 };
typedef int hl_uart_parity_t;
// No parity is 0, so a zeroed variable means none.
enum {
  HL_UART_PARITY_NONE = 0,
  HL_UART_PARITY_EVEN = 1,
  HL_UART_PARITY_ODD = 2,
  HL_UART_PARITY_SPACE = 3,
  HL_UART_PARITY_MARK = 4
};

typedef int hl_spi_mode_t;
// The four modes share an int type with the other settings, so the compiler does not catch a value
// from another list, such as HL_SPI_CS_HIGH, passed here.
enum { HL_SPI_MODE_LISL = 0, HL_SPI_MODE_LIST = 1, HL_SPI_MODE_HISL = 2, HL_SPI_MODE_HIST = 3 };
typedef int hl_spi_order_bit_t;
enum { HL_SPI_ORDER_MSB_FIRST = 0, HL_SPI_ORDER_LSB_FIRST = 1 };
typedef int hl_spi_state_t;
enum { HL_SPI_STATE_NOT_READY = 0, HL_SPI_STATE_READY = 1 };
typedef int hl_spi_cs_mode_t;
enum { HL_SPI_CS_NORMAL = 0, HL_SPI_CS_HIGH = 1 };

// Accepts any int and never returns null; the text is constant and not to be freed.
const char* hl_HwGetError(int errorCode);
// Returns a buffer inside the library that the next call overwrites: copy the text to keep it, and
// do not free it.
const char* hl_HwGetVersion(void);

// UART on "/dev/ttyPS1".
int hl_UartInit(void);
int hl_UartRelease(void);
int hl_UartSetSettings(void);
int hl_UartRead(unsigned char* buffer, int* size);
int hl_UartWrite(unsigned char* buffer, int size);
int hl_UartSetSpeed(int speed);
// Writes through the pointer unchecked, as do the other UART getters, so it must not be null. The
// result is always HL_HW_OK.
int hl_UartGetSpeed(int* speed);
int hl_UartSetBits(hl_uart_bits_size_t size);
int hl_UartGetBits(hl_uart_bits_size_t* size);
int hl_UartSetStopBits(hl_uart_stop_bits_t mode);
int hl_UartGetStopBits(hl_uart_stop_bits_t* mode);
int hl_UartSetParityMode(hl_uart_parity_t mode);
int hl_UartGetParityMode(hl_uart_parity_t* mode);
int hl_UartSetTimeout(uint8_t deca_sec);
int hl_UartGetTimeout(uint8_t* deca_sec);

// SPI, by default "/dev/spidev2.0".
int hl_SPI_Init(void);
int hl_SPI_InitDevice(const char* device);
int hl_SPI_SetDefaultSettings(void);
int hl_SPI_GetSettings(void);
int hl_SPI_SetSettings(void);
int hl_SPI_Release(void);
// Unlike the UART getters, the SPI getters can return an error from the module.
int hl_SPI_GetMode(hl_spi_mode_t* mode);
int hl_SPI_SetMode(hl_spi_mode_t mode);
int hl_SPI_GetState(hl_spi_state_t* state);
int hl_SPI_SetState(hl_spi_state_t state);
int hl_SPI_GetCSMode(hl_spi_cs_mode_t* mode);
int hl_SPI_SetCSMode(hl_spi_cs_mode_t mode);
int hl_SPI_GetOrderBit(hl_spi_order_bit_t* order);
int hl_SPI_SetOrderBit(hl_spi_order_bit_t order);
int hl_SPI_GetSpeed(int* speed);
int hl_SPI_SetSpeed(int speed);
int hl_SPI_GetWordLen(int* len);
int hl_SPI_SetWordLen(int len);
int hl_SPI_ReadWrite(void);
int hl_SPI_CreateMessage(uint32_t len);
int hl_SPI_GetMessageLen(uint32_t* len);
// Message buffers are addressed by the index msg; HL_HW_ERR_SPI_INDEX is the status for an index
// out of range and HL_HW_ERR_SPI_NO_MESSAGE for messages not initialised.
int hl_SPI_GetRxBuffer(uint32_t msg, uint8_t** buffer, uint32_t* len);
int hl_SPI_GetTxBuffer(uint32_t msg, uint8_t** buffer, uint32_t* len);
int hl_SPI_GetCSChangeState(uint32_t msg, bool* cs_change);
// Carries two flags with a length between them; C and C++ both convert silently between these
// types, so check the order at each call.
int hl_SPI_SetBufferForMessage(uint32_t msg, const uint8_t* tx_buffer, bool init_rx_buffer, uint32_t len, bool cs_change);
int hl_SPI_DestoryMessage(void);

// I2C: one selected device (path, address, forced binding).
int hl_I2C_InitDevice(const char* device, int addr);
int hl_I2C_setForceMode(bool force);
// Like the address getter below, needs a valid pointer and always returns HL_HW_OK.
int hl_I2C_getForceMode(bool* value);
int hl_I2C_getDevAddress(int* address);
int hl_I2C_SMBUS_Read(uint8_t reg, uint8_t* value);
int hl_I2C_SMBUS_ReadWord(uint8_t reg, uint16_t* value);
int hl_I2C_SMBUS_ReadCommand(uint8_t* value);
// len is passed by address, so the caller needs an int variable; the write form takes the number
// itself.
int hl_I2C_SMBUS_ReadBuffer(uint8_t reg, uint8_t* buffer, int* len);
int hl_I2C_SMBUS_Write(uint8_t reg, uint8_t value);
int hl_I2C_SMBUS_WriteWord(uint8_t reg, uint16_t value);
int hl_I2C_SMBUS_WriteCommand(uint8_t value);
int hl_I2C_SMBUS_WriteBuffer(uint8_t reg, uint8_t* buffer, int len);
int hl_I2C_IOCTL_ReadBuffer(uint8_t* buffer, int len);
int hl_I2C_IOCTL_WriteBuffer(uint8_t* buffer, int len);

// On-chip readings through the XADC.
float hl_GetCPUTemperature(uint32_t* raw);
// The returned int is a status, not the reading; the converted reading arrives in value and the
// unconverted one in raw.
int hl_GetPowerI4(uint32_t* raw, float* value);
int hl_GetPowerVCCINT(uint32_t* raw, float* value);
int hl_GetPowerVCCAUX(uint32_t* raw, float* value);
int hl_GetPowerVCCBRAM(uint32_t* raw, float* value);
int hl_GetPowerVCCPINT(uint32_t* raw, float* value);
int hl_GetPowerVCCPAUX(uint32_t* raw, float* value);
int hl_GetPowerVCCDDR(uint32_t* raw, float* value);

// System LEDs.
int hl_GetLEDMMCState(bool* enable);
// Takes the new state by value, while the getter above needs the address of a bool and returns
// only a status.
int hl_SetLEDMMCState(bool enable);
int hl_GetLEDHeartBeatState(bool* enable);
int hl_SetLEDHeartBeatState(bool enable);
int hl_GetLEDEthState(bool* state);
int hl_SetLEDEthState(bool state);

#ifdef __cplusplus
}
#endif
