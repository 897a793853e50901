#pragma once
// Reads a sample file as a sequence of number pairs, giving exactly what the C
// library's fscanf(file, "%f %f", ...) gives, pair after pair, on every input.
//
// Ordinary decimal numbers are read and converted here, from a buffer of fixed
// size; anything unusual (hexadecimal floats, inf and nan, a dangling exponent,
// numbers without a separator, overlong tokens) is handed to the C library's own
// scanning from that point, so the results stay the library's.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sys/types.h>

class SampleReader {
 public:
  static constexpr std::size_t kDefaultBuffer = 64 * 1024;

  // Reads from file, which stays the caller's. buffer_size is at least 128.
  explicit SampleReader(std::FILE* file, std::size_t buffer_size = kDefaultBuffer);
  SampleReader(const SampleReader&) = delete;
  SampleReader& operator=(const SampleReader&) = delete;

  // The next pair; false at the end of the file or at the first pair that does not
  // scan completely, and from then on.
  bool next(float& first, float& second);

 private:
  bool number(float& value);
  bool skip_space();
  bool fill(std::size_t keep_from);
  bool library_scan(float& value);
  static ssize_t deliver(void* cookie, char* to, std::size_t size);

  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t base_ = 0;  // file offset of buffer_[0]
  bool eof_ = false;
  bool stopped_ = false;
  std::size_t lib_cursor_ = 0;  // next byte handed to the library's scanning
};
