// Masked register access and the register-block mapping helpers.
#include "common.h"
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"
#include "uio_traffic.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

// A marker that differs from the register values in the tables, so an output that still holds it
// was not written.
constexpr uint32_t kUntouched = 0xDEADBEEF;

void* const kAllOnes = MAP_FAILED;

// A register inside a mapped block, as every register the helpers reach: the
// simulated board refuses an access anywhere else.
class MappedRegister {
 public:
  MappedRegister() : board_(sim::board().build()) {
    fd_ = platform::open("/dev/uio/api", O_RDWR | O_SYNC);
    base_ = platform::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  }
  ~MappedRegister() {
    // After a failed mmap there is no block to unmap.
    if (base_ != MAP_FAILED) platform::munmap(base_, kSize);
    platform::close(fd_);
  }
  MappedRegister(const MappedRegister&) = delete;
  MappedRegister& operator=(const MappedRegister&) = delete;
  // The register at byte offset 0x40 of the block, which is word 16. The reference is valid as
  // long as the MappedRegister lives.
  volatile uint32_t& operator*() const { return static_cast<volatile uint32_t*>(base_)[0x40 / 4]; }

 private:
  static constexpr size_t kSize = 0x2000;
  sim::Board board_;
  int fd_ = -1;
  void* base_ = MAP_FAILED;
};

// One write with its full effect: the mask and value are given unshifted, while before and after
// are the whole 32-bit register, so damage to neighbouring bits shows up.
struct MaskedWrite {
  const char* what;
  uint32_t before;
  uint32_t value;
  uint32_t mask;
  uint32_t shift;
  int status;
  uint32_t after;
};

TEST(MaskedHelpers, WriteOnlyTheFieldAndRefuseValuesOutsideTheMask) {
  // In the accepted split-mask row, mask 0x5 shifted by 4 covers 0x50. Clearing those bits of
  // 0xFFFFFFFF leaves 0xFFFFFFAF, and adding 0x4 shifted to 0x40 gives 0xFFFFFFEF. Bit 5 lies
  // between the mask's bits and stays set.
  const MaskedWrite cases[] = {
      {"a value outside the mask is refused", 0x12345678, 0x10, 0x0F, 0, 6, 0x12345678},
      {"the mask is tested unshifted", 0x12345678, 0x10, 0x0F, 4, 6, 0x12345678},
      {"a value below a split mask but off its bits", 0x12345678, 0x2, 0x5, 0, 6, 0x12345678},
      {"a split mask replaces only its own bits", 0xFFFFFFFF, 0x4, 0x5, 4, 0, 0xFFFFFFEF},
      {"a value equal to the mask sets the whole field", 0xFFFFFF00, 0x0F, 0x0F, 0, 0, 0xFFFFFF0F},
      {"zero clears only the field", 0xFFFFFFFF, 0x00, 0xFF, 4, 0, 0xFFFFF00F},
      {"a shifted field replaces its bits", 0xAAAAAAAA, 0x5, 0xF, 8, 0, 0xAAAAA5AA},
      {"the top field", 0x0000FFFF, 0x8001, 0xFFFF, 16, 0, 0x8001FFFF},
  };
  const MappedRegister mapped;
  volatile uint32_t& reg = *mapped;
  for (const auto& c : cases) {
    reg = c.before;
    uint32_t written = kUntouched;
    EXPECT_EQ(cmn_SetShiftedValue(&reg, c.value, c.mask, c.shift, &written), c.status) << c.what;
    EXPECT_EQ(reg, c.after) << c.what;
    // The output reports the complete register value after a successful write, not just the field.
    // A refused call must leave it alone.
    EXPECT_EQ(written, c.status == 0 ? c.after : kUntouched) << c.what;
    // cmn_SetValue takes no shift, so the rows with shift 0 are run through it as well and must
    // give identical results.
    if (c.shift == 0) {
      volatile uint32_t& plain = reg;
      plain = c.before;
      written = kUntouched;
      EXPECT_EQ(cmn_SetValue(&plain, c.value, c.mask, &written), c.status) << c.what;
      EXPECT_EQ(plain, c.after) << c.what;
      EXPECT_EQ(written, c.status == 0 ? c.after : kUntouched) << c.what;
    }
  }
}

