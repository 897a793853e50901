#include "model_spec.h"

namespace {

// A 1 V DAC chip behind the same 2 V outputs, and spectra at the full 125 MHz.
constinit hl_HPProfile_t brisca_kd_fx =
    hp::make_profile({BRISCA_KD_FX, "Mernis KD FX", HL_HP_Z7020},
                     hp::with(hp::kKdConverters, [](hp::Converters& c) { c.fast_dac_full_scale = 1.0f; }),
                     hp::with(hp::kKdFeatures, [](hp::Features& f) { f.spectrum_rate = 125'000'000; }));

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KD_FX() { return &brisca_kd_fx; }
