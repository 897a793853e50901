// The board's I2C bus "/dev/i2c-0" behind the i2c-dev interface: I2C_SLAVE and
// I2C_SLAVE_FORCE bind an address to the descriptor, I2C_SMBUS is decoded and
// emulated with plain I2C messages as the kernel does for this adapter, and
// I2C_RDWR runs combined transfers. A chip that is absent, or does not acknowledge
// a byte, fails the transfer with ENXIO, as the adapter reports a missing
// acknowledge.
//
// Every transfer that reaches the bus is one line on the log channel "i2c":
//   0x20 read-byte-data 0x03 -> 0xff
//   0x20 write-byte-data 0x03 0xfd
//   0x60 send-byte 0x80
//   0x60 read-i2c-block 0x00 8 -> c0 81 00 c0 00 00 c0 81
//   0x51 write 00 00 2a 54 45 53 54 2a        (I2C_RDWR or write(); messages of one
//   0x51 read 6 -> 2a 54 45 53 54 2a           I2C_RDWR call joined by ", ")
// A failed transfer ends in "-> nack" or "-> errno N".
//
// Fault rules (arguments addr, read and, for SMBus, command):
//   i2c nack addr=0x20 [read=0]        the chip does not acknowledge
//   i2c transfer errno=N [addr=...]    the adapter fails with errno N
//   i2c read value=N [addr=...]        an SMBus byte or word read returns N
//   i2c read limit=N [addr=...]        an I2C block read delivers at most N bytes
#include "i2c_chip.h"
#include "devices/device.h"
#include "state/state.h"
#include "state/text.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace sim {

