// The expander's pin pairs latch like the relays' two coils: one pin driven high
// as an output moves the relay, both pins alike leave it where it is.
#include "hl-i2c-max7311.h"
#include "hltest.h"
#include "sim/board.h"
#include "sim/periph.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// Coupling of channel 1: pin 2 latches AC, pin 3 DC.
constexpr std::uint16_t kAcPin = 0x0004;
constexpr std::uint16_t kDcPin = 0x0008;

// One pin write of the driver in a fresh process, which picks the expander's
// address for itself.
int set_pin_in_child(std::uint16_t mask, int value) {
  return hltest::in_child([&] { return setPIN(mask, value) == 0 ? 0 : 1; }).status;
}

TEST(RelayLatch, OnlyOnePinOfAPairDrivenHighMovesTheRelay) {
  auto board = sim::board().model("BRISCA_KD_v1.1").build();
  struct Step {
    const char* name;
    std::uint16_t mask;
    int value;
    bool ac;  // channel 1's coupling afterwards
  };
  const Step steps[] = {
      {"the AC pin alone", kAcPin, 1, true},
      {"both pins high after AC", kDcPin, 1, true},
      {"the DC pin alone", kAcPin, 0, false},
      {"both pins high after DC", kAcPin, 1, false},
      {"the AC pin alone again", kDcPin, 0, true},
      {"both pins low", kAcPin, 0, true},
  };
  for (const auto& s : steps) {
    ASSERT_EQ(set_pin_in_child(s.mask, s.value), 0) << s.name;
    const sim::RelayPositions now = board.relays();
    EXPECT_EQ(now.ac[0], s.ac) << s.name;
    EXPECT_FALSE(now.ac[1]) << s.name << ": the other channel's pair stays";
    EXPECT_EQ(now.lv, (std::array<bool, 2>{true, true})) << s.name;
  }
}

TEST(RelayLatch, APinConfiguredAsAnInputDrivesNoCoil) {
  auto board = sim::board().model("BRISCA_KD_v1.1").build();
  // Registers 0x00-0x08 and the pointer with pin 2 an input, then the positions
  // DC, 1:1, x1 of pairs 0/1 .. 14/15.
  std::vector<std::uint8_t> state{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00,
                                  0, 0, 1, 1, 0, 0, 0, 0};
  sim::set_i2c_chip_state(board, 0x20, state);
  ASSERT_EQ(set_pin_in_child(kAcPin, 1), 0);
  EXPECT_EQ(sim::i2c_chip_state(board, 0x20)[0x02], kAcPin) << "the output latch is set";
  EXPECT_FALSE(board.relays().ac[0]) << "but nothing drives the coil";
}

}  // namespace
