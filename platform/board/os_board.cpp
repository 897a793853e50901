// Board flavour of the platform layer: the plain Linux calls.
#include "hl_platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

// The leading :: is needed in each of these wrappers: without it the call would find the platform
// function itself and recurse. `mode` counts only when the flags can create a file.
int open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int close(int fd) { return ::close(fd); }
ssize_t read(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }
ssize_t write(int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); }
int ioctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }
// A literal 0 argument fits both overloads equally and does not compile; 0UL picks this one.
int ioctl(int fd, unsigned long request, unsigned long argument) { return ::ioctl(fd, request, argument); }
// Failure is MAP_FAILED, not null.
void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return ::mmap(address, length, protection, flags, fd, offset);
}
int munmap(void* address, size_t length) { return ::munmap(address, length); }
long page_size() { return ::sysconf(_SC_PAGESIZE); }
FILE* fopen(const char* path, const char* mode) { return ::fopen(path, mode); }
FILE* popen(const char* command, const char* mode) { return ::popen(command, mode); }
// Waits for the command to end and returns its wait status; streams from popen must end here, not
// in Stream's fclose.
int pclose(FILE* stream) { return ::pclose(stream); }
int socket(int domain, int type, int protocol) { return ::socket(domain, type, protocol); }
// `path` must not be null, since a string is built from it.
std::string board_file_path(const char* path) { return path; }
int usleep(useconds_t microseconds) { return ::usleep(microseconds); }

}  // namespace platform