TEST(MaskedHelpers, ReadTheShiftedField) {
  const MappedRegister mapped;
  volatile uint32_t& reg = *mapped;
  // The mask is applied after shifting down, so callers pass it unshifted: 0xA5C3F00F shifted
  // right by 16 is 0xA5C3, and masking with 0xFF leaves 0xC3.
  reg = 0xA5C3F00F;
  uint32_t value = 0;
  EXPECT_EQ(cmn_GetValue(&reg, &value, 0xFF), 0);
  EXPECT_EQ(value, 0x0Fu);
  EXPECT_EQ(cmn_GetShiftedValue(&reg, &value, 0xFF, 16), 0);
  EXPECT_EQ(value, 0xC3u);
  EXPECT_EQ(cmn_GetShiftedValue(&reg, &value, 0x1, 31), 0);
  EXPECT_EQ(value, 1u);
}

// Both expected results start from before; after_unset is not the outcome of clearing the bits
// that the set call has just set.
struct BitsCase {
  const char* what;
  uint32_t before;
  uint32_t bits;
  uint32_t mask;
  int status;
  uint32_t after_set;
  uint32_t after_unset;
};

TEST(MaskedHelpers, SetAndClearBitsInsideTheMaskOnly) {
  // The split-mask row guards against comparing sizes: 0x2 is smaller than 0x5 but shares no bit
  // with it, so the test has to be on the bits outside the mask.
  const BitsCase cases[] = {
      {"bits inside the mask", 0x000000F0, 0x0000000C, 0x0F, 0, 0x000000FC, 0x000000F0},
      {"already set bits", 0x0000000F, 0x00000003, 0x0F, 0, 0x0000000F, 0x0000000C},
      {"a bit outside the mask is refused", 0x000000F0, 0x00000010, 0x0F, 6, 0x000000F0, 0x000000F0},
      {"a bit between a split mask's bits is refused", 0x000000F0, 0x00000002, 0x05, 6, 0x000000F0, 0x000000F0},
      {"an empty set changes nothing", 0x12345678, 0, 0, 0, 0x12345678, 0x12345678},
  };
  const MappedRegister mapped;
  volatile uint32_t& reg = *mapped;
  for (const auto& c : cases) {
    reg = c.before;
    EXPECT_EQ(cmn_SetBits(&reg, c.bits, c.mask), c.status) << c.what;
    EXPECT_EQ(reg, c.after_set) << c.what;
    // Put the register back, since the set call may have changed it.
    reg = c.before;
    EXPECT_EQ(cmn_UnsetBits(&reg, c.bits, c.mask), c.status) << c.what;
    EXPECT_EQ(reg, c.after_unset) << c.what;
  }
}

