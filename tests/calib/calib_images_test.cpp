// EEPROM images: the four legacy layouts and the universal item list, against
// golden images written byte by byte from the layouts.
#include "calib_common.h"
#include "calib_test_util.h"
#include "calib_universal.h"
#include "hltest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using calibtest::describe;
using calibtest::Image;

// The braces pick the vector's iterator-pair constructor, because pointers cannot become byte
// elements. The caller vouches that size bytes are readable at data. Callers pass the length of
// the layout, not of the struct, so a universal image is compared over its used part alone.
std::vector<std::uint8_t> bytes_of(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  return {p, p + size};
}

// Four consecutive words in member order, so that two swapped filter words show up in a
// comparison: filter(0x110) holds 0x111, 0x112, 0x113 and 0x114. Bases used together must lie at
// least 4 apart to keep the words distinct.
channel_filter_t filter(std::uint32_t base) { return {base + 1, base + 2, base + 3, base + 4}; }

// The image side of filter(): both must number the words alike, or encoder and decoder tests fail
// together. With at = 60 and base 0x110, 0x111 lands at offset 60 and 0x114 at 72, and the next
// filter can start at 76.
void put_filter(Image& image, std::size_t at, std::uint32_t base) {
  for (std::uint32_t w = 0; w < 4; ++w) image.u32(at + 4 * w, base + 1 + w);
}

// Distinct words in every field a family 1 record uses.
hl_calib_params_t v1_record() {
  // Fields not set below stay zero, including table slots beyond the two channels, as the decoders
  // are expected to leave them.
  hl_calib_params_t r{};
  r.dataStructureId = 1;
  r.wpCheck = 7;
  // The encoders check the table counts before they write, so a record without them would be
  // refused.
  calibtest::set_counts(r, calibtest::family_counts(1));
  // The leading scale, 1.0 here and 20.0 for the 1:1 tables, has no word in v1_golden(); the
  // decoder has to supply it from the table's range.
  r.fast_adc_1_20[0] = {1.0f, 0x0A000001, -101, 0};
  r.fast_adc_1_20[1] = {1.0f, 0x0A000002, -102, 0};
  r.fast_adc_1_1[0] = {20.0f, 0x0B000001, -201, 0};
  r.fast_adc_1_1[1] = {20.0f, 0x0B000002, -202, 0};
  r.fast_dac_x1_HiZ[0] = {1.0f, 0x0C000001, 301, 0};
  r.fast_dac_x1_HiZ[1] = {1.0f, 0x0C000002, 302, 0};
  r.fast_adc_filter_1_1[0] = filter(0x110);
  r.fast_adc_filter_1_1[1] = filter(0x120);
  r.fast_adc_filter_1_20[0] = filter(0x130);
  r.fast_adc_filter_1_20[1] = filter(0x140);
  return r;
}

// The expected bytes are placed by hand, independent of the encoder. Bytes 2 to 7 stay zero, and
// the 1:20 offsets sit at 52, behind the word at 48 and away from their gains at 8. The last
// filter starts at 108 and ends the image at 124.
Image v1_golden() {
  Image g(124);
  g.u8(0, 1).u8(1, 7);
  g.u32(8, 0x0A000001).u32(12, 0x0A000002).u32(16, 0x0B000001).u32(20, 0x0B000002).i32(24, -201).i32(28, -202);
  // The word at 48 is the one convertV1() writes. The decoder looks at it to decide whether the
  // stored filters count, which the V1 test shows by changing it.
  g.u32(32, 0x0C000001).u32(36, 0x0C000002).i32(40, 301).i32(44, 302).u32(48, 0xAABBCCDD).i32(52, -101).i32(56, -102);
  // V1 stores both 1:1 filters first and then both 1:20 filters, grouped by range and not by
  // channel.
  put_filter(g, 60, 0x110);
  put_filter(g, 76, 0x120);
  put_filter(g, 92, 0x130);
  put_filter(g, 108, 0x140);
  return g;
}

