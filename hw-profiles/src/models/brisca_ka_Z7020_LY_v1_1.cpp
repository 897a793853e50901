/*
 * Holds the KA-Z7020 LY v1.1 record, with 2 V outputs and 8 pins of each kind.
 */
#include "model_spec.h"

namespace {

constinit hl_HPProfile_t brisca_ka_Z7020_LY_v1_1 =
    hp::make_profile({BRISCA_KA_Z7020_LY_v1_1, "Brisca KA-Z7020 LY v1.1", HL_HP_Z7020},
                     hp::kKaV2Converters,
                     hp::kLyFeatures);

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_LY_v1_1() { return &brisca_ka_Z7020_LY_v1_1; }
