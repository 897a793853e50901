/*
 * Turns byte images of the legacy formats into the common record and back, computes the gains, and
 * moves raw bytes to and from the EEPROM. Constant tables describe where each layout keeps its
 * words, so one decoder and one encoder serve all four layouts. Decoding leaves gainCalc at 0, so
 * recalculateGain has to run before the gains are used; encoding writes calibValue, so
 * recalculateCalibValue has to run first if gains were edited. The zone readers and writers at the
 * end know nothing of formats and report only byte counts.
 */
#include "calib_common.h"

#include "hl_log.h"
#include "hl_platform.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <source_location>

// Callers copy the record whole, and tools keep it by value: its size is fixed.
static_assert(sizeof(hl_calib_params_t) == 768);

// ---- Record tables -------------------------------------------------------------

const char* table_name(CalibTable which) {
  // Indexed by the enum value, so the order must follow CalibTable.
  static constexpr std::array<const char*, kTableCount> kNames{
      "fast_adc_1_1",    "fast_adc_1_20",     "fast_adc_1_1_ac", "fast_adc_1_20_ac",
      "fast_dac_x1_HiZ", "fast_dac_x1_50Ohm", "fast_dac_x5_HiZ", "fast_dac_x5_50Ohm"};
  return kNames[static_cast<std::size_t>(which)];
}

// Changes the counts only; entries beyond a lowered count keep their content but drop out of
// used().
void set_counts(hl_calib_params_t& record, const TableCounts& counts) {
  for (std::size_t i = 0; i < kTableCount; ++i) table(record, kTables[i]).count = counts[i];
}

// The match is exact: a table with more entries than expected fails just as one with fewer does.
bool counts_match(const hl_calib_params_t& record, const TableCounts& counts) {
  for (std::size_t i = 0; i < kTableCount; ++i) {
    if (table(record, kTables[i]).count != counts[i]) return false;
  }
  return true;
}

