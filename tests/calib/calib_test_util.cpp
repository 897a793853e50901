/*
 * Builds calibration images and the records they should decode to, working from layout tables held
 * here. For the universal format, one ordered list of item ids drives both the image bytes and the
 * record words. For the legacy layouts, one table of byte positions drives both sides in the same
 * way. Both paths share a fixed order of eight tables, so an index names the same table wherever
 * it appears. The remaining functions turn records and logs into text that can be compared.
 */
#include "calib_test_util.h"

#include "hltest.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace calibtest {

const FamilyBoard& board_of_family(int family) {
  for (const auto& b : kFamilyBoards) {
    if (b.family == family) return b;
  }
  throw std::invalid_argument("no such family");
}

namespace {

// Formats through a 256-byte buffer, so text past 255 characters in one call is silently cut off.
void append(std::string& out, const char* format, auto... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  out += line;
}

// Walks the table's capacity, not its count, so stray data in unused entries shows up in a
// comparison. The count is printed but never used as a bound.
void describe_entries(std::string& out, const char* name, int count, const channel_calib_t* entries, int capacity) {
  append(out, "%s count %d\n", name, count);
  for (int i = 0; i < capacity; ++i) {
    const auto& e = entries[i];
    append(out, "  [%d] baseScale %.9g calibValue %u offset %d gainCalc %.17g\n", i, static_cast<double>(e.baseScale),
           e.calibValue, e.offset, e.gainCalc);
  }
}

void describe_filters(std::string& out, const char* name, const channel_filter_t* filters) {
  for (int i = 0; i < 4; ++i) {
    const auto& f = filters[i];
    append(out, "%s[%d] AA %u BB %u PP %u KK %u\n", name, i, f.AA, f.BB, f.PP, f.KK);
  }
}

}  // namespace

namespace {

// The source file an "[E]"/"[W]" line names.
std::optional<std::string> unit_of(const std::string& line) {
  if (!line.starts_with("[E] {") && !line.starts_with("[W] {")) return std::nullopt;
  // The prefix holds no colon, so the subtraction below cannot wrap. A line starting "[E]
  // {a.cpp:10" has its colon at 10 and yields "a.cpp".
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return line.substr(5, colon - 5);
}

}  // namespace

std::vector<std::string> log_units(const std::string& log) {
  std::vector<std::string> units;
  for (const std::string& line : hltest::lines(log)) {
    if (auto unit = unit_of(line)) units.push_back(std::move(*unit));
  }
  return units;
}

std::string describe(const hl_calib_params_t& r) {
  std::string out;
  append(out, "dataStructureId %d wpCheck %d\n", r.dataStructureId, r.wpCheck);
  describe_entries(out, "fast_adc_1_1", r.fast_adc_count_1_1, r.fast_adc_1_1, 4);
  describe_filters(out, "fast_adc_filter_1_1", r.fast_adc_filter_1_1);
  describe_entries(out, "fast_adc_1_20", r.fast_adc_count_1_20, r.fast_adc_1_20, 4);
  describe_filters(out, "fast_adc_filter_1_20", r.fast_adc_filter_1_20);
  describe_entries(out, "fast_adc_1_1_ac", r.fast_adc_count_1_1_ac, r.fast_adc_1_1_ac, 4);
  describe_entries(out, "fast_adc_1_20_ac", r.fast_adc_count_1_20_ac, r.fast_adc_1_20_ac, 4);
  describe_entries(out, "fast_dac_x1_HiZ", r.fast_dac_count_x1_HiZ, r.fast_dac_x1_HiZ, 2);
  describe_entries(out, "fast_dac_x1_50Ohm", r.fast_dac_count_x1_50Ohm, r.fast_dac_x1_50Ohm, 2);
  describe_entries(out, "fast_dac_x5_HiZ", r.fast_dac_count_x5_HiZ, r.fast_dac_x5_HiZ, 2);
  describe_entries(out, "fast_dac_x5_50Ohm", r.fast_dac_count_x5_50Ohm, r.fast_dac_x5_50Ohm, 2);
  return out;
}

// The wider writers end up here, so at() turns a write past the end into std::out_of_range. A wide
// write that straddles the end has already stored its lower bytes when it throws.
Image& Image::u8(std::size_t at, std::uint8_t value) {
  bytes_.at(at) = value;
  return *this;
}

Image& Image::u16(std::size_t at, std::uint16_t value) {
  u8(at, value & 0xFF);
  return u8(at + 1, value >> 8);
}

