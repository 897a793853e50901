#pragma once
// The test board's serial port: opened once, set to raw 8N1 and left open until
// the process ends. Messages go to standard error without a line end.

#include <cstddef>
#include <sys/types.h>
#include <termios.h>

extern const char* const portname;
// The open port, -1 until uart_open succeeds.
extern int uartFd;

// 1 when the port is open (its settings are applied best-effort), -1 otherwise.
int uart_open(const char* path, speed_t speed, int should_block);
int set_interface_attribs(int fd, speed_t speed, tcflag_t parity);
void set_blocking(int fd, int should_block);
// The text without its terminating NUL, in one write.
ssize_t uart_writestr(const char* text);
// One read of up to size bytes.
ssize_t uart_read(char* buffer, std::size_t size);