// The filters a decoder puts in when the image offers none it accepts. Pass both_ranges as false
// for V4, whose 1:20 filters stay zero even then. Channels from the given count upward are left as
// they were.
void set_default_filters(hl_calib_params_t& r, int channels, bool both_ranges) {
  for (int ch = 0; ch < channels; ++ch) {
    r.fast_adc_filter_1_1[ch] = {32147, 276423, 9830, 14260634};
    if (both_ranges) r.fast_adc_filter_1_20[ch] = {16901, 193419, 9830, 14260634};
  }
}

// Encoding and decoding are each compared with the golden image and not with one another, so an
// error made alike in both directions cannot cancel out.
TEST(LegacyImages, V1MatchesItsLayoutByteForByte) {
  hl_calib_params_t record = v1_record();
  hl_calib_params_v1_t out{};
  ASSERT_TRUE(convertV1(&record, &out));
  EXPECT_EQ(bytes_of(out.bytes, 124), v1_golden().bytes());
  // 0x0A000001 at offset 8 is stored as 01 00 00 0A, so its lowest byte is at 8 and its highest at
  // 11.
  EXPECT_EQ(out.bytes[8], 0x01);
  EXPECT_EQ(out.bytes[11], 0x0A) << "words are little-endian";

  // The encoder's own magic word is not the one the decoder takes filters beside.
  Image golden = v1_golden();
  hl_calib_params_t expected = v1_record();
  // With 0xAABBCCDD at offset 48, the filters present in the image are ignored and the built-in
  // ones come back.
  set_default_filters(expected, 2, true);
  // The second argument false turns off the rescaling of gain words, so they must come back
  // unchanged.
  EXPECT_EQ(describe(convertV1toCommon(reinterpret_cast<hl_calib_params_v1_t*>(golden.data()), false)),
            describe(expected));
  // The same four bytes in reverse order. Nothing else in the image changes, so the filters that
  // now come through hang on this word alone.
  golden.u32(48, 0xDDCCBBAA);
  EXPECT_EQ(describe(convertV1toCommon(reinterpret_cast<hl_calib_params_v1_t*>(golden.data()), false)),
            describe(v1_record()));
}

TEST(LegacyImages, V4LeavesTheHighRangeWordsZeroAndKeepsItsFilters) {
  hl_calib_params_t record{};
  record.dataStructureId = 4;
  record.wpCheck = 255;
  // V4 is the layout of family 3, which has no 1:20 table; its format id is 4, not the family
  // number.
  calibtest::set_counts(record, calibtest::family_counts(3));
  record.fast_adc_1_1[0] = {20.0f, 0x0B000001, -201, 0};
  record.fast_adc_1_1[1] = {20.0f, 0x0B000002, -202, 0};
  record.fast_dac_x1_HiZ[0] = {1.0f, 0x0C000001, 301, 0};
  record.fast_dac_x1_HiZ[1] = {1.0f, 0x0C000002, 302, 0};
  record.fast_adc_filter_1_1[0] = filter(0x110);
  record.fast_adc_filter_1_1[1] = filter(0x120);
  record.fast_adc_filter_1_20[0] = filter(0x130);  // not carried by V4

  Image golden(124);
  golden.u8(0, 4).u8(1, 255);
  // Bytes 8 to 15 and 52 to 59, where V1 keeps the 1:20 gains and offsets, and 92 to 123, where it
  // keeps the 1:20 filters, stay zero.
  golden.u32(16, 0x0B000001).u32(20, 0x0B000002).i32(24, -201).i32(28, -202);
  // Unlike V1, this encoder writes the word that the decoder accepts filters beside, so a V4 image
  // keeps its filters on a round trip.
  golden.u32(32, 0x0C000001).u32(36, 0x0C000002).i32(40, 301).i32(44, 302).u32(48, 0xDDCCBBAA);
  put_filter(golden, 60, 0x110);
  put_filter(golden, 76, 0x120);

  hl_calib_params_v1_t out;
  // A non-zero fill proves that the encoder writes the unused words as zero; with a zeroed buffer,
  // skipped bytes would look right.
  std::memset(&out, 0xEE, sizeof out);
  ASSERT_TRUE(convertV4(&record, &out));
  EXPECT_EQ(bytes_of(out.bytes, 124), golden.bytes());

  hl_calib_params_t expected = record;
  expected.fast_adc_filter_1_20[0] = {};
  EXPECT_EQ(describe(convertV4toCommon(reinterpret_cast<hl_calib_params_v1_t*>(golden.data()), false)),
            describe(expected));
  golden.u32(48, 0xAABBCCDD);
  // The 1:1 filters fall back to the built-in ones, while the 1:20 filters stay zero because this
  // layout has no high range.
  set_default_filters(expected, 2, false);
  EXPECT_EQ(describe(convertV4toCommon(reinterpret_cast<hl_calib_params_v1_t*>(golden.data()), false)),
            describe(expected));
}

