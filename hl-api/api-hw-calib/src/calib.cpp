/*
 * Reads calibration images from EEPROM, decodes them into one common record and answers gain,
 * offset and filter requests from it. A load reads the header first, because its format byte and
 * item count decide how long the full image is and which decoder takes it, and then recalculates
 * the gains. Writing runs the other way: calibration values are recalculated from the record,
 * encoded as a universal or legacy image and stored in the user or factory zone. The getters share
 * the active record g_calib and call calib_Init themselves until the board model is known.
 * Raw-image access, conversion back to legacy form and a text report complete the interface.
 */
#include "calib.h"

#include "calib_common.h"
#include "calib_universal.h"
#include "hl_hw_profiles.h"
#include "hl_log.h"

#include <memory>
#include <source_location>

namespace {

// The process's active calibration and the model it was loaded for.
hl_calib_params_t g_calib{};
// Written by calib_Init alone. It may hold the fallback model, so it counts as the board's model
// just while g_model_loaded is true.
hl_HPeModels_t g_model = BRISCA_KB_v1_0;
// True once the profiles have named the board, whether or not the image that followed could be
// read.
bool g_model_loaded = false;

// Used while the profiles cannot name the board.
constexpr hl_HPeModels_t kFallbackModel = BRISCA_KA_v1_1;

using Buffer = std::unique_ptr<std::uint8_t, FreeDeleter>;

// Asks the profiles; on failure logs in the caller's name and leaves the fallback model.
int query_model(hl_HPeModels_t* model, std::source_location caller = std::source_location::current()) {
  *model = kFallbackModel;
  // The fallback is stored again after a failure, so nothing the failed call may have left in the
  // variable is used.
  const int status = hl_HPGetModel(model);
  if (status != 0) {
    hl_log::error(hl_log::Site("Can't load HL model version. Err: %d", caller), status);
    *model = kFallbackModel;
  }
  return status;
}

// The model the last load detected, else a fresh query.
int board_model(hl_HPeModels_t* model, std::source_location caller = std::source_location::current()) {
  // A result of 0 means the board is known. On any other result the model is still filled in, with
  // the fallback, so callers that merely want defaults may ignore the status.
  if (g_model_loaded) {
    *model = g_model;
    return 0;
  }
  return query_model(model, caller);
}

// Getters load on first use, and again while the board model stays unknown.
hl_calib_error ensure_loaded(std::source_location caller = std::source_location::current()) {
  // The flag tells that the model is known, not that the image was good. After a failed read on a
  // known board the first getter returns the error, and later ones answer from the defaults that
  // calib_Init left in g_calib.
  if (g_model_loaded) return HL_CALIB_OK;
  const hl_calib_error status = calib_Init(false);
  if (status != HL_CALIB_OK) hl_log::error(hl_log::Site("Err: %d", caller), static_cast<int>(status));
  return status;
}

// The cast turns negative values into large ones, so a single comparison accepts 0 and 1 and
// rejects the rest: -1 becomes 4294967295. calib_GetFastDACCalibValue relies on this before it
// indexes a 2 by 2 table.
bool is_pair_selector(int value) { return static_cast<unsigned>(value) <= 1u; }

// Common end of the ADC and DAC getters. Each output pointer may be null and is then skipped, and
// on a wrong channel none of them is written. The message and the source location come from the
// getter, so the log names the public function.
hl_calib_error entry_values(TableView<hl_calib_params_t> view, hl_channel_calib_t channel, const char* wrong_channel,
                            double* gain, int32_t* offset, uint_gain_calib_t* fixed,
                            std::source_location caller = std::source_location::current()) {
  const auto index = static_cast<std::uint32_t>(channel);
  // A negative channel has become a large unsigned index above, so this one test covers both ends
  // of the range.
  if (index >= view.used().size()) {
    hl_log::error(hl_log::Site(wrong_channel, caller), static_cast<int>(channel));
    return HL_CALIB_ERR_CHANNEL;
  }
  channel_calib_t& entry = view.entries[index];
  if (gain) *gain = entry.gainCalc;
  if (offset) *offset = entry.offset;
  if (fixed) *fixed = convertFloatToInt(&entry, 15);
  return HL_CALIB_OK;
}

// The filters are bounded by the DC gain table of the same range: a channel has a filter exactly
// when that table has a used entry for it. The record must be loaded before the call.
hl_calib_error filter_of(FilterRange range, hl_channel_calib_t channel, channel_filter_t* out,
                         std::source_location caller = std::source_location::current()) {
  const auto index = static_cast<std::uint32_t>(channel);
  if (index >= table(g_calib, dc_table(range)).used().size()) {
    hl_log::error(hl_log::Site("Wrong channel: %d", caller), static_cast<int>(channel));
    return HL_CALIB_ERR_CHANNEL;
  }
  *out = filters(g_calib, range)[index];
  return HL_CALIB_OK;
}

// The checks run in a fixed order: load, mode, channel. A load error therefore hides a bad mode,
// and a bad mode hides a bad channel.
hl_calib_error adc_values(CalibTable dc, CalibTable ac, hl_channel_calib_t channel, hl_acq_ac_dc_mode_calib_t mode,
                          double* gain, int32_t* offset, uint_gain_calib_t* fixed,
                          std::source_location caller = std::source_location::current()) {
  // Passing the caller on makes a load error appear in the log under the getter's name instead of
  // this helper's.
  if (const hl_calib_error status = ensure_loaded(caller); status != HL_CALIB_OK) return status;
  if (!is_pair_selector(mode)) return HL_CALIB_ERR_MODE;
  if (mode == HL_CALIB_AC) {
    return entry_values(table(g_calib, ac), channel, "Wrong channel: %d in AC mode", gain, offset, fixed, caller);
  }
  return entry_values(table(g_calib, dc), channel, "Wrong channel: %d in DC mode", gain, offset, fixed, caller);
}

// A write counts as done when the driver reports exactly the requested number of bytes; a short
// write is an error, and the zone may then hold part of the new image.
hl_calib_error write_zone(std::uint8_t* image, std::uint16_t size, bool factory,
                          std::source_location caller = std::source_location::current()) {
  const std::uint16_t written = factory ? writeToFactoryEpprom(image, size) : writeToEpprom(image, size);
  if (written != size) {
    hl_log::error(hl_log::Site("Eeprom write error.", caller));
    return HL_CALIB_ERR_WRITE;
  }
  return HL_CALIB_OK;
}

}  // namespace

