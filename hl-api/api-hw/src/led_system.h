#pragma once
// The system LEDs: the MMC activity and heartbeat LEDs through their LED-class
// trigger files, and the Ethernet LEDs through a register of the PHY of "eth0".
// Every call answers 0 or 16.

#include <cstdint>
#include <string>

int GetValueFromFile(const char* path, std::string& text);
int SetValueToFile(const char* path, const char* text);

int led_GetMMCState(bool* enable);
int led_SetMMCState(bool enable);
int led_GetHeartBeatState(bool* enable);
int led_SetHeartBeatState(bool enable);
int led_GetEthState(bool* state);
int led_SetEthState(bool state);

struct eth_phy_t {
  char name[16];
  uint16_t phy;
  uint16_t reg;
};

int phy_op(const eth_phy_t& phy, uint16_t* value, unsigned long request);
int phy_read(uint16_t* value);
int phy_write(uint16_t value);