TEST(LegacyImages, V2CarriesFourChannelsAndAlwaysItsFilters) {
  hl_calib_params_t record{};
  record.dataStructureId = 3;
  record.wpCheck = 1;
  calibtest::set_counts(record, calibtest::family_counts(4));
  // 200 bytes are the 8-byte header, four tables of four words (64 bytes) and eight filters of 16
  // bytes (128).
  Image golden(200);
  golden.u8(0, 3).u8(1, 1);
  for (std::uint32_t ch = 0; ch < 4; ++ch) {
    record.fast_adc_1_20[ch] = {1.0f, 0x0A000001 + ch, -101 - static_cast<int>(ch), 0};
    // The cast keeps the sum signed. Without it the subtraction would be unsigned and would not
    // fit the signed offset in a braced initialiser.
    record.fast_adc_1_1[ch] = {20.0f, 0x0B000001 + ch, -201 - static_cast<int>(ch), 0};
    record.fast_adc_filter_1_20[ch] = filter(0x200 + 0x10 * ch);
    record.fast_adc_filter_1_1[ch] = filter(0x300 + 0x10 * ch);
    golden.u32(8 + 4 * ch, 0x0A000001 + ch).u32(24 + 4 * ch, 0x0B000001 + ch);
    golden.i32(40 + 4 * ch, -101 - static_cast<int>(ch)).i32(56 + 4 * ch, -201 - static_cast<int>(ch));
    // V2 groups filters by channel, 32 bytes each with 1:20 before 1:1, the reverse of V1's range
    // order. Channel 3 has them at 168 and 184, which ends at 200.
    put_filter(golden, 72 + 32 * ch, 0x200 + 0x10 * ch);
    put_filter(golden, 88 + 32 * ch, 0x300 + 0x10 * ch);
  }
  hl_calib_params_v2_t out{};
  ASSERT_TRUE(convertV2(&record, &out));
  EXPECT_EQ(bytes_of(out.bytes, 200), golden.bytes());
  // There is no word here that switches the filters, so one decode covers the layout.
  EXPECT_EQ(describe(convertV2toCommon(reinterpret_cast<hl_calib_params_v2_t*>(golden.data()), false)),
            describe(record));
}

