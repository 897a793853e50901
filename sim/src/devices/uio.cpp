// The FPGA register device: map n of the UIO device is selected by the mmap offset
// n × page size, as the kernel's UIO driver does. Opens, mappings, unmaps and
// closes are recorded on channel "uio".
#include "device.h"
#include "state/board_files.h"
#include "state/state.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace sim {

class UioDevice : public Device {
 public:
  const char* name() const override { return "uio"; }
  bool handles(std::string_view path) const override { return path == "/dev/uio/api"; }

  int open(std::string_view path, int flags) override {
    const int fd = adopt(placeholder_fd(), *this, path, flags);
    if (fd >= 0) record("uio", "open fd=%d flags=0x%X", fd, static_cast<unsigned>(flags));
    return fd;
  }

  ssize_t read(OpenFile&, void*, std::size_t) override { return refuse(EINVAL); }
  ssize_t write(OpenFile&, const void*, std::size_t) override { return refuse(EINVAL); }
  off_t seek(OpenFile&, off_t, int) override { return refuse(ESPIPE); }
  int ioctl(OpenFile&, unsigned long, void*) override { return refuse(ENOTTY); }

  void* mmap(OpenFile& file, std::size_t length, int protection, int flags, off_t offset) override {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (offset < 0 || offset % page != 0) return refuse_map(EINVAL);
    const auto index = static_cast<int>(offset / page);
    const auto size = files::uio_map_size(index);
    if (!size || length == 0 || length > files::uio_map_file_size(*size)) return refuse_map(EINVAL);
    if ((protection & PROT_WRITE) && (file.flags & O_ACCMODE) == O_RDONLY) return refuse_map(EACCES);
    if (inject(name(), "mmap", {{"map", index}})) return MAP_FAILED;
    const int backing = ::open(State::get().path(files::uio_map_file(index)).c_str(), O_RDWR | O_CLOEXEC);
    if (backing < 0) return refuse_map(ENODEV);
    void* base = ::mmap(nullptr, length, protection, flags, backing, 0);
    ::close(backing);
    if (base != MAP_FAILED) {
      add_mapping(base, length, index);
      record("uio", "mmap fd=%d map=%d length=0x%zX", file.fd, index, length);
    }
    return base;
  }

  int close(OpenFile& file) override {
    record("uio", "close fd=%d", file.fd);
    return 0;
  }

 private:
  static void* refuse_map(int error) {
    errno = error;
    return MAP_FAILED;
  }
};

// An unmap names no descriptor: the platform layer finds the block by its address.
int unmap_block(void* base, std::size_t length, int map) {
  if (inject("uio", "munmap", {{"map", map}})) return -1;
  // A refused unmap leaves the block mapped, and so still a register block.
  const int result = ::munmap(base, length);
  if (result != 0) return result;
  remove_mapping(base);
  record("uio", "munmap map=%d length=0x%zX", map, length);
  return 0;
}

Device& uio_device() {
  static UioDevice device;
  return device;
}

}  // namespace sim