namespace {

channel_filter_t default_filter(FilterRange range, bool bypass) {
  // Bypass is the same for both ranges, so the range is not looked at.
  if (bypass) return {0, 0, 0, 0xFFFFFF};
  return range == FilterRange::r1_1 ? channel_filter_t{0x7D93, 0x437C7, 0x2666, 0xD9999A}
                                    : channel_filter_t{0x4205, 0x2F38B, 0x2666, 0xD9999A};
}

// The default records and the legacy images without stored filters give every
// channel of a range's DC table the same filter.
void set_default_filters(hl_calib_params_t& record, bool bypass) {
  // The number of filters comes from the DC table's count, so set_counts must run first; with a
  // count of 0 no filter is written.
  for (const FilterRange range : {FilterRange::r1_1, FilterRange::r1_20}) {
    const auto channels = table(record, dc_table(range)).used().size();
    std::fill_n(filters(record, range).begin(), channels, default_filter(range, bypass));
  }
}

// ---- Legacy layouts ----------------------------------------------------------------

using T = CalibTable;
using R = FilterRange;

// Each row is table, channel, gain offset and offset-word offset in the image: channel 0 of 1:20
// has its gain at byte 8 and its offset at 52. The 1:20 rows stand first because kV4Entries drops
// them by skipping two rows.
constexpr std::array<EntryWords, 6> kV1Entries{{
    {T::adc_1_20, 0, 8, 52},
    {T::adc_1_20, 1, 12, 56},
    {T::dac_x1_HiZ, 0, 32, 40},
    {T::dac_x1_HiZ, 1, 36, 44},
    {T::adc_1_1, 0, 16, 24},
    {T::adc_1_1, 1, 20, 28},
}};
// Each filter takes 16 bytes, so the last one, at 108, ends at the image size of 124. The 1:1 rows
// must stay first, since kV4Filters takes the first two.
constexpr std::array<FilterWords, 4> kV1Filters{{
    {R::r1_1, 0, 60},
    {R::r1_1, 1, 76},
    {R::r1_20, 0, 92},
    {R::r1_20, 1, 108},
}};

// V4 is V1 without the 1:20 range: the Hi-Z and 1:1 entries, the 1:1 filters.
constexpr std::span<const EntryWords> kV4Entries = std::span(kV1Entries).subspan(2);
// The places of the dropped 1:20 words, bytes 8-15, 52-59 and 92-123, stay zero in an encoded V4
// image.
constexpr std::span<const FilterWords> kV4Filters = std::span(kV1Filters).first(2);

constexpr std::array<EntryWords, 8> kV2Entries{{
    {T::adc_1_1, 0, 24, 56},
    {T::adc_1_1, 1, 28, 60},
    {T::adc_1_1, 2, 32, 64},
    {T::adc_1_1, 3, 36, 68},
    {T::adc_1_20, 0, 8, 40},
    {T::adc_1_20, 1, 12, 44},
    {T::adc_1_20, 2, 16, 48},
    {T::adc_1_20, 3, 20, 52},
}};
// The image interleaves the ranges by channel: 1:20 of channel 0 at 72, 1:1 of channel 0 at 88,
// then channel 1 at 104 and 120.
constexpr std::array<FilterWords, 8> kV2Filters{{
    {R::r1_20, 0, 72},
    {R::r1_20, 1, 104},
    {R::r1_20, 2, 136},
    {R::r1_20, 3, 168},
    {R::r1_1, 0, 88},
    {R::r1_1, 1, 120},
    {R::r1_1, 2, 152},
    {R::r1_1, 3, 184},
}};

// V3 has no 50 Ohm words, whose tables are read from the Hi-Z words, and no filters.
constexpr std::array<EntryWords, 16> kV3Entries{{
    {T::adc_1_1, 0, 56, 64},
    {T::adc_1_1, 1, 60, 68},
    {T::adc_1_1_ac, 0, 40, 48},
    {T::adc_1_1_ac, 1, 44, 52},
    {T::adc_1_20, 0, 88, 96},
    {T::adc_1_20, 1, 92, 100},
    {T::adc_1_20_ac, 0, 72, 80},
    {T::adc_1_20_ac, 1, 76, 84},
    {T::dac_x1_HiZ, 0, 8, 16},
    {T::dac_x1_HiZ, 1, 12, 20},
    {T::dac_x1_50Ohm, 0, 8, 16, false},
    {T::dac_x1_50Ohm, 1, 12, 20, false},
    {T::dac_x5_HiZ, 0, 24, 32},
    {T::dac_x5_HiZ, 1, 28, 36},
    {T::dac_x5_50Ohm, 0, 24, 32, false},
    {T::dac_x5_50Ohm, 1, 28, 36, false},
}};

constexpr LegacyLayout kV1{.id = 1,
                           .size = 124,
                           .dac_base_scale = 1.0f,
                           .entries = kV1Entries,
                           .filters = kV1Filters,
                           .magic_written = 0xAABBCCDD,
                           .load_message = "Can't load calibration v1. Set by default.",
                           .encode_message = "Error converting calibration V1 parameters."};
// The id is not the digit in the name: kV3 has id 2 and kV2 has id 3. Code that picks a layout
// from an image must go by id.
constexpr LegacyLayout kV3{.id = 2,
                           .size = 104,
                           .dac_base_scale = 2.0f,
                           .entries = kV3Entries,
                           .filters = {},
                           .magic_written = 0,
                           .load_message = "Can't load calibration v3. Set by default.",
                           .encode_message = "Error converting calibration V3 parameters."};
// With no magic word the stored filters are taken unconditionally. Byte 48, the magic position
// elsewhere, holds an ordinary word here: the offset of 1:20 channel 2.
constexpr LegacyLayout kV2{.id = 3,
                           .size = 200,
                           .dac_base_scale = 1.0f,
                           .entries = kV2Entries,
                           .filters = kV2Filters,
                           .magic_written = 0,
                           .load_message = "Can't load calibration v2. Set by default.",
                           .encode_message = "Error converting calibration V2 parameters."};
// V4 images are read by the V1 loader and report its message.
constexpr LegacyLayout kV4{.id = 4,
                           .size = 124,
                           .dac_base_scale = 1.0f,
                           .entries = kV4Entries,
                           .filters = kV4Filters,
                           .magic_written = 0xDDCCBBAA,
                           .load_message = "Can't load calibration v1. Set by default.",
                           .encode_message = "Error converting calibration V4 parameters."};

// The entries of each table a layout carries.
TableCounts layout_counts(const LegacyLayout& layout) {
  // The count is the highest channel plus one, whatever the row order. Rows marked not stored
  // count too, so V3 gives 2 for each of the eight tables.
  TableCounts counts{};
  for (const auto& e : layout.entries) {
    auto& count = counts[static_cast<std::size_t>(e.table)];
    count = std::max<std::uint8_t>(count, static_cast<std::uint8_t>(e.channel + 1));
  }
  return counts;
}

// Columns follow kTables. The second row adds two dac_x1_50Ohm entries, for which V1 has no words,
// so encode_legacy returns false for a record with these counts.
constexpr std::array<TableCounts, 5> kFamilyCounts{{
    {2, 2, 0, 0, 2, 0, 0, 0},
    {2, 2, 0, 0, 2, 2, 0, 0},
    {2, 0, 0, 0, 2, 0, 0, 0},
    {4, 4, 0, 0, 0, 0, 0, 0},
    {2, 2, 2, 2, 2, 2, 2, 2},
}};

// Family N must stand at index N - 1, because family_of finds it by subtraction.
constexpr std::array<Family, 5> kFamilies{{
    {1, &kV1, kFamilyCounts[0]},
    {2, &kV1, kFamilyCounts[1]},
    {3, &kV4, kFamilyCounts[2]},
    {4, &kV2, kFamilyCounts[3]},
    {5, &kV3, kFamilyCounts[4]},
}};

// Family number of each board model 0-26.
constexpr std::array<std::uint8_t, 27> kModelFamily{1, 1, 1, 3, 3, 1, 1, 1, 4, 4, 4, 5, 5, 5,
                                                    5, 5, 5, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2};

}  // namespace

