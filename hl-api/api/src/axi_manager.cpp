/*
 * Hands out windows of the reserved physical memory, mapping each through one shared descriptor of
 * the memory device. axi_initManager reads the region's bounds and opens the device, and must
 * succeed before axi_reserveMemory can map anything. Reserved windows live in one list guarded by
 * g_mutex and are looked up by index for reading or release. The map, unmap and overlap helpers
 * take no lock, because callers here already hold that non-recursive mutex. A static holder
 * releases whatever is left at process exit.
 */
#include "axi_manager.h"

#include "common.h"
#include "hl_api.h"
#include "hl_log.h"
#include "hl_platform.h"
#include "status.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <vector>

// Physical addresses reach 4 GiB on the 32-bit board too.
static_assert(sizeof(off_t) == 8, "physical addresses need 64-bit file offsets");

namespace {

constexpr const char* kPhysicalMemory = "/dev/mem";

void* const kNotMapped = MAP_FAILED;

// Releases the manager when the process exits.
class CHolder {
 public:
  CHolder() = default;
  CHolder(const CHolder&) = delete;
  CHolder& operator=(const CHolder&) = delete;
  ~CHolder() { axi_releaseManager(); }
};

// Declared in this order so that exit destroys the holder first, while the list
// and the lock it releases through still exist.
std::mutex g_mutex;
std::vector<block_t> g_reserved;
uint64_t g_index = 0;
int g_mem_fd = -1;
uint32_t g_startRegion = 0;
uint32_t g_sizeRegion = 0;
std::shared_ptr<CHolder> g_holder;

// Summed in 64 bits: a region ending exactly at 4 GiB would give 0 in 32.
uint64_t region_end() { return uint64_t{g_startRegion} + g_sizeRegion; }

// For start 0xFFFFFF00 and size 0x200 the end is 0x100000100, which the region check can then
// refuse instead of seeing 0x100.
block_t make_block(uint32_t start, uint32_t size, uint64_t index) {
  return {start, uint64_t{start} + size, size, index, static_cast<uint16_t*>(kNotMapped)};
}

std::vector<block_t>::iterator find_block(uint64_t index) {
  return std::find_if(g_reserved.begin(), g_reserved.end(), [index](const block_t& b) { return b.index == index; });
}

// The status is dropped because both callers forget the block next, whatever the unmap answers.
void unmap(block_t& block) {
  void* mapped = block.mapped;
  osc_axi_unmap(block.size, &mapped);
  block.mapped = static_cast<uint16_t*>(mapped);
}

}  // namespace

int axi_getOSReservedRegion(uint32_t* start, uint32_t* size) { return cmn_GetReservedMemory(start, size); }

int axi_initManager() {
  const std::lock_guard lock(g_mutex);
  if (g_mem_fd == -1) {
    if (const int status = axi_getOSReservedRegion(&g_startRegion, &g_sizeRegion); status != HL_OK) {
      hl_status::log_failed("axi_getOSReservedRegion(&g_startRegion, &g_sizeRegion)", status);
      return status;
    }
    g_reserved.clear();
    g_index = 0;
    g_mem_fd = platform::open(kPhysicalMemory, O_RDWR | O_SYNC);
    if (g_mem_fd < 0) {
      // Brought back to -1, the one value the other functions test for a closed device.
      g_mem_fd = -1;
      return HL_ERR_MEM_OPEN;
    }
  }
  // Created once and kept through later releases; if the manager is already released at exit, the
  // holder's own release finds nothing left to do.
  if (!g_holder) g_holder = std::make_shared<CHolder>();
  return HL_OK;
}

int axi_releaseManager() {
  const std::lock_guard lock(g_mutex);
  // Windows go before the descriptor, since osc_axi_unmap refuses once g_mem_fd is -1.
  for (auto& block : g_reserved) unmap(block);
  g_reserved.clear();
  int status = HL_OK;
  if (g_mem_fd != -1) {
    // Linux frees the descriptor even when close reports an error; keeping the
    // number would let the next start map through whatever reuses it.
    if (platform::close(g_mem_fd) != 0) status = HL_ERR_MEM_CLOSE;
    g_mem_fd = -1;
  }
  return status;
}

