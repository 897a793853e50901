#include "model_spec.h"

namespace {

// The KE front end samples at half the oscillator rate with 16 bits.
constinit hl_HPProfile_t brisca_ke_Z7020_LY_v1_1 =
    hp::make_profile({BRISCA_KE_Z7020_LY_v1_1, "Brisca KE-Z7020 LY v1.1", HL_HP_Z7020},
                     hp::with(hp::kKaV2Converters, [](hp::Converters& c) {
                       c.fast_adc_rate = 62'500'000;
                       c.fast_adc_bits = 16;
                     }),
                     hp::kLyFeatures);

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KE_Z7020_LY_v1_1() { return &brisca_ke_Z7020_LY_v1_1; }
