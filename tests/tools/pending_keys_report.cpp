// Linked into a test build of calib_check only: once the program has ended, what
// is still waiting on its terminal goes to standard error as "keys left: N" (-1
// when the count cannot be asked), so that a test sees the keys it typed discarded.
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

struct PendingKeysReport {
  ~PendingKeysReport() {
    int pending = -1;
    if (::ioctl(STDIN_FILENO, FIONREAD, &pending) != 0) pending = -1;
    std::fprintf(stderr, "keys left: %d\n", pending);
  }
} report;

}  // namespace