// ---- Loading -------------------------------------------------------------------------

hl_calib_error calib_Init(bool factory) {
  hl_HPeModels_t model;
  // A failed query does not stop the load. The fallback model is used, and g_model_loaded stays
  // false so that the next getter asks the profiles again.
  const int status = query_model(&model);
  g_model_loaded = status == 0;
  g_model = model;
  // The returned status is that of the image, not of the model query: OK is possible on a board
  // the profiles could not name.
  return calib_InitModelEx(model, factory, &g_calib, false);
}

// Fills the active record but leaves g_model and g_model_loaded alone. While that flag is false,
// the next getter runs calib_Init and loads over this record, so call calib_Init first if the
// record has to stay.
hl_calib_error calib_InitModel(hl_HPeModels_t model, bool factory, bool adjust) {
  return calib_InitModelEx(model, factory, &g_calib, adjust);
}

// Works on the caller's record and touches no global state, which lets calib_LoadFromFactoryZone
// decode an image beside the active one. Whenever it returns HL_CALIB_ERR_READ, the record holds
// the model's defaults.
hl_calib_error calib_InitModelEx(hl_HPeModels_t model, bool factory, hl_calib_params_t* out, bool adjust) {
  // The size goes in as the number of bytes wanted and comes back as the number read, so it has to
  // be compared again after each read.
  std::uint16_t size = kHeaderSize;
  const Buffer header(readHeader(&size, factory));
  if (!header || size < kHeaderSize) {
    *out = getDefault(model, false);
    hl_log::error("Can't read calibration header. Set by default.");
    return HL_CALIB_ERR_READ;
  }
  const Family* family = family_of(model);
  // The universal format is recognised before the family is looked at, so such an image is decoded
  // even for a model without a family.
  if (isUniversalCalib(header.get()[0])) {
    const std::uint16_t count = universal_item_count(header.get());
    // The count comes straight from storage. It is limited before it becomes a length, so a
    // corrupt header cannot ask for an oversized image or overflow the 16-bit size below.
    if (count > kMaxItems) {
      *out = getDefault(model, false);
      hl_log::error("More elements for universal calibration than allowed %d max %d. Set by default.",
                    static_cast<int>(count), static_cast<int>(kMaxItems));
      return HL_CALIB_ERR_READ;
    }
    // Kept apart from size, which readParams overwrites with the length it got; otherwise a short
    // read could not be told from a full one.
    const auto wanted = static_cast<std::uint16_t>(universal_image_size(count));
    size = wanted;
    const Buffer image(readParams(&size, factory));
    // The image must still be the one the header announced (its format and its item
    // count), or it is not the one we sized, and a format the decoder does not
    // know would end the process.
    if (!image || size < wanted || image.get()[0] != header.get()[0] || universal_item_count(image.get()) != count) {
      *out = getDefault(model, false);
      hl_log::error("Can't load universal calibration. Set by default.");
      return HL_CALIB_ERR_READ;
    }
    *out = convertUniversaltoCommon(model, reinterpret_cast<hl_calib_params_universal_t*>(image.get()));
  } else if (!family) {
    hl_log::error("Unknown model: %d.", static_cast<int>(model));
  } else {
    // The layout follows from the model's family here, whereas the raw-image functions below pick
    // it by the id byte.
    const LegacyLayout& layout = *family->layout;
    size = static_cast<std::uint16_t>(layout.size);
    const Buffer image(readParams(&size, factory));
    if (!image || size < layout.size) {
      *out = getDefault(model, false);
      hl_log::error(layout.load_message);
      return HL_CALIB_ERR_READ;
    }
    *out = decode_legacy(layout, image.get(), adjust);
  }
  // A failed recalculation alone does not reject the record: if the gains are usable, it is
  // logged, the record is kept and the result is still OK.
  if (!recalculateGain(out)) {
    hl_log::error("Cannot correctly recalculate gain on calibration.");
    // A zero gain would end the first conversion that uses it; such a record
    // is as unreadable as a missing one.
    if (family && !gains_usable(*out)) {
      *out = getDefault(model, false);
      return HL_CALIB_ERR_READ;
    }
  }
  return HL_CALIB_OK;
}

