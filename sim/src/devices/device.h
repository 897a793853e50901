#pragma once
// A simulated device answers the calls the product makes on one kind of board path.
//
// Descriptors handed out for a device are real descriptors of this process (a state
// file, a pseudo-terminal, or a placeholder), registered so that every later
// platform call on them is routed back to the device. The default methods act on
// the real descriptor, so a device overrides only what the kernel would do
// differently.

#include "state/state.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace sim {

// Per-descriptor data a device keeps (a bound I2C address, SPI settings, ...).
struct FileData {
  virtual ~FileData() = default;
};

class Device;

struct OpenFile {
  int fd = -1;
  Device* device = nullptr;
  std::string path;
  int flags = 0;
  std::unique_ptr<FileData> data;
};

class Device {
 public:
  virtual ~Device() = default;
  // Name used in fault rules and traffic logs.
  virtual const char* name() const = 0;
  virtual bool handles(std::string_view path) const = 0;

  // Returns a registered descriptor, or -1 with errno set.
  virtual int open(std::string_view path, int flags) = 0;
  virtual ssize_t read(OpenFile& file, void* buffer, std::size_t count);
  virtual ssize_t write(OpenFile& file, const void* buffer, std::size_t count);
  virtual off_t seek(OpenFile& file, off_t offset, int whence);
  virtual int ioctl(OpenFile& file, unsigned long request, void* argument);
  virtual void* mmap(OpenFile& file, std::size_t length, int protection, int flags, off_t offset);
  // Called before the descriptor is closed and forgotten; a non-zero result is
  // reported to the caller as -1 with that errno (the descriptor is closed anyway,
  // as Linux does).
  virtual int close(OpenFile& file);
};

// Registers a real descriptor as belonging to a device and returns it.
int adopt(int real_fd, Device& device, std::string_view path, int flags,
          std::unique_ptr<FileData> data = nullptr);
// A fresh placeholder descriptor for devices with nothing real behind them.
int placeholder_fd();
// The device a descriptor is registered with; nullptr for any other descriptor.
Device* device_of(int fd);
// The registered file of fd, or nullptr; it stays valid until close forgets it.
OpenFile* lookup(int fd);
// Forgets a registered descriptor (close does, before it closes the real one).
void forget(int fd);

// Mapped register blocks of the UIO device, for the register accessors.
struct RegisterSite {
  int map;                        // UIO map index of the block
  std::uint32_t offset;           // byte offset of the register in the block
  volatile std::uint32_t* block;  // the FPGA's own view of the whole block
};
void add_mapping(void* base, std::size_t length, int map);
bool remove_mapping(void* base);
// Locates a register inside the blocks this process mapped through the UIO device.
std::optional<RegisterSite> find_register(const volatile void* address);
// Whether an address lies in a window of physical memory mapped from "/dev/mem".
bool in_physical_memory(const volatile void* address);
// Ends the process: a register access through `address`, which lies in no block.
[[noreturn]] void unmapped_register(const char* access, const volatile void* address);
// munmap of a whole register block that the UIO device mapped as `map`.
int unmap_block(void* base, std::size_t length, int map);
// munmap of a mapping of "/dev/mem": its result, or nullopt when `base` is none.
std::optional<int> unmap_physical(void* base, std::size_t length);

// Appends one line, formatted into at most 127 characters, to a traffic log channel.
[[gnu::format(printf, 2, 3)]] void record(const char* channel, const char* format, ...);

// Answers a call the way the kernel refuses it: errno set, -1 returned.
inline int refuse(int error) {
  errno = error;
  return -1;
}

// What a firing fault rule does to a call (see State::fault for the matching):
// Fails the call when a rule with an errno fires: sets errno and returns true.
bool inject(std::string_view device, std::string_view op, FaultArgs args = {});
// The errno of a firing rule that has one, else 0, for devices that report a
// failure their own way.
int injected_error(std::string_view device, std::string_view op, FaultArgs args = {});
// `count` cut down to the limit of a firing "limit=N" rule (a limit below 0 is 0).
std::size_t limited(std::string_view device, std::string_view op, std::size_t count, FaultArgs args = {});
// The value of a firing "value=N" rule, to answer in place of the device's own.
std::optional<long long> replacement(std::string_view device, std::string_view op, FaultArgs args = {});

}  // namespace sim