const Family* family_of(hl_HPeModels_t model) {
  // The unsigned cast turns a negative model into a huge index, so one comparison rejects both
  // ends.
  const auto index = static_cast<std::uint32_t>(model);
  if (index >= kModelFamily.size()) return nullptr;
  // Model 8 has family number 4, which is index 3 and so the kV2 layout.
  return &kFamilies[kModelFamily[index] - 1u];
}

// Ids outside 1-4, the universal 5 and 6 among them, give null.
const LegacyLayout* legacy_layout(std::uint8_t id) {
  for (const LegacyLayout* layout : {&kV1, &kV3, &kV2, &kV4}) {
    if (layout->id == id) return layout;
  }
  return nullptr;
}

hl_calib_params_t decode_legacy(const LegacyLayout& layout, const std::uint8_t* image, bool adjust) {
  hl_calib_params_t record{};
  record.dataStructureId = image[0];
  record.wpCheck = image[1];
  // Must precede set_default_filters, which reads the DC counts.
  set_counts(record, layout_counts(layout));
  for (const auto& e : layout.entries) {
    // The offset word is reinterpreted as signed, so 0xFFFFFFFF becomes -1. The final 0.0 is
    // gainCalc, not yet computed.
    table(record, e.table).entries[e.channel] = {legacy_base_scale(e.table, layout.dac_base_scale),
                                                 load_le32(image + e.gain_at),
                                                 static_cast<std::int32_t>(load_le32(image + e.offset_at)), 0.0};
  }
  for (const auto& e : layout.entries) {
    // A word that fits no base scale stays as it is; the gain check of the load judges it.
    (void)adjustingBaseScale(&table(record, e.table).entries[e.channel], adjust);
  }
  // A layout with a magic word keeps its filters only beside kMagicRead.
  const bool filters_stored = !layout.filters.empty() &&
                              (layout.magic_written == 0 || load_le32(image + kMagicAt) == kMagicRead);
  if (!filters_stored) {
    set_default_filters(record, false);
    return record;
  }
  for (const auto& f : layout.filters) {
    channel_filter_t& filter = filters(record, f.range)[f.channel];
    // The four words lie in kFilterWords order: a filter at 60 has AA at 60, BB at 64, PP at 68
    // and KK at 72.
    for (std::size_t w = 0; w < kFilterWords.size(); ++w) filter.*kFilterWords[w] = load_le32(image + f.at + 4 * w);
  }
  return record;
}