int axi_reserveMemory(uint32_t start, uint32_t size, uint64_t* index) {
  const std::lock_guard lock(g_mutex);
  *index = ++g_index;
  block_t block = make_block(start, size, *index);
  // Runs before the range checks, so a request that both overlaps and leaves the region answers
  // -1.
  if (axi_checkOverlapped(block)) {
    hl_log::error("Memory overlapped");
    return -1;
  }
  if (start == 0 && size == 0) {
    hl_log::error("AXI mode not initialized");
    return HL_ERR_OUT_OF_RANGE;
  }
  if (start < 8) {
    hl_log::error("The address must be greater than 8 bytes. Address: 0x%X", start);
    return HL_ERR_OUT_OF_RANGE;
  }
  if (start < g_startRegion) {
    hl_log::error("Start address lower than reserved. Address: 0x%X reserved 0x%X", start, g_startRegion);
    return HL_ERR_OUT_OF_RANGE;
  }
  if (region_end() < block.end) {
    // Printed in full: an end beyond 4 GiB shows as such.
    hl_log::error(
        "The specified buffer size is greater than the reserved memory. End address: 0x%llX End reserved 0x%llX",
        static_cast<unsigned long long>(block.end), static_cast<unsigned long long>(region_end()));
    return HL_ERR_OUT_OF_RANGE;
  }
  void* mapped = kNotMapped;
  if (const int status = osc_axi_map(block.size, block.start, &mapped); status != HL_OK) {
    hl_status::log_failed("osc_axi_map(block.size,block.start,(void**)&block.mapped)", status);
    return status;
  }
  block.mapped = static_cast<uint16_t*>(mapped);
  // Listed after the mapping succeeded, so a refused request cannot block a later one as an
  // overlap.
  g_reserved.push_back(block);
  return HL_OK;
}

int axi_releaseMemory(uint64_t index) {
  const std::lock_guard lock(g_mutex);
  const auto it = find_block(index);
  if (it == g_reserved.end()) return -1;
  unmap(*it);
  g_reserved.erase(it);
  return HL_OK;
}

int axi_getMapped(uint64_t index, uint16_t** pointer, uint32_t* size) {
  const std::lock_guard lock(g_mutex);
  const auto it = find_block(index);
  if (it == g_reserved.end()) {
    *pointer = static_cast<uint16_t*>(kNotMapped);
    return -1;
  }
  *pointer = it->mapped;
  *size = it->size;
  return HL_OK;
}

int osc_axi_map(size_t size, size_t start, void** mapped) {
  if (g_mem_fd == -1) return HL_ERR_MEM_MAP;
  // Widened first: on the 32-bit board size_t would wrap.
  if (start < g_startRegion || uint64_t{start} + uint64_t{size} > region_end()) return HL_ERR_OUT_OF_RANGE;
  const long page = platform::page_size();
  // With 4096-byte pages a start of 0x1000080 leaves 128 and is refused; mmap takes page-aligned
  // offsets only.
  if (const long remainder = static_cast<long>(start % static_cast<size_t>(page)); remainder != 0) {
    hl_log::error("Error size. offset %% sysconf(_SC_PAGESIZE) = %ld  must be zero. sysconf(_SC_PAGESIZE) = %ld\n",
                  remainder, page);
    return HL_ERR_MEM_MAP;
  }
  *mapped = platform::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, g_mem_fd, static_cast<off_t>(start));
  if (*mapped == MAP_FAILED) {
    hl_log::error("Error osc_axi_map: %d\n", errno);
    return HL_ERR_MEM_MAP;
  }
  return HL_OK;
}

int osc_axi_unmap(size_t size, void** mapped) {
  if (g_mem_fd == -1 || !cmn_HoldsMapping(mapped)) return HL_ERR_MEM_UNMAP;
  if (platform::munmap(*mapped, size) != 0) return HL_ERR_MEM_UNMAP;
  *mapped = kNotMapped;
  return HL_OK;
}

bool axi_checkOverlapped(block_t block) {
  // Ends count as inside: after a window from 0x1000 to 0x2000, a new one starting at 0x2000 is
  // reported as overlapping.
  const auto inside = [](uint64_t at, const block_t& p) { return p.start <= at && at <= p.end; };
  return std::any_of(g_reserved.begin(), g_reserved.end(), [&block, &inside](const block_t& p) {
    // The first two tests find an end of the new block inside a listed one; the third finds a
    // listed one wholly enclosed by the new.
    return inside(block.start, p) || inside(block.end, p) || (block.start <= p.start && p.end <= block.end);
  });
}

bool axi_checkOverlapped(uint32_t start, uint32_t size) { return axi_checkOverlapped(make_block(start, size, 0)); }
