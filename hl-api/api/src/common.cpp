/*
 * Opens the register device, maps FPGA blocks through it and gives masked read and write access to
 * their registers. cmn_Init opens a shared descriptor that cmn_Map and cmn_Unmap depend on until
 * cmn_Release closes it, while cmn_InitMap and cmn_ReleaseClose pair a mapping with a descriptor
 * of its own, which is how cmn_printRegset works without a start. The remaining functions read the
 * reserved region from the device tree, hold the register-trace switch and turn API indices into
 * calibration selectors.
 */
#include "common.h"

#include "hl_log.h"
#include "hl_platform.h"

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>

namespace {

constexpr const char* kRegisterDevice = "/dev/uio/api";
constexpr const char* kReservedMemoryNode = "/sys/firmware/devicetree/base/reserved-memory/buffer@1000000/reg";

// The UIO device exposes FPGA block n (1 MiB apart) as its map n, selected by
// the mmap offset n × page size.
constexpr uint32_t kBlockShift = 20;

// -1 means closed. cmn_Unmap refuses in that state, so blocks have to be unmapped before
// cmn_Release.
int fd = -1;
bool g_DebugReg = false;

int open_register_device() { return platform::open(kRegisterDevice, O_RDWR | O_SYNC); }

int map_block(int descriptor, uint32_t size, uint32_t offset, void** mapped) {
  // Block offset 0x500000 shifts down to 5, which with 4096-byte pages gives the mmap offset
  // 0x5000. The low 20 bits of the offset are dropped, so it should name the start of a block.
  const off_t map_offset = static_cast<off_t>(offset >> kBlockShift) * platform::page_size();
  *mapped = platform::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, map_offset);
  return *mapped == MAP_FAILED ? HL_ERR_MEM_MAP : HL_OK;
}

}  // namespace

int cmn_Init() {
  // Repeated calls share the descriptor and are not counted: a single cmn_Release closes it for
  // every caller.
  if (fd != -1) return HL_OK;
  fd = open_register_device();
  return fd == -1 ? HL_ERR_MEM_OPEN : HL_OK;
}

int cmn_Release() {
  if (fd == -1) return HL_OK;
  const int result = platform::close(fd);
  // Linux frees the descriptor even when close reports an error; keeping the
  // number would let a later start-up map through whatever reuses it.
  fd = -1;
  return result == 0 ? HL_OK : HL_ERR_MEM_CLOSE;
}

int cmn_Map(uint32_t size, uint32_t offset, void** mapped) {
  if (fd == -1) return HL_ERR_MEM_MAP;
  return map_block(fd, size, offset, mapped);
}

int cmn_Unmap(uint32_t size, void** mapped) {
  if (fd == -1 || !cmn_HoldsMapping(mapped)) return HL_ERR_MEM_UNMAP;
  if (platform::munmap(*mapped, size) == -1) return HL_ERR_MEM_UNMAP;
  *mapped = nullptr;
  return HL_OK;
}

int cmn_InitMap(uint32_t size, uint32_t offset, void** mapped, int* descriptor) {
  *descriptor = open_register_device();
  if (*descriptor == -1) return HL_ERR_MEM_OPEN;
  if (map_block(*descriptor, size, offset, mapped) == HL_OK) return HL_OK;
  // After a failed mapping the private descriptor is closed here, so the caller must not use the
  // number left in *descriptor. A failing close takes the place of the mapping error in the
  // answer.
  return platform::close(*descriptor) == 0 ? HL_ERR_MEM_MAP : HL_ERR_MEM_CLOSE;
}

int cmn_ReleaseClose(int descriptor, uint32_t size, void** mapped) {
  if (descriptor == -1 || !cmn_HoldsMapping(mapped)) return HL_ERR_MEM_UNMAP;
  if (platform::munmap(*mapped, size) == -1) return HL_ERR_MEM_UNMAP;
  // *mapped is nulled only when both the unmap and the close succeed.
  if (platform::close(descriptor) != 0) return HL_ERR_MEM_CLOSE;
  *mapped = nullptr;
  return HL_OK;
}

int cmn_GetReservedMemory(uint32_t* start, uint32_t* size) {
  *start = 0;
  *size = 0;
  platform::Stream node(platform::fopen(kReservedMemoryNode, "r"));
  if (!node) {
    std::fprintf(stderr, "[FATAL ERROR] Error open: %s\n", kReservedMemoryNode);
    return HL_ERR_MEM_OPEN;
  }
  std::array<uint8_t, 8> words{};
  const std::size_t got = std::fread(words.data(), 1, words.size(), node.get());
  // The close stands first in the test so that it runs however much was read. release() gives up
  // ownership, so the stream is not closed a second time on return.
  if (std::fclose(node.release()) != 0 || got < words.size()) return HL_ERR_MEM_OPEN;
  // Device-tree cells are big-endian.
  const auto big_endian = [&words](std::size_t at) {
    // Bytes 01 00 00 00 give 0x01000000. Each byte is widened to uint32_t first, because shifting
    // a promoted int by 24 could reach its sign bit.
    return uint32_t{words[at]} << 24 | uint32_t{words[at + 1]} << 16 | uint32_t{words[at + 2]} << 8 | words[at + 3];
  };
  *start = big_endian(0);
  *size = big_endian(4);
  return HL_OK;
}