TEST(MaskedHelpers, AnswerWhetherEveryBitIsSet) {
  struct Case {
    const char* what;
    uint32_t value;
    uint32_t bits;
    uint32_t mask;
    int status;
    bool answer;
  };
  const Case cases[] = {
      {"an empty bit set is true", 0x0, 0x0, 0xF, 0, true},
      {"all bits set", 0xF5, 0x5, 0xF, 0, true},
      {"one bit missing", 0xF4, 0x5, 0xF, 0, false},
      {"bits outside the mask are refused, the answer untouched", 0xFF, 0x10, 0xF, 6, false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so an accepted call has to write it. In the
    // refused row it begins as true and must still be true afterwards.
    bool answer = !c.answer;
    EXPECT_EQ(cmn_AreBitsSet(c.value, c.bits, c.mask, &answer), c.status) << c.what;
    EXPECT_EQ(answer, c.status == 0 ? c.answer : !c.answer) << c.what;
  }
}

// A register the helpers must not touch: any read or write of it ends the child.
TEST(MaskedHelpers, RefusalsNeitherReadNorWriteTheRegister) {
  const auto child = hltest::in_child([] {
    // A page without access rights turns a stray read or write into a fatal signal. The plain
    // ::mmap is used because this page is no part of the simulated board.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 2;
    auto* reg = static_cast<volatile uint32_t*>(page);
    uint32_t written = kUntouched;
    bool answer = true;
    const bool refused = cmn_SetValue(reg, 0x10, 0x0F, &written) == 6 &&
                         cmn_SetShiftedValue(reg, 0x100, 0xFF, 8, &written) == 6 &&
                         cmn_SetBits(reg, 0x10, 0x0F) == 6 && cmn_UnsetBits(reg, 0x10, 0x0F) == 6 &&
                         cmn_AreBitsSet(0, 0x10, 0x0F, &answer) == 6;
    return refused && written == kUntouched && answer ? 0 : 1;
  });
  // When a signal ended the child, exited is false and status holds the signal number, which is
  // why the two are checked separately.
  EXPECT_TRUE(child.exited) << "a refused call touched the register (signal " << child.status << ")";
  EXPECT_EQ(child.status, 0);
}

TEST(RegisterTrace, StaysOnOnceSwitchedOn) {
  // The second enable would switch the trace off again if the call were a toggle. Running in a
  // child keeps the trace from staying on for the other tests.
  const auto child = hltest::in_child([] {
    if (cmn_isEnableDebugReg()) return 1;
    cmn_enableDebugReg();
    cmn_enableDebugReg();
    return cmn_isEnableDebugReg() ? 0 : 2;
  });
  EXPECT_EQ(child.status, 0);
}

using uio::closed;
using uio::mapped;
using uio::opened;
using uio::unmapped;

TEST(BlockMapping, MapsEachBlockOffsetToItsUioMapThroughTheSharedDescriptor) {
  auto board = sim::board().build();
  struct Block {
    uint32_t offset;
    uint32_t size;
    int map;
    uint32_t word;  // a register the block's model stores as written
  };
  // In these rows the map number is the offset divided by 0x100000. The word index counts 32-bit
  // registers, so word 2 is checked at byte 8.
  const Block blocks[] = {{0, 0x2000, 0, 1}, {0x100000, 0x30000, 1, 2}, {0x200000, 0x30000, 2, 1},
                          {0x400000, 0x30, 4, 1}, {0x500000, 0x20, 5, 1}};
  const auto child = hltest::in_child([&] {
    // The second cmn_Init must succeed without opening again; the expected traffic has one open
    // line. The same holds for the doubled cmn_Release at the end and the close line.
    if (cmn_Init() != 0 || cmn_Init() != 0) return 1;
    for (const auto& b : blocks) {
      void* mapped = nullptr;
      if (cmn_Map(b.size, b.offset, &mapped) != 0) return 2;
      auto* regs = static_cast<volatile uint32_t*>(mapped);
      // The map number is part of the written value, so a block mapped at the wrong place is
      // caught when the registers are compared in the parent.
      platform::reg_write(&regs[b.word], 0xB10C0000u + static_cast<uint32_t>(b.map));
      if (cmn_Unmap(b.size, &mapped) != 0 || mapped != nullptr) return 3;
    }
    return cmn_Release() == 0 && cmn_Release() == 0 ? 0 : 4;
  });
  ASSERT_EQ(child.status, 0) << child.err;
  for (const auto& b : blocks) {
    EXPECT_EQ(board.reg(b.map, 4 * b.word), 0xB10C0000u + static_cast<uint32_t>(b.map)) << b.map;
  }

  // One open, each block mapped and unmapped through that descriptor, one close.
  std::vector<std::string> expected{opened()};
  for (const auto& b : blocks) {
    expected.push_back(mapped(b.map, b.size));
    expected.push_back(unmapped(b.map, b.size));
  }
  expected.push_back(closed());
  EXPECT_EQ(uio::traffic(board), expected);
}

TEST(BlockMapping, RefusesWithoutTheSharedDescriptor) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([] {
    void* mapped = kAllOnes;
    // Without a descriptor the output is left alone, and the two calls give different statuses: 4
    // for mapping, 5 for unmapping.
    if (cmn_Map(0x30, 0x400000, &mapped) != 4 || mapped != kAllOnes) return 1;
    void* block = &mapped;  // any non-null pointer: the closed descriptor decides
    return cmn_Unmap(0x30, &block) == 5 && block == &mapped ? 0 : 2;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_TRUE(board.log("uio").empty());
}

TEST(BlockMapping, AFailedMappingLeavesTheAllOnesValueThatUnmapRefuses) {
  auto board = sim::board().fault("uio mmap map=4 errno=12").build();
  const auto child = hltest::in_child([] {
    if (cmn_Init() != 0) return 1;
    void* mapped = nullptr;
    // Unlike a call without a descriptor, a mapping that fails in mmap does write the output: the
    // null pointer becomes MAP_FAILED. Callers therefore can't test for null to detect the
    // failure.
    if (cmn_Map(0x30, 0x400000, &mapped) != 4 || mapped != kAllOnes) return 2;
    if (cmn_Unmap(0x30, &mapped) != 5 || mapped != kAllOnes) return 3;
    void* none = nullptr;
    void** all_ones_holder = reinterpret_cast<void**>(kAllOnes);
    // Three ways of having nothing to unmap: a null block, a null holder, and a holder whose own
    // address is all ones. The last two must be recognised before the holder is read.
    if (cmn_Unmap(0x30, &none) != 5 || cmn_Unmap(0x30, nullptr) != 5 || cmn_Unmap(0x30, all_ones_holder) != 5) return 4;
    return cmn_Release();
  });
  EXPECT_EQ(child.status, 0);
}

TEST(BlockMapping, AFailedUnmapKeepsThePointer) {
  auto board = sim::board().fault("uio munmap map=5 errno=22 times=1").build();
  const auto child = hltest::in_child([] {
    cmn_Init();
    void* mapped = nullptr;
    if (cmn_Map(0x20, 0x500000, &mapped) != 0) return 1;
    void* const kept = mapped;
    // The fault applies once, so the same call can be repeated. That works because the pointer is
    // cleared only after a successful unmap.
    if (cmn_Unmap(0x20, &mapped) != 5 || mapped != kept) return 2;
    if (cmn_Unmap(0x20, &mapped) != 0 || mapped != nullptr) return 3;
    return cmn_Release();
  });
  EXPECT_EQ(child.status, 0);
}

TEST(BlockMapping, OpenAndCloseFailuresGiveTheirStatuses) {
  {
    auto board = sim::board().fault("uio open errno=13").build();
    // A failed start leaves no descriptor behind, so the release has nothing to close and returns
    // 0.
    const auto child = hltest::in_child([] { return cmn_Init() == 2 && cmn_Release() == 0 ? 0 : 1; });
    EXPECT_EQ(child.status, 0);
  }
  {
    // The descriptor is gone after a failed close, so the next start opens anew.
    auto board = sim::board().fault("uio close errno=5 times=1").build();
    const auto child = hltest::in_child([] {
      if (cmn_Init() != 0 || cmn_Release() != 3) return 1;
      if (cmn_Release() != 0) return 2;
      void* mapped = nullptr;
      if (cmn_Init() != 0 || cmn_Map(0x30, 0x400000, &mapped) != 0) return 3;
      return cmn_Unmap(0x30, &mapped) == 0 && cmn_Release() == 0 ? 0 : 4;
    });
    EXPECT_EQ(child.status, 0);
    // The letters tell the two descriptors apart, which proves that the later mapping goes through
    // the newly opened one.
    EXPECT_EQ(uio::traffic(board), (std::vector<std::string>{opened('A'), closed('A'), opened('B'),
                                                             mapped(4, 0x30, 'B'), unmapped(4, 0x30), closed('B')}))
        << "a second open after the failed close";
  }
}

TEST(PrivateMapping, MapsAndReleasesThroughItsOwnDescriptor) {
  auto board = sim::board().build();
  // Byte offset 0x14 is word 5, the register the child reads through its mapping. The value is set
  // from outside, so reading it proves that the right block was mapped.
  board.set_reg(5, 0x14, 0x600D);
  const auto child = hltest::in_child([] {
    void* mapped = nullptr;
    int descriptor = -1;
    // No cmn_Init comes before this: the call opens a descriptor of its own and hands it to the
    // caller, who must give it back to cmn_ReleaseClose.
    if (cmn_InitMap(0x20, 0x500000, &mapped, &descriptor) != 0 || descriptor < 0) return 1;
    if (platform::reg_read(&static_cast<volatile uint32_t*>(mapped)[5]) != 0x600D) return 2;
    if (cmn_ReleaseClose(descriptor, 0x20, &mapped) != 0 || mapped != nullptr) return 3;
    return 0;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(uio::traffic(board), (std::vector<std::string>{opened(), mapped(5, 0x20), unmapped(5, 0x20), closed()}));
}

TEST(PrivateMapping, ReportsEachFailingStepAndClosesTheDescriptorAgain) {
  struct Case {
    std::vector<std::string> faults;
    int status;
    std::vector<std::string> traffic;  // nothing after a failed open, else the open and the close
  };
  // In the last row both the mapping and the cleanup close fail, and the status of the close, 3,
  // replaces the 4 of the mapping.
  const Case cases[] = {
      {{"uio open errno=2"}, 2, {}},
      {{"uio mmap map=5 errno=12"}, 4, {opened(), closed()}},
      {{"uio mmap map=5 errno=12", "uio close errno=5"}, 3, {opened(), closed()}},
  };
  for (const auto& c : cases) {
    auto builder = sim::board();
    for (const auto& rule : c.faults) builder.fault(rule);
    auto board = builder.build();
    const auto child = hltest::in_child([] {
      void* mapped = nullptr;
      int descriptor = -1;
      return cmn_InitMap(0x20, 0x500000, &mapped, &descriptor);
    });
    EXPECT_EQ(child.status, c.status) << c.faults.back();
    EXPECT_EQ(uio::traffic(board), c.traffic) << c.faults.back();
  }
}

TEST(PrivateMapping, ReleaseRefusesWhatWasNotMappedAndKeepsTheDescriptorOnAFailedUnmap) {
  auto board = sim::board().fault("uio munmap map=5 errno=22 times=1").build();
  const auto child = hltest::in_child([] {
    void* mapped = nullptr;
    int descriptor = -1;
    if (cmn_InitMap(0x20, 0x500000, &mapped, &descriptor) != 0) return 1;
    void* none = nullptr;
    void* all_ones = kAllOnes;
    // Each call has one unusable argument and must stop before munmap. Otherwise it could use up
    // the single injected fault, and the valid release that follows would succeed instead of
    // giving 5.
    if (cmn_ReleaseClose(-1, 0x20, &mapped) != 5 || cmn_ReleaseClose(descriptor, 0x20, &none) != 5 ||
        cmn_ReleaseClose(descriptor, 0x20, &all_ones) != 5 || cmn_ReleaseClose(descriptor, 0x20, nullptr) != 5) {
      return 2;
    }
    if (cmn_ReleaseClose(descriptor, 0x20, &mapped) != 5 || mapped == nullptr) return 3;
    // fcntl fails on a closed descriptor, so this proves that a failed unmap stops the release
    // before its close, leaving both block and descriptor for a second try.
    if (::fcntl(descriptor, F_GETFD) == -1) return 4;  // still open
    return cmn_ReleaseClose(descriptor, 0x20, &mapped) == 0 && mapped == nullptr ? 0 : 5;
  });
  EXPECT_EQ(child.status, 0);
}

TEST(PrivateMapping, AFailedCloseKeepsThePointer) {
  auto board = sim::board().fault("uio close errno=5").build();
  const auto child = hltest::in_child([] {
    void* mapped = nullptr;
    int descriptor = -1;
    if (cmn_InitMap(0x20, 0x500000, &mapped, &descriptor) != 0) return 1;
    // The block is unmapped before the close, and the pointer is cleared after both. A pointer
    // that is still set after status 3 is therefore no sign that the block can be used.
    return cmn_ReleaseClose(descriptor, 0x20, &mapped) == 3 && mapped != nullptr ? 0 : 2;
  });
  EXPECT_EQ(child.status, 0);
}

}  // namespace