namespace {

struct BusFile : FileData {
  int address = 0;
};

struct Message {
  int address;
  bool read;
  std::span<std::uint8_t> bytes;
};

std::string describe(const Message& message) {
  std::string text = hex(static_cast<unsigned>(message.address), 2);
  if (message.read) return text + " read " + std::to_string(message.bytes.size());
  text += " write";
  if (!message.bytes.empty()) text += " " + hex_bytes(message.bytes, " ");
  return text;
}

std::string failure(int error) { return error == ENXIO ? " -> nack" : " -> errno " + std::to_string(error); }

// A fault rule that fails this transfer, as an errno.
int injected(FaultArgs args) {
  if (State::get().fault("i2c", "nack", args)) return ENXIO;
  return injected_error("i2c", "transfer", args);
}

// One message, from its start condition to the next: the chip sees the bytes and
// keeps what they change.
int run(const Message& message) {
  auto chip = load_chip(message.address);
  if (!chip) return ENXIO;
  bool acknowledged = true;
  if (message.read) {
    chip->read(message.bytes);
  } else {
    acknowledged = chip->write(message.bytes);
  }
  save_chip(message.address, *chip);
  return acknowledged ? 0 : ENXIO;
}

int run_all(const std::vector<Message>& messages) {
  for (const auto& message : messages) {
    if (const int error = run(message)) return error;
  }
  return 0;
}

// Plain messages (I2C_RDWR, read(), write()) one after the other until one fails,
// each open to the fault rules; the log line joins them by ", ".
int transfer(std::span<const Message> messages) {
  std::string line;
  int error = 0;
  for (const auto& message : messages) {
    if (!line.empty()) line += ", ";
    line += describe(message);
    error = injected({{"addr", message.address}, {"read", message.read ? 1 : 0}});
    if (!error) error = run(message);
    if (error) {
      line += failure(error);
      break;
    }
    if (message.read && !message.bytes.empty()) line += " -> " + hex_bytes(message.bytes, " ");
  }
  State::get().log("i2c", line);
  return error;
}

bool valid_smbus_size(std::uint32_t size) {
  switch (size) {
    case I2C_SMBUS_QUICK:
    case I2C_SMBUS_BYTE:
    case I2C_SMBUS_BYTE_DATA:
    case I2C_SMBUS_WORD_DATA:
    case I2C_SMBUS_PROC_CALL:
    case I2C_SMBUS_BLOCK_DATA:
    case I2C_SMBUS_I2C_BLOCK_BROKEN:
    case I2C_SMBUS_I2C_BLOCK_DATA:
    case I2C_SMBUS_BLOCK_PROC_CALL:
      return true;
    default:
      return false;
  }
}

// One SMBus transaction as plain I2C messages. Returns 0 or an errno; `line` gets
// the transaction's description for the log, empty when nothing reached the bus.
int emulate_smbus(int address, bool read, std::uint8_t command, std::uint32_t size, i2c_smbus_data& data,
                  std::string& line) {
  std::uint8_t out[I2C_SMBUS_BLOCK_MAX + 2] = {};
  std::uint8_t in[I2C_SMBUS_BLOCK_MAX] = {};
  std::vector<Message> messages;
  const auto write_of = [&](std::size_t length) { messages.push_back({address, false, {out, length}}); };
  const auto read_of = [&](std::size_t length) { messages.push_back({address, true, {in, length}}); };
  const std::string cmd = hex(command, 2);
  out[0] = command;
  std::string what;
  switch (size) {
    case I2C_SMBUS_QUICK:
      what = read ? "quick read" : "quick write";
      messages.push_back({address, read, {}});
      break;
    case I2C_SMBUS_BYTE:
      if (read) {
        what = "receive-byte";
        read_of(1);
      } else {
        what = "send-byte " + cmd;
        write_of(1);
      }
      break;
    case I2C_SMBUS_BYTE_DATA:
      if (read) {
        what = "read-byte-data " + cmd;
        write_of(1);
        read_of(1);
      } else {
        what = "write-byte-data " + cmd + " " + hex(data.byte, 2);
        out[1] = data.byte;
        write_of(2);
      }
      break;
    case I2C_SMBUS_WORD_DATA:
    case I2C_SMBUS_PROC_CALL:
      if (read && size == I2C_SMBUS_WORD_DATA) {
        what = "read-word-data " + cmd;
        write_of(1);
        read_of(2);
      } else {
        what = (size == I2C_SMBUS_PROC_CALL ? "process-call " : "write-word-data ") + cmd + " " + hex(data.word, 4);
        out[1] = static_cast<std::uint8_t>(data.word & 0xFF);
        out[2] = static_cast<std::uint8_t>(data.word >> 8);
        write_of(3);
        if (size == I2C_SMBUS_PROC_CALL) read_of(2);
      }
      break;
    case I2C_SMBUS_BLOCK_DATA:
      // This adapter cannot take a length from the chip.
      if (read) return EOPNOTSUPP;
      if (data.block[0] > I2C_SMBUS_BLOCK_MAX) return EINVAL;
      what = "write-block " + cmd + " " + hex_bytes({data.block, std::size_t{data.block[0]} + 1u}, " ");
      std::memcpy(out + 1, data.block, std::size_t{data.block[0]} + 1u);
      write_of(std::size_t{data.block[0]} + 2u);
      break;
    case I2C_SMBUS_I2C_BLOCK_DATA:
      if (data.block[0] > I2C_SMBUS_BLOCK_MAX) return EINVAL;
      if (read) {
        what = "read-i2c-block " + cmd + " " + std::to_string(data.block[0]);
        data.block[0] = static_cast<std::uint8_t>(
            limited("i2c", "read", data.block[0], {{"addr", address}, {"command", command}}));
        write_of(1);
        read_of(data.block[0]);
      } else {
        what = "write-i2c-block " + cmd;
        if (data.block[0] > 0) what += " " + hex_bytes({data.block + 1, data.block[0]}, " ");
        std::memcpy(out + 1, data.block + 1, data.block[0]);
        write_of(std::size_t{data.block[0]} + 1u);
      }
      break;
    default:
      return EOPNOTSUPP;
  }
  line = hex(static_cast<unsigned>(address), 2) + " " + what;

  int error = injected({{"addr", address}, {"read", read ? 1 : 0}, {"command", command}});
  if (!error) error = run_all(messages);
  if (error) {
    line += failure(error);
    return error;
  }
  if (!read && size != I2C_SMBUS_PROC_CALL) return 0;

  const auto replaced = replacement("i2c", "read", {{"addr", address}, {"command", command}});
  switch (size) {
    case I2C_SMBUS_BYTE:
    case I2C_SMBUS_BYTE_DATA:
      data.byte = replaced ? static_cast<std::uint8_t>(*replaced) : in[0];
      line += " -> " + hex(data.byte, 2);
      break;
    case I2C_SMBUS_WORD_DATA:
    case I2C_SMBUS_PROC_CALL:
      data.word = replaced ? static_cast<std::uint16_t>(*replaced) : static_cast<std::uint16_t>(in[0] | (in[1] << 8));
      line += " -> " + hex(data.word, 4);
      break;
    case I2C_SMBUS_I2C_BLOCK_DATA:
      std::memcpy(data.block + 1, in, data.block[0]);
      if (data.block[0] > 0) line += " -> " + hex_bytes({in, data.block[0]}, " ");
      break;
    default:
      break;
  }
  return 0;
}

class I2cBus : public Device {
 public:
  const char* name() const override { return "i2c"; }
  bool handles(std::string_view path) const override { return path == "/dev/i2c-0"; }

  int open(std::string_view path, int flags) override {
    return adopt(placeholder_fd(), *this, path, flags, std::make_unique<BusFile>());
  }

  off_t seek(OpenFile&, off_t, int) override { return refuse(ESPIPE); }

