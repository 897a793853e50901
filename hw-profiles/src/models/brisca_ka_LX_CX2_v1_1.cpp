/*
 * Holds the KA LX CX2 v1.1 record, which pairs a Z7010 with the 11-pin feature set.
 */
#include "model_spec.h"

namespace {

constinit hl_HPProfile_t brisca_ka_LX_CX2_v1_1 =
    hp::make_profile({BRISCA_KA_LX_CX2_v1_1, "BRISCA_KA LX CX2 v1.1", HL_HP_Z7010},
                     hp::kKaConverters,
                     hp::kKaZ7020Features);

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KA_LX_CX2_v1_1() { return &brisca_ka_LX_CX2_v1_1; }
