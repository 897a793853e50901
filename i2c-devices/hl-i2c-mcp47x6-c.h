#pragma once
/* The external trigger level, set and read in volts through the trigger-level DAC
 * at 0x60 on "/dev/i2c-0". Results: 0 success, 2 the DAC could not be read, 3 it
 * could not be written; -1 for a level that is not a number. */

#ifdef __cplusplus
extern "C" {
#endif

int hl_setExtTriggerLevel(float voltage);
int hl_getExtTriggerLevel(float* voltage);

#ifdef __cplusplus
}
#endif
