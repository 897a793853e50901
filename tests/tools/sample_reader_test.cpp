// The sample reader gives exactly what a plain fscanf("%f %f") loop gives.
#include "sample_reader.h"

#include "hltest.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<float, float>>;

// The reference for the reader. A pair counts only when both conversions succeed, so a lone number
// at the end is dropped.
Pairs scan_with_library(const std::string& path) {
  Pairs pairs;
  std::FILE* file = std::fopen(path.c_str(), "r");
  // Thrown rather than returned as an empty list: two empty lists would compare equal and hide a
  // file that was never read.
  if (!file) throw std::runtime_error("cannot open " + path);
  float a = 0.0f;
  float b = 0.0f;
  while (std::fscanf(file, "%f %f", &a, &b) == 2) pairs.emplace_back(a, b);
  std::fclose(file);
  return pairs;
}

// The buffer size is a parameter so that the same file can be read with refills falling at
// different places.
Pairs scan_with_reader(const std::string& path, std::size_t buffer_size = SampleReader::kDefaultBuffer) {
  Pairs pairs;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) throw std::runtime_error("cannot open " + path);
  SampleReader reader(file, buffer_size);
  float a = 0.0f;
  float b = 0.0f;
  while (reader.next(a, b)) pairs.emplace_back(a, b);
  // After "1 2 x 3 4" has stopped at the x, a further call must not skip ahead and deliver 3 and
  // 4.
  EXPECT_FALSE(reader.next(a, b)) << "a stopped reader stays stopped";
  // The file is opened and closed here; the reader only works on it in between.
  std::fclose(file);
  return pairs;
}

// Hexadecimal notation shows the value without rounding, and the raw word also tells apart NaNs
// that print alike.
std::string bits(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (0x%08x)", static_cast<double>(value), std::bit_cast<std::uint32_t>(value));
  return text;
}

// Same bits; any NaN matches a NaN of the same sign, for the hand-written tables.
bool same(float got, float want, bool exact_nan) {
  // A NaN in a hand-written table stands for its sign only, as the payload the library produces
  // need not be that of `quiet_NaN()`.
  if (!exact_nan && std::isnan(want)) return std::isnan(got) && std::signbit(got) == std::signbit(want);
  // Comparing bits keeps 0.0 and -0.0 apart, which `==` would not, and lets a NaN equal itself.
  return std::bit_cast<std::uint32_t>(got) == std::bit_cast<std::uint32_t>(want);
}

::testing::AssertionResult same_pairs(const Pairs& got, const Pairs& want, bool exact_nan) {
  // The common prefix is compared before the lengths, so a reader that goes wrong early is
  // reported at the first bad pair and not merely by its count.
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (!same(got[i].first, want[i].first, exact_nan) || !same(got[i].second, want[i].second, exact_nan)) {
      return ::testing::AssertionFailure() << "pair " << i << ": got " << bits(got[i].first) << ", "
                                           << bits(got[i].second) << " want " << bits(want[i].first) << ", "
                                           << bits(want[i].second);
    }
  }
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure() << got.size() << " pairs, want " << want.size();
  }
  return ::testing::AssertionSuccess();
}

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::numeric_limits<float>::quiet_NaN();

// `want` is written by hand and holds for the library and the reader alike, so a wrong expectation
// shows up as a failure of the library.
struct QuirkCase {
  const char* what;
  std::string text;
  Pairs want;
};

