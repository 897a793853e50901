// The simulated board's I2C bus, XADC and LED files, PHY and boot loader tool
// answer the kernel interfaces as the kernel does.
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"
#include "sim/periph.h"

#include <gtest/gtest.h>

extern "C" {
#include <i2c/smbus.h>
}
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/mii.h>
#include <linux/spi/spidev.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {

using Lines = std::vector<std::string>;

// Each test builds a simulated board and then makes the system calls a program would make, either
// through platform:: or through libi2c, checking the result, errno and often the board's log. The
// log gathers entries in order, so the tests that compare it whole depend on the exact sequence of
// transfers before it. Chip registers, sensor files and LED triggers can also be read or set
// through the sim:: helpers, which show effects that the interface itself doesn't return. This
// helper opens the bus and binds the descriptor to one chip address, by default even a claimed
// one, and returns -1 with nothing left open if either step fails.
int open_bus(int address, unsigned long bind = I2C_SLAVE_FORCE) {
  const int fd = platform::open("/dev/i2c-0", O_RDWR);
  if (fd >= 0 && platform::ioctl(fd, bind, static_cast<unsigned long>(address)) != 0) {
    platform::close(fd);
    return -1;
  }
  return fd;
}

TEST(SimulatedI2cBus, BindingRefusesClaimedAddressesUnlessForced) {
  auto board = sim::board().config(sim::kI2cClaimed, "0x51").build();
  // The bus is opened directly here because open_bus would already bind an address, and the bind
  // is what is being checked.
  const int fd = platform::open("/dev/i2c-0", O_RDWR);
  ASSERT_GE(fd, 0);
  // Clearing errno before a call that should fail keeps a value left by an earlier call from
  // satisfying the check.
  errno = 0;
  EXPECT_EQ(platform::ioctl(fd, I2C_SLAVE, 0x51ul), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(platform::ioctl(fd, I2C_SLAVE_FORCE, 0x51ul), 0);
  EXPECT_EQ(platform::ioctl(fd, I2C_SLAVE, 0x60ul), 0);
  errno = 0;
  // Without 10-bit addressing the highest address is 0x7F, so 0x80 is the first one refused.
  EXPECT_EQ(platform::ioctl(fd, I2C_SLAVE, 0x80ul), -1) << "no 10-bit addressing";
  EXPECT_EQ(errno, EINVAL);
  platform::close(fd);
  errno = 0;
  EXPECT_EQ(platform::open("/dev/i2c-1", O_RDWR), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(SimulatedI2cBus, SmbusTransfersFromLibi2cReachTheExpanderAndAreLogged) {
  auto board = sim::board().build();
  const int fd = open_bus(0x20);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(i2c_smbus_read_byte_data(fd, 0x03), 0xFF) << "output latches power on high";
  EXPECT_EQ(i2c_smbus_write_byte_data(fd, 0x03, 0x5A), 0);
  // The low byte of a word goes to the lower register: 0x06 gets 0x00, making pins 0-7 outputs,
  // and 0x07 gets 0x0F, making pins 8-11 inputs and 12-15 outputs.
  EXPECT_EQ(i2c_smbus_write_word_data(fd, 0x06, 0x0F00), 0) << "one byte to each register of the pair";
  // Register 0x02 still holds 0xFF and forms the low byte, and 0x03 holds the 0x5A written above
  // and forms the high one.
  EXPECT_EQ(i2c_smbus_read_word_data(fd, 0x02), 0x5AFF);
  EXPECT_EQ(i2c_smbus_read_byte_data(fd, 0x00), 0xFF) << "pins 0-7 are outputs at 0xff";
  EXPECT_EQ(i2c_smbus_read_byte_data(fd, 0x01), 0x5F) << "pins 8-11 inputs read high, 12-15 their latch";
  // Sending a single byte only moves the register pointer, which the receive on the next line
  // needs because it names no register itself.
  EXPECT_EQ(i2c_smbus_write_byte(fd, 0x08), 0);
  EXPECT_EQ(i2c_smbus_read_byte(fd), 0x01) << "receive byte continues at the pointer";
  platform::close(fd);
  EXPECT_EQ(board.log("i2c"), (Lines{
                                  "0x20 read-byte-data 0x03 -> 0xff",
                                  "0x20 write-byte-data 0x03 0x5a",
                                  "0x20 write-word-data 0x06 0x0f00",
                                  "0x20 read-word-data 0x02 -> 0x5aff",
                                  "0x20 read-byte-data 0x00 -> 0xff",
                                  "0x20 read-byte-data 0x01 -> 0x5f",
                                  "0x20 send-byte 0x08",
                                  "0x20 receive-byte -> 0x01",
                              }));
  const auto state = sim::i2c_chip_state(board, 0x20);
  // The 18 bytes are nine registers (0x00-0x08), one pointer byte and eight relay positions. The
  // assertion guards the indexing below.
  ASSERT_EQ(state.size(), 18u) << "registers, pointer, relay positions";
  EXPECT_EQ(state[0x03], 0x5A);
  EXPECT_EQ(state[0x06], 0x00);
  EXPECT_EQ(state[0x07], 0x0F);
}

// The polarity registers invert what the input registers show, and a command
// byte past the last register is not acknowledged.
TEST(SimulatedI2cBus, TheExpanderInvertsItsInputsByPolarityAndRefusesUnknownRegisters) {
  auto board = sim::board().build();
  const int fd = open_bus(0x20);
  ASSERT_GE(fd, 0);
  // Pins 0-3 outputs driven 1010, pins 4-7 inputs; pins 8-15 inputs.
  ASSERT_EQ(i2c_smbus_write_byte_data(fd, 0x06, 0xF0), 0);
  ASSERT_EQ(i2c_smbus_write_byte_data(fd, 0x02, 0x0A), 0);
  // The upper four pins are inputs and read high, and the lower four show their latch 0xA,
  // together 0xFA.
  EXPECT_EQ(i2c_smbus_read_byte_data(fd, 0x00), 0xFA);
  // This sets both polarity registers at once, 0x04 to 0x3C and 0x05 to 0x0F. Only what the input
  // registers show is inverted.
  ASSERT_EQ(i2c_smbus_write_word_data(fd, 0x04, 0x0F3C), 0);
  EXPECT_EQ(i2c_smbus_read_word_data(fd, 0x00), 0xF0C6) << "0xfa ^ 0x3c, 0xff ^ 0x0f";
  // The last register is 0x08, so 0x09 gets no acknowledge; libi2c hands the errno back as a
  // negative result.
  EXPECT_EQ(i2c_smbus_write_byte_data(fd, 0x09, 0x00), -ENXIO);
  EXPECT_EQ(i2c_smbus_read_byte_data(fd, 0x08), 0x01) << "the time-out register kept its power-on value";
  platform::close(fd);
}

TEST(SimulatedI2cBus, SmbusRequestsAreDecodedAsTheKernelDoes) {
  auto board = sim::board().build();
  const int fd = open_bus(0x60);
  ASSERT_GE(fd, 0);
  i2c_smbus_data data{};
  // The first byte of an SMBus block buffer is its length, so this asks for one byte more than a
  // block can hold.
  data.block[0] = 33;
  // The request is built by hand because libi2c shortens a long block itself and always supplies a
  // data buffer, so these malformed requests could not be made through it.
  i2c_smbus_ioctl_data request{I2C_SMBUS_READ, 0, I2C_SMBUS_I2C_BLOCK_DATA, &data};
  errno = 0;
  EXPECT_EQ(platform::ioctl(fd, I2C_SMBUS, &request), -1) << "blocks hold at most 32 bytes";
  EXPECT_EQ(errno, EINVAL);
  request.size = 99;
  EXPECT_EQ(platform::ioctl(fd, I2C_SMBUS, &request), -1);
  EXPECT_EQ(errno, EINVAL);
  request = {I2C_SMBUS_READ, 0, I2C_SMBUS_BYTE_DATA, nullptr};
  EXPECT_EQ(platform::ioctl(fd, I2C_SMBUS, &request), -1);
  EXPECT_EQ(errno, EINVAL);
  // This has to come before the block transfers below, which do reach the bus and add entries.
  EXPECT_TRUE(board.log("i2c").empty()) << "refused requests reach no bus";

  std::uint8_t block[32] = {};
  // libi2c cuts 40 down to 32 and sends a 32-byte request under the older size constant, so this
  // covers a different request from the 8-byte read after it.
  EXPECT_EQ(i2c_smbus_read_i2c_block_data(fd, 0, 40, block), 32) << "the old 32-byte convention";
  EXPECT_EQ(i2c_smbus_read_i2c_block_data(fd, 0, 8, block), 8);
  EXPECT_EQ(block[0], 0xC0) << "ready and powered on, configuration 0";
  const std::uint8_t three[] = {1, 2, 3};
  EXPECT_EQ(i2c_smbus_write_block_data(fd, 0x05, 3, three), 0);
  platform::close(fd);
  const auto log = board.log("i2c");
  ASSERT_EQ(log.size(), 3u);
  // The converter's state is six bytes long, so the seventh and eighth bytes of the answer start
  // over with c0 00.
  EXPECT_EQ(log[1], "0x60 read-i2c-block 0x00 8 -> c0 00 00 c0 00 00 c0 00");
  // An SMBus block write puts the count on the wire, which is why 03 stands before the three data
  // bytes; an I2C block write would not send it.
  EXPECT_EQ(log[2], "0x60 write-block 0x05 03 01 02 03");
}

TEST(SimulatedI2cBus, MissingChipsAndFaultRulesFailTransfersLikeTheAdapter) {
  // The first rule hits a single write, since read=0 leaves reads alone and times=1 uses it up.
  // The second fails any transfer of command 0x08 with the given errno, and the third replaces the
  // value that a read of command 0x02 returns.
  auto board = sim::board()
                   .fault("i2c nack addr=0x20 read=0 times=1")
                   .fault("i2c transfer addr=0x20 command=0x08 errno=110")
                   .fault("i2c read addr=0x20 command=0x02 value=0x42")
                   .build();
  // Binding to an address with no chip succeeds; the absence only shows at the first transfer.
  const int fd = open_bus(0x22);
  ASSERT_GE(fd, 0);
  errno = 0;
  EXPECT_EQ(i2c_smbus_read_byte_data(fd, 0x03), -ENXIO) << "nobody at 0x22";
  platform::close(fd);
  const int expander = open_bus(0x20);
  EXPECT_EQ(i2c_smbus_write_byte_data(expander, 0x02, 0x00), -ENXIO);
  EXPECT_EQ(i2c_smbus_write_byte_data(expander, 0x02, 0x00), 0) << "the rule fired once";
  EXPECT_EQ(i2c_smbus_read_byte_data(expander, 0x08), -110);
  // The register was just written with 0x00, so 0x42 can only come from the rule.
  EXPECT_EQ(i2c_smbus_read_byte_data(expander, 0x02), 0x42);
  platform::close(expander);
  EXPECT_EQ(board.log("i2c"), (Lines{
                                  "0x22 read-byte-data 0x03 -> nack",
                                  "0x20 write-byte-data 0x02 0x00 -> nack",
                                  "0x20 write-byte-data 0x02 0x00",
                                  "0x20 read-byte-data 0x08 -> errno 110",
                                  "0x20 read-byte-data 0x02 -> 0x42",
                              }));
}

TEST(SimulatedI2cBus, CombinedTransfersAnswerTheMessageCountAndReachTheEeprom) {
  auto board = sim::board().build();
  const int fd = platform::open("/dev/i2c-0", O_RDWR);
  ASSERT_GE(fd, 0);
  // The first two bytes are the memory address, high byte first, here 30. The letters a and b fill
  // bytes 30 and 31, then the page ends and c and d land in bytes 0 and 1.
  std::uint8_t write[] = {0x00, 0x1E, 'a', 'b', 'c', 'd'};
  std::uint8_t pointer[] = {0x00, 0x1E};
  std::uint8_t read[4] = {};
  i2c_msg messages[] = {{0x51, 0, sizeof write, write}};
  i2c_rdwr_ioctl_data transfer{messages, 1};
  EXPECT_EQ(platform::ioctl(fd, I2C_RDWR, &transfer), 1);
  // The first message only sets the pointer and the second reads from there. Reading doesn't wrap
  // within the page, so after 31 it goes on to bytes 32 and 33, which are still 0xff.
  i2c_msg again[] = {{0x51, 0, sizeof pointer, pointer}, {0x51, I2C_M_RD, sizeof read, read}};
  transfer = {again, 2};
  EXPECT_EQ(platform::ioctl(fd, I2C_RDWR, &transfer), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 4), "ab\xff\xff") << "a write wraps within its 32-byte page";
  const auto memory = sim::i2c_chip_state(board, 0x51);
  // The state is 4096 bytes of memory followed by the two-byte pointer.
  ASSERT_EQ(memory.size(), 4098u);
  EXPECT_EQ(memory[0], 'c');
  EXPECT_EQ(memory[1], 'd');

  // One message may carry at most 8192 bytes, so 8193 is refused by its length.
  i2c_msg too_long[] = {{0x51, I2C_M_RD, 8193, read}};
  transfer = {too_long, 1};
  errno = 0;
  EXPECT_EQ(platform::ioctl(fd, I2C_RDWR, &transfer), -1);
  EXPECT_EQ(errno, EINVAL);
  // One call may carry at most 42 messages, so the count of 43 is refused although the array holds
  // two.
  transfer = {again, 43};
  EXPECT_EQ(platform::ioctl(fd, I2C_RDWR, &transfer), -1);
  EXPECT_EQ(errno, EINVAL);
  i2c_msg absent[] = {{0x52, 0, sizeof pointer, pointer}};
  transfer = {absent, 1};
  EXPECT_EQ(platform::ioctl(fd, I2C_RDWR, &transfer), -1);
  EXPECT_EQ(errno, ENXIO);
  platform::close(fd);
  // The refused requests leave no entry, the unanswered one does, and a combined transfer takes
  // one line for both of its messages.
  EXPECT_EQ(board.log("i2c"), (Lines{
                                  "0x51 write 00 1e 61 62 63 64",
                                  "0x51 write 00 1e, 0x51 read 4 -> 61 62 ff ff",
                                  "0x52 write 00 1e -> nack",
                              }));
}

// A read goes on where the last transfer left the pointer, and past the last byte
// it wraps to the first.
TEST(SimulatedI2cBus, EepromReadsContinueFromThePointerAndWrapAtTheEnd) {
  auto board = sim::board().build();
  std::vector<std::uint8_t> memory(4096);
  // Multiplying by 7 makes neighbouring bytes differ, so a read that starts one byte off is
  // noticed: bytes 0xFFE, 0xFFF and 0 hold 242, 249 and 0.
  for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i * 7);
  memory.insert(memory.end(), {0x0F, 0xFE});  // the pointer at 0xffe
  sim::set_i2c_chip_state(board, 0x51, memory);
  const int fd = open_bus(0x51);
  ASSERT_GE(fd, 0);
  std::uint8_t bytes[3] = {};
  ASSERT_EQ(platform::read(fd, bytes, 3), 3);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 3), (std::vector<std::uint8_t>{memory[0xFFE], memory[0xFFF], memory[0]}));
  // The first read wrapped and took byte 0, so the pointer now stands at 1 without having been set
  // again.
  ASSERT_EQ(platform::read(fd, bytes, 2), 2);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 2), (std::vector<std::uint8_t>{memory[1], memory[2]}));
  platform::close(fd);
}

