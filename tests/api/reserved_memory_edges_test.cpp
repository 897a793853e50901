// The reserved-memory manager's mapper and unmapper on their own, and a mapping
// of /dev/mem that fails: what each answers and what the device sees.
#include "axi_manager.h"
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

// Each case builds a simulated board, runs the calls in a child process, then checks the child's
// status against the board's devmem log, so that both the answer and the device traffic are
// covered. Status 100 means axi_initManager failed; other unexpected numbers tell which step went
// wrong. The mapper answers 4 until axi_initManager has run, and one address variable passes from
// osc_axi_map to osc_axi_unmap, which overwrites it.
constexpr std::uint32_t kRegion = 0x1000000;  // the default board's region: 16 MiB from here

std::vector<std::string> devmem(const sim::Board& board, const std::string& kind) {
  return hltest::starting_with(board.log("devmem"), kind + " ");
}

TEST(ReservedMemoryMapper, RefusesWhatLiesOutsideTheRegionWithoutMapping) {
  struct Case {
    const char* what;
    std::size_t size, start;
    int status;
  };
  const std::size_t page = static_cast<std::size_t>(platform::page_size());
  // With 4 KiB pages the wrapping case starts at 0x1FFF000. Adding 0xFF000000 gives 0x100FFF000,
  // which cut to 32 bits is 0x00FFF000, so a check of the end address alone would let it pass.
  const Case cases[] = {
      {"below the region", page, kRegion - page, 6},
      {"one byte past its end", 0x1000001, kRegion, 6},
      // On the 32-bit board a 32-bit start + size would wrap to below the region.
      {"a size that wraps 32 bits", 0xFF000000, kRegion + 0x1000000 - page, 6},
      {"the whole region", 0x1000000, kRegion, 0},
  };
  for (const auto& c : cases) {
    auto board = sim::board().build();
    const auto child = hltest::in_child([&c] {
      if (axi_initManager() != 0) return 100;
      void* mapped = nullptr;
      const int status = osc_axi_map(c.size, c.start, &mapped);
      // A success that hands back MAP_FAILED gets a status of its own, since 0 would hide it.
      if (status == 0 && mapped == MAP_FAILED) return 101;
      return status;
    });
    EXPECT_EQ(child.status, c.status) << c.what;
    EXPECT_EQ(devmem(board, "mmap").size(), c.status == 0 ? 1u : 0u) << c.what;
  }
}

TEST(ReservedMemoryMapper, AnswersFourBeforeTheDeviceIsOpen) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([] {
    void* mapped = nullptr;
    // The refused call must leave the null in place, so the unmap below sees a null window and
    // answers 5.
    if (osc_axi_map(0x1000, kRegion, &mapped) != 4 || mapped != nullptr) return 1;
    return osc_axi_unmap(0x1000, &mapped) == 5 ? 0 : 2;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_TRUE(board.log("devmem").empty());
}

TEST(ReservedMemoryMapper, AnUnmappedWindowIsLeftAllOnes) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([] {
    if (axi_initManager() != 0) return 100;
    void* mapped = nullptr;
    if (osc_axi_map(0x1000, kRegion, &mapped) != 0) return 1;
    if (osc_axi_unmap(0x1000, &mapped) != 0 || mapped != MAP_FAILED) return 2;
    // Neither an all-ones nor a null window is unmapped again.
    if (osc_axi_unmap(0x1000, &mapped) != 5) return 3;
    mapped = nullptr;
    if (osc_axi_unmap(0x1000, &mapped) != 5 || osc_axi_unmap(0x1000, nullptr) != 5) return 4;
    return 0;
  });
  EXPECT_EQ(child.status, 0) << child.err;
  // Four unmap calls follow the one mapping, and just the first may reach the device.
  EXPECT_EQ(devmem(board, "munmap").size(), 1u);
}

TEST(ReservedMemory, AFailedMappingIsLoggedTwiceAndNotListed) {
  // The fault strikes one mmap, so the first reservation fails and the repeat of the same range
  // can succeed.
  auto board = sim::board().fault("devmem mmap errno=12 times=1").build();
  const auto child = hltest::in_child([] {
    if (axi_initManager() != 0) return 100;
    std::uint64_t index = 0;
    if (axi_reserveMemory(kRegion, 0x1000, &index) != 4) return 1;
    std::uint16_t* mapped = nullptr;
    std::uint32_t size = 0;
    // Whatever index holds after the failed reservation, no mapping may be found under it.
    if (axi_getMapped(index, &mapped, &size) != -1) return 2;
    // The range is free again.
    return axi_reserveMemory(kRegion, 0x1000, &index);
  });
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:int osc_axi_map(size_t, size_t, void**)}(*) Error osc_axi_map: 12\n\n"
            "[E] {*:int axi_reserveMemory(uint32_t, uint32_t, uint64_t*)}(*) "
            "osc_axi_map(block.size,block.start,(void**)&block.mapped) returned \"Failed to map memory device.\"\n\n");
}

}  // namespace
