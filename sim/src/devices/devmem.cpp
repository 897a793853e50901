// Physical memory: "/dev/mem", whose file offsets are physical addresses, backed by
// a file of the state directory that reaches the reserved region's end. Its
// mappings are plain memory, never register blocks. Opens, mappings, unmaps and
// closes are recorded on channel "devmem".
#include "device.h"
#include "state/board_files.h"
#include "state/state.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

struct Mapping {
  std::uintptr_t base;
  std::size_t length;
  std::uint64_t physical;
};

// Never destroyed: the library unmaps its windows while the process exits.
struct Mappings {
  std::mutex mutex;
  std::vector<Mapping> list;
};

Mappings& mappings() {
  static auto* m = new Mappings;
  return *m;
}

// The mapping that begins at `base`, taken off the list when `take` is set.
std::optional<Mapping> mapping_at(void* base, bool take) {
  auto& m = mappings();
  std::lock_guard lock(m.mutex);
  const auto it = std::find_if(m.list.begin(), m.list.end(), [base](const Mapping& mapping) {
    return mapping.base == reinterpret_cast<std::uintptr_t>(base);
  });
  if (it == m.list.end()) return std::nullopt;
  const Mapping found = *it;
  if (take) m.list.erase(it);
  return found;
}

}  // namespace

bool in_physical_memory(const volatile void* address) {
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  auto& m = mappings();
  std::lock_guard lock(m.mutex);
  for (const auto& mapping : m.list) {
    if (where - mapping.base < mapping.length) return true;
  }
  return false;
}

namespace {

void* refuse_map(int error) {
  errno = error;
  return MAP_FAILED;
}

}  // namespace

class DevMemDevice : public Device {
 public:
  const char* name() const override { return "devmem"; }
  bool handles(std::string_view path) const override { return path == "/dev/mem"; }

  int open(std::string_view path, int flags) override {
    const int backing = ::open(State::get().path(files::kDevMem).c_str(), O_RDWR | O_CLOEXEC);
    if (backing < 0) return refuse(ENOENT);
    const int fd = adopt(backing, *this, path, flags);
    if (fd >= 0) record("devmem", "open fd=%d flags=0x%X", fd, static_cast<unsigned>(flags));
    return fd;
  }

  int ioctl(OpenFile&, unsigned long, void*) override { return refuse(ENOTTY); }

  void* mmap(OpenFile& file, std::size_t length, int protection, int flags, off_t offset) override {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (offset < 0 || offset % page != 0 || length == 0) return refuse_map(EINVAL);
    if ((protection & PROT_WRITE) && (file.flags & O_ACCMODE) == O_RDONLY) return refuse_map(EACCES);
    // Memory beyond the board's physical memory is not there to map.
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return refuse_map(ENODEV);
    const auto physical = static_cast<std::uint64_t>(offset);
    if (physical + length > static_cast<std::uint64_t>(st.st_size)) return refuse_map(EINVAL);
    if (inject(name(), "mmap")) return MAP_FAILED;
    void* base = ::mmap(nullptr, length, protection, flags, file.fd, offset);
    if (base != MAP_FAILED) {
      {
        auto& m = mappings();
        std::lock_guard lock(m.mutex);
        m.list.push_back({reinterpret_cast<std::uintptr_t>(base), length, physical});
      }
      record("devmem", "mmap fd=%d offset=0x%llX length=0x%zX", file.fd, static_cast<unsigned long long>(physical),
             length);
    }
    return base;
  }

  int close(OpenFile& file) override {
    record("devmem", "close fd=%d", file.fd);
    return 0;
  }
};

std::optional<int> unmap_physical(void* base, std::size_t length) {
  if (!mapping_at(base, false)) return std::nullopt;
  if (inject("devmem", "munmap")) return -1;
  // A refused unmap leaves the window mapped.
  if (const int result = ::munmap(base, length); result != 0) return result;
  const auto mapping = mapping_at(base, true);
  record("devmem", "munmap offset=0x%llX length=0x%zX", static_cast<unsigned long long>(mapping->physical), length);
  return 0;
}

Device& devmem_device() {
  static auto* device = new DevMemDevice;
  return *device;
}

}  // namespace sim
