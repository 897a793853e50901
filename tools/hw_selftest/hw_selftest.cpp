// hw_selftest: the serial port and the SPI bus by loop-back, and the I2C EEPROM by
// writing and reading back; the exit status is 0 only when all three passed.
#include "options.h"
#include "selftests.h"

#include <cstdio>

int main(int argc, char** argv) {
  const bool verbose = cmdOptionExists(argv, argv + argc, "-v");
  if (verbose) std::printf("Start hl-hw api test\n");
  // One after the other: the operands of | would run in no fixed order.
  int result = testUart(verbose);
  result |= testSpi(verbose);
  result |= testI2C(verbose);
  if (verbose) std::printf("End hl-hw api test\n");
  return result;
}