TEST(LegacyImages, V3DecodesTheFiftyOhmTablesFromTheHighImpedanceWords) {
  hl_calib_params_t record{};
  record.dataStructureId = 2;
  record.wpCheck = 9;
  calibtest::set_counts(record, calibtest::family_counts(5));
  // One table of the record with its places in the image. The table pointer aims into record, so
  // filling through it fills the record itself; it has to happen before the record is copied to
  // expected.
  struct Words {
    channel_calib_t* table;
    float scale;
    std::uint32_t base;
    std::size_t gain_at;
    std::size_t offset_at;
  };
  // Each block is 16 bytes, two gains and then two offsets, so six blocks after the 8-byte header
  // make 104 bytes. The order differs from V1: DAC tables first, and each AC table ahead of its DC
  // one.
  const Words layout[] = {
      {record.fast_dac_x1_HiZ, 2.0f, 0x01000000, 8, 16},  {record.fast_dac_x5_HiZ, 2.0f, 0x02000000, 24, 32},
      {record.fast_adc_1_1_ac, 20.0f, 0x03000000, 40, 48}, {record.fast_adc_1_1, 20.0f, 0x04000000, 56, 64},
      {record.fast_adc_1_20_ac, 1.0f, 0x05000000, 72, 80}, {record.fast_adc_1_20, 1.0f, 0x06000000, 88, 96},
  };
  Image golden(104);
  golden.u8(0, 2).u8(1, 9);
  for (const auto& w : layout) {
    for (std::uint32_t ch = 0; ch < 2; ++ch) {
      // Gives all twelve entries their own negative offset: base 0x01000000 yields -16 and -17,
      // base 0x06000000 yields -96 and -97. The cast comes before the minus so that the negation
      // is signed.
      const auto offset = -static_cast<std::int32_t>(w.base >> 20) - static_cast<std::int32_t>(ch);
      w.table[ch] = {w.scale, w.base + ch, offset, 0};
      golden.u32(w.gain_at + 4 * ch, w.base + ch).i32(w.offset_at + 4 * ch, offset);
    }
  }
  record.fast_dac_x1_50Ohm[0] = {2.0f, 0x7000000, 1, 0};  // V3 has no place for these
  record.fast_dac_x5_50Ohm[1] = {2.0f, 0x8000000, 2, 0};
  record.fast_adc_filter_1_1[0] = filter(0x110);

  hl_calib_params_v3_t out{};
  ASSERT_TRUE(convertV3(&record, &out));
  EXPECT_EQ(bytes_of(out.bytes, 104), golden.bytes());

  hl_calib_params_t expected = record;
  // Decoding fills the 50 Ohm tables from the high impedance ones, which replaces the marker
  // values set above; had the image carried those, the byte comparison would have failed.
  std::copy_n(expected.fast_dac_x1_HiZ, 2, expected.fast_dac_x1_50Ohm);
  std::copy_n(expected.fast_dac_x5_HiZ, 2, expected.fast_dac_x5_50Ohm);
  // V3 stores no filters and no word to accept them by, so both ranges always decode to the
  // built-in ones.
  set_default_filters(expected, 2, true);
  EXPECT_EQ(describe(convertV3toCommon(reinterpret_cast<hl_calib_params_v3_t*>(golden.data()), false)),
            describe(expected));
}

TEST(LegacyImages, EncodersRefuseRecordsWhoseCountsDoNotFitAndWriteNothing) {
  struct Case {
    const char* what;
    hl_calib_params_t record;
    // A common signature over raw bytes lets one loop drive encoders with different image types.
    // The lambdas below capture nothing, which is what lets them convert to this plain function
    // pointer.
    bool (*encode)(hl_calib_params_t*, std::uint8_t*);
  };
  const auto v1 = [](hl_calib_params_t* r, std::uint8_t* out) {
    return convertV1(r, reinterpret_cast<hl_calib_params_v1_t*>(out));
  };
  const auto v4 = [](hl_calib_params_t* r, std::uint8_t* out) {
    return convertV4(r, reinterpret_cast<hl_calib_params_v1_t*>(out));
  };
  const auto v2 = [](hl_calib_params_t* r, std::uint8_t* out) {
    return convertV2(r, reinterpret_cast<hl_calib_params_v2_t*>(out));
  };
  const auto v3 = [](hl_calib_params_t* r, std::uint8_t* out) {
    return convertV3(r, reinterpret_cast<hl_calib_params_v3_t*>(out));
  };
  hl_calib_params_t v4_with_high_range = getDefault(BRISCA_KC_v1_0, false);
  // One count is changed in an otherwise fitting default record, so the refusal can have no other
  // cause. The next two records are made the same way.
  v4_with_high_range.fast_adc_count_1_20 = 2;
  hl_calib_params_t v2_with_dac = getDefault(BRISCA_KA_Z7020_4CH_v1_0, false);
  v2_with_dac.fast_dac_count_x1_HiZ = 1;
  hl_calib_params_t v3_short = getDefault(BRISCA_KD_v1_2, false);
  // V3 does not store this table, yet its count still has to be complete, since decoding will fill
  // it for both channels.
  v3_short.fast_dac_count_x5_50Ohm = 1;
  const Case cases[] = {
      {"family 2 in V1 (its 50 Ohm table is in use)", getDefault(BRISCA_KA_v2_0, false), v1},
      {"a 1:20 table in V4", v4_with_high_range, v4},
      {"a DAC table in V2", v2_with_dac, v2},
      {"a short 50 Ohm table in V3", v3_short, v3},
      {"family 5 in V1", getDefault(BRISCA_KD_v1_2, false), v1},
  };
  // Taken by value because the encoders want a non-const record.
  for (auto c : cases) {
    // 200 bytes hold the largest of these layouts, V2, so one buffer serves every case.
    std::array<std::uint8_t, 200> out;
    out.fill(0xEE);
    EXPECT_FALSE(c.encode(&c.record, out.data())) << c.what;
    // All 200 fill bytes must survive, header included: the counts are judged before the first
    // byte is written.
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xEE), 200) << c.what;
  }
  // The counterpart to the short table case: the same default with its counts intact is accepted.
  hl_calib_params_t fits = getDefault(BRISCA_KD_v1_2, false);
  std::array<std::uint8_t, 200> out{};
  EXPECT_TRUE(v3(&fits, out.data()));
}

