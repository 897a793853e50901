/*
 * Writes one number to a temporary file in the target's directory and renames it over the target.
 * The first failure's errno is kept through the cleanup and returned.
 */
#include "result_file.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The umask can only be read by setting it, so it is put back at once; 022 gives 0644.
mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool write_all(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    text += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int write_result_file(const char* path, float value) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  std::string temporary = std::string(path) + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return errno;
  // mkstemp creates the file with mode 0600, hence the explicit mode.
  bool done = ::fchmod(fd, creation_mode()) == 0 && write_all(fd, text, static_cast<std::size_t>(length));
  int error = done ? 0 : errno;
  // A failed close can mean the bytes never reached the file.
  if (::close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && ::rename(temporary.c_str(), path) != 0) {
    done = false;
    error = errno;
  }
  if (!done) ::unlink(temporary.c_str());
  return error;
}