// ---- Active record and defaults -------------------------------------------------

hl_calib_params_t calib_GetParams() { return g_calib; }

// Replaces the record in memory and stores nothing. As with calib_InitModel, a getter called
// before the board is known loads over it.
void calib_SetParams(const hl_calib_params_t& record) { g_calib = record; }

hl_calib_params_t calib_GetDefaultCalib(bool bypassFilters) {
  hl_HPeModels_t model;
  // The status can be ignored, since the model is set to the fallback when the query fails.
  board_model(&model);
  return getDefault(model, bypassFilters);
}

hl_calib_params_t calib_GetUniversalDefaultCalib(bool bypassFilters) {
  hl_HPeModels_t model;
  board_model(&model);
  return getDefaultUniversal(model, bypassFilters);
}

// Puts the model's defaults, not zeros, into the active record. The EEPROM is unchanged until
// calib_Reset or one of the write functions stores them.
void calib_SetToZero(bool universal, bool bypassFilters) {
  g_calib = universal ? calib_GetUniversalDefaultCalib(bypassFilters) : calib_GetDefaultCalib(bypassFilters);
}

// ---- Writing ----------------------------------------------------------------------

hl_calib_error calib_WriteParams(hl_HPeModels_t model, hl_calib_params_t* record, bool factory,
                                 bool skipRecalculation) {
  // This works on the caller's own record, which may therefore be changed even if a later step
  // fails. Pass skipRecalculation when the calibration values are already the ones to store.
  if (!skipRecalculation && !recalculateCalibValue(record)) {
    hl_log::error("Cannot correctly recalculate calib values on calibration.");
    return HL_CALIB_ERR_WRITE;
  }
  // The write counter is one byte and wraps, so 255 is followed by 0. It goes into byte 1 of the
  // image, while wpCheck in the record is not advanced here.
  const auto next_counter = static_cast<std::uint8_t>(record->wpCheck + 1);
  if (isUniversalCalib(record->dataStructureId)) {
    hl_calib_params_universal_t image{};
    if (!convertUniversal(model, record, &image)) {
      hl_log::error("Error converting universal calibration parameters.");
      return HL_CALIB_ERR_WRITE;
    }
    // Set after the conversion, so the encoder cannot overwrite the new counter.
    image.header[1] = next_counter;
    // The length comes from the number of items just encoded, so unused room at the end of the
    // structure is not written.
    const auto size = static_cast<std::uint16_t>(universal_image_size(universal_item_count(image.header)));
    return write_zone(reinterpret_cast<std::uint8_t*>(&image), size, factory);
  }
  const Family* family = family_of(model);
  if (!family) {
    hl_log::error("Unknown model: %d.", static_cast<int>(model));
    return HL_CALIB_ERR_WRITE;
  }
  const LegacyLayout& layout = *family->layout;
  // One zeroed buffer of the V2 size serves every legacy family, so no layout may be larger than
  // hl_calib_params_v2_t. The write below takes just layout.size bytes of it.
  std::array<std::uint8_t, sizeof(hl_calib_params_v2_t)> image{};
  if (!encode_legacy(layout, *record, image.data())) {
    hl_log::error(layout.encode_message);
    return HL_CALIB_ERR_WRITE;
  }
  image[1] = next_counter;
  return write_zone(image.data(), static_cast<std::uint16_t>(layout.size), factory);
}