TEST(LegacyImages, RecognitionRunsOverTheEntriesInTheLayoutsOrder) {
  // Every word made for another full scale; the offsets tell the entries apart.
  Image v1(124);
  v1.u8(0, 1);
  v1.u32(8, 858993459).i32(52, 1).u32(12, 858993459).i32(56, 2);      // 1:20 words made for 20 V
  v1.u32(32, 858993459).i32(40, 3).u32(36, 858993459).i32(44, 4);     // DAC words made for 20 V
  v1.u32(16, 43808666).i32(24, 5).u32(20, 43808666).i32(28, 6);       // 1:1 words made for 1 V
  // Runs in a child to capture the recognition messages on stderr; the values come back through
  // stdout.
  const auto child = hltest::in_child([&] {
    const auto adjusted = convertV1toCommon(reinterpret_cast<hl_calib_params_v1_t*>(v1.data()), true);
    const auto plain = convertV1toCommon(reinterpret_cast<hl_calib_params_v1_t*>(v1.data()), false);
    std::printf("%u %u %u\n", adjusted.fast_adc_1_1[1].calibValue, plain.fast_adc_1_1[1].calibValue,
                static_cast<unsigned>(adjusted.fast_adc_1_1[1].baseScale));
    return 0;
  });
  // Ten times 43808666 is 438086660, and 438086656 is the nearest multiple of 32, the step of a
  // float at that size. The decode without adjustment returns the stored word.
  EXPECT_EQ(child.out, "438086656 43808666 20\n") << "the base scale itself stays";
  std::vector<std::string> offsets;
  // Each message ends with the entry's offset, so the last word of the line tells which entry it
  // is about.
  for (const auto& line : hltest::lines(child.err)) offsets.push_back(line.substr(line.rfind(' ') + 1));
  // The order is 1:20, DAC, then 1:1, which is neither the order of the offsets in the image nor
  // that of the gains. Six lines in total also mean that the plain decode reports nothing.
  EXPECT_EQ(offsets, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

// A distinct value per id with alternating sign: item 3 gives 3007 and item 4 gives -4007. A
// mix-up of ids or a lost sign therefore shows.
std::int32_t item_value(int id) { return (id % 2 ? 1 : -1) * (id * 1000 + 7); }

TEST(UniversalImages, EachFamilyEncodesAndDecodesItsItemSet) {
  struct Case {
    int family;
    std::uint16_t items;
  };
  for (const auto& c : {Case{1, 28}, Case{2, 32}, Case{3, 8}, Case{4, 48}, Case{5, 48}}) {
    const auto model = calibtest::board_of_family(c.family).model;
    Image golden = calibtest::universal_image(c.family, 6, 41, item_value);
    hl_calib_params_t record = calibtest::universal_record(c.family, 6, 41, item_value);
    // An item is a two-byte id and a four-byte value after the 8-byte header; family 1 takes 8 + 6
    // * 28 = 176 bytes. This checks the helper's image first, so that a missing item cannot go
    // unnoticed in both golden and record.
    ASSERT_EQ(golden.bytes().size(), 8u + 6u * c.items);

    hl_calib_params_universal_t image;
    // The struct has room for 512 items, and only the used part is compared. The fill shows that
    // the header bytes and items in that part are really written.
    std::memset(&image, 0xEE, sizeof image);
    ASSERT_TRUE(convertUniversal(model, &record, &image)) << "family " << c.family;
    EXPECT_EQ(bytes_of(&image, golden.bytes().size()), golden.bytes()) << "family " << c.family;

    const auto decoded = convertUniversaltoCommon(model, reinterpret_cast<hl_calib_params_universal_t*>(golden.data()));
    EXPECT_EQ(describe(decoded), describe(record)) << "family " << c.family;
  }
}

TEST(UniversalImages, FormatFiveCopiesTheHighImpedanceTablesIntoTheFiftyOhmOnes) {
  for (const int family : {2, 5}) {
    Image golden = calibtest::universal_image(family, 5, 0, item_value);
    const auto decoded = convertUniversaltoCommon(calibtest::board_of_family(family).model,
                                                  reinterpret_cast<hl_calib_params_universal_t*>(golden.data()));
    hl_calib_params_t expected = calibtest::universal_record(family, 5, 0, item_value);
    // Whatever the image holds for the 50 Ohm items is overridden in format 5, whereas format 6
    // above returns them as stored.
    std::copy_n(expected.fast_dac_x1_HiZ, 2, expected.fast_dac_x1_50Ohm);
    // The x5 copy is expected for family 5 alone; family 2 gets just its x1 table.
    if (family == 5) std::copy_n(expected.fast_dac_x5_HiZ, 2, expected.fast_dac_x5_50Ohm);
    EXPECT_EQ(describe(decoded), describe(expected)) << "family " << family;
  }
}

TEST(UniversalImages, DecodingFindsItemsByIdAndReportsTheMissingOnes) {
  // Family 1 without item 3, an extra item 9 after the first, the rest reversed.
  std::vector<int> ids = calibtest::family_items(1);
  std::erase(ids, 3);
  std::reverse(ids.begin(), ids.end());
  ids.insert(ids.begin() + 1, 9);
  Image image(8 + 6 * ids.size());
  image.u8(0, 6).u16(2, static_cast<std::uint16_t>(ids.size()));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Index 1 is the inserted item 9 with 555. The regular item 9 follows later with 9007, so the
    // result tells which of the two was used.
    image.u16(8 + 6 * i, static_cast<std::uint16_t>(ids[i])).i32(10 + 6 * i, i == 1 ? 555 : item_value(ids[i]));
  }
  const auto child = hltest::in_child([&] {
    const auto r =
        convertUniversaltoCommon(BRISCA_KA_v1_1, reinterpret_cast<hl_calib_params_universal_t*>(image.data()));
    std::printf("%u %u %u\n", r.fast_dac_x1_HiZ[1].calibValue, r.fast_adc_1_1[0].calibValue,
                r.fast_adc_filter_1_20[1].KK);
    return 0;
  });
  // The missing item 3 decodes to 0 and decoding goes on. Item 56 is channel 2's KK of the 1:20
  // filter, and its -56007 prints as 4294911289 because the field is unsigned.
  EXPECT_EQ(child.out, "0 555 " + std::to_string(static_cast<std::uint32_t>(item_value(56))) + "\n")
      << "the first item 9 counts";
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:hl_calib_params_t convertUniversaltoCommon(hl_HPeModels_t, hl_calib_params_universal_t*)}(*) "
            "Missing calib item DAC Ch2 Gain (3) .\n\n");
  // mask_log() hides the file name, so the reporting unit is checked apart.
  EXPECT_EQ(calibtest::log_units(child.err), std::vector<std::string>{"calib_universal.cpp"});
}

