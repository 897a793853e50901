#include "sim_clock.h"

#include "board_files.h"
#include "state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr std::uint64_t kNsPerSecond = 1000000000;

// The clock file, locked for one read-modify-write so that processes of one board
// never lose each other's advances.
class ClockFile {
 public:
  ClockFile() {
    fd_ = ::openat(State::get().dir_fd(), files::kClock, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~ClockFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClockFile(const ClockFile&) = delete;
  ClockFile& operator=(const ClockFile&) = delete;

  std::uint64_t get() const {
    std::uint8_t bytes[8] = {};
    if (fd_ < 0 || ::pread(fd_, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return 0;
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
  }
  void set(std::uint64_t value) const {
    std::uint8_t bytes[8];
    for (auto& byte : bytes) {
      byte = static_cast<std::uint8_t>(value);
      value >>= 8;
    }
    if (fd_ < 0) return;
    [[maybe_unused]] const ssize_t n = ::pwrite(fd_, bytes, sizeof bytes, 0);
  }

 private:
  int fd_ = -1;
};

}  // namespace

std::uint64_t now_ns() { return ClockFile().get(); }

std::uint64_t advance_ns(std::uint64_t ns) {
  const ClockFile clock;
  const std::uint64_t now = clock.get() + ns;
  clock.set(now);
  return now;
}

void set_now_ns(std::uint64_t ns) { ClockFile().set(ns); }

std::uint64_t mul_div(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  if (c == 0) return 0;
#if defined(__SIZEOF_INT128__)
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(a) * b / c);
#else
  // 32-bit targets have no 128-bit type. Most products fit 64 bits (an index of a
  // capture within the first minutes of the board's time); the others are a
  // 64 x 64 bit product in two words, then long division by c, one bit at a time.
  if (b == 0 || a <= ~std::uint64_t{0} / b) return a * b / c;
  const std::uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32, b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  const std::uint64_t low = a_lo * b_lo, mid1 = a_hi * b_lo, mid2 = a_lo * b_hi;
  const std::uint64_t mid = (low >> 32) + (mid1 & 0xFFFFFFFFu) + (mid2 & 0xFFFFFFFFu);
  const std::uint64_t hi = a_hi * b_hi + (mid1 >> 32) + (mid2 >> 32) + (mid >> 32);
  const std::uint64_t lo = (mid << 32) | (low & 0xFFFFFFFFu);
  std::uint64_t quotient = 0, rest = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const bool carry = rest >> 63;
    rest = (rest << 1) | ((bit >= 64 ? hi >> (bit - 64) : lo >> bit) & 1u);
    quotient <<= 1;
    if (carry || rest >= c) {
      rest -= c;
      quotient |= 1;
    }
  }
  return quotient;
#endif
}

std::uint64_t rescale(std::uint64_t index, std::uint64_t from, std::uint64_t to) { return mul_div(index, to, from); }

std::uint64_t sample_index(std::uint64_t t_ns, std::uint64_t rate) { return rescale(t_ns, kNsPerSecond, rate); }

std::uint64_t sample_instant_ns(std::uint64_t index, std::uint64_t rate) {
  if (rate == 0) return 0;
  const std::uint64_t t = mul_div(index, kNsPerSecond, rate);
  // Rounded up unless the sample falls on a whole nanosecond.
  return sample_index(t, rate) >= index ? t : t + 1;
}

}  // namespace sim
