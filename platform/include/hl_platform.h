#pragma once
// The one layer that differs between the board and the simulated board.
//
// Every call that reaches a device of the board goes through here: device nodes,
// sysfs and device-tree files, the EEPROM file, the boot loader's environment tool,
// sockets for PHY access, sleeps, and the loads and stores of mapped FPGA registers.
// On the board these are the plain Linux calls; in the simulated flavour the
// simulator answers them the way the kernel would. Ordinary files (sample files,
// result files) may use these calls too and then behave as plain files in both.
//
// Calls on descriptors that did not come from here (a pseudo-terminal opened by a
// test, standard input) also behave as the plain Linux calls.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>

namespace platform {

int open(const char* path, int flags, mode_t mode = 0);
int close(int fd);
ssize_t read(int fd, void* buffer, size_t count);
ssize_t write(int fd, const void* buffer, size_t count);
int ioctl(int fd, unsigned long request, void* argument);
int ioctl(int fd, unsigned long request, unsigned long argument);
void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
int munmap(void* address, size_t length);
// The system page size, asked afresh on every call.
long page_size();

FILE* fopen(const char* path, const char* mode);

// Owns a stream from fopen and closes it when it goes; a caller that must see the
// close's result releases it and closes it itself.
struct StreamCloser {
  void operator()(FILE* stream) const noexcept { std::fclose(stream); }
};
using Stream = std::unique_ptr<FILE, StreamCloser>;

FILE* popen(const char* command, const char* mode);
int pclose(FILE* stream);

int socket(int domain, int type, int protocol);

// Where to make a file that the board keeps at a fixed absolute path (calib_check's
// result file); a caller that writes it by way of a temporary file makes that one
// beside the name given back. On the board it is the path itself; the simulated
// board keeps such files below its state directory, with the folders on the way
// made, so that no simulated run reaches the machine's own.
std::string board_file_path(const char* path);

// Sleeps that only pace the hardware (relay pulses, settling times). The simulated
// board records them and advances a virtual clock instead of waiting.
int usleep(useconds_t microseconds);

// Mapped FPGA registers are read and written only through these two calls.
#if defined(HL_PLATFORM_SIM)
uint32_t reg_read(const volatile uint32_t* reg);
void reg_write(volatile uint32_t* reg, uint32_t value);
#else
inline uint32_t reg_read(const volatile uint32_t* reg) { return *reg; }
inline void reg_write(volatile uint32_t* reg, uint32_t value) { *reg = value; }
#endif

}  // namespace platform