TEST(SimulatedI2cBus, PlainReadsAndWritesAreOneMessageToTheBoundAddress) {
  auto board = sim::board().build();
  const int fd = open_bus(0x51);
  ASSERT_GE(fd, 0);
  const std::uint8_t write[] = {0x00, 0x40, 'x', 'y'};
  EXPECT_EQ(platform::write(fd, write, sizeof write), 4);
  const std::uint8_t pointer[] = {0x00, 0x40};
  // The write above left the pointer behind its data at 0x42, so it must be set back to 0x40
  // before the read. The count returned includes the two address bytes.
  EXPECT_EQ(platform::write(fd, pointer, sizeof pointer), 2);
  std::uint8_t read[3] = {};
  EXPECT_EQ(platform::read(fd, read, sizeof read), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 3), "xy\xff");
  // Binding again on the open descriptor redirects its later reads and writes.
  ASSERT_EQ(platform::ioctl(fd, I2C_SLAVE_FORCE, 0x52ul), 0);
  errno = 0;
  EXPECT_EQ(platform::read(fd, read, sizeof read), -1) << "nobody at 0x52";
  EXPECT_EQ(errno, ENXIO);
  platform::close(fd);
  EXPECT_EQ(board.log("i2c"), (Lines{
                                  "0x51 write 00 40 78 79",
                                  "0x51 write 00 40",
                                  "0x51 read 3 -> 78 79 ff",
                                  "0x52 read 3 -> nack",
                              }));
}