hl_calib_error calib_WriteDirectlyParams(hl_calib_params_t* record, bool factory, bool skipRecalculation) {
  hl_HPeModels_t model;
  // The fallback model is good enough for defaults but not for a write, because the model decides
  // the layout that gets stored.
  if (board_model(&model) != 0) return HL_CALIB_ERR_INVALID;
  return calib_WriteParams(model, record, factory, skipRecalculation);
}

hl_calib_error calib_Reset(bool factory, bool universal, bool bypassFilters) {
  if (!g_model_loaded) return HL_CALIB_ERR_NOT_INIT;
  // Kept so that a failed write can be undone in memory; the getters then go on answering from the
  // earlier values.
  const hl_calib_params_t saved = g_calib;
  calib_SetToZero(universal, bypassFilters);
  const hl_calib_error status = calib_WriteParams(g_model, &g_calib, factory, false);
  if (status != HL_CALIB_OK) {
    g_calib = saved;
    return status;
  }
  // Reading the zone back makes the active record the one that was really stored, decoded in the
  // same way as at start-up.
  return calib_Init(factory);
}

// Copies the factory image to the user zone by way of a local record. The active record is not
// touched, so the getters return the restored values after the next calib_Init.
hl_calib_error calib_LoadFromFactoryZone(bool toUniversal) {
  hl_HPeModels_t model;
  if (board_model(&model) != 0) return HL_CALIB_ERR_INVALID;
  hl_calib_params_t record{};
  const hl_calib_error status = calib_InitModelEx(model, true, &record, true);
  if (status != HL_CALIB_OK) return status;
  if (toUniversal) {
    // A record that is universal already must not be converted a second time. The id becomes 6 in
    // both cases, which sends calib_WriteParams down its universal branch.
    if (!isUniversalCalib(record.dataStructureId)) recalculateToUniversal(&record);
    record.dataStructureId = 6;
  }
  return calib_WriteParams(model, &record, false, false);
}

// ---- Getters ----------------------------------------------------------------------

hl_calib_error calib_GetFastADCFilter(hl_channel_calib_t channel, channel_filter_t* out) {
  if (const hl_calib_error status = ensure_loaded(); status != HL_CALIB_OK) return status;
  return filter_of(FilterRange::r1_1, channel, out);
}

hl_calib_error calib_GetFastADCFilter_1_20(hl_channel_calib_t channel, channel_filter_t* out) {
  if (const hl_calib_error status = ensure_loaded(); status != HL_CALIB_OK) return status;
  return filter_of(FilterRange::r1_20, channel, out);
}

hl_calib_error calib_GetFastADCCalibValue(hl_channel_calib_t channel, hl_acq_ac_dc_mode_calib_t mode, double* gain,
                                          int32_t* offset, uint_gain_calib_t* calib) {
  return adc_values(CalibTable::adc_1_1, CalibTable::adc_1_1_ac, channel, mode, gain, offset, calib);
}

hl_calib_error calib_GetFastADCCalibValue_1_20(hl_channel_calib_t channel, hl_acq_ac_dc_mode_calib_t mode,
                                               double* gain, int32_t* offset, uint_gain_calib_t* calib) {
  return adc_values(CalibTable::adc_1_20, CalibTable::adc_1_20_ac, channel, mode, gain, offset, calib);
}