bool encode_legacy(const LegacyLayout& layout, const hl_calib_params_t& record, std::uint8_t* image) {
  // A record of another shape is refused before the image is touched, so on false the output holds
  // nothing new.
  if (!counts_match(record, layout_counts(layout))) return false;
  // Header bytes 2-7 and any gaps are not written later, so this fill is what gives them a defined
  // value.
  std::fill_n(image, layout.size, std::uint8_t{0});
  // The id comes from the record, not the layout; they must agree, or legacy_layout will pick
  // another layout when the image is read back.
  image[0] = record.dataStructureId;
  image[1] = record.wpCheck;
  for (const auto& e : layout.entries) {
    // V3's 50 Ohm rows point at the Hi-Z words and come after them; writing them would overwrite
    // the Hi-Z values.
    if (!e.stored) continue;
    const channel_calib_t& entry = table(record, e.table).entries[e.channel];
    store_le32(image + e.gain_at, entry.calibValue);
    store_le32(image + e.offset_at, static_cast<std::uint32_t>(entry.offset));
  }
  for (const auto& f : layout.filters) {
    const channel_filter_t& filter = filters(record, f.range)[f.channel];
    for (std::size_t w = 0; w < kFilterWords.size(); ++w) store_le32(image + f.at + 4 * w, filter.*kFilterWords[w]);
  }
  if (layout.magic_written != 0) store_le32(image + kMagicAt, layout.magic_written);
  return true;
}

// Each image struct is exactly as long as its layout's size, so the encoder stays within it. V4
// shares V1's struct, both being 124 bytes.
bool convertV1(hl_calib_params_t* record, hl_calib_params_v1_t* out) { return encode_legacy(kV1, *record, out->bytes); }
bool convertV2(hl_calib_params_t* record, hl_calib_params_v2_t* out) { return encode_legacy(kV2, *record, out->bytes); }
bool convertV3(hl_calib_params_t* record, hl_calib_params_v3_t* out) { return encode_legacy(kV3, *record, out->bytes); }
bool convertV4(hl_calib_params_t* record, hl_calib_params_v1_t* out) { return encode_legacy(kV4, *record, out->bytes); }

hl_calib_params_t convertV1toCommon(hl_calib_params_v1_t* image, bool adjust) {
  return decode_legacy(kV1, image->bytes, adjust);
}
hl_calib_params_t convertV2toCommon(hl_calib_params_v2_t* image, bool adjust) {
  return decode_legacy(kV2, image->bytes, adjust);
}
hl_calib_params_t convertV3toCommon(hl_calib_params_v3_t* image, bool adjust) {
  return decode_legacy(kV3, image->bytes, adjust);
}
hl_calib_params_t convertV4toCommon(hl_calib_params_v1_t* image, bool adjust) {
  return decode_legacy(kV4, image->bytes, adjust);
}

// ---- Arithmetic -------------------------------------------------------------------