Image& Image::u32(std::size_t at, std::uint32_t value) {
  u16(at, value & 0xFFFF);
  return u16(at + 2, value >> 16);
}

// The sequence is the image order and need not ascend: family 5 puts ids 25 to 32 after 56.
// Families 1 to 5 get 28, 32, 8, 48 and 48 ids.
std::vector<int> family_items(int family) {
  std::vector<int> ids;
  const auto range = [&](int first, int last) {
    for (int id = first; id <= last; ++id) ids.push_back(id);
  };
  switch (family) {
    case 1:
    case 2:
      range(1, 4), range(9, 12), range(17, 20), range(33, 40), range(49, 56);
      if (family == 2) range(65, 68);
      break;
    case 3: range(1, 4), range(9, 12); break;
    case 4: range(9, 16), range(17, 24), range(33, 48), range(49, 64); break;
    case 5:
      range(1, 8), range(9, 12), range(17, 20), range(33, 40), range(49, 56), range(25, 28), range(29, 32),
          range(65, 68), range(69, 72);
      break;
    default: throw std::invalid_argument("no such family");
  }
  return ids;
}

// The pointer leads into the record and is valid only while the record lives. Ids 1 to 72 are
// accepted whatever the family.
std::uint32_t* item_word(hl_calib_params_t& r, int id) {
  // Two ids per entry, gain word first: id 12 is index 3 of the 1:1 table, so it is entry 1's
  // offset.
  const auto entry_word = [](channel_calib_t* table, int index) {
    channel_calib_t& e = table[index / 2];
    return index % 2 == 0 ? &e.calibValue : reinterpret_cast<std::uint32_t*>(&e.offset);
  };
  const auto filter_word = [](channel_filter_t* table, int index) {
    // Four ids per filter: id 38 is index 5, which is filter 1's BB. The local array holds
    // addresses inside the record, so the returned pointer outlives it.
    channel_filter_t& f = table[index / 4];
    std::uint32_t* words[] = {&f.AA, &f.BB, &f.PP, &f.KK};
    return words[index % 4];
  };
  if (id >= 1 && id <= 4) return entry_word(r.fast_dac_x1_HiZ, id - 1);
  if (id >= 5 && id <= 8) return entry_word(r.fast_dac_x5_HiZ, id - 5);
  if (id >= 9 && id <= 16) return entry_word(r.fast_adc_1_1, id - 9);
  if (id >= 17 && id <= 24) return entry_word(r.fast_adc_1_20, id - 17);
  if (id >= 25 && id <= 28) return entry_word(r.fast_adc_1_1_ac, id - 25);
  if (id >= 29 && id <= 32) return entry_word(r.fast_adc_1_20_ac, id - 29);
  if (id >= 33 && id <= 48) return filter_word(r.fast_adc_filter_1_1, id - 33);
  if (id >= 49 && id <= 64) return filter_word(r.fast_adc_filter_1_20, id - 49);
  if (id >= 65 && id <= 68) return entry_word(r.fast_dac_x1_50Ohm, id - 65);
  if (id >= 69 && id <= 72) return entry_word(r.fast_dac_x5_50Ohm, id - 69);
  throw std::invalid_argument("no such item");
}

// Must agree with family_items at two ids per entry: family 4's count of 4 matches the eight ids 9
// to 16.
std::vector<int> family_counts(int family) {
  switch (family) {
    case 1: return {2, 2, 0, 0, 2, 0, 0, 0};
    case 2: return {2, 2, 0, 0, 2, 2, 0, 0};
    case 3: return {2, 0, 0, 0, 2, 0, 0, 0};
    case 4: return {4, 4, 0, 0, 0, 0, 0, 0};
    case 5: return {2, 2, 2, 2, 2, 2, 2, 2};
    default: throw std::invalid_argument("no such family");
  }
}

namespace {

struct TableRef {
  std::uint8_t* count;
  channel_calib_t* entries;
};

// The position in this list is the table index used by family_counts and the legacy layout words.
// Reordering it alone would send values to the wrong tables without an error.
std::vector<TableRef> tables(hl_calib_params_t& r) {
  return {{&r.fast_adc_count_1_1, r.fast_adc_1_1},         {&r.fast_adc_count_1_20, r.fast_adc_1_20},
          {&r.fast_adc_count_1_1_ac, r.fast_adc_1_1_ac},   {&r.fast_adc_count_1_20_ac, r.fast_adc_1_20_ac},
          {&r.fast_dac_count_x1_HiZ, r.fast_dac_x1_HiZ},   {&r.fast_dac_count_x1_50Ohm, r.fast_dac_x1_50Ohm},
          {&r.fast_dac_count_x5_HiZ, r.fast_dac_x5_HiZ},   {&r.fast_dac_count_x5_50Ohm, r.fast_dac_x5_50Ohm}};
}

}  // namespace

