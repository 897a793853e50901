#include "model_spec.h"

namespace {

// Unlike the earlier four-channel revisions, a 1 V ADC chip.
constinit hl_HPProfile_t brisca_ka_Z7020_4CH_v1_3 =
    hp::make_profile({BRISCA_KA_Z7020_4CH_v1_3, "Brisca KA 4-Channel v1.3", HL_HP_Z7020},
                     hp::with(hp::k4ChConverters, [](hp::Converters& c) { c.fast_adc_full_scale = 1.0f; }),
                     hp::k4ChFeatures);

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_4CH_v1_3() { return &brisca_ka_Z7020_4CH_v1_3; }