TEST(SampleReader, ReadsEveryFormTheLibraryReads) {
  // The fraction is 1.5e-100 and the exponent multiplies it by 1e100, which gives 1.5 from a token
  // of 107 characters. A reader that dropped the far digits would get zero.
  const std::string long_fraction = "0." + std::string(99, '0') + "15e100";
  // Digits all through the buffer: a refill that ends the file leaves old digits
  // right behind the last number, which must not be read as part of it.
  std::string digit_runs;
  Pairs digit_run_pairs;
  // 21 numbers of 11 bytes each and the final 7 make 232 bytes, more than the 128-byte buffer
  // holds. The 22 numbers form 11 pairs, the last being 1234567890 and 7.
  for (int i = 0; i < 21; ++i) digit_runs += "1234567890 ";
  digit_runs += "7";
  for (int i = 0; i < 10; ++i) digit_run_pairs.emplace_back(1234567890.0f, 1234567890.0f);
  digit_run_pairs.emplace_back(1234567890.0f, 7.0f);
  // A number ends where the next character cannot continue it. "1.2.3 4" reads as 1.2, .3 and 4,
  // and the unpaired 4 is dropped; "infx 1" reads one infinity and then stops at the x, so no pair
  // results. The text with the NUL byte passes its length, 9, because construction from a plain
  // literal would end at that byte.
  const std::vector<QuirkCase> cases = {
      {"leading plus and minus", "+1.5 -3", {{1.5f, -3.0f}}},
      {"white space of every kind", " \t\n\v\f\r1\r\n\t2\r\n", {{1.0f, 2.0f}}},
      {"CRLF lines", "1 2\r\n3 4\r\n", {{1.0f, 2.0f}, {3.0f, 4.0f}}},
      {"no separator before a sign", "1-2 3+4", {{1.0f, -2.0f}, {3.0f, 4.0f}}},
      {"a dangling exponent is consumed", "2e 5 1e+-2", {{2.0f, 5.0f}, {1.0f, -2.0f}}},
      {"a second point starts the next number", "1.2.3 4", {{1.2f, 0.3f}}},
      {"an exponent ends at a point", "1e5.5 0", {{1e5f, 0.5f}}},
      {"points without digits on one side", "5. .25", {{5.0f, 0.25f}}},
      {"infinities in any case", "INF -Infinity", {{kInf, -kInf}}},
      {"infinity stops at inf before other letters", "infx 1", {}},
      {"NaN in any case and sign", "nAn -NaN", {{kNan, -kNan}}},
      {"hexadecimal floats", "0x1.8p1 -0X1P-2", {{3.0f, -0.25f}}},
      {"a hexadecimal dangling exponent", "0x1p 2", {{1.0f, 2.0f}}},
      {"overflow to infinity", "1e39 -3.5e38", {{kInf, -kInf}}},
      {"the largest float", "3.4028235e38 -3.40282356e38", {{3.4028235e38f, -3.4028235e38f}}},
      {"underflow to zero keeps the sign", "1e-50 -1e-50", {{0.0f, -0.0f}}},
      {"subnormals", "1.4e-45 1e-40", {{1.4e-45f, 1e-40f}}},
      {"halfway rounds to even", "16777217 16777219", {{16777216.0f, 16777220.0f}}},
      // Just below the point halfway between 1 + 2^-23 and 1 + 2^-22; through a double
      // it would land on that point and round up.
      {"straight to single precision", "1.00000017881393432617187 -1.000000178813934326",
       {{1.00000011920928955078125f, -1.00000011920928955078125f}}},
      // 16 digits: a double of it lies exactly on the point halfway to the next float.
      {"straight to single precision from few digits", "1.000001847743988 -1.000001847743988",
       {{0x1.00001ep+0f, -0x1.00001ep+0f}}},
      {"more digits than a mantissa holds", "123456789012345678901234567890 0.1000000000000000000000001",
       {{123456789012345678901234567890.0f, 0.1f}}},
      {"a token longer than the fast path takes", long_fraction + " 1", {{1.5f, 1.0f}}},
      {"leading zeros", "000123.4500 -00.001", {{123.45f, -0.001f}}},
      {"zeros", "0 -0 0.0 .0 0e99 -0.", {{0.0f, -0.0f}, {0.0f, 0.0f}, {0.0f, -0.0f}}},
      {"a third number starts the next pair", "1 2 3\n4 5", {{1.0f, 2.0f}, {3.0f, 4.0f}}},
      {"a partial trailing pair", "1 2\n3", {{1.0f, 2.0f}}},
      {"the end of the file right after a number", "1 2", {{1.0f, 2.0f}}},
      {"the end of the file right after a number, after refills", digit_runs, digit_run_pairs},
      {"a word stops the reading", "1 2 x 3 4", {{1.0f, 2.0f}}},
      {"a lone point stops the reading", "1 2 . 3", {{1.0f, 2.0f}}},
      {"a lone sign stops the reading", "1 2 - 3", {{1.0f, 2.0f}}},
      {"0x without digits stops the reading", "1 2 0x 3 4", {{1.0f, 2.0f}}},
      {"a cut infinity stops the reading", "1 2 infinit 3 4", {{1.0f, 2.0f}}},
      {"a NUL byte stops the reading", std::string("1 2 \0 3 4", 9), {{1.0f, 2.0f}}},
      {"an empty file", "", {}},
      {"only white space", " \n\t ", {}},
  };
  hltest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("quirk.txt", c.text);
    const auto path = dir.file("quirk.txt");
    // The table is checked against the library first, so that a failure tells whether the
    // expectation or the reader is at fault.
    EXPECT_TRUE(same_pairs(scan_with_library(path), c.want, false)) << "the C library itself";
    EXPECT_TRUE(same_pairs(scan_with_reader(path), c.want, false));
    EXPECT_TRUE(same_pairs(scan_with_reader(path, 128), c.want, false)) << "with the smallest buffer";
  }
}

