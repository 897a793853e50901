#pragma once
// Owners of the descriptors and streams the library opens through the platform layer.

#include "hl_platform.h"

#include <cstdio>
#include <memory>

// A descriptor from platform::open or platform::socket; close() reports the result,
// the destructor closes one that is still open.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) platform::close(fd_);
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int close() {
    const int result = platform::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// A stream from platform::fopen.
using Stream = platform::Stream;
