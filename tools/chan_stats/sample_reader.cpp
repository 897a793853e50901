#include "sample_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cstdlib>
#include <cstring>

namespace {

// The longest token converted here; longer ones go to the C library.
constexpr std::size_t kWindow = 64;
// Stored after the last byte read: no part of any number, so the scanning loops
// stop at the end of the data without testing for it.
constexpr char kSentinel = '\0';
// Mantissas up to 2^53 and powers of ten up to 1e22 are exact doubles, so one
// multiplication or division gives the correctly rounded double (when doubles are
// computed in double precision, not wider).
static_assert(FLT_EVAL_METHOD == 0);
constexpr std::uint64_t kExactMantissa = std::uint64_t{1} << 53;
constexpr int kExactPower = 22;
constexpr int kMaxDigits = 19;
// So every value of that form is a normal float or rounds to one: no overflow,
// no subnormal range, where halfway points fall elsewhere.
static_assert(static_cast<double>(kExactMantissa) * 1e22 < FLT_MAX && 1e-22 > FLT_MIN);

constexpr std::array<double, kExactPower + 1> kPowersOfTen = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The same in single precision: mantissas up to 2^24 and powers of ten up to 1e10
// are exact floats, so one float multiplication or division is already the
// correctly rounded float, with no double in between to round twice.
constexpr std::uint64_t kExactFloatMantissa = std::uint64_t{1} << 24;
constexpr int kExactFloatPower = 10;
constexpr std::array<float, kExactFloatPower + 1> kFloatPowersOfTen = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                                       1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
static_assert(static_cast<double>(kFloatPowersOfTen[kExactFloatPower]) == 1e10);

// White space as the C locale's isspace sees it.
constexpr bool is_space(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }
constexpr bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// A correctly rounded double that lies exactly halfway between two floats may
// stand for a decimal just above or just below that point; only the C library's
// direct rounding can tell, so those are not rounded from the double.
bool halfway_between_floats(double value) {
  constexpr std::uint64_t kLowBits = (std::uint64_t{1} << 29) - 1;
  return (std::bit_cast<std::uint64_t>(value) & kLowBits) == (std::uint64_t{1} << 28);
}

struct Decimal {
  std::uint64_t mantissa = 0;
  int exponent = 0;
  bool negative = false;
  bool exact = true;  // every digit went into the mantissa
};

// The float for d, or false when only the C library can round it straight.
bool to_float(const Decimal& d, float& value) {
  if (!d.exact) return false;
  if (d.mantissa == 0) {
    value = d.negative ? -0.0f : 0.0f;
    return true;
  }
  if (d.mantissa <= kExactFloatMantissa && d.exponent >= -kExactFloatPower && d.exponent <= kExactFloatPower) {
    const auto mantissa = static_cast<float>(d.mantissa);
    const float f = d.exponent < 0 ? mantissa / kFloatPowersOfTen[-d.exponent]
                                   : mantissa * kFloatPowersOfTen[d.exponent];
    value = d.negative ? -f : f;
    return true;
  }
  if (d.mantissa > kExactMantissa || d.exponent < -kExactPower || d.exponent > kExactPower) return false;
  double magnitude = static_cast<double>(d.mantissa);
  magnitude = d.exponent < 0 ? magnitude / kPowersOfTen[-d.exponent] : magnitude * kPowersOfTen[d.exponent];
  if (halfway_between_floats(magnitude)) return false;
  const float f = static_cast<float>(magnitude);
  value = d.negative ? -f : f;
  return true;
}

}  // namespace

SampleReader::SampleReader(std::FILE* file, std::size_t buffer_size)
    : file_(file), capacity_(std::max(buffer_size, 2 * kWindow)) {
  buffer_ = std::make_unique<char[]>(capacity_ + 1);
  buffer_[0] = kSentinel;
}

bool SampleReader::next(float& first, float& second) {
  if (stopped_) return false;
  float a = 0.0f;
  float b = 0.0f;
  if (!number(a) || !number(b)) {
    stopped_ = true;
    return false;
  }
  first = a;
  second = b;
  return true;
}

