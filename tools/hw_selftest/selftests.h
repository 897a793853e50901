#pragma once
// The three tests of hw_selftest. Each gives 0 when everything passed, else -1 or
// the status of the check that failed, so that their bitwise or is 0 only when all
// three passed.

// Loop-back transfers over the serial port at every setting, then a read that
// must time out.
int testUart(bool verbose);
// The SPI message-set answers, then loop-back transfers at every mode, state, bit
// order and speed.
int testSpi(bool verbose);
// A pattern written to the EEPROM at 0x51 on "/dev/i2c-0" and read back.
int testI2C(bool verbose);

// The serial and SPI loop-backs send the same text.
inline constexpr char kLoopBackText[] = "TEST string || TEST string || TEST string";
inline constexpr int kLoopBackLength = sizeof kLoopBackText - 1;
