#pragma once
// On-chip temperature and supply rails of the XADC, and the auxiliary input I4,
// through the IIO sysfs files. Readings answer 0, 1 (no number in a file) or -1
// (a file cannot be opened); the temperature -1.0 on failure.

#include <cstdint>

int sens_GetValueFromFile(const char* path, uint32_t* value);
int sens_GetFValueFromFile(const char* path, float* value);
int GetTempValueRaw(uint32_t* raw, float* degrees);
float sens_GetCPUTemp(uint32_t* raw);
int GetValueRaw(const char* name, uint32_t* raw, float* volts);
int sens_GetPowerVCCINT(uint32_t* raw, float* volts);
int sens_GetPowerVCCAUX(uint32_t* raw, float* volts);
int sens_GetPowerVCCBRAM(uint32_t* raw, float* volts);
int sens_GetPowerVCCPINT(uint32_t* raw, float* volts);
int sens_GetPowerVCCPAUX(uint32_t* raw, float* volts);
int sens_GetPowerVCCDDR(uint32_t* raw, float* volts);
int AI4pinGetValueRaw(uint32_t* raw);
int sens_GetPowerI4(uint32_t* raw, float* value);