std::uint32_t saturate_u32(double value) {
  // Written as a negated comparison so that NaN, which fails every ordering test, also ends here.
  if (!(value > 0)) return 0;
  // Has to come before the cast: converting a double beyond the 32-bit range is undefined
  // behaviour.
  if (value >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

// Full scale is 100 V, spread over 2^32 in legacy records and 2^28 in universal ones. So 1 V is
// 42949672 legacy and 2684354 universal, both truncated; 100 V legacy saturates at 4294967295.
std::uint32_t calibBaseScaleFromVoltage(float voltage, bool universal) {
  const double unit = universal ? 268435456.0 : 4294967296.0;
  return saturate_u32(static_cast<double>(voltage) / 100.0 * unit);
}

bool isUniversalCalib(std::uint16_t dataStructureId) { return dataStructureId == 5 || dataStructureId == 6; }

namespace {

// Both ends are included, and NaN is out of range.
bool in_gain_range(double g) { return g >= 0.5 && g <= 1.5; }

}  // namespace

// Stops at the first bad entry, so after false the earlier entries have new gains and the later
// ones still have their old values.
bool recalculateGain(hl_calib_params_t* record) {
  const bool universal = isUniversalCalib(record->dataStructureId);
  for (const CalibTable which : kTables) {
    const auto view = table(*record, which);
    // An oversized count fails the record here, whereas used() would quietly cut it to the table's
    // capacity.
    if (view.count > view.entries.size()) return false;
    for (std::size_t i = 0; i < view.count; ++i) {
      channel_calib_t& entry = view.entries[i];
      // A base scale of 0 makes the divisor 0: a non-zero word then gives infinity, capped to 50,
      // and a zero word gives NaN. The range check rejects both.
      const double g = std::min(
          static_cast<double>(entry.calibValue) / calibBaseScaleFromVoltage(entry.baseScale, universal), 50.0);
      // Stored before the check, so a rejected gain can still be seen in the record.
      entry.gainCalc = g;
      if (!in_gain_range(g)) {
        hl_log::error("Invalid gain %s[%d] = %f", table_name(which), static_cast<int>(i), g);
        return false;
      }
    }
  }
  return true;
}

// The inverse of recalculateGain: the word is gain times the scale's unit, truncated. A gain of
// 1.0 on 20 V in a legacy record gives 858993459.
bool recalculateCalibValue(hl_calib_params_t* record) {
  const bool universal = isUniversalCalib(record->dataStructureId);
  for (const CalibTable which : kTables) {
    const auto view = table(*record, which);
    if (view.count > view.entries.size()) return false;
    for (std::size_t i = 0; i < view.count; ++i) {
      channel_calib_t& entry = view.entries[i];
      // std::clamp would keep a NaN; the comparisons below turn it into 0.
      const double g = entry.gainCalc > 0 ? std::min(entry.gainCalc, 50.0) : 0.0;
      entry.calibValue = saturate_u32(g * calibBaseScaleFromVoltage(entry.baseScale, universal));
      // Tests the gain as given, not the limited one, so a gain of 60 writes a word for 50 and
      // still returns false.
      if (!in_gain_range(entry.gainCalc)) {
        hl_log::error("Invalid gain %s[%d] = %f", table_name(which), static_cast<int>(i), entry.gainCalc);
        return false;
      }
    }
  }
  return true;
}

// Needs valid gains, since the new words come from gainCalc alone: 1.02 becomes 2738041. The
// record's id is left alone, yet recalculateGain chooses its unit by it; under a legacy id the
// gains would come out sixteen times too small.
int recalculateToUniversal(hl_calib_params_t* record) {
  const std::uint32_t unit = calibBaseScaleFromVoltage(1.0f, true);
  for (const CalibTable which : kTables) {
    for (channel_calib_t& entry : table(*record, which).used()) {
      entry.baseScale = 1.0f;
      entry.calibValue = saturate_u32(entry.gainCalc * unit);
    }
  }
  return 0;
}

// Moves a gain word to the scale the entry declares when it was evidently made for another. A word
// of 42949672 on a 20 V entry reads as gain 0.05; it fits 1 V, so it is multiplied by 20 and reads
// as about 1.0. baseScale and offset stay unchanged.
hl_calib_error adjustingBaseScaleEx(float* baseScale, int32_t* offset, bool enable, uint32_t* calibValue) {
  if (!enable) return HL_CALIB_OK;
  const auto fits = [&](float scale) {
    // Uses the legacy unit, so this works on legacy words only.
    return in_gain_range(static_cast<double>(*calibValue) / calibBaseScaleFromVoltage(scale, false));
  };
  if (fits(*baseScale)) return HL_CALIB_OK;
  std::optional<float> match;
  for (const float candidate : {0.5f, 1.0f, 2.0f, 20.0f}) {
    // The last fit wins, so the larger scale is taken where two overlap: a word worth 1.2 V fits
    // 1.0 as 1.2 and 2.0 as 0.6, and gives 2.0.
    if (fits(candidate)) match = candidate;
  }
  // Reached by a zero word, for example, which fits no scale. The word is left as it was.
  if (!match) {
    hl_log::error("Base scale recognition error for value %d", static_cast<int>(*calibValue));
    return HL_CALIB_ERR_BASE_SCALE;
  }
  const float factor = *baseScale / *match;
  *calibValue = saturate_u32(factor * static_cast<float>(*calibValue));
  hl_log::warning("Calibration corrected from %f to %f. New calib gain value %d and offset %d",
                  static_cast<double>(*baseScale), static_cast<double>(*match), static_cast<int>(*calibValue),
                  static_cast<int>(*offset));
  return HL_CALIB_OK;
}

hl_calib_error adjustingBaseScale(channel_calib_t* entry, bool enable) {
  return adjustingBaseScaleEx(&entry->baseScale, &entry->offset, enable, &entry->calibValue);
}

uint_gain_calib_t convertFloatToInt(channel_calib_t* entry, uint8_t precision) {
  uint_gain_calib_t fixed{};
  fixed.precision = precision;
  fixed.base = saturate_u32(std::pow(2.0, precision));
  fixed.gain = saturate_u32(fixed.base * entry->gainCalc);
  fixed.offset = entry->offset;
  return fixed;
}

hl_calib_params_t getDefault(hl_HPeModels_t model, bool bypassFilters) {
  hl_calib_params_t record{};
  const Family* family = family_of(model);
  if (!family) {
    hl_log::error("Unknown model: %d.", static_cast<int>(model));
    // This record has no entries, so gains_usable and recalculateGain both accept it; a caller
    // must not take their success as proof of a known model.
    return record;
  }
  record.dataStructureId = family->layout->id;
  // Comes before the loop, because used() is empty until the counts are set.
  set_counts(record, family->counts);
  for (const CalibTable which : kTables) {
    const float scale = legacy_base_scale(which, family->layout->dac_base_scale);
    for (channel_calib_t& entry : table(record, which).used()) {
      // The word is the scale's own unit, so recalculateGain arrives at the same gain of 1.0.
      entry = {scale, calibBaseScaleFromVoltage(scale, false), 0, 1.0};
    }
  }
  set_default_filters(record, bypassFilters);
  return record;
}

// Looser than the 0.5 to 1.5 check: a gain of 3.0 passes, and so does a record without entries.
bool gains_usable(const hl_calib_params_t& record) {
  for (const CalibTable which : kTables) {
    for (const channel_calib_t& entry : table(record, which).used()) {
      if (entry.gainCalc == 0 || !std::isfinite(entry.gainCalc)) return false;
    }
  }
  return true;
}

// ---- EEPROM zones ------------------------------------------------------------------

namespace {

constexpr const char* kEepromDevice = "/sys/bus/i2c/devices/0-0050/eeprom";

// Both zones share one device file, so a user image must end before byte 7168 to leave the factory
// zone intact.
long zone_position(bool factory) { return factory ? 7168 : 0; }

using File = platform::Stream;

// The readers log in the name of the public reader that called them.
uint8_t* read_zone(uint16_t* size, bool factory, const std::source_location& caller) {
  const File file(platform::fopen(kEepromDevice, "r"));
  if (!file) {
    hl_log::error(hl_log::Site("Error opening eeprom file.", caller));
    return nullptr;
  }
  // Every null return leaves *size at the requested value, so callers must test the pointer, not
  // the size.
  if (std::fseek(file.get(), zone_position(factory), SEEK_SET) != 0) return nullptr;
  // For a size of 0 malloc may return null, which is then reported as a memory error.
  auto* buffer = static_cast<uint8_t*>(std::malloc(*size));
  if (!buffer) {
    hl_log::error(hl_log::Site("Memory allocation error.", caller));
    return nullptr;
  }
  *size = static_cast<uint16_t>(std::fread(buffer, 1, *size, file.get()));
  // A short read still returns the buffer, perhaps with 0 bytes in it. Compare *size with the
  // layout's size before decoding, since decode_legacy doesn't check the length.
  return buffer;
}

}  // namespace

// current() is evaluated in this body, so log lines name readParams; moved into read_zone, it
// would name the helper. How much is read depends only on *size, here as in readHeader.
uint8_t* readParams(uint16_t* size, bool factory) { return read_zone(size, factory, std::source_location::current()); }
uint8_t* readHeader(uint16_t* size, bool factory) { return read_zone(size, factory, std::source_location::current()); }
uint8_t* readFromEpprom(uint16_t* size) { return readParams(size, false); }
uint8_t* readFromFactoryEpprom(uint16_t* size) { return readParams(size, true); }

// A short write is not an error here: it returns the smaller count, so callers must compare the
// result with size.
int writeParams(uint8_t* data, uint16_t size, bool factory) {
  // Update in place: the same file holds the other zone and the identification block.
  File file(platform::fopen(kEepromDevice, "r+"));
  if (!file) {
    hl_log::error("Error opening eeprom file.");
    return -1;
  }
  if (std::fseek(file.get(), zone_position(factory), SEEK_SET) != 0) return -1;
  const std::size_t written = std::fwrite(data, 1, size, file.get());
  // The driver sees the bytes only when stdio flushes them, and reports I2C and
  // write-protect errors there and at close.
  const bool flushed = std::fflush(file.get()) == 0;
  // release() hands the stream over, so the owner won't close it a second time. The close runs
  // even after a failed flush, which keeps the descriptor from leaking.
  const bool closed = std::fclose(file.release()) == 0;
  if (!flushed || !closed) return -1;
  return static_cast<uint16_t>(written);
}

// The cast turns -1 into 65535, so success means a result equal to size; a test for a negative
// value can't succeed.
uint16_t writeToEpprom(uint8_t* data, uint16_t size) { return static_cast<uint16_t>(writeParams(data, size, false)); }
uint16_t writeToFactoryEpprom(uint8_t* data, uint16_t size) {
  return static_cast<uint16_t>(writeParams(data, size, true));
}