// Moves the bytes from keep_from on to the front and reads more behind them.
bool SampleReader::fill(std::size_t keep_from) {
  if (eof_) return false;
  const std::size_t kept = end_ - keep_from;
  std::memmove(buffer_.get(), buffer_.get() + keep_from, kept);
  base_ += keep_from;
  pos_ = pos_ >= keep_from ? pos_ - keep_from : 0;
  lib_cursor_ = lib_cursor_ >= keep_from ? lib_cursor_ - keep_from : 0;
  end_ = kept;
  const std::size_t room = capacity_ - end_;
  const std::size_t got = std::fread(buffer_.get() + end_, 1, room, file_);
  end_ += got;
  buffer_[end_] = kSentinel;
  // fread only stops short at the end of the file or on an error; both end the input.
  if (got < room) eof_ = true;
  return got > 0;
}

bool SampleReader::skip_space() {
  for (;;) {
    const char* const data = buffer_.get();
    while (is_space(data[pos_])) ++pos_;
    if (pos_ < end_) return true;
    if (!fill(pos_)) return false;
  }
}

bool SampleReader::number(float& value) {
  if (!skip_space()) return false;
  if (end_ - pos_ < kWindow) fill(pos_);

  const char* const data = buffer_.get();
  const char* const start = data + pos_;
  const char* s = start;
  Decimal d;
  if (*s == '-' || *s == '+') {
    d.negative = *s == '-';
    ++s;
  }
  // Leading zeros count as digits here: a mantissa of at most 19 digits in all
  // is exact whatever they are, and longer ones go to the library anyway.
  const char* const whole = s;
  for (; is_digit(*s); ++s) d.mantissa = d.mantissa * 10 + static_cast<unsigned>(*s - '0');
  std::ptrdiff_t digits = s - whole;
  if (*s == '.') {
    const char* const fraction = ++s;
    for (; is_digit(*s); ++s) d.mantissa = d.mantissa * 10 + static_cast<unsigned>(*s - '0');
    d.exponent = -static_cast<int>(s - fraction);
    digits += s - fraction;
  }
  if (digits == 0) return library_scan(value);
  d.exact = digits <= kMaxDigits;
  if (*s == 'e' || *s == 'E') {
    const char* e = s + 1;
    bool negative_exponent = false;
    if (*e == '-' || *e == '+') {
      negative_exponent = *e == '-';
      ++e;
    }
    if (!is_digit(*e)) return library_scan(value);
    int exponent = 0;
    for (; is_digit(*e); ++e) {
      if (exponent < 100000) exponent = exponent * 10 + (*e - '0');
    }
    d.exponent += negative_exponent ? -exponent : exponent;
    s = e;
  }
  // The token must end where the library's scanning would end it too: at white
  // space, or at the very end of the file. At least a window's bytes follow the
  // token's start unless the file ends, so only a token longer than the window
  // can reach the end of the data before the file's end: the library reads those.
  const auto length = static_cast<std::size_t>(s - start);
  if (length > kWindow) return library_scan(value);
  const bool ends_here = s == data + end_ ? eof_ : is_space(*s);
  if (!ends_here) return library_scan(value);

  if (!to_float(d, value)) {
    // Exactly the text the library's scanning would collect, rounded by the library.
    std::array<char, kWindow + 1> text{};
    std::memcpy(text.data(), start, length);
    value = std::strtof(text.data(), nullptr);
  }
  pos_ += length;
  return true;
}

// Serves the library's scanning one byte at a time, so that apart from the one byte
// it may push back it has consumed everything it was given.
ssize_t SampleReader::deliver(void* cookie, char* to, std::size_t size) {
  auto& self = *static_cast<SampleReader*>(cookie);
  if (size == 0) return 0;
  if (self.lib_cursor_ == self.end_ && !self.fill(self.lib_cursor_ > 0 ? self.lib_cursor_ - 1 : 0)) return 0;
  if (self.lib_cursor_ == self.end_) return 0;
  *to = self.buffer_[self.lib_cursor_++];
  return 1;
}

bool SampleReader::library_scan(float& value) {
  const std::uint64_t start = base_ + pos_;
  lib_cursor_ = pos_;
  const cookie_io_functions_t io{&SampleReader::deliver, nullptr, nullptr, nullptr};
  std::FILE* stream = ::fopencookie(this, "r", io);
  if (!stream) return false;
  std::setvbuf(stream, nullptr, _IONBF, 0);
  float scanned = 0.0f;
  int consumed = -1;
  const int got = std::fscanf(stream, "%f%n", &scanned, &consumed);
  std::fclose(stream);
  if (got != 1 || consumed < 0) return false;
  pos_ = static_cast<std::size_t>(start + static_cast<std::uint64_t>(consumed) - base_);
  value = scanned;
  return true;
}
