/*
 * Holds the KA PX v2.0 record: second-generation converters with a feature list of its own, since
 * no shared set matches it.
 */
#include "model_spec.h"

namespace {

// The E3 connector carries eMMC but no high-speed GPIO, so that flag stays false and its rate 0.
// The record is not const because hp_checkModel stores texts in it.
constinit hl_HPProfile_t brisca_ka_PX_v2_0 =
    hp::make_profile({BRISCA_KA_PX_v2_0, "Brisca KA PX v2.0", HL_HP_Z7010},
                     hp::kKaV2Converters,
                     hp::Features{.fast_adc_is_lv_hv = true,
                                  .is_calibration_logic = true,
                                  .is_fast_adc_filter = true,
                                  .spectrum_rate = 62'500'000,
                                  .is_daisy_chain_clock = true,
                                  .is_dac_50ohm_mode = true,
                                  .gpio_n_count = 8,
                                  .gpio_p_count = 8,
                                  .ddr_size_mb = 512,
                                  .e3_present = true,
                                  .e3_qspi_emmc = true});

}  // namespace

hl_HPProfile_t* getProfile_BRISCA_KA_PX_v2_0() { return &brisca_ka_PX_v2_0; }
