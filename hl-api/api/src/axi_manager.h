#pragma once
// The reserved-memory manager: the one list of DMA windows that the generator and
// the acquisition reserve inside the region the device tree sets aside, each
// mapped from "/dev/mem" at its physical address and known by a 64-bit index.
//
// Windows belong to the manager: they are freed by index or, with the device, at
// process exit. Every entry point holds the manager's lock for its whole run.

#include <cstddef>
#include <cstdint>

// One reserved window. Ends are one past the last byte, kept in 64 bits so that
// no start and size can wrap around the 32-bit address space.
struct block_t {
  uint32_t start;
  uint64_t end;
  uint32_t size;
  uint64_t index;
  uint16_t* mapped;  // all ones while not mapped
};

// Reads the region and opens "/dev/mem" unless it is open: 0, or 2 when either
// fails. A call while open changes nothing.
int axi_initManager();
// Unmaps every window and closes the device: 0, or 3 when closing fails (the
// descriptor is gone all the same). Indices go on from where they were.
int axi_releaseManager();

// Reserves and maps [start, start + size). *index always receives a new index,
// also when the request is refused: -1 overlap with a listed window (touching ends
// count), 6 outside the region or start below 8, 4 or 6 from the mapper.
int axi_reserveMemory(uint32_t start, uint32_t size, uint64_t* index);
// 0, or -1 when no window has the index.
int axi_releaseMemory(uint64_t index);
// The window's mapping and size: 0; -1 with *pointer all ones (and *size as it
// was) when no window has the index.
int axi_getMapped(uint64_t index, uint16_t** pointer, uint32_t* size);

// The reserved region as the device tree gives it, without starting the manager.
int axi_getOSReservedRegion(uint32_t* start, uint32_t* size);

// Maps `size` bytes of physical memory at `start`, which must lie in the region
// and on a page boundary: 0; 4 device closed, start not page-aligned or mapping
// failed; 6 outside the region.
int osc_axi_map(size_t size, size_t start, void** mapped);
// 0, leaving *mapped all ones; 5 on any refusal or failure.
int osc_axi_unmap(size_t size, void** mapped);

// Whether a window overlaps a listed one, inclusive of touching ends.
bool axi_checkOverlapped(block_t block);
bool axi_checkOverlapped(uint32_t start, uint32_t size);
