// calib_check: a 1 kHz square wave of 1 V on one generator output, captured on the
// input of the same number until a key is pressed; the console shows how steady
// the captured high level is, and the last averaged deviation goes to the result
// file.
#include "hl_api.h"
#include "hl_hw_calib.h"
#include "hl_platform.h"
#include "keyboard.h"
#include "measurement.h"
#include "options.h"
#include "result_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>

namespace {

constexpr const char* kResultFile = "/tmp/calib_test_result.txt";
constexpr std::uint32_t kSamples = 16384;

// Pin 7 of the N expansion bank, set as a high output.
constexpr hl_dpin_t kPin = 26;
constexpr hl_pinDirection_t kOutput = 1;
constexpr hl_pinState_t kHigh = 1;
constexpr hl_waveform_t kSquare = 1;
constexpr hl_acq_ac_dc_mode_t kAC = 1;
constexpr hl_pinState_t kRange1To1 = 0;
constexpr hl_pinState_t kRange1To20 = 1;
constexpr hl_acq_decimation_t kDecimation8 = 8;
constexpr hl_acq_trig_state_t kTriggered = 0;
constexpr float kFrequencyHz = 1000.0f;
constexpr float kAmplitudeV = 1.0f;
constexpr float kTriggerLevelV = 0.25f;
// Lets the acquisition fill its buffer before the trigger is armed.
constexpr useconds_t kSettleMicroseconds = 1000000;

void UsingArgs(const char* program) {
  std::printf("Usage with file: %s -C1|-C2 [-A20]\n", program);
  std::printf("\t-C1 = for calibrate chennel 1\n");
  std::printf("\t-C2 = for calibrate chennel 2\n");
  std::printf("\t-A20 = enable attenuator 1:20\n");
}

}  // namespace

int main(int argc, char** argv) {
  char** const end = argv + argc;
  const bool first = cmdOptionExists(argv, end, "-C1");
  const bool second = cmdOptionExists(argv, end, "-C2");
  const bool attenuator = cmdOptionExists(argv, end, "-A20");
  if (first == second) {
    UsingArgs(argc > 0 ? argv[0] : "");
    return 255;
  }
  const hl_channel_t channel = second ? 1 : 0;
  // Triggered on the level of the channel under test.
  const hl_acq_trig_src_t source = second ? 4 : 2;

  if (hl_InitReset(false) != 0) return 255;
  if (hl_CalibInit() != 0) {
    std::fputs("Error init calibration\n", stderr);
    return 255;
  }
  hl_DpinSetDirection(kPin, kOutput);
  hl_DpinSetState(kPin, kHigh);

  hl_GenReset();
  hl_GenFreq(channel, kFrequencyHz);
  hl_GenAmp(channel, kAmplitudeV);
  hl_GenWaveform(channel, kSquare);
  hl_GenOutEnable(channel);
  hl_GenSynchronise();

  // Zeroed, so that no sample is ever read that no capture wrote.
  std::unique_ptr<float[]> buffer(new (std::nothrow) float[kSamples]());
  if (!buffer) {
    std::fputs("Error allocate buffer\n", stderr);
    hl_Release();
    return 1;
  }
  std::uint32_t count = kSamples;

  hl_AcqReset();
  hl_AcqSetAC_DC(channel, kAC);
  hl_AcqSetGain(channel, attenuator ? kRange1To20 : kRange1To1);
  hl_AcqSetDecimation(kDecimation8);
  hl_AcqSetTriggerLevel(channel, kTriggerLevelV);
  hl_AcqStart();
  platform::usleep(kSettleMicroseconds);
  hl_AcqSetTriggerSrc(source);

  Measurement measurement;
  do {
    hl_acq_trig_state_t state = -1;
    hl_AcqGetTriggerState(&state);
    if (state != kTriggered) continue;
    hl_AcqStop();
    const int read = hl_AcqGetOldestDataV(channel, &count, buffer.get());
    const std::span<const float> samples(buffer.get(), std::min(count, kSamples));
    if (const auto line = measurement.pass(read, samples)) {
      std::fputs(line->c_str(), stdout);
      std::fflush(stdout);
    }
    hl_AcqStart();
    hl_AcqSetTriggerSrc(source);
  } while (_kbhit() == 0);

  flush_kbhit();
  buffer.reset();
  hl_Release();
  // Reported, unlike the board calls: whoever reads the file would otherwise take
  // the previous run's figure for this one.
  const std::string result_file = platform::board_file_path(kResultFile);
  if (const int error = write_result_file(result_file.c_str(), measurement.last_deviation()); error != 0) {
    std::fprintf(stderr, "Error write result file: %s\n", std::strerror(error));
    return 1;
  }
  return 0;
}
