/*
 * Holds the KB record, which getProfileDefualt also returns when no profile is loaded.
 */
#include "model_spec.h"

namespace {

// Changing a value here also changes what the OrDefault queries answer for an undetected board,
// such as the 256 MB of memory.
constinit hl_HPProfile_t brisca_kb_v1_0 =
    hp::make_profile({BRISCA_KB_v1_0, "Brisca KB", HL_HP_Z7010},
                     hp::kKaConverters,
                     hp::Features{.fast_adc_is_lv_hv = true,
                                  .is_calibration_logic = true,
                                  .is_fast_adc_filter = true,
                                  .spectrum_rate = 62'500'000,
                                  .gpio_n_count = 8,
                                  .gpio_p_count = 8,
                                  .ddr_size_mb = 256});

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KB_v1_0() { return &brisca_kb_v1_0; }