TEST(SimulatedI2cBus, TheDacTakesItsWriteCommandsInEveryFormat) {
  auto board = sim::board().build();
  const int fd = open_bus(0x60);
  ASSERT_GE(fd, 0);
  // Fast write of code 516 powered down (PD 01), then the configuration alone.
  EXPECT_EQ(i2c_smbus_write_byte_data(fd, 0x18, 0x10), 0);
  // The first three bytes are the active configuration and the code shifted left by six: 516
  // becomes 0x8100, and PD 01 turns 0xC0 into 0xC2. The last three are a second copy that this
  // command leaves alone.
  EXPECT_EQ(sim::i2c_chip_state(board, 0x60), (std::vector<std::uint8_t>{0xC2, 0x81, 0x00, 0xC0, 0x00, 0x00}));
  // The configuration command clears the power-down bits and sets bit 0, giving 0xC1, while the
  // code 0x8100 stays.
  EXPECT_EQ(i2c_smbus_write_byte(fd, 0x80 | 0x01), 0);
  EXPECT_EQ(sim::i2c_chip_state(board, 0x60), (std::vector<std::uint8_t>{0xC1, 0x81, 0x00, 0xC0, 0x00, 0x00}));
  // Write-all of code 1023, upper bits first on the wire.
  const std::uint8_t word[] = {0xFF, 0xC0};
  // This form sends no count byte, so the chip sees exactly 60 ff c0. Write-all changes both
  // copies, as the next check shows.
  EXPECT_EQ(i2c_smbus_write_i2c_block_data(fd, 0x60, 2, word), 0);
  EXPECT_EQ(sim::i2c_chip_state(board, 0x60), (std::vector<std::uint8_t>{0xC0, 0xFF, 0xC0, 0xC0, 0xFF, 0xC0}));
  platform::close(fd);
}

