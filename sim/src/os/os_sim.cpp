// Simulated flavour of the platform layer: routes every call on a board path or a
// board descriptor to the simulated device, and refuses board paths it does not know
// and the machine's device nodes wherever they lie.
#include "hl_platform.h"

#include "board_path.h"
#include "devices.h"
#include "reg_log.h"

#include "devices/device.h"
#include "devices/platform_hooks.h"
#include "fpga/fpga.h"
#include "state/sim_clock.h"
#include "state/state.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int __real_ioctl(int fd, unsigned long request, ...);

namespace sim {

namespace {

Device* device_for(std::string_view path) {
  for (Device* device : devices()) {
    if (device->handles(path)) return device;
  }
  return nullptr;
}

int open_flags(const char* mode) {
  const bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
  }
}

// stdio streams over simulated descriptors: buffering, flushing and closing behave
// as the C library does, while every transfer reaches the device. The cookie is
// the descriptor.
int fd_of(void* cookie) { return static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)); }

ssize_t cookie_read(void* cookie, char* buffer, std::size_t size) { return platform::read(fd_of(cookie), buffer, size); }

ssize_t cookie_write(void* cookie, const char* buffer, std::size_t size) {
  const ssize_t n = platform::write(fd_of(cookie), buffer, size);
  // stdio treats 0 as an error too; keep the errno of a refusal.
  return n < 0 ? 0 : n;
}

int cookie_seek(void* cookie, off64_t* offset, int whence) {
  OpenFile* file = lookup(fd_of(cookie));
  if (!file) {
    errno = EBADF;
    return -1;
  }
  if (inject(file->device->name(), "seek")) return -1;
  const off_t result = file->device->seek(*file, static_cast<off_t>(*offset), whence);
  if (result < 0) return -1;
  *offset = result;
  return 0;
}

int cookie_close(void* cookie) { return platform::close(fd_of(cookie)); }

FILE* stream_over(int fd, const char* mode) {
  const cookie_io_functions_t io{cookie_read, cookie_write, cookie_seek, cookie_close};
  FILE* stream = ::fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), mode, io);
  if (!stream) {
    const int saved = errno;
    platform::close(fd);
    errno = saved;
  }
  return stream;
}

// An ordinary path may still name a device node made outside the board's
// directories, which is the machine's device all the same: what was opened is
// judged by its kind, on the descriptor itself, so that no rename or link between
// a look at the path and the open can slip one through.
bool is_machine_device(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) != 0 || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
}

int passed_through(int fd) {
  if (fd < 0 || !is_machine_device(fd)) return fd;
  ::close(fd);
  errno = ENXIO;
  return -1;
}

FILE* passed_through(FILE* stream) {
  if (!stream || !is_machine_device(::fileno(stream))) return stream;
  ::fclose(stream);
  errno = ENXIO;
  return nullptr;
}

}  // namespace

}  // namespace sim

// libi2c issues its own ioctl calls; the simulated flavour links with
// --wrap=ioctl so that they reach the simulated bus as well.
extern "C" int __wrap_ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  return platform::ioctl(fd, request, argument);
}

namespace platform {

int open(const char* path, int flags, mode_t mode) {
  if (!path) {
    errno = EFAULT;
    return -1;
  }
  const auto board_path = sim::board_path(path);
  if (!board_path) return sim::passed_through(::open(path, flags, mode));
  sim::Device* device = sim::device_for(*board_path);
  if (!device) {
    errno = ENOENT;
    return -1;
  }
  const long long writable = (flags & O_ACCMODE) != O_RDONLY;
  if (sim::inject(device->name(), "open", {{"write", writable}})) return -1;
  return device->open(*board_path, flags);
}

int close(int fd) {
  sim::OpenFile* file = sim::lookup(fd);
  if (!file) return ::close(fd);
  int error = file->device->close(*file);
  if (error == 0 && sim::inject(file->device->name(), "close")) error = errno;
  sim::forget(fd);
  ::close(fd);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return 0;
}

ssize_t read(int fd, void* buffer, size_t count) {
  sim::OpenFile* file = sim::lookup(fd);
  if (!file) return ::read(fd, buffer, count);
  if (sim::inject(file->device->name(), "read")) return -1;
  return file->device->read(*file, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  sim::OpenFile* file = sim::lookup(fd);
  if (!file) return ::write(fd, buffer, count);
  if (sim::inject(file->device->name(), "write")) return -1;
  return file->device->write(*file, buffer, count);
}

int ioctl(int fd, unsigned long request, void* argument) {
  sim::OpenFile* file = sim::lookup(fd);
  if (!file) return __real_ioctl(fd, request, argument);
  if (sim::inject(file->device->name(), "ioctl", {{"request", static_cast<long long>(request)}})) return -1;
  return file->device->ioctl(*file, request, argument);
}

int ioctl(int fd, unsigned long request, unsigned long argument) {
  return ioctl(fd, request, reinterpret_cast<void*>(argument));
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  sim::OpenFile* file = sim::lookup(fd);
  if (!file) return ::mmap(address, length, protection, flags, fd, offset);
  return file->device->mmap(*file, length, protection, flags, offset);
}

int munmap(void* address, size_t length) {
  if (const auto result = sim::unmap_physical(address, length)) return *result;
  if (auto site = sim::find_register(address); site && site->offset == 0) {
    return sim::unmap_block(address, length, site->map);
  }
  return ::munmap(address, length);
}

long page_size() { return ::sysconf(_SC_PAGESIZE); }

FILE* fopen(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  if (!sim::board_path(path)) return sim::passed_through(::fopen(path, mode));
  const int flags = sim::open_flags(mode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = open(path, flags, 0644);
  if (fd < 0) return nullptr;
  return sim::stream_over(fd, mode);
}

FILE* popen(const char* command, const char* mode) {
  // Nothing real is ever run: a command the board does not simulate cannot start.
  return sim::run_command(command, mode);
}

int pclose(FILE* stream) {
  if (!stream) {
    errno = EINVAL;
    return -1;
  }
  return ::fclose(stream) == 0 ? 0 : -1;
}

int socket(int domain, int type, int protocol) { return sim::open_socket(domain, type, protocol); }

int usleep(useconds_t microseconds) {
  sim::State::get().log("sleep", std::to_string(microseconds));
  sim::advance_ns(static_cast<std::uint64_t>(microseconds) * 1000);
  sim::run_sleep_hook(microseconds);
  return 0;
}

uint32_t reg_read(const volatile uint32_t* reg) {
  const auto site = sim::find_register(reg);
  if (!site) {
    // DMA memory is plain memory, also through the accessors.
    if (sim::in_physical_memory(reg)) return *reg;
    sim::unmapped_register("reg_read", reg);
  }
  const uint32_t value = sim::fpga().read(*site);
  sim::log_register_access(*site, value, false);
  return value;
}

void reg_write(volatile uint32_t* reg, uint32_t value) {
  const auto site = sim::find_register(reg);
  if (!site) {
    if (!sim::in_physical_memory(reg)) sim::unmapped_register("reg_write", reg);
    *reg = value;
    return;
  }
  sim::log_register_access(*site, value, true);
  sim::fpga().write(*site, value);
}

}  // namespace platform
