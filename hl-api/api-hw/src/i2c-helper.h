/*
 * Declares transfer calls that take the node, address and force flag each time and keep no
 * selection of their own.
 */
#pragma once
// One I2C transfer on a given node and address, under the transaction lock:
// open, bind, transfer, close.

#include <cstdint>

// Fills *fd on HL_HW_OK, and the caller then has to close it; on failure *fd keeps its old value.
int openDevice(const char* path, uint8_t addr, bool force, int* fd);

int i2c_SBMUS_read_byte(const char* path, uint8_t addr, uint8_t reg, uint8_t* value, bool force);
int i2c_SBMUS_read_word(const char* path, uint8_t addr, uint8_t reg, uint16_t* value, bool force);
int i2c_SBMUS_read_command(const char* path, uint8_t addr, uint8_t* value, bool force);
// *len goes in as the wanted count, cut to 32, and comes out as the count received.
int i2c_SBMUS_read_buffer(const char* path, uint8_t addr, uint8_t reg, uint8_t* buffer, int* len, bool force);
int i2c_SBMUS_write_byte(const char* path, uint8_t addr, uint8_t reg, uint8_t value, bool force);
int i2c_SBMUS_write_word(const char* path, uint8_t addr, uint8_t reg, uint16_t value, bool force);
int i2c_SBMUS_write_command(const char* path, uint8_t addr, uint8_t value, bool force);
int i2c_SBMUS_write_buffer(const char* path, uint8_t addr, uint8_t reg, const uint8_t* buffer, int len, bool force);
int i2c_IOCTL_read_buffer(const char* path, uint8_t addr, uint8_t* buffer, int len, bool force);
int i2c_IOCTL_write_buffer(const char* path, uint8_t addr, uint8_t* buffer, int len, bool force);
