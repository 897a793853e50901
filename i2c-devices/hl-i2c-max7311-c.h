#pragma once
/* Relay switching for the generator and the acquisition: channel selector 1 or 2,
 * results 0 or -1 (hl_initController_C: 1 or 0). */

#ifdef __cplusplus
extern "C" {
#endif

int hl_setAC_DC_C(int channel, int value);
int hl_setAttenuator_C(int channel, int value);
int hl_setGainOut_C(int channel, int value);
int hl_initController_C(void);
int hl_setSleepTime_C(int ms);

#ifdef __cplusplus
}
#endif