TEST(SimulatedI2cBus, ChipStatesOutliveTheProcessThatChangedThem) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([] {
    const int fd = open_bus(0x20);
    // The child reports through its status, and the parent then reads the register over a
    // descriptor of its own, so the value cannot come from memory the child changed.
    return fd >= 0 && i2c_smbus_write_byte_data(fd, 0x02, 0x55) == 0 ? 0 : 1;
  });
  ASSERT_EQ(child.status, 0);
  const int fd = open_bus(0x20);
  EXPECT_EQ(i2c_smbus_read_byte_data(fd, 0x02), 0x55);
  platform::close(fd);
}

// The byte-wide mode request replaces the low eight mode bits and keeps the rest.
TEST(SimulatedSpiBus, TheByteModeRequestKeepsTheModeBitsAboveIt) {
  auto board = sim::board().build();
  const int fd = platform::open("/dev/spidev2.0", O_RDWR);
  ASSERT_GE(fd, 0);
  // SPI_TX_DUAL lies above the low eight bits and SPI_CPHA within them, so the byte request below
  // must keep the first and drop the second.
  std::uint32_t mode = SPI_TX_DUAL | SPI_CPHA;
  ASSERT_EQ(platform::ioctl(fd, SPI_IOC_WR_MODE32, &mode), 0);
  std::uint8_t low = SPI_CPOL;
  ASSERT_EQ(platform::ioctl(fd, SPI_IOC_WR_MODE, &low), 0);
  mode = 0;
  ASSERT_EQ(platform::ioctl(fd, SPI_IOC_RD_MODE32, &mode), 0);
  EXPECT_EQ(mode, static_cast<std::uint32_t>(SPI_TX_DUAL | SPI_CPOL));
  platform::close(fd);
}

