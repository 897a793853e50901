/*
 * Translates between the in-memory calibration record and the universal EEPROM image, a list of id
 * and value items. Both directions walk the same family id lists and find the record word for an
 * id through item_word, so an item is read back into the field it was written from. Decoding
 * searches the image for each expected id, so the item order in an image does not matter; encoding
 * writes them in family order. The id blocks, the family lists and the name table must be kept in
 * step.
 */
#include "calib_universal.h"

#include "hl_log.h"

#include <optional>
#include <span>

namespace {

// Indexed directly by item id, so the order is fixed and slot 0 is a filler because ids start at
// 1. A missing string would leave a null pointer at the end, which the callers that read the text
// do not expect.
constexpr std::array<const char*, kLastItemId + 1> kItemNames{
    "",
    "DAC Ch1 Gain",
    "DAC Ch1 Offset",
    "DAC Ch2 Gain",
    "DAC Ch2 Offset",
    "DAC Ch1 Gain x5",
    "DAC Ch1 Offset x5",
    "DAC Ch2 Gain x5",
    "DAC Ch2 Offset x5",
    "ADC Ch1 Gain 1/1",
    "ADC Ch1 Offset 1/1",
    "ADC Ch2 Gain 1/1",
    "ADC Ch2 Offset 1/1",
    "ADC Ch3 Gain 1/1",
    "ADC Ch3 Offset 1/1",
    "ADC Ch4 Gain 1/1",
    "ADC Ch4 Offset 1/1",
    "ADC Ch1 Gain 1/20",
    "ADC Ch1 Offset 1/20",
    "ADC Ch2 Gain 1/20",
    "ADC Ch2 Offset 1/20",
    "ADC Ch3 Gain 1/20",
    "ADC Ch3 Offset 1/20",
    "ADC Ch4 Gain 1/20",
    "ADC Ch4 Offset 1/20",
    "ADC Ch1 Gain 1/1 AC",
    "ADC Ch1 Offset 1/1 AC",
    "ADC Ch2 Gain 1/1 AC",
    "ADC Ch2 Offset 1/1 AC",
    "ADC Ch1 Gain 1/20 AC",
    "ADC Ch1 Offset 1/20 AC",
    "ADC Ch2 Gain 1/20 AC",
    "ADC Ch2 Offset 1/20 AC",
    "ADC Ch1 AA 1/1",
    "ADC Ch1 BB 1/1",
    "ADC Ch1 PP 1/1",
    "ADC Ch1 KK 1/1",
    "ADC Ch2 AA 1/1",
    "ADC Ch2 BB 1/1",
    "ADC Ch2 PP 1/1",
    "ADC Ch2 KK 1/1",
    "ADC Ch3 AA 1/1",
    "ADC Ch3 BB 1/1",
    "ADC Ch3 PP 1/1",
    "ADC Ch3 KK 1/1",
    "ADC Ch4 AA 1/1",
    "ADC Ch4 BB 1/1",
    "ADC Ch4 PP 1/1",
    "ADC Ch4 KK 1/1",
    "ADC Ch1 AA 1/20",
    "ADC Ch1 BB 1/20",
    "ADC Ch1 PP 1/20",
    "ADC Ch1 KK 1/20",
    "ADC Ch2 AA 1/20",
    "ADC Ch2 BB 1/20",
    "ADC Ch2 PP 1/20",
    "ADC Ch2 KK 1/20",
    "ADC Ch3 AA 1/20",
    "ADC Ch3 BB 1/20",
    "ADC Ch3 PP 1/20",
    "ADC Ch3 KK 1/20",
    "ADC Ch4 AA 1/20",
    "ADC Ch4 BB 1/20",
    "ADC Ch4 PP 1/20",
    "ADC Ch4 KK 1/20",
    "DAC Ch1 Gain (50Ohm)",
    "DAC Ch1 Offset (50Ohm)",
    "DAC Ch2 Gain (50Ohm)",
    "DAC Ch2 Offset (50Ohm)",
    "DAC Ch1 Gain x5 (50Ohm)",
    "DAC Ch1 Offset x5 (50Ohm)",
    "DAC Ch2 Gain x5 (50Ohm)",
    "DAC Ch2 Offset x5 (50Ohm)",
};

// Both ends are inclusive: {1, 4} is four ids.
struct IdRange {
  std::uint16_t first;
  std::uint16_t last;
};

// Entry items run channel by channel, gain before offset.
struct EntryBlock {
  IdRange ids;
  CalibTable table;
};
// Each channel takes two ids, so a block of eight such as {9, 16} covers four channels. Together
// with kFilterBlocks these cover 1 to 72 without gap or overlap.
constexpr std::array<EntryBlock, 8> kEntryBlocks{{
    {{1, 4}, CalibTable::dac_x1_HiZ},
    {{5, 8}, CalibTable::dac_x5_HiZ},
    {{9, 16}, CalibTable::adc_1_1},
    {{17, 24}, CalibTable::adc_1_20},
    {{25, 28}, CalibTable::adc_1_1_ac},
    {{29, 32}, CalibTable::adc_1_20_ac},
    {{65, 68}, CalibTable::dac_x1_50Ohm},
    {{69, 72}, CalibTable::dac_x5_50Ohm},
}};

// Filter items run channel by channel, AA, BB, PP, KK.
struct FilterBlock {
  IdRange ids;
  FilterRange range;
};
// Each channel takes four ids, so the sixteen ids of a block cover four channels.
constexpr std::array<FilterBlock, 2> kFilterBlocks{{
    {{33, 48}, FilterRange::r1_1},
    {{49, 64}, FilterRange::r1_20},
}};

// Spans the two 50 Ohm blocks of kEntryBlocks, x1 and x5, and has to change with them.
constexpr IdRange kItems50Ohm{65, 72};

// The items each family stores, in image order.
constexpr std::array<IdRange, 5> kFamily1Items{{{1, 4}, {9, 12}, {17, 20}, {33, 40}, {49, 56}}};
constexpr std::array<IdRange, 6> kFamily2Items{{{1, 4}, {9, 12}, {17, 20}, {33, 40}, {49, 56}, {65, 68}}};
constexpr std::array<IdRange, 2> kFamily3Items{{{1, 4}, {9, 12}}};
// The one family here with four ADC channels: it takes the full ADC and filter blocks and no DAC
// items.
constexpr std::array<IdRange, 4> kFamily4Items{{{9, 16}, {17, 24}, {33, 48}, {49, 64}}};
constexpr std::array<IdRange, 9> kFamily5Items{
    {{1, 8}, {9, 12}, {17, 20}, {33, 40}, {49, 56}, {25, 28}, {29, 32}, {65, 68}, {69, 72}}};

// The spans point at constants with static lifetime, so they stay valid after the return. Any
// number other than 1 to 4 gets the list of family 5.
std::span<const IdRange> family_items(const Family& family) {
  switch (family.number) {
    case 1: return kFamily1Items;
    case 2: return kFamily2Items;
    case 3: return kFamily3Items;
    case 4: return kFamily4Items;
    default: return kFamily5Items;
  }
}

constexpr bool contains(IdRange range, std::uint16_t id) { return id >= range.first && id <= range.last; }

// Families whose 50 Ohm tables depend on the format id.
bool has_50ohm_tables(const Family& family) { return family.number == 2 || family.number == 5; }

// The record word an item carries, as its 32 stored bits.
std::optional<std::uint32_t*> item_word(hl_calib_params_t& record, std::uint16_t id) {
  // Id 20 falls in block {17, 24} with index 3: entry 3 / 2 = 1 is the second channel, and the odd
  // index picks its offset, matching the name "ADC Ch2 Offset 1/20".
  for (const auto& block : kEntryBlocks) {
    if (!contains(block.ids, id)) continue;
    const unsigned index = id - block.ids.first;
    channel_calib_t& entry = table(record, block.table).entries[index / 2];
    if (index % 2 == 0) return &entry.calibValue;
    // Viewing a signed 32-bit integer through its unsigned counterpart is allowed by the aliasing
    // rules and keeps the bit pattern of negative offsets.
    return reinterpret_cast<std::uint32_t*>(&entry.offset);
  }
  for (const auto& block : kFilterBlocks) {
    if (!contains(block.ids, id)) continue;
    const unsigned index = id - block.ids.first;
    // Id 54 in block {49, 64} has index 5: channel 5 / 4 = 1 and word 5 % 4 = 1, which is BB of
    // the second channel.
    return &(filters(record, block.range)[index / 4].*kFilterWords[index % 4]);
  }
  // Reached only for ids outside 1 to 72. Both converters dereference the result unchecked, so a
  // family list may hold only ids that one of the blocks covers.
  return std::nullopt;
}

}  // namespace