hl_calib_error calib_GetFastDACCalibValue(hl_channel_calib_t channel, hl_gen_gain_calib_t gain,
                                          hl_gen_load_calib_t load, double* outGain, int32_t* outOffset,
                                          uint_gain_calib_t* calib) {
  if (const hl_calib_error status = ensure_loaded(); status != HL_CALIB_OK) return status;
  // Both selectors index kChoices directly, so this check has to come before the look-up.
  if (!is_pair_selector(gain) || !is_pair_selector(load)) return HL_CALIB_ERR_MODE;
  struct Choice {
    CalibTable table;
    const char* wrong_channel;
  };
  // Rows follow the gain and columns the load: gain 1 with load 0 picks dac_x5_HiZ and its
  // message.
  static constexpr Choice kChoices[2][2] = {
      {{CalibTable::dac_x1_HiZ, "Wrong channel: %d in x1 mode Hi-Z"},
       {CalibTable::dac_x1_50Ohm, "Wrong channel: %d in x1 mode 50Ohm"}},
      {{CalibTable::dac_x5_HiZ, "Wrong channel: %d in x5 mode Hi-Z"},
       {CalibTable::dac_x5_50Ohm, "Wrong channel: %d in x5 mode 50Ohm"}},
  };
  const Choice& choice = kChoices[gain][load];
  return entry_values(table(g_calib, choice.table), channel, choice.wrong_channel, outGain, outOffset, calib);
}

// ---- Raw images, legacy conversion and report -------------------------------------

hl_calib_error calib_GetEEPROM(uint8_t** data, uint16_t* size, bool factory) {
  *data = nullptr;
  *size = 0;
  std::uint16_t got = kHeaderSize;
  const Buffer header(readHeader(&got, factory));
  if (!header || got < kHeaderSize) {
    hl_log::error("Can't read calibration header.");
    return HL_CALIB_ERR_READ;
  }
  // The id byte alone decides the length, so no board model is needed to fetch a raw image.
  const std::uint8_t id = header.get()[0];
  std::uint16_t wanted = 0;
  if (const LegacyLayout* layout = legacy_layout(id)) {
    wanted = static_cast<std::uint16_t>(layout->size);
  } else if (isUniversalCalib(id)) {
    const std::uint16_t count = universal_item_count(header.get());
    if (count > kMaxItems) return HL_CALIB_ERR_INVALID;
    wanted = static_cast<std::uint16_t>(universal_image_size(count));
  } else {
    hl_log::error("Unknown pack ID: %d.", static_cast<int>(id));
    return HL_CALIB_ERR_INVALID;
  }
  got = wanted;
  *data = readParams(&got, factory);
  // The buffer now belongs to the caller, who has to free it. The size is the number of bytes
  // read, and it stays 0 when there is no buffer.
  if (*data) *size = got;
  return HL_CALIB_OK;
}

// Decodes an image the caller already holds, without reading the EEPROM or changing the active
// record. The result is built in a local record, so the output is untouched on every error return.
hl_calib_error calib_ConvertEEPROM(uint8_t* data, uint16_t size, hl_calib_params_t* out) {
  if (!data || size < kHeaderSize) {
    hl_log::error("Invalid data size: %d required %d.", static_cast<int>(size), static_cast<int>(kHeaderSize));
    return HL_CALIB_ERR_INVALID;
  }
  const std::uint8_t id = data[0];
  hl_calib_params_t record{};
  if (const LegacyLayout* layout = legacy_layout(id)) {
    if (size < layout->size) {
      hl_log::error("Invalid data size: %d required %d.", static_cast<int>(size), static_cast<int>(layout->size));
      return HL_CALIB_ERR_INVALID;
    }
    record = decode_legacy(*layout, data, false);
  } else if (isUniversalCalib(id)) {
    const std::uint16_t count = universal_item_count(data);
    if (count > kMaxItems) {
      hl_log::error("More elements for universal calibration than allowed %d max %d.", static_cast<int>(count),
                    static_cast<int>(kMaxItems));
      return HL_CALIB_ERR_INVALID;
    }
    const std::size_t wanted = universal_image_size(count);
    // Longer input is accepted and the bytes after the last item are ignored; the legacy check
    // above works the same way.
    if (size < wanted) {
      hl_log::error("Invalid data size: %d required %d.", static_cast<int>(size), static_cast<int>(wanted));
      return HL_CALIB_ERR_INVALID;
    }
    hl_HPeModels_t model;
    // The universal decoder needs a model, so an unknown board is an error here. The legacy branch
    // decodes without asking.
    if (query_model(&model) != 0) return HL_CALIB_ERR_INVALID;
    record = convertUniversaltoCommon(model, reinterpret_cast<hl_calib_params_universal_t*>(data));
  } else {
    hl_log::error("Unknown calibration: %d.", static_cast<int>(id));
    return HL_CALIB_ERR_FORMAT;
  }
  *out = record;
  (void)recalculateGain(out);
  return HL_CALIB_OK;
}

