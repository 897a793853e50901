// The peripheral library's frame: status texts, version text and the public entry
// points, each forwarding to its module.
#include "hl_hw.h"

#include "i2c.h"
#include "led_system.h"
#include "sensors.h"
#include "spi.h"
#include "uart.h"

#include <array>
#include <cstdio>
#include <utility>

namespace {

// Pairs rather than an indexed array, because the codes have gaps, such as 16 to 25. The size of
// 21 equals the number of hl_hw_error_t values; a new code needs a row here and a larger size.
constexpr std::array<std::pair<int, const char*>, 21> kStatusTexts{{
    {HL_HW_OK, "OK"},
    {HL_HW_ERR_ALLOC, "Bad alloc."},
    {HL_HW_ERR_UART_TIMEOUT, "Timeout read from uart."},
    {HL_HW_ERR_PARAMETER, "Invalid parameter value."},
    {HL_HW_ERR_UNSUPPORTED, "Unsupported Feature."},
    {HL_HW_ERR_UART_INIT, "Failed to init uart."},
    {HL_HW_ERR_UART_READ, "Failed read from uart."},
    {HL_HW_ERR_UART_WRITE, "Failed write to uart."},
    {HL_HW_ERR_UART_SET_SETTINGS, "Failed set settings to uart."},
    {HL_HW_ERR_UART_GET_SETTINGS, "Failed get settings from uart."},
    {HL_HW_ERR_SPI_INIT, "Failed to init SPI."},
    {HL_HW_ERR_SPI_GET_SETTINGS, "Failed get settings from SPI."},
    {HL_HW_ERR_SPI_SET_SETTINGS, "Failed set settings to SPI."},
    {HL_HW_ERR_SPI_READ_WRITE, "Failed SPI read/write."},
    {HL_HW_ERR_SPI_NO_MESSAGE, "Failed SPI message not init."},
    {HL_HW_ERR_SPI_INDEX, "Failed index SPI message out of range."},
    {HL_HW_ERR_I2C_INIT, "Failed to init I2C."},
    {HL_HW_ERR_I2C_READ, "Failed to read from I2C."},
    {HL_HW_ERR_I2C_WRITE, " Failed to write to I2C."},
    {HL_HW_ERR_I2C_SLAVE, "Failed to set slave mode for I2C."},
    {HL_HW_ERR_I2C_NULL_BUFFER, "Failed I2C. Buffer is NULL."},
}};

// The version text; valid until the next call.
char g_version[50];

// The storing getters: the module's value through the caller's pointer, then 0.
template <typename T>
int store(T* out, T value) {
  *out = value;
  // T is deduced from both arguments, so a module getter whose return type differs from the
  // caller's pointee type fails to compile instead of converting silently. The pointer is written
  // without a check and must not be null.
  return HL_HW_OK;
}

}  // namespace

// Compares the codes one by one and returns string literals, which stay valid for the life of the
// program and must not be freed. A code without a row gives "Unknown error", so the result is
// never null.
const char* hl_HwGetError(int errorCode) {
  for (const auto& [code, text] : kStatusTexts) {
    if (code == errorCode) return text;
  }
  return "Unknown error";
}

const char* hl_HwGetVersion(void) {
  // snprintf bounds the text to the buffer: at most 49 characters and the terminator, with
  // anything longer cut off.
  std::snprintf(g_version, sizeof g_version, "%s (%s)", HL_RELEASE_VERSION, HL_BUILD_TAG);
  return g_version;
}

// ---- UART ----

int hl_UartInit(void) { return uart_Init(); }
int hl_UartRelease(void) { return uart_Release(); }
int hl_UartSetSettings(void) { return uart_SetSettings(); }
// The size goes in as a pointer, unlike in the write call below, so the module can change the
// caller's variable.
int hl_UartRead(unsigned char* buffer, int* size) { return uart_Read(buffer, size); }
int hl_UartWrite(unsigned char* buffer, int size) { return uart_Write(buffer, size); }
int hl_UartSetSpeed(int speed) { return uart_SetSpeed(speed); }
// The module getter returns the plain value with no status, so this call and the other UART
// getters going through store report HL_HW_OK every time.
int hl_UartGetSpeed(int* speed) { return store(speed, uart_GetSpeed()); }
int hl_UartSetBits(hl_uart_bits_size_t size) { return uart_SetBits(size); }
int hl_UartGetBits(hl_uart_bits_size_t* size) { return store(size, uart_GetBits()); }
int hl_UartSetStopBits(hl_uart_stop_bits_t mode) { return uart_SetStopBits(mode); }
int hl_UartGetStopBits(hl_uart_stop_bits_t* mode) { return store(mode, uart_GetStopBits()); }
int hl_UartSetParityMode(hl_uart_parity_t mode) { return uart_SetParityMode(mode); }
int hl_UartGetParityMode(hl_uart_parity_t* mode) { return store(mode, uart_GetParityMode()); }
// The module's setter is called uart_Timeout, without the Set that the neighbouring names have.
int hl_UartSetTimeout(uint8_t deca_sec) { return uart_Timeout(deca_sec); }
int hl_UartGetTimeout(uint8_t* deca_sec) { return store(deca_sec, uart_GetTimeout()); }

// ---- SPI ----