// The driver's bounce buffers limit each direction of a message set on its own.
TEST(SimulatedSpiBus, EachDirectionOfAMessageSetFitsTheBounceBuffer) {
  auto board = sim::board().build();
  const int fd = platform::open("/dev/spidev2.0", O_RDWR);
  ASSERT_GE(fd, 0);
  std::vector<std::uint8_t> tx(4097), rx(4097);
  // spidev takes buffer addresses as integers, and a null pointer becomes 0, which means the
  // record doesn't use that direction.
  const auto record = [](const std::uint8_t* out, std::uint8_t* in, std::uint32_t len) {
    spi_ioc_transfer t{};
    t.tx_buf = reinterpret_cast<std::uintptr_t>(out);
    t.rx_buf = reinterpret_cast<std::uintptr_t>(in);
    t.len = len;
    return t;
  };
  struct Case {
    const char* what;
    std::vector<spi_ioc_transfer> set;
    int result;
  };
  // The limit is 4096 bytes for the sum of each direction: 2048 + 2049 received is one too many,
  // while 4096 sent plus 4096 received passes and returns the sum of the lengths, 8192.
  const Case cases[] = {
      {"receive alone over it", {record(nullptr, rx.data(), 4097)}, -1},
      {"receive over it in two records", {record(nullptr, rx.data(), 2048), record(nullptr, rx.data(), 2049)}, -1},
      {"a full buffer each way", {record(tx.data(), rx.data(), 4096)}, 4096},
      {"a full buffer each way in two records", {record(tx.data(), nullptr, 4096), record(nullptr, rx.data(), 4096)}, 8192},
  };
  for (const auto& c : cases) {
    errno = 0;
    // The request number encodes the size of the whole record array. It is computed with _IOC
    // because SPI_IOC_MESSAGE needs a count known at compile time.
    const unsigned long message = _IOC(_IOC_WRITE, SPI_IOC_MAGIC, 0, c.set.size() * sizeof(spi_ioc_transfer));
    EXPECT_EQ(platform::ioctl(fd, message, const_cast<spi_ioc_transfer*>(c.set.data())), c.result) << c.what;
    if (c.result < 0) {
      EXPECT_EQ(errno, EMSGSIZE) << c.what;
    }
  }
  platform::close(fd);
}