namespace {

// One table of the legacy form: its base scale, made from the universal gain.
struct LegacyScale {
  CalibTable table;
  // The base scale in volts: it is stored in the entry and also fixes the calibration word that
  // stands for a gain of 1.
  float scale;
};
// Tables that are not listed for a family keep their universal values when calib_ConvertToOld
// runs.
constexpr std::array<LegacyScale, 2> kFamily3Scales{{{CalibTable::adc_1_1, 20.0f}, {CalibTable::dac_x1_HiZ, 1.0f}}};
constexpr std::array<LegacyScale, 2> kFamily4Scales{{{CalibTable::adc_1_1, 20.0f}, {CalibTable::adc_1_20, 1.0f}}};
constexpr std::array<LegacyScale, 4> kFamily5Scales{{{CalibTable::adc_1_1, 20.0f},
                                                     {CalibTable::adc_1_20, 1.0f},
                                                     {CalibTable::dac_x1_HiZ, 1.0f},
                                                     {CalibTable::dac_x5_HiZ, 2.0f}}};

std::uint32_t legacy_unit(float volts) { return calibBaseScaleFromVoltage(volts, false); }

// The word is proportional to the factor: 1.0 gives the unit itself and 0.5 half of it. The offset
// and gainCalc are left as they are.
void rescale(channel_calib_t& entry, float scale, double factor) {
  entry.baseScale = scale;
  entry.calibValue = saturate_u32(legacy_unit(scale) * factor);
}

}  // namespace

// Converts in place. All checks come before the first change, so a record that is refused stays as
// it was.
hl_calib_error calib_ConvertToOld(hl_calib_params_t* record) {
  if (!isUniversalCalib(record->dataStructureId)) {
    hl_log::error("Calibration should only be in the new format: %d.", static_cast<int>(record->dataStructureId));
    return HL_CALIB_ERR_MODE;
  }
  hl_HPeModels_t model;
  if (board_model(&model) != 0) return HL_CALIB_ERR_INVALID;
  const Family* family = family_of(model);
  if (!family) {
    hl_log::error("Unknown model: %d.", static_cast<int>(model));
    return HL_CALIB_ERR_NOT_INIT;
  }
  if (family->number <= 2) {
    for (std::size_t ch = 0; ch < 2; ++ch) {
      // The V1 words of one range are made from the universal entry of the other,
      // offsets included.
      const channel_calib_t lv = record->fast_adc_1_1[ch];
      // Both entries are copied before either is written. With offsets 3 and 7, exchanging them in
      // place would leave 7 in both.
      const channel_calib_t hv = record->fast_adc_1_20[ch];
      rescale(record->fast_adc_1_1[ch], 20.0f, hv.gainCalc);
      record->fast_adc_1_1[ch].offset = hv.offset;
      // The gain's distance from 1 is multiplied by four: 1.01 becomes 1.04, 0.98 becomes 0.92,
      // and exactly 1 is unchanged.
      rescale(record->fast_adc_1_20[ch], 1.0f, 1 + 4 * (lv.gainCalc - 1));
      record->fast_adc_1_20[ch].offset = lv.offset;
      channel_calib_t& dac = record->fast_dac_x1_HiZ[ch];
      dac.baseScale = 1.0f;
      // The DAC word is the unit divided by the gain, not multiplied by it as for the ADC: a gain
      // of 1.25 gives 0.8 of the unit.
      dac.calibValue = saturate_u32(legacy_unit(1.0f) / dac.gainCalc);
    }
  } else {
    // The explicit spans give the three arrays, which differ in length, one common type for the
    // conditional. Any family other than 3 and 4 takes the last table.
    const std::span<const LegacyScale> scales = family->number == 3   ? std::span<const LegacyScale>(kFamily3Scales)
                                                : family->number == 4 ? std::span<const LegacyScale>(kFamily4Scales)
                                                                      : std::span<const LegacyScale>(kFamily5Scales);
    const std::size_t channels = family->number == 4 ? 4 : 2;
    for (const LegacyScale& s : scales) {
      // Goes over a fixed number of channels per family, not over the used count, so entries
      // beyond that count are rescaled too.
      for (channel_calib_t& entry : table(*record, s.table).entries.first(channels)) {
        rescale(entry, s.scale, entry.gainCalc);
      }
    }
  }
  // Changed last, once the tables hold legacy values. From here on calib_WriteParams encodes the
  // record with the family's legacy layout.
  record->dataStructureId = family->layout->id;
  return HL_CALIB_OK;
}

