// What every simulated device stands on: the descriptors registered to devices,
// the register blocks mapped, the default device behaviour, injected faults and
// the traffic logs.
#include "device.h"

#include "state/state.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int __real_ioctl(int fd, unsigned long request, ...);

namespace sim {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<int, OpenFile> files;
  struct Mapping {
    std::uintptr_t base;
    std::size_t length;
    int map;
  };
  std::vector<Mapping> mappings;
  // Changes with every mapping added or removed, so that a lookup remembered by
  // a thread is known to be still good.
  std::atomic<std::uint64_t> changes{0};
};

// The block a thread found last: register accesses come in long runs on one block
// (a 16384-word ring or table), so most lookups end here, without the lock.
struct LastFound {
  std::uint64_t changes = ~0ull;
  std::uintptr_t base = 0;
  std::size_t length = 0;
  int map = -1;
};
thread_local LastFound last_found;

// Never destroyed: descriptors and mappings are still closed and unmapped by the
// library's own statics while the process exits.
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}

}  // namespace

// The registered file of fd, handed out with the registry unlocked (devices may call
// back into the registry); it stays valid because descriptors are only forgotten by
// close from the same single-threaded caller.
OpenFile* lookup(int fd) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  const auto it = r.files.find(fd);
  return it == r.files.end() ? nullptr : &it->second;
}


// Default device behaviour: the real descriptor behind the registration.
ssize_t Device::read(OpenFile& file, void* buffer, std::size_t count) { return ::read(file.fd, buffer, count); }
ssize_t Device::write(OpenFile& file, const void* buffer, std::size_t count) {
  return ::write(file.fd, buffer, count);
}
off_t Device::seek(OpenFile& file, off_t offset, int whence) { return ::lseek(file.fd, offset, whence); }
int Device::ioctl(OpenFile& file, unsigned long request, void* argument) {
  return __real_ioctl(file.fd, request, argument);
}
void* Device::mmap(OpenFile&, std::size_t, int, int, off_t) {
  errno = ENODEV;
  return MAP_FAILED;
}
int Device::close(OpenFile&) { return 0; }

int adopt(int real_fd, Device& device, std::string_view path, int flags, std::unique_ptr<FileData> data) {
  if (real_fd < 0) return -1;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  OpenFile& file = r.files[real_fd];
  file.fd = real_fd;
  file.device = &device;
  file.path = std::string(path);
  file.flags = flags;
  file.data = std::move(data);
  return real_fd;
}

int placeholder_fd() {
  // A duplicate of the state directory: a real descriptor number that nothing else
  // of the process holds, without touching the machine's /dev.
  return ::fcntl(State::get().dir_fd(), F_DUPFD_CLOEXEC, 3);
}

Device* device_of(int fd) {
  const OpenFile* file = lookup(fd);
  return file ? file->device : nullptr;
}

void forget(int fd) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.files.erase(fd);
}

void add_mapping(void* base, std::size_t length, int map) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.mappings.push_back({reinterpret_cast<std::uintptr_t>(base), length, map});
  r.changes.fetch_add(1, std::memory_order_acq_rel);
}

bool remove_mapping(void* base) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto it = r.mappings.begin(); it != r.mappings.end(); ++it) {
    if (it->base == reinterpret_cast<std::uintptr_t>(base)) {
      r.mappings.erase(it);
      r.changes.fetch_add(1, std::memory_order_acq_rel);
      return true;
    }
  }
  return false;
}

std::optional<RegisterSite> find_register(const volatile void* address) {
  auto& r = registry();
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  const auto site = [where](const LastFound& m) {
    return RegisterSite{m.map, static_cast<std::uint32_t>(where - m.base),
                        reinterpret_cast<volatile std::uint32_t*>(m.base)};
  };
  LastFound& last = last_found;
  if (last.changes == r.changes.load(std::memory_order_acquire) && where - last.base < last.length) return site(last);
  std::lock_guard lock(r.mutex);
  for (const auto& m : r.mappings) {
    if (where >= m.base && where < m.base + m.length) {
      last = {r.changes.load(std::memory_order_relaxed), m.base, m.length, m.map};
      return site(last);
    }
  }
  return std::nullopt;
}

void unmapped_register(const char* access, const volatile void* address) {
  // A register pointer outside every mapped block is a fault of the caller; on the
  // board it would hit whatever lies there, so the simulated board stops at once.
  std::fprintf(stderr,
               "[simulated board] %s at %p: the address lies in no mapped register block or physical memory window\n",
               access, const_cast<const void*>(address));
  std::fflush(stderr);
  std::abort();
}

int injected_error(std::string_view device, std::string_view op, FaultArgs args) {
  const auto has_error = [](const Fault& f) { return f.error != 0; };
  const auto fault = State::get().fault(device, op, args, has_error);
  return fault ? fault->error : 0;
}

bool inject(std::string_view device, std::string_view op, FaultArgs args) {
  const int error = injected_error(device, op, args);
  if (error == 0) return false;
  errno = error;
  return true;
}

std::size_t limited(std::string_view device, std::string_view op, std::size_t count, FaultArgs args) {
  const auto has_limit = [](const Fault& f) { return f.limit.has_value(); };
  const auto fault = State::get().fault(device, op, args, has_limit);
  if (!fault) return count;
  const auto limit = static_cast<unsigned long long>(std::max<long long>(*fault->limit, 0));
  return limit < count ? static_cast<std::size_t>(limit) : count;
}

std::optional<long long> replacement(std::string_view device, std::string_view op, FaultArgs args) {
  const auto has_value = [](const Fault& f) { return f.value.has_value(); };
  const auto fault = State::get().fault(device, op, args, has_value);
  return fault ? fault->value : std::nullopt;
}

void record(const char* channel, const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  State::get().log(channel, line);
}

}  // namespace sim