// Generated sample files: numbers of every form the library reads, each written so
// that it scans on its own, joined by white space of every kind, with a tail that
// stops the reading.
class Corpus {
 public:
  // The seed fixes the engine's draws, so the seed named in a failure brings back the same file.
  explicit Corpus(unsigned seed) : random_(seed) {}

  // Writes at least `bytes` bytes; returns how many pairs the library must read.
  std::size_t generate(std::string& out, std::size_t bytes) {
    std::size_t numbers = 0;
    // The count must end even because some tails hold one more number. After an even count a final
    // "5" is half a pair and adds nothing; after an odd count it would complete a pair that the
    // return value leaves out.
    while (out.size() < bytes || numbers % 2 != 0) {
      // Once the size is reached with a number still unpaired, an item of two numbers would leave
      // the count odd. Allowing only single-number items ends the loop with the next one.
      const bool one_only = numbers % 2 == 1 && out.size() >= bytes;
      numbers += item(out, one_only);
      separator(out);
    }
    // Each tail gives at most one number before the end or a character that stops the reading: "3
    // ,4" gives 3 and "x 1 2" gives none. The tail with a NUL byte states its length, 5, to keep
    // what follows that byte.
    out += pick<std::string>({"", "\n", "  \n\n", "5", "5 ", "x 1 2", ". 1 2", "- 1 2", "0x 1", "infin 1 2", "1 -",
                              "+", "1e", "nan(1) 2", std::string("\0 1 2", 5), "3 ,4"});
    return numbers / 2;
  }