namespace {

void print_entry(FILE* stream, const channel_calib_t& entry) {
  std::fprintf(stream, "\t\t* baseScale: %f:\n", static_cast<double>(entry.baseScale));
  // Printed as a signed number, so words above 2147483647 appear negative: 4294967295 shows as -1.
  std::fprintf(stream, "\t\t* calibValue: %d:\n", static_cast<int32_t>(entry.calibValue));
  std::fprintf(stream, "\t\t* offset: %d:\n", entry.offset);
  std::fprintf(stream, "\t\t* gainCalc: %f:\n\n", entry.gainCalc);
}

// The filter table is null for the AC tables, which have no filters. Otherwise it is indexed in
// step with the gain entries and needs at least as many elements as are used.
void print_adc(FILE* stream, const char* title, TableView<hl_calib_params_t> view,
               const channel_filter_t* filter_table) {
  // The heading shows the stored count, while the loop below follows used().
  std::fprintf(stream, "%s: %d\n\n", title, view.count);
  const auto used = view.used();
  for (std::size_t i = 0; i < used.size(); ++i) {
    std::fprintf(stream, "\tChannel %d:\n", static_cast<int>(i + 1));
    print_entry(stream, used[i]);
    if (!filter_table) continue;
    const channel_filter_t& f = filter_table[i];
    std::fprintf(stream, "\t\t* AA: %d:\n", static_cast<int32_t>(f.AA));
    std::fprintf(stream, "\t\t* BB: %d:\n", static_cast<int32_t>(f.BB));
    std::fprintf(stream, "\t\t* PP: %d:\n", static_cast<int32_t>(f.PP));
    std::fprintf(stream, "\t\t* KK: %d:\n", static_cast<int32_t>(f.KK));
  }
}

void print_dac(FILE* stream, hl_calib_params_t& record, CalibTable which) {
  const auto view = table(record, which);
  // The heading's gain and load labels are both derived from the table selector, so a new DAC
  // table has to be added to these two tests as well.
  const bool x5 = which == CalibTable::dac_x5_HiZ || which == CalibTable::dac_x5_50Ohm;
  const char* load = which == CalibTable::dac_x1_HiZ || which == CalibTable::dac_x5_HiZ ? "Hi-Z" : "50Ohm";
  std::fprintf(stream, "fast_dac_count_%s (%s): %d\n\n", x5 ? "x5" : "x1", load, view.count);
  const auto used = view.used();
  for (std::size_t i = 0; i < used.size(); ++i) {
    std::fprintf(stream, "\tChannel %d (%s):\n", static_cast<int>(i + 1), load);
    print_entry(stream, used[i]);
  }
}

}  // namespace

// Prints the record as it stands, without recalculating anything, and returns 0 whatever the
// stream reports.
int calib_PrintEx(FILE* stream, hl_calib_params_t* record) {
  std::fprintf(stream, "dataStructureId: %d\n", record->dataStructureId);
  std::fprintf(stream, "wpCheck: %d\n\n", record->wpCheck);
  hl_calib_params_t& r = *record;
  print_adc(stream, "fast_adc_count_1_1", table(r, CalibTable::adc_1_1), r.fast_adc_filter_1_1);
  print_adc(stream, "fast_adc_count_1_20", table(r, CalibTable::adc_1_20), r.fast_adc_filter_1_20);
  print_adc(stream, "fast_adc_count_1_1_ac", table(r, CalibTable::adc_1_1_ac), nullptr);
  print_adc(stream, "fast_adc_count_1_20_ac", table(r, CalibTable::adc_1_20_ac), nullptr);
  for (const CalibTable which :
       {CalibTable::dac_x1_HiZ, CalibTable::dac_x1_50Ohm, CalibTable::dac_x5_HiZ, CalibTable::dac_x5_50Ohm}) {
    print_dac(stream, *record, which);
  }
  return 0;
}

int calib_Print(hl_calib_params_t* record) { return calib_PrintEx(stdout, record); }
