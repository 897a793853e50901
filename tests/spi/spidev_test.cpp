// The simulated spidev answers the requests the way the kernel's driver decodes them.
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"
#include "spidev_user.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <string>
#include <sys/ioctl.h>
#include <vector>

namespace {

using spidev_testing::Device;

// Fields not set here stay zero, which is why the logged lines below end in speed_hz=0
// bits_per_word=0 delay_usecs=0. Addresses travel as integers, so a null buffer becomes 0 and
// means that direction is not used. The record only points at the buffers, which must outlive the
// request.
spi_ioc_transfer transfer(const void* tx, void* rx, std::uint32_t len, std::uint8_t cs_change = 0) {
  spi_ioc_transfer t{};
  t.tx_buf = reinterpret_cast<std::uintptr_t>(tx);
  t.rx_buf = reinterpret_cast<std::uintptr_t>(rx);
  t.len = len;
  t.cs_change = cs_change;
  return t;
}

TEST(SimulatedSpidev, StartsWithTheConfiguredPowerOnSettings) {
  auto board = sim::board().config("spidev.mode", "0x25").config("spidev.bits_per_word", "16")
                   .config("spidev.max_speed_hz", "2000000").build();
  Device dev;
  ASSERT_GE(dev.fd, 0);
  EXPECT_EQ(dev.get<std::uint8_t>(SPI_IOC_RD_MODE), 0x25);
  // LSB first is bit 0x08 of the mode, and 0x25 is 0x20 + 0x04 + 0x01, without it.
  EXPECT_EQ(dev.get<std::uint8_t>(SPI_IOC_RD_LSB_FIRST), 0);
  EXPECT_EQ(dev.get<std::uint8_t>(SPI_IOC_RD_BITS_PER_WORD), 16);
  EXPECT_EQ(dev.get<std::uint32_t>(SPI_IOC_RD_MAX_SPEED_HZ), 2000000u);
}

TEST(SimulatedSpidev, ReadOnlyDescriptorsTakeSettingsThatOutliveTheProcess) {
  auto board = sim::board().build();
  // A failed expectation inside the child would not reach this process, so each step returns its
  // own number and the status tells which one failed. The child's descriptor is closed before the
  // parent opens its own, so what is read back was not kept by a descriptor.
  const auto child = hltest::in_child([] {
    Device dev;
    if (dev.fd < 0) return 1;
    // 0x83 leaves bit 0x08 clear, so the next request has something to change.
    if (dev.set<std::uint8_t>(SPI_IOC_WR_MODE, 0x83) != 0) return 2;
    // Any non-zero byte selects LSB first, and it shows as a bit of the mode.
    if (dev.set<std::uint8_t>(SPI_IOC_WR_LSB_FIRST, 0x40) != 0) return 3;
    if (dev.set<std::uint8_t>(SPI_IOC_WR_BITS_PER_WORD, 0) != 0) return 4;
    if (dev.set<std::uint32_t>(SPI_IOC_WR_MAX_SPEED_HZ, 123456) != 0) return 5;
    return 0;
  });
  ASSERT_EQ(child.status, 0) << child.err;
  Device dev;
  // 0x83 with the LSB-first bit 0x08 added is 0x8B.
  EXPECT_EQ(dev.get<std::uint8_t>(SPI_IOC_RD_MODE), 0x8B);
  EXPECT_EQ(dev.get<std::uint8_t>(SPI_IOC_RD_LSB_FIRST), 1);
  EXPECT_EQ(dev.get<std::uint8_t>(SPI_IOC_RD_BITS_PER_WORD), 8) << "a word length of 0 means 8";
  EXPECT_EQ(dev.get<std::uint32_t>(SPI_IOC_RD_MAX_SPEED_HZ), 123456u);

  // Clearing takes only bit 0x08 away: 0x8B goes back to 0x83 and the other mode bits stay.
  ASSERT_EQ(dev.set<std::uint8_t>(SPI_IOC_WR_LSB_FIRST, 0), 0);
  EXPECT_EQ(dev.get<std::uint8_t>(SPI_IOC_RD_MODE), 0x83);
  errno = 0;
  EXPECT_EQ(dev.set<std::uint32_t>(SPI_IOC_WR_MAX_SPEED_HZ, 0), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(dev.get<std::uint32_t>(SPI_IOC_RD_MAX_SPEED_HZ), 123456u) << "a refused speed keeps the old one";
}

TEST(SimulatedSpidev, MessagesLoopTransmitBackToReceiveAndAreLogged) {
  auto board = sim::board().build();
  Device dev;
  const std::uint8_t out0[3] = {0x31, 0x32, 0x33};
  const std::uint8_t out2[2] = {0xAB, 0xCD};
  // The 0xEE filling makes the zeros expected below a proof that the buffer was written.
  std::uint8_t in0[3] = {}, in1[2] = {0xEE, 0xEE};
  // The set covers the three shapes a transfer can have: both directions, receive only and
  // transmit only.
  const spi_ioc_transfer set[3] = {transfer(out0, in0, 3), transfer(nullptr, in1, 2, 1), transfer(out2, nullptr, 2)};
  // The result adds up the lengths of all transfers, 3 + 2 + 2, whichever directions they use.
  EXPECT_EQ(platform::ioctl(dev.fd, SPI_IOC_MESSAGE(3), const_cast<spi_ioc_transfer*>(set)), 7) << "total bytes";
  EXPECT_EQ(std::memcmp(in0, out0, 3), 0);
  EXPECT_EQ(in1[0], 0) << "nothing sent, zeros received";
  EXPECT_EQ(in1[1], 0);
  EXPECT_EQ(board.log("spi"),
            (std::vector<std::string>{
                "message 3",
                "transfer 0 len=3 tx=313233 rx=yes cs_change=0 speed_hz=0 bits_per_word=0 delay_usecs=0",
                "transfer 1 len=2 tx=- rx=yes cs_change=1 speed_hz=0 bits_per_word=0 delay_usecs=0",
                "transfer 2 len=2 tx=abcd rx=no cs_change=0 speed_hz=0 bits_per_word=0 delay_usecs=0"}));

  // Without this the comparison below would also see the four lines of the first message.
  board.clear_log("spi");
  EXPECT_EQ(platform::ioctl(dev.fd, SPI_IOC_MESSAGE(0), nullptr), 0) << "a set of none moves nothing";
  EXPECT_EQ(board.log("spi"), std::vector<std::string>{"message 0"});
}

TEST(SimulatedSpidev, RefusesRequestsTheDriverRefuses) {
  auto board = sim::board().build();
  Device dev;
  // With 16-bit words the 3 bytes of odd_words are one and a half words; with 8-bit words that
  // length would be whole.
  ASSERT_EQ(dev.set<std::uint8_t>(SPI_IOC_WR_BITS_PER_WORD, 16), 0);
  std::vector<std::uint8_t> big(4097);
  std::uint8_t odd[3] = {};
  // 4097 is also odd, so expecting EMSGSIZE for it settles that the size limit is checked before
  // the word length.
  const spi_ioc_transfer too_long = transfer(big.data(), nullptr, 4097);
  const spi_ioc_transfer odd_words = transfer(odd, odd, 3);
  struct Case {
    const char* what;
    unsigned long request;
    const void* argument;
    int error;
  };
  // The first two cases pass no argument and still expect ENOTTY, so an unknown request is refused
  // before its argument matters; EFAULT is for a known one. A transfer record has 32 bytes:
  // char[32] has the right size but the wrong direction, and char[33] is one byte over.
  const Case cases[] = {
      {"another driver's request", _IOR('j', 1, std::uint8_t), nullptr, ENOTTY},
      {"an unknown spidev request", _IOR(SPI_IOC_MAGIC, 9, std::uint8_t), nullptr, ENOTTY},
      {"a message read instead of written", _IOR(SPI_IOC_MAGIC, 0, char[32]), &too_long, ENOTTY},
      {"a size that is no whole record", _IOW(SPI_IOC_MAGIC, 0, char[33]), &too_long, EINVAL},
      {"more than the bounce buffer", SPI_IOC_MESSAGE(1), &too_long, EMSGSIZE},
      {"a length of half a 16-bit word", SPI_IOC_MESSAGE(1), &odd_words, EINVAL},
      {"no argument", SPI_IOC_RD_MODE, nullptr, EFAULT},
  };
  for (const auto& c : cases) {
    // Reset for each case, so that an errno left by the previous one cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(platform::ioctl(dev.fd, c.request, const_cast<void*>(c.argument)), -1) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
  }
}

TEST(SimulatedSpidev, FaultsHitTheNamedRequestAndTheClose) {
  // The fault names its request by number, and the variable gives std::to_string an unsigned long
  // to print in decimal.
  const unsigned long request = SPI_IOC_WR_MAX_SPEED_HZ;
  auto board = sim::board()
                   .fault("spidev ioctl request=" + std::to_string(request) + " errno=121")
                   .fault("spidev close errno=5")
                   .build();
  Device dev;
  errno = 0;
  // A speed of 5 is not the refused 0, so the error can only be the injected one; the mode request
  // after it shows that other requests still pass.
  EXPECT_EQ(dev.set<std::uint32_t>(SPI_IOC_WR_MAX_SPEED_HZ, 5), -1);
  EXPECT_EQ(errno, 121);
  EXPECT_EQ(dev.set<std::uint8_t>(SPI_IOC_WR_MODE, 1), 0);
  const int fd = dev.fd;
  // Taken from the device so that its destructor does not close the same number a second time.
  dev.fd = -1;
  errno = 0;
  EXPECT_EQ(platform::close(fd), -1);
  EXPECT_EQ(errno, 5);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor is gone all the same";
}

}  // namespace
