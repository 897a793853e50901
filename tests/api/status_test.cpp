// The failed-step line as every unit of the board API writes it, file and line
// fields included, which the other tests mask.
#include "hl_api.h"
#include "hltest.h"
#include "status.h"

#include <gtest/gtest.h>

#include <string>

// Each reports one failed step on the line given after it.
void reset_step_fails() { hl_status::log_failed("hk_Reset()", HL_ERR_OUT_OF_RANGE); }
constexpr int kResetStepLine = __LINE__ - 1;
void release_step_fails() { hl_status::log_failed("cmn_Release()", HL_ERR_MEM_CLOSE, hl_status::Ending::none); }
constexpr int kReleaseStepLine = __LINE__ - 1;

namespace {

TEST(FailedStepLine, NamesTheReportingFunctionFileAndLineWithOrWithoutItsEmptyLine) {
  const auto child = hltest::in_child([] {
    reset_step_fails();
    release_step_fails();
    return 0;
  });
  EXPECT_EQ(child.err, "[E] {status_test.cpp:void reset_step_fails()}(" + std::to_string(kResetStepLine) +
                           ") hk_Reset() returned \"Value out of range.\"\n\n"
                           "[E] {status_test.cpp:void release_step_fails()}(" +
                           std::to_string(kReleaseStepLine) +
                           ") cmn_Release() returned \"Failed to close memory device.\"\n");
}

}  // namespace
