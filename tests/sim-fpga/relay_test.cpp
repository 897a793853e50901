// The relay expander latches its relays: the position lasts after the pulse.
#include "hl-i2c-max7311-c.h"
#include "hltest.h"
#include "sim/board.h"
#include "sim/periph.h"

#include <gtest/gtest.h>

namespace {

using Pulse = int (*)(int, int);

// Runs one relay-driver call in a fresh process, which picks the expander's
// address for itself.
int pulse_in_child(Pulse call, int channel, int value) {
  // The driver's result is reduced to 0 or 1 because an exit status keeps only eight bits, so a
  // result such as 256 would otherwise look like success.
  return hltest::in_child([&] { return call(channel, value) == 0 ? 0 : 1; }).status;
}

// All steps run on one board, so the positions build up from step to step and the last three steps
// undo earlier ones.
TEST(LatchedRelays, EachPulseOfTheDriverLatchesItsPairAndTheProcessEndsWithoutLosingIt) {
  auto board = sim::board().model("BRISCA_KD_v1.1").build();
  sim::RelayPositions expected;
  EXPECT_EQ(board.relays(), expected) << "the boot leaves DC, 1:1, x1";
  struct Step {
    const char* name;
    Pulse call;
    int channel, value;
    void (*change)(sim::RelayPositions&);
  };
  // The driver counts channels from 1 and RelayPositions from 0, so channel 2 changes index 1. For
  // the attenuator, value 1 means 1:1 and sets lv, while 0 means 1:20 and clears it.
  const Step steps[] = {
      {"coupling 1 AC", hl_setAC_DC_C, 1, 1, [](sim::RelayPositions& r) { r.ac[0] = true; }},
      {"attenuator 2 1:20", hl_setAttenuator_C, 2, 0, [](sim::RelayPositions& r) { r.lv[1] = false; }},
      {"gain 1 x5", hl_setGainOut_C, 1, 1, [](sim::RelayPositions& r) { r.x5[0] = true; }},
      {"coupling 2 AC", hl_setAC_DC_C, 2, 1, [](sim::RelayPositions& r) { r.ac[1] = true; }},
      {"attenuator 1 1:20", hl_setAttenuator_C, 1, 0, [](sim::RelayPositions& r) { r.lv[0] = false; }},
      {"gain 2 x5", hl_setGainOut_C, 2, 1, [](sim::RelayPositions& r) { r.x5[1] = true; }},
      {"coupling 1 DC", hl_setAC_DC_C, 1, 0, [](sim::RelayPositions& r) { r.ac[0] = false; }},
      {"attenuator 2 1:1", hl_setAttenuator_C, 2, 1, [](sim::RelayPositions& r) { r.lv[1] = true; }},
      {"gain 1 x1", hl_setGainOut_C, 1, 0, [](sim::RelayPositions& r) { r.x5[0] = false; }},
  };
  for (const auto& s : steps) {
    ASSERT_EQ(pulse_in_child(s.call, s.channel, s.value), 0) << s.name;
    // The expected positions change by one relay per step and are compared whole, so a pulse that
    // also moved another relay would fail here.
    s.change(expected);
    EXPECT_EQ(board.relays(), expected) << s.name;
    const auto state = sim::i2c_chip_state(board, 0x20);
    EXPECT_EQ(state[0x02], 0) << s.name << ": both coils released";
    EXPECT_EQ(state[0x03], 0) << s.name;
  }
}

// With writes to the expander refused, the driver must report failure and the relay must stay. The
// same call then succeeds once the fault is cleared, which shows that the fault alone stopped it.
TEST(LatchedRelays, ANackedPulseLeavesThePosition) {
  auto board = sim::board().model("BRISCA_KD_v1.1").fault("i2c nack addr=0x20 read=0").build();
  EXPECT_NE(pulse_in_child(hl_setAC_DC_C, 1, 1), 0);
  EXPECT_EQ(board.relays(), sim::RelayPositions{});
  board.clear_faults();
  EXPECT_EQ(pulse_in_child(hl_setAC_DC_C, 1, 1), 0);
  EXPECT_TRUE(board.relays().ac[0]);
}

TEST(LatchedRelays, AReleaseThatFailsStillLeavesTheLatchedPosition) {
  // The skip lets the first write through, which drives the coil and moves the relay, and the
  // fault then hits the write that should release it. The call therefore fails although the
  // position has changed.
  auto board = sim::board().model("BRISCA_KD_v1.1").fault("i2c nack addr=0x20 read=0 skip=1").build();
  EXPECT_NE(pulse_in_child(hl_setGainOut_C, 2, 1), 0);
  EXPECT_TRUE(board.relays().x5[1]);
  EXPECT_EQ(sim::i2c_chip_state(board, 0x20)[0x03], 0x01) << "the coil stays driven";
}

TEST(LatchedRelays, TheExpanderOfARelayBoardStartsAsTheBootLeavesIt) {
  auto board = sim::board().model("BRISCA_KD_v1.0").build();
  const auto child = hltest::in_child([] { return hl_setGainOut_C(1, 1) == 0 ? 0 : 1; });
  ASSERT_EQ(child.status, 0);
  // The front of the log is the driver's first transfer, a read of output register 0x03, so it
  // shows the value the chip held before the driver changed anything.
  EXPECT_EQ(board.log("i2c").front(), "0x20 read-byte-data 0x03 -> 0x00") << "outputs low, not the power-on 0xff";
  const auto state = sim::i2c_chip_state(board, 0x20);
  EXPECT_EQ(state[0x06], 0x00) << "every pin an output";
  EXPECT_EQ(state[0x07], 0x00);
}

TEST(LatchedRelays, AStateOfRegistersOnlyReadsWithTheBootPositions) {
  // The state given here is ten bytes long: registers 0x00 to 0x08 and the pointer. Reading it
  // back after set_relays gives 18, as one position byte for each of the eight pin pairs follows.
  auto board = sim::board().model("BRISCA_KD_v1.1").build();
  // Pins 2 and 7 driven high: a registers-only state says nothing about latches.
  sim::set_i2c_chip_state(board, 0x20, {0x84, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00});
  EXPECT_EQ(board.relays(), sim::RelayPositions{});
  sim::RelayPositions set;
  set.ac = {true, true};
  board.set_relays(set);
  const auto state = sim::i2c_chip_state(board, 0x20);
  ASSERT_EQ(state.size(), 18u);
  // Setting the positions moves the latches without touching the output registers, so 0x84 is
  // still there although it was never what moved the relays.
  EXPECT_EQ(state[0x02], 0x84) << "the registers stay";
  EXPECT_EQ(board.relays(), set);
}

TEST(LatchedRelays, TheSignalPathReadsTheExpanderTheChipListNames) {
  sim::RelayPositions ac;
  ac.ac[0] = true;
  // The BRISCA_KD_v1.2 boards carry the expander at 0x21.
  auto board = sim::board().model("BRISCA_KD_v1.2").relays(ac).build();
  // An empty state means that the board has no chip at that address, so the positions read below
  // can only come from 0x21.
  EXPECT_FALSE(sim::i2c_chip_state(board, 0x21).empty());
  EXPECT_TRUE(sim::i2c_chip_state(board, 0x20).empty());
  EXPECT_EQ(board.relays(), ac);
}

}  // namespace