TEST(UniversalImages, LookupTreatsAnOversizedCountAsMissing) {
  hl_calib_params_universal_t image{};
  store_le16(image.header + 2, 1);
  store_le16(image.items[0], 9);
  store_le32(image.items[0] + 2, 0xFFFFFFFE);
  // Preset to the opposite of the expected answer, here and at 513 items below, so that the lookup
  // must write the flag both ways.
  bool missing = true;
  // Negative numbers and 0 are valid item values, so the return value cannot signal absence and
  // callers have to look at the flag.
  EXPECT_EQ(getParameter(&image, 9, &missing), -2);
  EXPECT_FALSE(missing);
  EXPECT_EQ(getParameter(&image, 10, &missing), 0);
  EXPECT_TRUE(missing);
  // Item 9 still sits in the first slot, but a count of 513 makes the whole list unusable and the
  // lookup does not find it.
  store_le16(image.header + 2, 513);
  missing = false;
  EXPECT_EQ(getParameter(&image, 9, &missing), 0);
  EXPECT_TRUE(missing);
  // 512 items are the most an image holds: the last of them is still looked at.
  store_le16(image.header + 2, 512);
  // Index 511 is the last slot. Item 10 was missing above, so finding it now proves that the scan
  // reaches the end.
  store_le16(image.items[511], 10);
  store_le32(image.items[511] + 2, 77);
  EXPECT_EQ(getParameter(&image, 10, &missing), 77);
  EXPECT_FALSE(missing);
}

