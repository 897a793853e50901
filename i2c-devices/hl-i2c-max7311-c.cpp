/*
 * Forwards each C-linkage call unchanged to its C++ counterpart.
 */
#include "hl-i2c-max7311-c.h"

#include "hl-i2c-max7311.h"

int hl_setAC_DC_C(int channel, int value) { return hl_setAC_DC(channel, value); }
int hl_setAttenuator_C(int channel, int value) { return hl_setAttenuator(channel, value); }
int hl_setGainOut_C(int channel, int value) { return hl_setGainOut(channel, value); }
int hl_initController_C(void) { return hl_initController(); }
// Answers microseconds, not 0 or -1: 20 gives 20000, and a refused 0 gives the length in force.
int hl_setSleepTime_C(int ms) { return hl_setSleepTime(ms); }
