// The peripheral library's status texts and version text.
#include "hl_hw.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Pins the exact strings the library hands to its callers. A table pairs status codes with their
// texts; the first test walks that table, then probes the integers around it for the fallback
// text. The second test holds the version text to the build macros and to one stable address.
struct StatusText {
  int code;
  const char* text;
};

// The comparison is exact, so the leading space in the I2C write text is part of what callers
// receive.
constexpr StatusText kTexts[] = {
    {HL_HW_OK, "OK"},
    {HL_HW_ERR_ALLOC, "Bad alloc."},
    {HL_HW_ERR_UART_TIMEOUT, "Timeout read from uart."},
    {HL_HW_ERR_PARAMETER, "Invalid parameter value."},
    {HL_HW_ERR_UNSUPPORTED, "Unsupported Feature."},
    {HL_HW_ERR_UART_INIT, "Failed to init uart."},
    {HL_HW_ERR_UART_READ, "Failed read from uart."},
    {HL_HW_ERR_UART_WRITE, "Failed write to uart."},
    {HL_HW_ERR_UART_SET_SETTINGS, "Failed set settings to uart."},
    {HL_HW_ERR_UART_GET_SETTINGS, "Failed get settings from uart."},
    {HL_HW_ERR_SPI_INIT, "Failed to init SPI."},
    {HL_HW_ERR_SPI_GET_SETTINGS, "Failed get settings from SPI."},
    {HL_HW_ERR_SPI_SET_SETTINGS, "Failed set settings to SPI."},
    {HL_HW_ERR_SPI_READ_WRITE, "Failed SPI read/write."},
    {HL_HW_ERR_SPI_NO_MESSAGE, "Failed SPI message not init."},
    {HL_HW_ERR_SPI_INDEX, "Failed index SPI message out of range."},
    {HL_HW_ERR_I2C_INIT, "Failed to init I2C."},
    {HL_HW_ERR_I2C_READ, "Failed to read from I2C."},
    {HL_HW_ERR_I2C_WRITE, " Failed to write to I2C."},
    {HL_HW_ERR_I2C_SLAVE, "Failed to set slave mode for I2C."},
    {HL_HW_ERR_I2C_NULL_BUFFER, "Failed I2C. Buffer is NULL."},
};

TEST(PeripheralStatusTexts, EveryDefinedCodeHasItsTextAndAllOthersReadUnknownError) {
  std::set<int> defined;
  for (const auto& [code, text] : kTexts) {
    EXPECT_STREQ(hl_HwGetError(code), text) << code;
    defined.insert(code);
  }
  // Covers 601 integers, negative ones included. A code in this range that gains a text in the
  // library but no row in the table fails here.
  for (int code = -300; code <= 300; ++code) {
    if (!defined.count(code)) {
      EXPECT_STREQ(hl_HwGetError(code), "Unknown error") << code;
    }
  }
}

TEST(PeripheralVersion, IsTheReleaseAndBuildTagInOneBufferKeptByTheLibrary) {
  const char* first = hl_HwGetVersion();
  EXPECT_STREQ(first, HL_RELEASE_VERSION " (" HL_BUILD_TAG ")");
  // Copied before the second call, so a buffer rewritten in place with other characters is noticed
  // even though the pointer stays equal.
  const std::string text = first;
  EXPECT_EQ(hl_HwGetVersion(), first);
  EXPECT_EQ(std::string(first), text);
}

}  // namespace
