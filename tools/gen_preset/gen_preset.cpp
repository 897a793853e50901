// gen_preset: one of five fixed test signals on both generator outputs, left
// running after the program ends.
#include "hl_api.h"
#include "hl_hw_calib.h"
#include "options.h"

#include <array>
#include <cstdio>

namespace {

constexpr hl_gen_gain_t kX1 = 0;
constexpr hl_gen_gain_t kX5 = 1;
constexpr hl_waveform_t kSine = 0;
constexpr hl_waveform_t kDC = 5;

struct Preset {
  const char* option;
  hl_gen_gain_t gain;
  float frequency;
  hl_waveform_t waveform;
  float amplitude;
};

// In the order they are applied, whatever the order on the command line.
constexpr std::array<Preset, 5> kPresets{{
    {"-d1", kX1, 0.0f, kDC, 0.45f},
    {"-d2", kX5, 0.0f, kDC, 0.2f},
    {"-s1", kX1, 1000.0f, kSine, 0.45f},
    {"-s2", kX5, 1000.0f, kSine, 0.8f},
    {"-g", kX5, 1000.0f, kDC, 0.9f},
}};

constexpr std::array<hl_channel_t, 2> kOutputs{0, 1};

void UsingArgs(const char* program) {
  std::printf("Usage with file: %s -d1|-d2|-s1|-s2|-g\n", program);
  std::printf("\t-d1 = DC signal 0.45V\n");
  std::printf("\t-d2 = DC signal 1.0V\n");
  std::printf("\t-s1 = Sine signal 0.45V\n");
  std::printf("\t-s2 = Sine signal 4.0V\n");
  std::printf("\t-g  = Sine signal 4.5V with gain (x5)\n");
}

}  // namespace

int main(int argc, char** argv) {
  char** const end = argv + argc;
  std::array<bool, kPresets.size()> present{};
  bool odd = false;
  for (std::size_t i = 0; i < kPresets.size(); ++i) {
    present[i] = cmdOptionExists(argv, end, kPresets[i].option);
    odd = odd != present[i];
  }
  if (!odd) {
    UsingArgs(argc > 0 ? argv[0] : "");
    return 255;
  }

  if (hl_InitReset(false) != 0) return 255;
  if (hl_CalibInit() != 0) {
    std::fputs("Error init calibration\n", stderr);
    return 255;
  }
  hl_GenReset();
  hl_CalibrationSetParams(hl_GetCalibrationSettings());

  // The calls' results are not looked at: a board without the x5 stage refuses
  // the gain, one without a fast DAC every call, and the presets go on as far as
  // the board allows.
  float amplitude = 0.0f;
  for (std::size_t i = 0; i < kPresets.size(); ++i) {
    if (!present[i]) continue;
    const Preset& preset = kPresets[i];
    for (const hl_channel_t output : kOutputs) hl_GenSetGainOut(output, preset.gain);
    for (const hl_channel_t output : kOutputs) hl_GenFreq(output, preset.frequency);
    for (const hl_channel_t output : kOutputs) hl_GenWaveform(output, preset.waveform);
    amplitude = preset.amplitude;
  }
  for (const hl_channel_t output : kOutputs) {
    hl_GenAmp(output, amplitude);
    hl_GenOffset(output, 0.0f);
  }
  for (const hl_channel_t output : kOutputs) hl_GenOutEnable(output);
  hl_GenSynchronise();
  hl_Release();
  return 0;
}