TEST(UniversalImages, UnknownModelsAndForeignCountsAreRefused) {
  const auto child = hltest::in_child([] {
    Image golden = calibtest::universal_image(1, 6, 3, item_value);
    const auto r = convertUniversaltoCommon(static_cast<hl_HPeModels_t>(30),
                                            reinterpret_cast<hl_calib_params_universal_t*>(golden.data()));
    // For an unknown model just the format id 6 and the write-protect byte 3 come over; the counts
    // stay 0, so no table counts as used.
    std::printf("%d %d %d\n", r.dataStructureId, r.wpCheck, r.fast_adc_count_1_1 + r.fast_dac_count_x1_HiZ);
    hl_calib_params_t record = getDefaultUniversal(BRISCA_KA_v1_1, false);
    hl_calib_params_universal_t image{};
    std::printf("%d\n", convertUniversal(static_cast<hl_HPeModels_t>(27), &record, &image));
    // Family 1 has no AC table, so this count does not fit. That refusal writes no log line: the
    // two expected below come from the unknown models.
    record.fast_adc_count_1_1_ac = 2;
    std::printf("%d\n", convertUniversal(BRISCA_KA_v1_1, &record, &image));
    return 0;
  });
  EXPECT_EQ(child.out, "6 3 0\n0\n0\n");
  EXPECT_EQ(hltest::mask_log(child.err),
            "[E] {*:hl_calib_params_t convertUniversaltoCommon(hl_HPeModels_t, hl_calib_params_universal_t*)}(*) "
            "Unknown model: 30.\n"
            "[E] {*:bool convertUniversal(hl_HPeModels_t, hl_calib_params_t*, hl_calib_params_universal_t*)}(*) "
            "Unknown model: 27.\n");
}

TEST(UniversalImages, ALegacyFormatEndsTheProcessOnFamiliesWithFiftyOhmTables) {
  for (const auto& b : calibtest::kFamilyBoards) {
    Image golden = calibtest::universal_image(b.family, 3, 0, item_value);
    // A child per board, because the fatal error exits with status 1 before the lambda can return
    // 0.
    const auto child = hltest::in_child([&] {
      convertUniversaltoCommon(b.model, reinterpret_cast<hl_calib_params_universal_t*>(golden.data()));
      return 0;
    });
    // These two families need to know where their 50 Ohm values come from: format 5 copies them
    // and format 6 carries them, but format 3 settles neither. The other families decode the same
    // format without a message.
    if (b.family == 2 || b.family == 5) {
      EXPECT_EQ(child.status, 1) << b.hw_rev;
      EXPECT_EQ(hltest::mask_log(child.err),
                "Fatal error at line *, file *:hl_calib_params_t convertUniversaltoCommon(hl_HPeModels_t, "
                "hl_calib_params_universal_t*) Invalid calibration reading mode\n");
    } else {
      EXPECT_EQ(child.status, 0) << b.hw_rev;
      EXPECT_EQ(child.err, "");
    }
  }
}

