#include "i2c-helper.h"

#include "hl_hw.h"
#include "hl_log.h"
#include "hl_platform.h"
#include "hw_handles.h"

extern "C" {
#include <i2c/smbus.h>
}
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>

namespace {

// The transaction lock: held from the opening of the node to its closing.
std::mutex i2c_mutex;

// The I2C block transfers of SMBus carry at most this many bytes.
constexpr int kBlockMax = I2C_SMBUS_BLOCK_MAX;

int report(const hl_log::Site& failed, int code) {
  // The texts with a "%d" take the errno of the failed call; the others ignore it.
  hl_log::error_bare(failed, errno);
  return code;
}

// Runs one transfer on the node opened and bound for it, under the transaction
// lock; the node is closed on every path.
template <typename Transfer>
int with_device(const char* path, uint8_t addr, bool force, Transfer transfer) {
  std::lock_guard lock(i2c_mutex);
  int fd = -1;
  if (const int status = openDevice(path, addr, force, &fd); status != HL_HW_OK) return status;
  Descriptor node(fd);
  return transfer(node.get());
}

template <typename T, typename Call>
int smbus_read(const char* path, uint8_t addr, bool force, const hl_log::Site& failed, T* value, Call call) {
  return with_device(path, addr, force, [&](int fd) -> int {
    const int32_t result = call(fd);
    if (result < 0) return report(failed, HL_HW_ERR_I2C_READ);
    *value = static_cast<T>(result);
    return HL_HW_OK;
  });
}

template <typename Call>
int smbus_write(const char* path, uint8_t addr, bool force, const hl_log::Site& failed, Call call) {
  return with_device(path, addr, force,
                     [&](int fd) -> int { return call(fd) < 0 ? report(failed, HL_HW_ERR_I2C_WRITE) : HL_HW_OK; });
}

// Refuses a length the transfer cannot carry as the kernel would, with EINVAL.
int refuse_length(const hl_log::Site& failed, int code) {
  errno = EINVAL;
  return report(failed, code);
}

// One I2C_RDWR combined transfer of a single message; the ioctl answers the
// number of messages transferred.
int rdwr(const char* path, uint8_t addr, bool force, const hl_log::Site& failed, uint8_t* buffer, int len,
         uint16_t flags, int code) {
  if (!buffer) return HL_HW_ERR_I2C_NULL_BUFFER;
  // A message length is 16 bits; anything else would move a different count.
  if (len < 0 || len > 0xFFFF) return refuse_length(failed, code);
  return with_device(path, addr, force, [&](int fd) -> int {
    i2c_msg message{};
    message.addr = addr;
    message.flags = flags;
    message.len = static_cast<uint16_t>(len);
    message.buf = buffer;
    i2c_rdwr_ioctl_data transfer{};
    transfer.msgs = &message;
    transfer.nmsgs = 1;
    return platform::ioctl(fd, I2C_RDWR, &transfer) < 0 ? report(failed, code) : HL_HW_OK;
  });
}

}  // namespace

int openDevice(const char* path, uint8_t addr, bool force, int* fd) {
  const int node = platform::open(path, O_RDWR);
  if (node < 0) {
    const int error = errno;
    hl_log::error_bare("Unable to open device node ERROR: %d: %s", error, std::strerror(error));
    return HL_HW_ERR_I2C_INIT;
  }
  const unsigned long request = force ? I2C_SLAVE_FORCE : I2C_SLAVE;
  if (platform::ioctl(node, request, static_cast<unsigned long>(addr)) < 0) {
    hl_log::error_bare("Could not set I2C_SLAVE.");
    platform::close(node);
    return HL_HW_ERR_I2C_SLAVE;
  }
  *fd = node;
  return HL_HW_OK;
}

int i2c_SBMUS_read_byte(const char* path, uint8_t addr, uint8_t reg, uint8_t* value, bool force) {
  return smbus_read(path, addr, force, "I2C Read operation failed.", value,
                    [&](int fd) { return i2c_smbus_read_byte_data(fd, reg); });
}

int i2c_SBMUS_read_word(const char* path, uint8_t addr, uint8_t reg, uint16_t* value, bool force) {
  return smbus_read(path, addr, force, "I2C Read operation failed.", value,
                    [&](int fd) { return i2c_smbus_read_word_data(fd, reg); });
}

int i2c_SBMUS_read_command(const char* path, uint8_t addr, uint8_t* value, bool force) {
  return smbus_read(path, addr, force, "I2C Read operation failed.", value,
                    [&](int fd) { return i2c_smbus_read_byte(fd); });
}

int i2c_SBMUS_read_buffer(const char* path, uint8_t addr, uint8_t reg, uint8_t* buffer, int* len, bool force) {
  const hl_log::Site failed("I2C Read operation failed - %d.");
  if (!buffer) return HL_HW_ERR_I2C_NULL_BUFFER;
  if (*len < 0) return refuse_length(failed, HL_HW_ERR_I2C_READ);
  // More than a block is cut to a block, also where the count has more than 8 bits.
  const auto wanted = static_cast<uint8_t>(std::min(*len, kBlockMax));
  return smbus_read(path, addr, force, failed, len,
                    [&](int fd) { return i2c_smbus_read_i2c_block_data(fd, reg, wanted, buffer); });
}

int i2c_SBMUS_write_byte(const char* path, uint8_t addr, uint8_t reg, uint8_t value, bool force) {
  return smbus_write(path, addr, force, "I2C Write Operation failed.",
                     [&](int fd) { return i2c_smbus_write_byte_data(fd, reg, value); });
}

int i2c_SBMUS_write_word(const char* path, uint8_t addr, uint8_t reg, uint16_t value, bool force) {
  return smbus_write(path, addr, force, "I2C Write Operation failed.",
                     [&](int fd) { return i2c_smbus_write_word_data(fd, reg, value); });
}

int i2c_SBMUS_write_command(const char* path, uint8_t addr, uint8_t value, bool force) {
  return smbus_write(path, addr, force, "I2C Write Operation failed - %d.",
                     [&](int fd) { return i2c_smbus_write_byte(fd, value); });
}

int i2c_SBMUS_write_buffer(const char* path, uint8_t addr, uint8_t reg, const uint8_t* buffer, int len, bool force) {
  const hl_log::Site failed("I2C Write Operation failed - %d.");
  if (!buffer) return HL_HW_ERR_I2C_NULL_BUFFER;
  // A longer block would be cut (or its count wrap) while the call reports success.
  if (len < 0 || len > kBlockMax) return refuse_length(failed, HL_HW_ERR_I2C_WRITE);
  return smbus_write(path, addr, force, failed, [&](int fd) {
    return i2c_smbus_write_block_data(fd, reg, static_cast<uint8_t>(len), buffer);
  });
}

int i2c_IOCTL_read_buffer(const char* path, uint8_t addr, uint8_t* buffer, int len, bool force) {
  return rdwr(path, addr, force, "I2C Read operation failed - %d.", buffer, len, I2C_M_RD, HL_HW_ERR_I2C_READ);
}

int i2c_IOCTL_write_buffer(const char* path, uint8_t addr, uint8_t* buffer, int len, bool force) {
  return rdwr(path, addr, force, "I2C Write operation failed - %d.", buffer, len, 0, HL_HW_ERR_I2C_WRITE);
}
