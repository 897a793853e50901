// The system LEDs: LED-class trigger files and the Ethernet PHY's LED register.
#include "hl_hw.h"
#include "hltest.h"
#include "periph_testing.h"
#include "sim/board.h"
#include "sim/periph.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using periph_testing::Lines;

// Checks the getters and setters of the system LEDs against simulated trigger files and a
// simulated PHY register. The two class LEDs share one table, so the same read and switch tests
// run over both: an LED counts as on when its own trigger is the active one, and switching off
// selects "none". The Ethernet LED goes through register 0x1B instead, where any set bit reads as
// on. Failures on either path answer 16, but the trigger-file refusal is silent while PHY errors
// are logged.
struct ClassLed {
  const char* led;
  const char* on;
  int (*get)(bool*);
  int (*set)(bool);
};

constexpr ClassLed kLeds[] = {
    {"led8", "mmc0", hl_GetLEDMMCState, hl_SetLEDMMCState},
    {"led9", "heartbeat", hl_GetLEDHeartBeatState, hl_SetLEDHeartBeatState},
};

TEST(ClassLeds, ReadOnWhenTheirTriggerIsTheBracketedOne) {
  auto board = sim::board().config(sim::kLedTriggers, "timer mmc0 heartbeat").build();
  for (const auto& led : kLeds) {
    struct Case {
      const char* active;
      bool on;
    };
    // The trigger that means on for one LED must read as off for the other, so a getter cannot
    // accept just any active trigger.
    const char* other = std::string(led.on) == "mmc0" ? "heartbeat" : "mmc0";
    for (const Case c : {Case{led.on, true}, Case{"none", false}, Case{"timer", false}, Case{other, false}}) {
      sim::set_led_trigger(board, led.led, c.active);
      // Starts opposite to the expected answer, so a getter that returns 0 without storing a
      // result fails.
      bool on = !c.on;
      EXPECT_EQ(led.get(&on), 0) << led.led << " " << c.active;
      EXPECT_EQ(on, c.on) << led.led << " " << c.active;
    }
  }
}

TEST(ClassLeds, ALongTriggerListCannotHideTheActiveTrigger) {
  std::string many;
  // Ten names of 10 characters and seventy of 11, spaces included, put 870 characters in front of
  // mmc0.
  for (int i = 0; i < 80; ++i) many += "trigger-" + std::to_string(i) + " ";
  auto board = sim::board().config(sim::kLedTriggers, many + "mmc0").build();
  sim::set_led_trigger(board, "led8", "mmc0");
  bool on = false;
  EXPECT_EQ(hl_GetLEDMMCState(&on), 0);
  EXPECT_TRUE(on) << "[mmc0] comes after more than 512 characters";
}

TEST(ClassLeds, SwitchingWritesTheTriggerNameOrNone) {
  auto board = sim::board().build();
  for (const auto& led : kLeds) {
    EXPECT_EQ(led.set(false), 0) << led.led;
    EXPECT_EQ(sim::led_trigger(board, led.led), "none");
    EXPECT_EQ(led.set(true), 0) << led.led;
    EXPECT_EQ(sim::led_trigger(board, led.led), led.on);
  }
}

TEST(ClassLeds, ATriggerTheKernelRefusesOrAMissingLedAnswers16) {
  // Offers neither mmc0 nor heartbeat, so switching on is refused, while "none" can still be
  // written.
  auto board = sim::board().config(sim::kLedTriggers, "timer").build();
  const auto child = hltest::in_child([] { return hl_SetLEDMMCState(true); });
  EXPECT_EQ(child.status, 16) << "the refusal of the write is not success";
  EXPECT_EQ(child.err, "");
  // The refused write leaves the earlier trigger in force.
  EXPECT_EQ(sim::led_trigger(board, "led8"), "mmc0");
  EXPECT_EQ(hl_SetLEDHeartBeatState(false), 0);
  sim::remove_led(board, "led9");
  bool on = false;
  EXPECT_EQ(hl_GetLEDHeartBeatState(&on), 16);
  EXPECT_EQ(hl_SetLEDHeartBeatState(true), 16);
}

// The socket is kept for the process once made: only a process that never made
// one shows the retry.
const hltest::FreshProcess kTwoLedWrites("two Ethernet LED writes", [](const std::string&) {
  // Packs both statuses into one number, as the process returns a single value.
  return hl_SetLEDEthState(true) * 1000 + hl_SetLEDEthState(true);
});

TEST(EthernetLeds, ASocketThatCouldNotBeCreatedIsTriedAgainNextTime) {
  auto board = sim::board().fault("phy socket errno=24 times=1").build();
  const auto child = kTwoLedWrites.run();
  // An exit status keeps 8 bits: 16 * 1000 is 16000, which leaves 128. Two failures would give
  // 16016 and leave 144, so the retry is still told apart.
  EXPECT_EQ(child.status % 256, (16 * 1000) % 256);
  EXPECT_EQ(hltest::mask_log(child.err), "[E] {*:phy_write}(*) phy_write (-1)\n");
  // The register holds the on value, so the retry really reached the PHY.
  EXPECT_EQ(sim::phy_register(board, 0x1B), 0x0F00);
}

TEST(EthernetLeds, AreRegister0x1bOfPhy1OnEth0) {
  auto board = sim::board().build();
  EXPECT_EQ(hl_SetLEDEthState(true), 0);
  EXPECT_EQ(sim::phy_register(board, 0x1B), 0x0F00);
  bool on = false;
  EXPECT_EQ(hl_GetLEDEthState(&on), 0);
  EXPECT_TRUE(on);
  EXPECT_EQ(hl_SetLEDEthState(false), 0);
  // The variable is still true from the read above, so the getter has to clear it.
  EXPECT_EQ(hl_GetLEDEthState(&on), 0);
  EXPECT_FALSE(on);
  EXPECT_EQ(board.log("mii"), (Lines{"write 1 0x1b 0x0f00", "read 1 0x1b -> 0x0f00", "write 1 0x1b 0x0000",
                                     "read 1 0x1b -> 0x0000"}));
}

TEST(EthernetLeds, ReadOnForAnyBitOfTheRegister) {
  auto board = sim::board().build();
  // Includes bits outside the 0x0F00 that the setter writes; a getter comparing with that value
  // would miss them.
  for (const std::uint16_t value : {0x0001, 0x0100, 0x8000, 0x0F00, 0x0000}) {
    sim::set_phy_register(board, 0x1B, value);
    bool on = value == 0;
    EXPECT_EQ(hl_GetLEDEthState(&on), 0) << value;
    EXPECT_EQ(on, value != 0) << value;
  }
}

TEST(EthernetLeds, APhyRequestTheInterfaceRefusesAnswers16WithItsNegativeError) {
  auto board = sim::board()
                   .fault("phy ioctl request=0x8949 errno=95")
                   .fault("phy ioctl request=0x8948 errno=19")
                   .build();
  const auto child = hltest::in_child([] {
    bool on = true;
    // The && keeps the write before the read, which fixes the order of the two log lines. The last
    // term requires a failed read to leave the caller's value at true.
    return hl_SetLEDEthState(true) == 16 && hl_GetLEDEthState(&on) == 16 && on ? 0 : 1;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(hltest::mask_log(child.err), "[E] {*:phy_write}(*) phy_write (-95)\n"
                                         "[E] {*:phy_read}(*) phy_read (-19)\n");
  // The refused write changed nothing in the register.
  EXPECT_EQ(sim::phy_register(board, 0x1B), 0);
}

}  // namespace