 private:
  // Repeating a choice raises its share: `sign()` gives no sign in three of six draws. The list
  // must not be empty, since `size() - 1` would wrap.
  template <typename T>
  T pick(std::initializer_list<T> choices) {
    std::uniform_int_distribution<std::size_t> d(0, choices.size() - 1);
    return *(choices.begin() + d(random_));
  }
  int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string digits(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + uniform(0, 9));
    return text;
  }
  std::string sign() { return pick<std::string>({"", "", "", "-", "-", "+"}); }
  // Digits follow in every case here; exponents without digits come from `item()`. Up to 50 in
  // either direction is enough to overflow or underflow a float.
  std::string exponent() {
    return pick<std::string>({"e", "E"}) + pick<std::string>({"", "-", "+"}) + std::to_string(uniform(0, 50));
  }

  // At least one character is added, so neighbouring items cannot run together into one number.
  void separator(std::string& out) {
    const int count = uniform(1, 3);
    for (int i = 0; i < count; ++i) out += pick<std::string>({" ", " ", "\n", "\n", "\r\n", "\t", "\v", "\f", "\r"});
  }

  std::string decimal() {
    std::string text = sign() + digits(uniform(0, 8));
    if (uniform(0, 3) != 0) text += "." + digits(uniform(0, 9));
    // With no digits drawn on either side of the point the text could be "-." or empty, which
    // would stop the reading; one digit turns "-." into something like "-.4".
    if (text.find_first_of("0123456789") == std::string::npos) text += digits(1);
    if (uniform(0, 3) == 0) text += exponent();
    return text;
  }

  std::string sample() {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", std::uniform_real_distribution<double>(-2.0, 2.0)(random_));
    return text;
  }

  // The exact decimal of a point halfway between two neighbouring floats, or a
  // text just below or just above it.
  std::string near_halfway() {
    // The float lies between 2^-20 and 2^21, which bounds the digits needed below.
    const float low = std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(random_), uniform(-20, 20));
    // Two neighbouring floats and their middle fit a double without rounding, so the middle is
    // exact.
    const double middle = (static_cast<double>(low) + std::nextafter(low, kInf)) / 2.0;
    char text[128];
    // The lowest bit of the middle is never below 2^-44, so 44 decimals write it exactly and 70
    // leave room to spare. With at most seven digits before the point the text fits the array.
    std::snprintf(text, sizeof text, "%.70f", middle);
    std::string exact = text;
    // Even for the largest floats drawn here the middle has a fraction, so the stripping ends
    // behind the point and never takes zeros of the whole part.
    exact.erase(exact.find_last_not_of('0') + 1);
    switch (uniform(0, 4)) {
      // The full text is an exact tie, which rounds to even. The added digits put it just above
      // the middle, and dropping the last digit puts it just below.
      case 0: return exact;
      case 1: return exact + "00000000001";
      case 2: return exact.substr(0, exact.size() - 1);
      // Few enough digits for an exact double, which often lands on the middle itself.
      case 3: return significant(exact, 16);
      default: return significant(exact, 19);
    }
  }

  // Cuts the text after `count` digits, counted from the first one that is not zero; the point is
  // not counted. `significant("0.00120034", 3)` gives "0.00120". Cutting never rounds up, so the
  // result is at or below the value given.
  static std::string significant(const std::string& text, int count) {
    std::size_t i = text.find_first_of("123456789");
    for (; i < text.size() && count > 0; ++i) {
      if (text[i] != '.') --count;
    }
    return text.substr(0, i);
  }

  std::string special() {
    std::string word = pick<std::string>({"inf", "infinity", "nan"});
    for (char& c : word) {
      // Each letter is switched on its own, so mixed forms such as "iNf" occur.
      if (uniform(0, 1)) c = static_cast<char>(c - 'a' + 'A');
    }
    return sign() + word;
  }

  std::string hexadecimal() {
    static constexpr char kHex[] = "0123456789abcdefABCDEF";
    std::string text = sign() + pick<std::string>({"0x", "0X"});
    const int whole = uniform(0, 4);
    // The table has 22 digits, so 21 is the last index before its terminating NUL.
    for (int i = 0; i < whole; ++i) text += kHex[uniform(0, 21)];
    // "0x" with no digit at all would stop the reading, so without whole digits the point and at
    // least one digit after it are forced, as in "0x.8".
    if (whole == 0 || uniform(0, 1)) {
      text += ".";
      for (int i = 0, n = whole == 0 ? uniform(1, 6) : uniform(0, 6); i < n; ++i) text += kHex[uniform(0, 21)];
    }
    // One exponent in six has no digits, as in "0x1p-", and must be consumed with its number.
    // Powers up to 160 pass both ends of the float range.
    if (uniform(0, 2) != 0) text += pick<std::string>({"p", "P"}) + pick<std::string>({"", "-", "+"}) +
                                    (uniform(0, 5) ? std::to_string(uniform(0, 160)) : "");
    return text;
  }

  // Appends one item and returns how many numbers the library reads from it.
  int item(std::string& out, bool one_only) {
    // Kinds 0 to 8 hold one number and 9 to 11 hold two, so lowering the upper bound is enough to
    // rule out pairs. A new kind has to keep this order.
    const int kind = uniform(0, one_only ? 8 : 11);
    switch (kind) {
      case 0: out += sample(); return 1;
      case 1: out += decimal(); return 1;
      case 2: out += near_halfway(); return 1;
      case 3: out += special(); return 1;
      case 4: out += hexadecimal(); return 1;
      // An exponent without digits belongs to the number: "12e-" reads as 12 and leaves nothing
      // behind.
      case 5: out += sign() + digits(uniform(1, 4)) + pick<std::string>({"e", "E", "e+", "e-"}); return 1;
      case 6:
        // Values around the ends of the float range. 7e-46 is just under half the smallest
        // subnormal and goes to zero, while 1.4e-45 stays; 3.40282347e38 is the largest float and
        // 3.4028236e38 already becomes infinity.
        out += sign() + pick<std::string>({"1e39", "3.4028236e38", "1e400", "1e-40", "1.4e-45", "7e-46", "1e-50",
                                           "3.40282347e38", "1.17549435e-38"});
        return 1;
      case 7:
        // Many leading zeros, often balanced by the exponent: 100 zeros, then 123 and e105 give
        // 12300. Without an exponent the value is too small for a float and becomes zero.
        out += sign() + "0." + std::string(static_cast<std::size_t>(uniform(60, 120)), '0') + digits(3) +
               (uniform(0, 1) ? "e" + std::to_string(uniform(55, 125)) : "");
        return 1;
      case 8: out += sign() + digits(uniform(20, 40)) + "." + digits(uniform(0, 30)); return 1;
      // Two numbers with nothing between them.
      case 9: out += decimal() + pick<std::string>({"-", "+"}) + digits(uniform(1, 5)); return 2;
      // The second point ends the first number: "12.3.45" reads as 12.3 and .45.
      case 10: out += digits(uniform(1, 3)) + "." + digits(uniform(1, 3)) + "." + digits(uniform(1, 3)); return 2;
      // The first sign goes with the dangling exponent and the second starts a new number: "1e+-2"
      // reads as 1 and -2.
      default: out += digits(uniform(1, 3)) + pick<std::string>({"e+-", "e-+", "e--"}) + digits(uniform(1, 3)); return 2;
    }
  }

  std::mt19937 random_;
};

TEST(SampleReader, MatchesTheLibraryOnGeneratedFiles) {
  // Large files on the host; elsewhere files that still cross many buffer refills.
  const std::size_t bytes = HL_LARGE_FILES ? 4u << 20 : 96u << 10;
  hltest::TempDir dir;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string text;
    Corpus corpus(seed);
    const std::size_t pairs = corpus.generate(text, bytes);
    dir.write("corpus.txt", text);
    const auto path = dir.file("corpus.txt");
    const Pairs library = scan_with_library(path);
    // Guards the generator. If an item stopped the reading early, both readers would agree on a
    // short prefix and the comparisons below would prove little.
    ASSERT_EQ(library.size(), pairs) << "the generated file must read to its end";
    // NaNs must match bit for bit here, as the expected ones come from the library itself.
    EXPECT_TRUE(same_pairs(scan_with_reader(path), library, true));
    // Different sizes move the refills to different places, so numbers, signs and exponents get
    // cut at varying points.
    for (std::size_t buffer : {128u, 131u, 1000u}) {
      EXPECT_TRUE(same_pairs(scan_with_reader(path, buffer), library, true)) << "buffer of " << buffer;
    }
  }
}

}  // namespace
