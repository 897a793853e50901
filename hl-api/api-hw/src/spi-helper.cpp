#include "spi-helper.h"

#include "hl_log.h"
#include "hl_platform.h"

#include <cstddef>
#include <linux/spi/spidev.h>
#include <new>
#include <source_location>
#include <sys/ioctl.h>

namespace {

// The size field of an ioctl request holds the byte count of all records; from
// 512 records on it no longer fits and the request would read as a set of none.
constexpr uint32_t kMaxMessages = (1u << _IOC_SIZEBITS) / sizeof(spi_ioc_transfer);

// SPI_IOC_MESSAGE(count), built from the count at run time.
constexpr unsigned long message_request(uint32_t count) {
  return _IOC(_IOC_WRITE, SPI_IOC_MAGIC, 0, count * sizeof(spi_ioc_transfer));
}

static_assert(kMaxMessages == 512);
static_assert(message_request(0) == SPI_IOC_MESSAGE(0));
static_assert(message_request(1) == SPI_IOC_MESSAGE(1));
static_assert(message_request(kMaxMessages - 1) == SPI_IOC_MESSAGE(kMaxMessages - 1));

// One settings request; a refusal is logged in the name of the function asking.
template <typename T>
bool settings_request(int fd, unsigned long request, T* value, const char* refused,
                      std::source_location caller = std::source_location::current()) {
  if (platform::ioctl(fd, request, value) >= 0) return true;
  hl_log::error_bare(hl_log::Site(refused, caller));
  return false;
}

}  // namespace

int read_spi_configuration(int fd, spi_settings_t* settings) {
  uint8_t mode = 0;
  if (!settings_request(fd, SPI_IOC_RD_MODE, &mode, "Set SPI_IOC_RD_MODE")) return HL_HW_ERR_SPI_GET_SETTINGS;
  spi_decode_mode(mode, *settings);

  uint8_t lsb_first = 0;
  if (!settings_request(fd, SPI_IOC_RD_LSB_FIRST, &lsb_first, "Set SPI_IOC_RD_LSB_FIRST")) {
    return HL_HW_ERR_SPI_GET_SETTINGS;
  }
  settings->order_bit = lsb_first != 0 ? HL_SPI_ORDER_LSB_FIRST : HL_SPI_ORDER_MSB_FIRST;

  uint8_t bits = 0;
  if (!settings_request(fd, SPI_IOC_RD_BITS_PER_WORD, &bits, "Set SPI_IOC_RD_BITS_PER_WORD")) {
    return HL_HW_ERR_SPI_GET_SETTINGS;
  }
  // spidev reports a word length of 0 for the default of 8 bits.
  settings->bits_per_word = bits == 0 ? 8 : bits;

  uint32_t speed = 0;
  if (!settings_request(fd, SPI_IOC_RD_MAX_SPEED_HZ, &speed, "Set SPI_IOC_RD_MAX_SPEED_HZ")) {
    return HL_HW_ERR_SPI_GET_SETTINGS;
  }
  settings->speed = static_cast<int>(speed);
  return HL_HW_OK;
}

int write_spi_configuration(int fd, const spi_settings_t* settings) {
  uint8_t mode = spi_encode_mode(*settings);
  uint8_t lsb_first = settings->order_bit == HL_SPI_ORDER_LSB_FIRST ? 8 : 0;
  auto bits = static_cast<uint8_t>(settings->bits_per_word & 0xFF);
  auto speed = static_cast<uint32_t>(settings->speed);
  // In this order, stopping at the first the device refuses.
  const bool written = settings_request(fd, SPI_IOC_WR_MODE, &mode, "Set SPI_IOC_WR_MODE") &&
                       settings_request(fd, SPI_IOC_WR_LSB_FIRST, &lsb_first, "Set SPI_IOC_WR_LSB_FIRST") &&
                       settings_request(fd, SPI_IOC_WR_BITS_PER_WORD, &bits, "Set SPI_IOC_WR_BITS_PER_WORD") &&
                       settings_request(fd, SPI_IOC_WR_MAX_SPEED_HZ, &speed, "Set SPI_IOC_WR_MAX_SPEED_HZ");
  return written ? HL_HW_OK : HL_HW_ERR_SPI_SET_SETTINGS;
}

int read_write_spi_buffers(int fd, spi_data_t* data) {
  if (!data) {
    hl_log::error_bare("Message for SPI not init");
    return HL_HW_ERR_SPI_NO_MESSAGE;
  }
  const uint32_t count = data->count;
  // Refused as the device refuses a transfer, with no line of its own.
  if (count >= kMaxMessages) return HL_HW_ERR_SPI_READ_WRITE;
  // One zeroed record per message: speed, delay and word length 0 keep the
  // device's own settings.
  const std::unique_ptr<spi_ioc_transfer[]> transfers(new (std::nothrow) spi_ioc_transfer[count]());
  if (!transfers) {
    hl_log::error_bare("Can't allocate memory for spi_ioc_transfer");
    return HL_HW_ERR_ALLOC;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const spi_message_t& message = data->messages[i];
    transfers[i].tx_buf = reinterpret_cast<std::uintptr_t>(message.tx_buffer.get());
    transfers[i].rx_buf = reinterpret_cast<std::uintptr_t>(message.rx_buffer.get());
    transfers[i].len = message.size;
    transfers[i].cs_change = message.cs_change ? 1 : 0;
  }
  if (platform::ioctl(fd, message_request(count), transfers.get()) < 0) {
    return HL_HW_ERR_SPI_READ_WRITE;
  }
  return HL_HW_OK;
}