  // Plain read() and write() are one message to the bound address.
  ssize_t read(OpenFile& file, void* buffer, std::size_t count) override {
    return plain(file, true, static_cast<std::uint8_t*>(buffer), count);
  }
  ssize_t write(OpenFile& file, const void* buffer, std::size_t count) override {
    return plain(file, false, static_cast<std::uint8_t*>(const_cast<void*>(buffer)), count);
  }

  int ioctl(OpenFile& file, unsigned long request, void* argument) override {
    auto& bus = static_cast<BusFile&>(*file.data);
    switch (request) {
      case I2C_SLAVE:
      case I2C_SLAVE_FORCE:
        return bind(bus, request, reinterpret_cast<std::uintptr_t>(argument));
      case I2C_SMBUS:
        return smbus(bus, argument);
      case I2C_RDWR:
        return rdwr(argument);
      default:
        return refuse(ENOTTY);
    }
  }

 private:
  static int bind(BusFile& bus, unsigned long request, std::uintptr_t address) {
    if (address > 0x7F) return refuse(EINVAL);
    if (request == I2C_SLAVE && address_claimed(static_cast<int>(address))) return refuse(EBUSY);
    bus.address = static_cast<int>(address);
    return 0;
  }

  static int smbus(BusFile& bus, void* argument) {
    if (!argument) return refuse(EFAULT);
    i2c_smbus_ioctl_data request;
    std::memcpy(&request, argument, sizeof request);
    if (!valid_smbus_size(request.size)) return refuse(EINVAL);
    if (request.read_write != I2C_SMBUS_READ && request.read_write != I2C_SMBUS_WRITE) return refuse(EINVAL);
    const bool read = request.read_write == I2C_SMBUS_READ;
    std::uint32_t size = request.size;

    i2c_smbus_data data{};
    const bool uses_data = !(size == I2C_SMBUS_QUICK || (size == I2C_SMBUS_BYTE && !read));
    std::size_t data_size = 0;
    if (uses_data) {
      if (!request.data) return refuse(EINVAL);
      if (size == I2C_SMBUS_BYTE_DATA || size == I2C_SMBUS_BYTE) data_size = sizeof data.byte;
      else if (size == I2C_SMBUS_WORD_DATA || size == I2C_SMBUS_PROC_CALL) data_size = sizeof data.word;
      else data_size = sizeof data.block;
      if (size == I2C_SMBUS_PROC_CALL || size == I2C_SMBUS_BLOCK_PROC_CALL || size == I2C_SMBUS_I2C_BLOCK_DATA || !read) {
        std::memcpy(&data, request.data, data_size);
      }
    }
    if (size == I2C_SMBUS_I2C_BLOCK_BROKEN) {
      // The old convention of a fixed 32-byte block.
      size = I2C_SMBUS_I2C_BLOCK_DATA;
      if (read) data.block[0] = I2C_SMBUS_BLOCK_MAX;
    }

    std::string line;
    const int error = emulate_smbus(bus.address, read, request.command, size, data, line);
    if (!line.empty()) State::get().log("i2c", line);
    if (error) return refuse(error);
    if (uses_data && (read || size == I2C_SMBUS_PROC_CALL)) std::memcpy(request.data, &data, data_size);
    return 0;
  }

  static int rdwr(void* argument) {
    if (!argument) return refuse(EFAULT);
    i2c_rdwr_ioctl_data request;
    std::memcpy(&request, argument, sizeof request);
    if (request.nmsgs == 0 || request.nmsgs > I2C_RDWR_IOCTL_MAX_MSGS) return refuse(EINVAL);
    if (!request.msgs) return refuse(EFAULT);
    std::vector<Message> messages;
    for (std::uint32_t i = 0; i < request.nmsgs; ++i) {
      const i2c_msg& msg = request.msgs[i];
      if (msg.len > 8192) return refuse(EINVAL);
      if (msg.flags & I2C_M_RECV_LEN) return refuse(EOPNOTSUPP);
      if (!msg.buf && msg.len > 0) return refuse(EFAULT);
      messages.push_back({msg.addr, (msg.flags & I2C_M_RD) != 0, {msg.buf, msg.len}});
    }
    if (const int error = transfer(messages)) return refuse(error);
    return static_cast<int>(request.nmsgs);
  }

  static ssize_t plain(OpenFile& file, bool read, std::uint8_t* buffer, std::size_t count) {
    if (count > 8192) count = 8192;
    auto& bus = static_cast<BusFile&>(*file.data);
    const Message message{bus.address, read, {buffer, count}};
    if (const int error = transfer({&message, 1})) return refuse(error);
    return static_cast<ssize_t>(count);
  }
};

}  // namespace

Device& i2c_device() {
  static I2cBus device;
  return device;
}

}  // namespace sim