int cmn_printRegset(uint32_t size, uint32_t offset, std::span<const cmn_RegLine> lines) {
  // The register printers show the FPGA's physical addresses.
  constexpr uint32_t kRegisterBase = 0x40000000;
  void* mapped = nullptr;
  int descriptor = -1;
  if (const int status = cmn_InitMap(size, offset, &mapped, &descriptor); status != HL_OK) return status;
  const auto* words = static_cast<const volatile uint32_t*>(mapped);
  for (const auto& line : lines) {
    // Line offsets are in bytes, so 0x0C reads word 3. The register is read once and its fields
    // are cut from that value, which keeps them consistent with the line printed above them.
    const uint32_t value = platform::reg_read(&words[line.offset / 4]);
    std::printf("%-25s\t0x%X = 0x%08X (%d)\n", line.name, kRegisterBase + offset + line.offset, value,
                static_cast<int>(value));
    for (const auto& field : line.fields) {
      // The mask applies after the shift: 0x00120034 with shift 16 and mask 0xFFFF shows 0x12.
      const uint32_t bits = (value >> field.shift) & field.mask;
      std::printf(" - %-39s = 0x%08X (%d)\n", field.name, bits, static_cast<int>(bits));
    }
  }
  return cmn_ReleaseClose(descriptor, size, &mapped);
}

int cmn_GetShiftedValue(volatile uint32_t* field, uint32_t* value, uint32_t mask, uint32_t bitsToShift) {
  *value = (platform::reg_read(field) >> bitsToShift) & mask;
  return HL_OK;
}

int cmn_GetValue(volatile uint32_t* field, uint32_t* value, uint32_t mask) {
  return cmn_GetShiftedValue(field, value, mask, 0);
}

int cmn_SetShiftedValue(volatile uint32_t* field, uint32_t value, uint32_t mask, uint32_t bitsToShift,
                        uint32_t* settedValue) {
  // A refusal returns before *settedValue is written, leaving it as the caller had it.
  if (value & ~mask) return HL_ERR_OUT_OF_RANGE;
  // Replaces only the field's bits. Value 0x5, mask 0xF and shift 4 turn an old 0xAB into 0x5B.
  // *settedValue receives this computed word, not one read back from the register.
  const uint32_t word = (platform::reg_read(field) & ~(mask << bitsToShift)) | (value << bitsToShift);
  *settedValue = word;
  platform::reg_write(field, word);
  return HL_OK;
}

int cmn_SetValue(volatile uint32_t* field, uint32_t value, uint32_t mask, uint32_t* settedValue) {
  return cmn_SetShiftedValue(field, value, mask, 0, settedValue);
}

int cmn_SetBits(volatile uint32_t* field, uint32_t bits, uint32_t mask) {
  if (bits & ~mask) return HL_ERR_OUT_OF_RANGE;
  // Bits already set in the register stay set; clearing them is left to cmn_UnsetBits.
  platform::reg_write(field, platform::reg_read(field) | bits);
  return HL_OK;
}

int cmn_UnsetBits(volatile uint32_t* field, uint32_t bits, uint32_t mask) {
  if (bits & ~mask) return HL_ERR_OUT_OF_RANGE;
  platform::reg_write(field, platform::reg_read(field) & ~bits);
  return HL_OK;
}

int cmn_AreBitsSet(uint32_t field, uint32_t bits, uint32_t mask, bool* result) {
  if (bits & ~mask) return HL_ERR_OUT_OF_RANGE;
  *result = (field & bits) == bits;
  return HL_OK;
}

void cmn_enableDebugReg() { g_DebugReg = true; }

bool cmn_isEnableDebugReg() { return g_DebugReg; }

// The tests are unsigned, so negative values are refused with the rest.

hl_channel_calib_t convertCh(hl_channel_t ch) {
  if (static_cast<unsigned>(ch) > 3) hl_log::fatal("Convert from %d", ch);
  // The number carries over unchanged, so both enumerations have to count the channels alike.
  return static_cast<hl_channel_calib_t>(ch);
}

hl_channel_t convertChFromIndex(uint8_t index) {
  if (index > 3) hl_log::fatal("Convert from %d", index);
  return static_cast<hl_channel_t>(index);
}

hl_channel_calib_t convertPINCh(hl_apin_t pin) {
  if (static_cast<unsigned>(pin) > 7) hl_log::fatal("Convert from PIN %d", pin);
  // Pins 4 to 7 fold onto the same selectors as 0 to 3; pin 5 gives 1.
  return static_cast<hl_channel_calib_t>(pin % 4);
}

hl_acq_ac_dc_mode_calib_t convertPower(hl_acq_ac_dc_mode_t mode) {
  if (static_cast<unsigned>(mode) > 1) hl_log::fatal("Convert from %d", mode);
  // Only 0 and 1 get here, and they keep their number in the calibration enumeration.
  return static_cast<hl_acq_ac_dc_mode_calib_t>(mode);
}
