/*
 * Holds the KA-Z7020 LX v1.1 record, whose converters and features equal those of the KA-Z7020
 * v1.0.
 */
#include "model_spec.h"

namespace {

constinit hl_HPProfile_t brisca_ka_Z7020_LX_v1_1 =
    hp::make_profile({BRISCA_KA_Z7020_LX_v1_1, "Brisca KA-Z7020 LX v1.1", HL_HP_Z7020},
                     hp::kKaConverters,
                     hp::kKaZ7020Features);

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KA_Z7020_LX_v1_1() { return &brisca_ka_Z7020_LX_v1_1; }