const char* getNameOfUniversalId(uint16_t id) { return id <= kLastItemId ? kItemNames[id] : ""; }

// Scans from the start, so the first of duplicate ids wins. A stored value may itself be 0, so
// only the missing flag tells an absent item from a zero one.
int32_t getParameter(hl_calib_params_universal_t* image, hl_calib_universal_id_t id, bool* missing) {
  *missing = false;
  const std::uint16_t count = universal_item_count(image->header);
  // A count above the 512 slots makes every id missing, which keeps the scan inside the items
  // array.
  if (count <= kMaxItems) {
    for (std::uint16_t i = 0; i < count; ++i) {
      if (load_le16(image->items[i]) == id) return static_cast<std::int32_t>(load_le32(image->items[i] + 2));
    }
  }
  *missing = true;
  return 0;
}

// For an unknown model only the format id and write counter are filled in; the remaining fields
// stay zero.
hl_calib_params_t convertUniversaltoCommon(hl_HPeModels_t model, hl_calib_params_universal_t* image) {
  hl_calib_params_t record{};
  record.dataStructureId = image->header[0];
  record.wpCheck = image->header[1];
  const Family* family = family_of(model);
  if (!family) {
    hl_log::error("Unknown model: %d.", static_cast<int>(model));
    return record;
  }
  set_counts(record, family->counts);
  // The image has no item for baseScale, so it is set here to the 1 V scale.
  for (const CalibTable which : kTables) {
    for (channel_calib_t& entry : table(record, which).used()) entry.baseScale = 1.0f;
  }
  const bool split_50ohm = has_50ohm_tables(*family);
  const bool copy_50ohm = split_50ohm && record.dataStructureId == 5;
  for (const IdRange& range : family_items(*family)) {
    for (std::uint16_t id = range.first; id <= range.last; ++id) {
      // In format 5 these ids are not looked up and so not reported as missing; their tables are
      // filled by the copy after the loop.
      if (copy_50ohm && contains(kItems50Ohm, id)) continue;
      bool missing = false;
      const std::int32_t value = getParameter(image, id, &missing);
      // One absent item does not stop the decoding: its word keeps the zero it was initialised
      // with.
      if (missing) {
        hl_log::error("Missing calib item %s (%d) .\n", getNameOfUniversalId(id), static_cast<int>(id));
        continue;
      }
      **item_word(record, id) = static_cast<std::uint32_t>(value);
    }
  }
  if (split_50ohm && !isUniversalCalib(record.dataStructureId)) hl_log::fatal("Invalid calibration reading mode");
  // Has to follow the item loop, which fills the HiZ entries used as the source. Whole entries are
  // copied, baseScale included. Family 2 lists no x5 items, so only family 5 copies that table.
  if (copy_50ohm) {
    std::copy_n(record.fast_dac_x1_HiZ, 2, record.fast_dac_x1_50Ohm);
    if (family->number == 5) std::copy_n(record.fast_dac_x5_HiZ, 2, record.fast_dac_x5_50Ohm);
  }
  return record;
}