// A failed open comes back as a marker text, so a test can tell a missing file from an empty one
// with a plain comparison.
std::string read_text(const char* path) {
  FILE* f = platform::fopen(path, "r");
  if (!f) return "<cannot open>";
  std::string text;
  char chunk[64];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  std::fclose(f);
  return text;
}

constexpr const char* kMmcTrigger = "/sys/devices/platform/led-system/leds/led8/trigger";

TEST(SimulatedLeds, TriggerFilesListTriggersAndRefuseUnknownNamesAtTheWrite) {
  auto board = sim::board().config(sim::kLedTriggers, "mmc0 timer heartbeat").build();
  // Reading lists all triggers with the active one in brackets; none always leads the list here
  // although the configuration doesn't name it.
  EXPECT_EQ(read_text(kMmcTrigger), "none [mmc0] timer heartbeat\n");
  const int fd = platform::open(kMmcTrigger, O_WRONLY);
  ASSERT_GE(fd, 0);
  errno = 0;
  EXPECT_EQ(platform::write(fd, "disco", 5), -1);
  EXPECT_EQ(errno, EINVAL);
  // The newline counts in the number of bytes written but is not part of the stored name, as the
  // check on led_trigger shows.
  EXPECT_EQ(platform::write(fd, "timer\n", 6), 6);
  platform::close(fd);
  EXPECT_EQ(sim::led_trigger(board, "led8"), "timer");
  sim::set_led_trigger(board, "led8", "none");
  EXPECT_EQ(read_text(kMmcTrigger), "[none] mmc0 timer heartbeat\n");
  sim::remove_led(board, "led8");
  errno = 0;
  EXPECT_EQ(platform::open(kMmcTrigger, O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(SimulatedXadc, ReadingsAreFilesOfTheStateDirectory) {
  auto board = sim::board().build();
  const char* raw = "/sys/devices/soc0/axi/83c00000.xadc_wiz/iio:device1/in_temp0_raw";
  EXPECT_EQ(read_text(raw), "2500\n");
  // Each read_text opens the file again, so the new value is seen at once; the text is stored as
  // given, which is why it carries its own newline.
  sim::set_sensor(board, "in_temp0_raw", "2000\n");
  EXPECT_EQ(read_text(raw), "2000\n");
  sim::remove_sensor(board, "");
  EXPECT_EQ(read_text(raw), "<cannot open>");
}

// The MII data travels inside the request's union, so it is copied in before the call and back out
// after it. Without the second copy the caller would never see the PHY address or a register's
// value.
int mii(int sd, unsigned long request, const char* name, mii_ioctl_data& data) {
  ifreq ifr{};
  std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", name);
  std::memcpy(&ifr.ifr_ifru, &data, sizeof data);
  const int result = platform::ioctl(sd, request, &ifr);
  std::memcpy(&data, &ifr.ifr_ifru, sizeof data);
  return result;
}

TEST(SimulatedPhy, MiiRequestsOnEth0ReachThePhyAndNothingElse) {
  auto board = sim::board().build();
  errno = 0;
  EXPECT_EQ(platform::socket(AF_INET, SOCK_STREAM, 0), -1) << "no real network";
  EXPECT_EQ(errno, EAFNOSUPPORT);
  const int sd = platform::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sd, 0);
  mii_ioctl_data data{};
  // Asking for the PHY address also reads a register, as in the kernel, where this request goes on
  // into the register read. With the zeroed data that is register 0, hence the first log entry
  // below.
  ASSERT_EQ(mii(sd, SIOCGMIIPHY, "eth0", data), 0);
  EXPECT_EQ(data.phy_id, 1);
  // The fields are PHY address, register number, value to write and value read.
  data = {1, 0x1B, 0x0F00, 0};
  EXPECT_EQ(mii(sd, SIOCSMIIREG, "eth0", data), 0);
  EXPECT_EQ(sim::phy_register(board, 0x1B), 0x0F00);
  data = {1, 0x1B, 0, 0};
  EXPECT_EQ(mii(sd, SIOCGMIIREG, "eth0", data), 0);
  EXPECT_EQ(data.val_out, 0x0F00);
  data = {2, 0x1B, 0, 0};
  // A read from an address with no PHY succeeds and gives all ones, so callers have to judge by
  // the value and not by the result.
  EXPECT_EQ(mii(sd, SIOCGMIIREG, "eth0", data), 0);
  EXPECT_EQ(data.val_out, 0xFFFF) << "no PHY at address 2";
  errno = 0;
  EXPECT_EQ(mii(sd, SIOCGMIIREG, "eth1", data), -1);
  EXPECT_EQ(errno, ENODEV);
  platform::close(sd);
  // The request on eth1 fails before it reaches the PHY and so leaves no entry.
  EXPECT_EQ(board.log("mii"), (Lines{"read 1 0x00 -> 0x0000", "write 1 0x1b 0x0f00", "read 1 0x1b -> 0x0f00",
                                     "read 2 0x1b -> 0xffff"}));
}

// The output is returned with its newline, and a failed start gives a marker text that differs
// from a tool that starts and prints nothing.
std::string run_tool() {
  FILE* pipe = platform::popen("fw_printenv -n hw_rev", "r");
  if (!pipe) return "<cannot start>";
  std::string text;
  char chunk[64];
  while (std::fgets(chunk, sizeof chunk, pipe)) text += chunk;
  platform::pclose(pipe);
  return text;
}

TEST(SimulatedEnvironmentTool, AnswersTheConfiguredHwRevAndRunsNothingReal) {
  auto board = sim::board().model("BRISCA_KD_v1.2").build();
  EXPECT_EQ(run_tool(), "BRISCA_KD_v1.2\n") << "the board's model by default";
  sim::set_hw_rev_tool(board, "BRISCA_KD_v1.2b");
  EXPECT_EQ(run_tool(), "BRISCA_KD_v1.2b\n");
  sim::set_hw_rev_tool(board, "");
  EXPECT_EQ(run_tool(), "");
  // Without a value the tool itself is missing, so popen fails.
  sim::set_hw_rev_tool(board, std::nullopt);
  EXPECT_EQ(run_tool(), "<cannot start>");
  errno = 0;
  EXPECT_EQ(platform::popen("ls /", "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // All five popen calls are logged, including the two that failed to start: four by run_tool and
  // the refused ls.
  EXPECT_EQ(board.log("exec").size(), 5u);
}

}  // namespace
