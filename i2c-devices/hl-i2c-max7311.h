#pragma once
// The relay port expander driver. The input coupling, input attenuator and output
// gain relays are latching relays with two coils, driven by pin pairs of a 16-pin
// I2C port expander: a relay switches by a pulse on one pin of its pair, after
// which both pins are driven low again.
//
// Results: the switching and pin calls 0 or -1, initController 1 or 0.

#include <cstdint>
#include <string>

int hl_setAC_DC(int channel, int value);
int hl_setAttenuator(int channel, int value);
int hl_setGainOut(int channel, int value);
int hl_initController();
int hl_setSleepTime(int ms);
// 0 when the expander sits at 0x21; otherwise its time-out register, 255 when unreadable.
int hl_check();

int setPIN_GROUP(uint16_t mask, int value);
int setPIN_GROUP_EX(const char* device, uint8_t addr, uint16_t mask, int value);
int setPIN(uint16_t mask, int value);
int setPIN_EX(const char* device, uint8_t addr, uint16_t mask, int value);
int getPIN(uint16_t mask);
int getPIN_EX(const char* device, uint8_t addr, uint16_t mask);
int initController(const char* device, uint8_t addr);
int initControllerDefault();
// Pulse length in milliseconds; answers the length in force in microseconds.
int setSleepTime(int ms);
uint8_t getDefaultAddress();
std::string exec(const char* command);