// The header is rewritten before the checks, so a false return still leaves the image changed,
// with an item count of 0.
bool convertUniversal(hl_HPeModels_t model, hl_calib_params_t* record, hl_calib_params_universal_t* image) {
  std::fill_n(image->header, kHeaderSize, std::uint8_t{0});
  image->header[0] = record->dataStructureId;
  image->header[1] = record->wpCheck;
  const Family* family = family_of(model);
  if (!family) {
    hl_log::error("Unknown model: %d.", static_cast<int>(model));
    return false;
  }
  // Refuses a record whose table counts belong to another family, before any item is written.
  if (!counts_match(*record, family->counts)) return false;
  std::uint16_t count = 0;
  for (const IdRange& range : family_items(*family)) {
    // The id and the slot advance together, but the slot runs on across ranges: for family 1, ids
    // 1 to 4 fill slots 0 to 3 and id 9 goes to slot 4.
    for (std::uint16_t id = range.first; id <= range.last; ++id, ++count) {
      store_le16(image->items[count], id);
      store_le32(image->items[count] + 2, **item_word(*record, id));
    }
  }
  // Goes where universal_item_count reads it; family 1 stores 4 + 4 + 4 + 8 + 8 = 28. Slots past
  // the count are left as they were.
  store_le16(image->header + 2, count);
  return true;
}

hl_calib_params_t getDefaultUniversal(hl_HPeModels_t model, bool bypassFilters) {
  if (!family_of(model)) {
    hl_log::error("Unknown model: %d.", static_cast<int>(model));
    return hl_calib_params_t{};
  }
  // The legacy default has the family's tables and filters; only the entries differ.
  hl_calib_params_t record = getDefault(model, bypassFilters);
  // With 6, convertUniversaltoCommon reads the 50 Ohm items themselves instead of copying the HiZ
  // tables as it does for 5.
  record.dataStructureId = 6;
  for (const CalibTable which : kTables) {
    for (channel_calib_t& entry : table(record, which).used()) {
      // In field order: base scale 1 V, the gain word for that scale, offset 0 and a gain of 1.0.
      entry = {1.0f, calibBaseScaleFromVoltage(1.0f, true), 0, 1.0};
    }
  }
  return record;
}
