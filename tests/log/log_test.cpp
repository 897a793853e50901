/*
 * Checks the text the logger writes to standard error by running reports in a child process and
 * comparing what the child printed. The global functions at the top serve as callers, because a
 * log line names the function that reported it, so their signatures are part of the expected text.
 * The child also keeps a fatal report, which ends its process, from ending the test run. Only the
 * name shortening is called directly.
 */
#include "hl_log.h"
#include "hltest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Shaped like the library's entry points, so the signature field can be checked.
int hl_Release() {
  hl_log::error("%s returned \"%s\"", "ams_Release()", "Failed to unmap memory device.");
  return 0;
}

int axi_reserveMemory(uint32_t, uint32_t, uint64_t*) {
  hl_log::warning("value 0x%X", 0x2Au);
  return 0;
}

int uart_Init() {
  hl_log::error_bare("Failed to open UART.");
  return 25;
}

// No return statement is needed because fatal does not come back; it ends the process.
uint32_t cmn_convertToCnt(float, uint8_t, float, bool, double, int32_t) {
  hl_log::fatal("convertToCnt devide by zero");
}

namespace {

TEST(LogLines, CarryTheSignatureOrTheBareName) {
  const auto child = hltest::in_child([] {
    hl_Release();
    axi_reserveMemory(0, 0, nullptr);
    uart_Init();
    return 0;
  });
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:int hl_Release()}(*) ams_Release() returned \"Failed to unmap memory device.\"\n"
            "[W] {*:int axi_reserveMemory(uint32_t, uint32_t, uint64_t*)}(*) value 0x2A\n"
            "[E] {*:uart_Init}(*) Failed to open UART.\n");
  // Checked on the raw text, since masking replaces the file and line fields with a star.
  EXPECT_NE(child.err.find("{log_test.cpp:"), std::string::npos) << "the file field is the base name";
  EXPECT_EQ(child.out, "");
}

TEST(LogLines, FatalCheckEndsTheProcessWithStatusOne) {
  const auto child = hltest::in_child([] {
    // The lambda would return 0, so status 1 can only come from the fatal report.
    cmn_convertToCnt(1, 14, 0, true, 0, 0);
    return 0;
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(hltest::mask_log(child.err),
            "Fatal error at line *, file *:uint32_t cmn_convertToCnt(float, uint8_t, float, bool, double, int32_t) "
            "convertToCnt devide by zero\n");
}

TEST(LogLines, NameTheSourceLineOfTheReport) {
  struct Case {
    void (*report)();
    int line;  // where report writes its line
    const char* before;
    const char* after;  // the texts around the line number
  };
  // Each lambda and its __LINE__ must stay on one source line, or the expected number no longer
  // matches.
  const Case cases[] = {
      {[] { hl_log::error("e"); }, __LINE__, "}(", ") e\n"},
      {[] { hl_log::warning("w"); }, __LINE__, "}(", ") w\n"},
      {[] { hl_log::fatal("f"); }, __LINE__, "Fatal error at line ", ", file log_test.cpp:"},
  };
  for (const auto& c : cases) {
    const auto child = hltest::in_child([&c] {
      c.report();
      return 0;
    });
    const std::string expected = c.before + std::to_string(c.line) + c.after;
    EXPECT_NE(child.err.find(expected), std::string::npos) << expected << " in " << child.err;
  }
}

TEST(LogLines, MessagesAreBoundedAndNeverUsedAsFormats) {
  const auto child = hltest::in_child([] {
    const std::string long_text(3000, 'x');
    hl_log::error("%s", long_text.c_str());
    // Without arguments the text is printed as it stands; treated as a format, %s and %n would use
    // arguments that were never passed.
    hl_log::error("100%s and %n are text here");
    return 0;
  });
  const auto lines = hltest::lines(child.err);
  ASSERT_EQ(lines.size(), 2u);
  const auto message = lines[0].substr(lines[0].find(") ") + 2);
  EXPECT_EQ(message.size(), 1023u);
  EXPECT_TRUE(lines[1].ends_with(" 100%s and %n are text here"));
}

TEST(LogLines, BareNamesDropReturnTypesParametersAndScopes) {
  struct Case {
    const char* signature;
    const char* bare;
  };
  // A name without parentheses or a return type comes back unchanged, and a pointer's star goes
  // with the return type.
  for (const auto& c : {Case{"int uart_Init()", "uart_Init"}, Case{"int i2c_InitDevice(char*, uint8_t)", "i2c_InitDevice"},
                        Case{"char* hl_HwGetVersion()", "hl_HwGetVersion"},
                        Case{"int mcp47x6::readConfig(int)", "readConfig"}, Case{"plain", "plain"}}) {
    EXPECT_EQ(hl_log::bare_name(c.signature), c.bare) << c.signature;
  }
}

}  // namespace