// Needs at least eight counts. A shorter vector throws from at() after the earlier counts are
// already stored.
void set_counts(hl_calib_params_t& r, const std::vector<int>& counts) {
  const auto all = tables(r);
  for (std::size_t i = 0; i < all.size(); ++i) *all[i].count = static_cast<std::uint8_t>(counts.at(i));
}

Image universal_image(int family, std::uint8_t format, std::uint8_t wp, std::int32_t (*value_of)(int id)) {
  const auto ids = family_items(family);
  // An 8-byte header, then 6 bytes per item: a 16-bit id and a 32-bit value. Family 3 takes 8 + 6
  // * 8 = 56 bytes, and its third item has its id at 20 and its value at 22. Header bytes 4 to 7
  // stay zero.
  Image image(8 + 6 * ids.size());
  image.u8(0, format).u8(1, wp).u16(2, static_cast<std::uint16_t>(ids.size()));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    image.u16(8 + 6 * i, static_cast<std::uint16_t>(ids[i])).i32(10 + 6 * i, value_of(ids[i]));
  }
  return image;
}

// Asking for fewer items than the source holds makes the copy run past the smaller image and
// throw.
Image padded(const Image& universal, std::size_t items) {
  const auto& bytes = universal.bytes();
  Image image(8 + 6 * items);
  for (std::size_t i = 0; i < bytes.size(); ++i) image.u8(i, bytes[i]);
  image.u16(2, static_cast<std::uint16_t>(items));
  // Growing 8 items to 10 puts fillers at 56 and 62 of a 68-byte image.
  for (std::size_t at = bytes.size(); at < 8 + 6 * items; at += 6) image.u16(at, 100).i32(at + 2, -1);
  return image;
}

hl_calib_params_t universal_record(int family, std::uint8_t format, std::uint8_t wp,
                                   std::int32_t (*value_of)(int id)) {
  hl_calib_params_t r{};
  r.dataStructureId = format;
  r.wpCheck = wp;
  const auto counts = family_counts(family);
  set_counts(r, counts);
  const auto all = tables(r);
  for (std::size_t t = 0; t < all.size(); ++t) {
    // Entries beyond the count keep a zero scale, and gainCalc stays zero throughout.
    for (int i = 0; i < counts[t]; ++i) all[t].entries[i].baseScale = 1.0f;
  }
  for (const int id : family_items(family)) *item_word(r, id) = static_cast<std::uint32_t>(value_of(id));
  return r;
}

namespace {

// One entry's words in a legacy layout: table (index in the record's order),
// channel, byte position of the gain word and of the offset word.
struct Word {
  int table;
  int channel;
  std::size_t gain_at;
  std::size_t offset_at;
};

std::vector<Word> layout_words(int family) {
  switch (family) {
    case 1:
    case 2: return {{1, 0, 8, 52}, {1, 1, 12, 56}, {4, 0, 32, 40}, {4, 1, 36, 44}, {0, 0, 16, 24}, {0, 1, 20, 28}};
    // Table 1 is absent here, so bytes 8 to 15 and 52 to 59 of the image stay zero.
    case 3: return {{4, 0, 32, 40}, {4, 1, 36, 44}, {0, 0, 16, 24}, {0, 1, 20, 28}};
    case 4: {
      std::vector<Word> words;
      for (int ch = 0; ch < 4; ++ch) {
        const auto at = static_cast<std::size_t>(4 * ch);
        words.push_back({0, ch, 24 + at, 56 + at});
        words.push_back({1, ch, 8 + at, 40 + at});
      }
      return words;
    }
    case 5: {
      std::vector<Word> words;
      for (int ch = 0; ch < 2; ++ch) {
        const auto at = static_cast<std::size_t>(4 * ch);
        words.insert(words.end(), {{0, ch, 56 + at, 64 + at}, {2, ch, 40 + at, 48 + at}, {1, ch, 88 + at, 96 + at},
                                   {3, ch, 72 + at, 80 + at}, {4, ch, 8 + at, 16 + at}, {6, ch, 24 + at, 32 + at}});
      }
      return words;
    }
    default: throw std::invalid_argument("no such family");
  }
}

// An unknown family also gets 124 here; the exception comes from layout_words.
std::size_t layout_size(int family) { return family == 4 ? 200 : family == 5 ? 104 : 124; }

float legacy_scale(int family, int table) {
  if (table == 0 || table == 2) return 20.0f;
  if (table == 1 || table == 3) return 1.0f;
  return family == 5 ? 2.0f : 1.0f;
}

std::uint32_t legacy_unit(float scale) { return scale == 20.0f ? 858993459u : scale == 2.0f ? 85899345u : 42949672u; }

// The factor differs for each table and channel, so swapped words show. Family 1, table 4, channel
// 1 gives 42949672 * 1.051, cut to 45140105.
std::uint32_t gain_word(int family, const Word& w) {
  return static_cast<std::uint32_t>(legacy_unit(legacy_scale(family, w.table)) *
                                    (1.0 + 0.01 * (w.table + 1) + 0.001 * w.channel));
}

// Table 4, channel 1 gives -42. The values are all negative, so a lost sign shows too.
std::int32_t offset_word(const Word& w) { return -(10 * w.table + w.channel + 1); }

constexpr channel_filter_t kLowFilter{32147, 276423, 9830, 14260634};
constexpr channel_filter_t kHighFilter{16901, 193419, 9830, 14260634};

void put_filter(Image& image, std::size_t at, const channel_filter_t& f) {
  image.u32(at, f.AA).u32(at + 4, f.BB).u32(at + 8, f.PP).u32(at + 12, f.KK);
}

}  // namespace