TEST(UniversalItemNames, NameEveryIdFromOneToSeventyTwo) {
  struct Case {
    std::uint16_t id;
    const char* name;
  };
  for (const auto& c : {Case{1, "DAC Ch1 Gain"}, Case{8, "DAC Ch2 Offset x5"}, Case{16, "ADC Ch4 Offset 1/1"},
                        Case{20, "ADC Ch2 Offset 1/20"}, Case{28, "ADC Ch2 Offset 1/1 AC"},
                        Case{29, "ADC Ch1 Gain 1/20 AC"}, Case{36, "ADC Ch1 KK 1/1"}, Case{61, "ADC Ch4 AA 1/20"},
                        Case{65, "DAC Ch1 Gain (50Ohm)"}, Case{72, "DAC Ch2 Offset x5 (50Ohm)"}, Case{0, ""},
                        Case{73, ""}, Case{65535, ""}}) {
    // Shows that an id outside the range also sets the name, to an empty string, along with the
    // answer 6.
    const char* name = "unset";
    EXPECT_EQ(hl_GetNameOfUniversalId(c.id, &name), *c.name ? 0 : 6) << c.id;
    EXPECT_STREQ(name, c.name) << c.id;
  }
  // A set drops duplicates, so 72 entries prove that no two ids share a name.
  std::set<std::string> names;
  for (std::uint16_t id = 1; id <= 72; ++id) names.insert(getNameOfUniversalId(id));
  EXPECT_EQ(names.size(), 72u) << "every name is its own";
  EXPECT_EQ(names.count(""), 0u);
}

// The names follow the item numbering: channel by channel, gain before offset,
// AA, BB, PP, KK for the filters. Spelled out from that rule, every id's name.
std::string name_by_numbering(int id) {
  // Ids come in pairs per channel, and the second group of four is x5. Id 8 has idx 7: 7 % 4 / 2 +
  // 1 is channel 2, odd means offset, and 7 >= 4 adds x5.
  const auto dac = [](int n) {
    const int idx = n - 1;
    return "DAC Ch" + std::to_string(idx % 4 / 2 + 1) + (idx % 2 ? " Offset" : " Gain") + (idx >= 4 ? " x5" : "");
  };
  if (id <= 8) return dac(id);
  // The 50 Ohm block repeats the DAC numbering 64 higher, so id 72 is named like id 8 with the
  // suffix added.
  if (id >= 65) return dac(id - 64) + " (50Ohm)";
  struct Block {
    int first;
    const char* range;
  };
  if (id <= 32) {
    // Listed from the highest start down, so the first block that starts at or below the id is its
    // own. Id 20 skips 29 and 25, stops at 17 with idx 3 and becomes channel 2, offset, 1/20.
    const Block blocks[] = {{29, "1/20 AC"}, {25, "1/1 AC"}, {17, "1/20"}, {9, "1/1"}};
    for (const auto& b : blocks) {
      if (id < b.first) continue;
      const int idx = id - b.first;
      return "ADC Ch" + std::to_string(idx / 2 + 1) + (idx % 2 ? " Offset " : " Gain ") + b.range;
    }
  }
  const char* words[] = {"AA", "BB", "PP", "KK"};
  // Each range has 16 ids, four words for each of four channels. Id 61 gives 28 % 16 = 12, so
  // channel 4 and AA, and since it is not below 49 the range is 1/20.
  const int idx = (id - 33) % 16;
  return "ADC Ch" + std::to_string(idx / 4 + 1) + " " + words[idx % 4] + (id < 49 ? " 1/1" : " 1/20");
}

TEST(UniversalItemNames, FollowTheItemNumberingForEveryId) {
  for (int id = 1; id <= 72; ++id) EXPECT_EQ(getNameOfUniversalId(static_cast<std::uint16_t>(id)), name_by_numbering(id)) << id;
}

}  // namespace