int hl_SPI_Init(void) { return spi_Init(); }
// Takes the device path from the caller, where hl_SPI_Init leaves the choice to the module.
int hl_SPI_InitDevice(const char* device) { return spi_InitDevice(device); }
int hl_SPI_SetDefaultSettings(void) { return spi_SetDefaultSettings(); }
int hl_SPI_GetSettings(void) { return spi_GetSettings(); }
int hl_SPI_SetSettings(void) { return spi_SetSettings(); }
int hl_SPI_Release(void) { return spi_Release(); }
// The SPI getters hand the caller's pointer to the module and return its status, so unlike the
// UART getters they can report a failure, and the output should be used only after checking for
// HL_HW_OK.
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
// The buffer argument is a pointer to a pointer: the caller receives an address and a length for
// message msg, and supplies no storage of its own.
int hl_SPI_GetRxBuffer(uint32_t msg, uint8_t** buffer, uint32_t* len) { return spi_GetRxBuffer(msg, buffer, len); }
int hl_SPI_GetTxBuffer(uint32_t msg, uint8_t** buffer, uint32_t* len) { return spi_GetTxBuffer(msg, buffer, len); }
int hl_SPI_GetCSChangeState(uint32_t msg, bool* cs_change) { return spi_GetCSChangeState(msg, cs_change); }

int hl_SPI_SetBufferForMessage(uint32_t msg, const uint8_t* tx_buffer, bool init_rx_buffer, uint32_t len,
                               bool cs_change) {
  // Keep the argument order: bool and uint32_t convert to each other implicitly, so swapping
  // init_rx_buffer, len or cs_change would still compile and pass wrong values.
  return spi_SetBufferForMessage(msg, tx_buffer, init_rx_buffer, len, cs_change);
}

// The spelling is part of the exported C symbol, so correcting it would break programs that link
// to it.
int hl_SPI_DestoryMessage(void) { return spi_DestoryMessage(); }

// ---- I2C ----

int hl_I2C_InitDevice(const char* device, int addr) { return i2c_InitDevice(device, addr); }
int hl_I2C_setForceMode(bool force) { return i2c_setForceMode(force); }
// Forced mode and device address are read like the UART settings, through store, and so report no
// failure.
int hl_I2C_getForceMode(bool* value) { return store(value, i2c_getForceMode()); }
int hl_I2C_getDevAddress(int* address) { return store(address, i2c_getDevAddress()); }
int hl_I2C_SMBUS_Read(uint8_t reg, uint8_t* value) { return i2c_SMBUS_Read(reg, value); }
int hl_I2C_SMBUS_ReadWord(uint8_t reg, uint16_t* value) { return i2c_SMBUS_ReadWord(reg, value); }
// The command forms take no register number, only the byte to read or write.
int hl_I2C_SMBUS_ReadCommand(uint8_t* value) { return i2c_SMBUS_ReadCommand(value); }
// The length is a pointer here but a plain value in the write counterpart.
int hl_I2C_SMBUS_ReadBuffer(uint8_t reg, uint8_t* buffer, int* len) { return i2c_SMBUS_ReadBuffer(reg, buffer, len); }
int hl_I2C_SMBUS_Write(uint8_t reg, uint8_t value) { return i2c_SMBUS_Write(reg, value); }
int hl_I2C_SMBUS_WriteWord(uint8_t reg, uint16_t value) { return i2c_SMBUS_WriteWord(reg, value); }
int hl_I2C_SMBUS_WriteCommand(uint8_t value) { return i2c_SMBUS_WriteCommand(value); }
int hl_I2C_SMBUS_WriteBuffer(uint8_t reg, uint8_t* buffer, int len) { return i2c_SMBUS_WriteBuffer(reg, buffer, len); }
// The IOCTL pair has no register argument: only the caller's bytes and their count reach the
// module.
int hl_I2C_IOCTL_ReadBuffer(uint8_t* buffer, int len) { return i2c_IOCTL_ReadBuffer(buffer, len); }
int hl_I2C_IOCTL_WriteBuffer(uint8_t* buffer, int len) { return i2c_IOCTL_WriteBuffer(buffer, len); }

// ---- Sensors ----

float hl_GetCPUTemperature(uint32_t* raw) { return sens_GetCPUTemp(raw); }
// The supply readings return a status and deliver the raw and converted values through pointers.
// The CPU temperature call instead returns the converted value itself, which leaves no room for a
// status code.
int hl_GetPowerI4(uint32_t* raw, float* value) { return sens_GetPowerI4(raw, value); }
int hl_GetPowerVCCINT(uint32_t* raw, float* value) { return sens_GetPowerVCCINT(raw, value); }
int hl_GetPowerVCCAUX(uint32_t* raw, float* value) { return sens_GetPowerVCCAUX(raw, value); }
int hl_GetPowerVCCBRAM(uint32_t* raw, float* value) { return sens_GetPowerVCCBRAM(raw, value); }
int hl_GetPowerVCCPINT(uint32_t* raw, float* value) { return sens_GetPowerVCCPINT(raw, value); }
int hl_GetPowerVCCPAUX(uint32_t* raw, float* value) { return sens_GetPowerVCCPAUX(raw, value); }
int hl_GetPowerVCCDDR(uint32_t* raw, float* value) { return sens_GetPowerVCCDDR(raw, value); }

// ---- LEDs ----

int hl_GetLEDMMCState(bool* enable) { return led_GetMMCState(enable); }
// The LED calls pass the module's status on in both directions, so a failed read is told apart
// from an LED that is off.
int hl_SetLEDMMCState(bool enable) { return led_SetMMCState(enable); }
int hl_GetLEDHeartBeatState(bool* enable) { return led_GetHeartBeatState(enable); }
int hl_SetLEDHeartBeatState(bool enable) { return led_SetHeartBeatState(enable); }
int hl_GetLEDEthState(bool* state) { return led_GetEthState(state); }
int hl_SetLEDEthState(bool state) { return led_SetEthState(state); }