Image legacy_image(int family, std::uint8_t id, std::uint8_t wp) {
  Image image(layout_size(family));
  image.u8(0, id).u8(1, wp);
  for (const Word& w : layout_words(family)) image.u32(w.gain_at, gain_word(family, w)).i32(w.offset_at, offset_word(w));
  if (family <= 3) {
    image.u32(48, family == 3 ? 0xDDCCBBAA : 0xAABBCCDD);
    put_filter(image, 60, kLowFilter);
    put_filter(image, 76, kLowFilter);
    // Family 3 leaves bytes 92 to 123 zero, having no 1:20 table.
    if (family != 3) put_filter(image, 92, kHighFilter), put_filter(image, 108, kHighFilter);
  } else if (family == 4) {
    // Here the high filter comes before the low one in each channel's 32 bytes.
    for (std::size_t ch = 0; ch < 4; ++ch) put_filter(image, 72 + 32 * ch, kHighFilter), put_filter(image, 88 + 32 * ch, kLowFilter);
  }
  return image;
}

hl_calib_params_t legacy_loaded(int family, std::uint8_t id, std::uint8_t wp) {
  hl_calib_params_t r{};
  r.dataStructureId = id;
  r.wpCheck = wp;
  const auto all = tables(r);
  for (const Word& w : layout_words(family)) {
    const float scale = legacy_scale(family, w.table);
    const std::uint32_t word = gain_word(family, w);
    all[w.table].entries[w.channel] = {scale, word, offset_word(w), static_cast<double>(word) / legacy_unit(scale)};
    *all[w.table].count = static_cast<std::uint8_t>(std::max<int>(*all[w.table].count, w.channel + 1));
  }
  // The layout has no 50 Ohm words, so those tables repeat the Hi-Z ones. This must follow the
  // loop that fills the Hi-Z entries.
  if (family == 5) {
    r.fast_dac_count_x1_50Ohm = r.fast_dac_count_x5_50Ohm = 2;
    std::copy_n(r.fast_dac_x1_HiZ, 2, r.fast_dac_x1_50Ohm);
    std::copy_n(r.fast_dac_x5_HiZ, 2, r.fast_dac_x5_50Ohm);
  }
  // Relies on the counts set above. Family 5 gets nominal filters although its image carries none,
  // while family 3 has a 1:20 count of 0 and gets no high filter.
  for (int ch = 0; ch < r.fast_adc_count_1_1; ++ch) r.fast_adc_filter_1_1[ch] = kLowFilter;
  for (int ch = 0; ch < r.fast_adc_count_1_20; ++ch) r.fast_adc_filter_1_20[ch] = kHighFilter;
  return r;
}

std::string calib_log(const std::string& log) {
  std::string out;
  for (const std::string& line : hltest::lines(log)) {
    // The unit is read from the raw line because masking puts an asterisk in its place. A line
    // without a unit becomes an empty string and fails the prefix check.
    if (unit_of(line).value_or("").starts_with("calib")) out += hltest::mask_log(line) + "\n";
  }
  return out;
}

}  // namespace calibtest
