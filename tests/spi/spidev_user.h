#pragma once
// The simulated spidev as another user of the bus sees it: a read-only descriptor
// of its own and the settings requests on it.

#include "hl_platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <ios>
#include <linux/spi/spidev.h>

namespace spidev_testing {

inline constexpr const char* kSpi = "/dev/spidev2.0";

struct Device {
  int fd = platform::open(kSpi, O_RDONLY);

  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() {
    if (fd >= 0) platform::close(fd);
  }

  // A read request's value; a refusal fails the test (not inside a child process,
  // whose failures stay there).
  template <typename T>
  T get(unsigned long request) const {
    T value{};
    EXPECT_EQ(platform::ioctl(fd, request, &value), 0) << std::hex << request;
    return value;
  }
  // A write request's result, for the caller to judge.
  template <typename T>
  int set(unsigned long request, T value) const {
    return platform::ioctl(fd, request, &value);
  }

  std::uint8_t mode() const { return get<std::uint8_t>(SPI_IOC_RD_MODE); }
  std::uint8_t bits() const { return get<std::uint8_t>(SPI_IOC_RD_BITS_PER_WORD); }
  std::uint32_t speed() const { return get<std::uint32_t>(SPI_IOC_RD_MAX_SPEED_HZ); }
};

}  // namespace spidev_testing
