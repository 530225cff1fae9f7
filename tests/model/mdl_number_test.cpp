// Numbers of the MDL text: every float written reads back to its bits, in
// the shortest form; reading rounds as strtof does; integers never wrap.
#include "mdl/mdl_number.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "mdl/mdl_lexer.h"

namespace quarvel::mdl {
namespace {

// Copying the bytes keeps the pattern exactly: 0x007FFFFF becomes a denormal, where a cast would
// give 8388607.0. The tests reach NaNs and denormals this way.
float FromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Results are compared as bits because == calls 0 and -0 equal and finds a NaN unequal even to
// itself.
std::uint32_t Bits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

std::string Written(float v) {
  char buf[kMaxNumberChars];
  return std::string(buf, FormatReal(buf, v));
}

// A written float is one number token of the text, alone.
bool OneNumberToken(const std::string& s) {
  Lexer lexer(s);
  const Token t = lexer.Next();
  // The text must equal the whole input, which rules out skipped characters, and the second token
  // must be the end, which rules out a form such as "1-" splitting in two.
  return t.kind == TokenKind::kNumber && t.text == s && lexer.Next().kind == TokenKind::kEnd;
}

// Not for NaNs, which are written as 0 and so cannot read back. A failed ASSERT leaves this helper
// only; the caller's loop goes on to its next value.
void ExpectRoundTrip(float v) {
  const std::string s = Written(v);
  float back = 0;
  ASSERT_EQ(ParseReal(s, back), NumberRead::kOk) << s;
  ASSERT_EQ(Bits(back), Bits(v)) << s;
  ASSERT_TRUE(OneNumberToken(s)) << s;
  ASSERT_TRUE(WrittenExactly(v));
}

TEST(MdlNumber, EveryFloatReadsBackToItsBits) {
  std::mt19937 random(20261225);
  int nans = 0;
  for (int i = 0; i < 300'000; ++i) {
    const float v = FromBits(static_cast<std::uint32_t>(random()));
    if (std::isnan(v)) {
      ++nans;
      continue;
    }
    ExpectRoundTrip(v);
  }
  // About one pattern in 256 has every exponent bit set, so some 1170 of the 300,000 should be
  // NaNs; none at all would mean the patterns do not cover the exponents.
  EXPECT_GT(nans, 0);
  // 16777217 is 2^24 + 1, which a float cannot hold, so that literal rounds to the 16777216 before
  // it. The infinities must come back from a decimal that overflows.
  const float edges[] = {0.0f,
                         -0.0f,
                         1.0f,
                         -1.0f,
                         std::numeric_limits<float>::denorm_min(),
                         -std::numeric_limits<float>::denorm_min(),
                         FromBits(0x007FFFFF),  // the largest denormal
                         FromBits(0x807FFFFF),
                         std::numeric_limits<float>::min(),
                         std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::lowest(),
                         std::numeric_limits<float>::epsilon(),
                         16777216.0f,
                         16777217.0f,
                         -103.217316f,
                         0.1f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
  for (float v : edges) ExpectRoundTrip(v);
}

TEST(MdlNumber, ShortestForms) {
  // 1e39 is beyond the largest float, about 3.4e38, so it reads back as infinity. One digit is
  // enough for the smallest denormal: 1e-45 is nearer to 1.4e-45 than to zero.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {0.25f, "0.25"},
      {1.0f, "1"},
      {-305.24634f, "-305.24634"},
      {0.1f, "0.1"},
      {1e-7f, "1e-07"},
      {3.4028235e38f, "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::infinity(), "1e39"},
      {-std::numeric_limits<float>::infinity(), "-1e39"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(Written(v), text);
  // Never longer than the shortest "%.Ng" that reads back, N up to 9.
  std::mt19937 random(3);
  for (int i = 0; i < 20'000; ++i) {
    // The mask clears the sign and the lowest exponent bit, so the exponent is never all ones and
    // no NaN or infinity comes up.
    const float v = FromBits(static_cast<std::uint32_t>(random()) & 0x7F7FFFFF);
    std::string shortest;
    // Stops at the fewest digits that read back. Nine significant digits tell any two floats
    // apart, so the string is always filled.
    for (int digits = 1; digits <= 9 && shortest.empty(); ++digits) {
      char s[48];
      std::snprintf(s, sizeof s, "%.*g", digits, static_cast<double>(v));
      if (Bits(std::strtof(s, nullptr)) == Bits(v)) shortest = s;
    }
    ASSERT_FALSE(shortest.empty());
    EXPECT_LE(Written(v).size(), shortest.size()) << Written(v) << " against " << shortest;
  }
}

// Whole numbers take a path of their own: the form is still the shortest
// to_chars finds, across the range where the path ends.
TEST(MdlNumber, WholeNumbersInTheShortestForm) {
  char buf[kMaxNumberChars];
  // Steps by 1 within 120,000 of zero and by 97 outside it. All these integers are below 2^24, so
  // the conversion to float is exact.
  for (std::int32_t n = -1'100'000; n <= 1'100'000; n += n > -120'000 && n < 120'000 ? 1 : 97) {
    const float v = static_cast<float>(n);
    const std::size_t size =
        static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
    ASSERT_EQ(Written(v), std::string(buf, size)) << n;
  }
  // Values on both sides of 100000, whole and not, so a fraction next to a whole number is not
  // written as that number.
  for (float v : {99999.5f, -99999.5f, 0.5f, -0.5f, 1e-30f, 99999.99f, 100000.0f, 1e5f + 8}) {
    const std::size_t size =
        static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
    EXPECT_EQ(Written(v), std::string(buf, size)) << v;
  }
}

TEST(MdlNumber, NaNsAreNotWrittenExactly) {
  // Quiet NaNs of both signs, the smallest payload and the largest.
  for (std::uint32_t bits : {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0x7FFFFFFFu}) {
    const float v = FromBits(bits);
    EXPECT_FALSE(WrittenExactly(v));
    // A finite stand-in every reader takes.
    EXPECT_EQ(Written(v), "0");
  }
}

// Reading rounds every form as strtof does, out-of-range ones included.
TEST(MdlNumber, ReadsAsStrtofRounds) {
  // The last two forms sit on the midpoint between 1 and the next float: the exact tie goes to 1,
  // the digit far behind it must round up. 7e-46 is just under half the smallest denormal and
  // gives 0, 8e-46 gives the denormal.
  const char* forms[] = {"0.25",
                         "1",
                         "-305.24634",
                         "2.2972281e-007",
                         "8.434096e-024",
                         "3.402820018375656e+38",
                         "0.4000000059604645",
                         "-81.739502",
                         ".5",
                         "-.5",
                         "5.",
                         "1E3",
                         "00012",
                         "-0",
                         "0e999999999",
                         "1e39",
                         "-1e39",
                         "3.4028236e38",
                         "3.40282356e38",
                         "1e-50",
                         "-1e-50",
                         "7e-46",
                         "8e-46",
                         "1.4e-45",
                         "1e-40",
                         "1e999999999999999999999",
                         "-1e-999999999999999999999",
                         "0.000000000000000000000000000000000000000000000000000000001e50",
                         "123456789012345678901234567890",
                         "1.00000005960464477539062500000000000000000000000000000001",
                         "1.000000059604644775390625"};
  for (const char* s : forms) {
    // Starts at a value no form has, so a result that was never stored shows, even where 0 is
    // expected.
    float ours = 123;
    ASSERT_EQ(ParseReal(s, ours), NumberRead::kOk) << s;
    const float expected = std::strtof(s, nullptr);
    EXPECT_EQ(Bits(ours), Bits(expected)) << s;
  }
  std::mt19937 random(11);
  for (int i = 0; i < 20'000; ++i) {
    // Decimal forms of random magnitudes and lengths.
    char s[64];
    // Up to 11 digits after the point, scaled by 2^-150 to 2^149, so some forms underflow to zero
    // or denormals and some overflow to infinity.
    std::snprintf(s, sizeof s, "%.*e", static_cast<int>(random() % 12),
                  std::ldexp(static_cast<double>(random()) / 4294967296.0,
                             static_cast<int>(random() % 300) - 150));
    float ours = 0;
    ASSERT_EQ(ParseReal(s, ours), NumberRead::kOk) << s;
    EXPECT_EQ(Bits(ours), Bits(std::strtof(s, nullptr))) << s;
  }
}

TEST(MdlNumber, KeywordReals) {
  float v = 0;
  EXPECT_EQ(ParseReal("NaN", v), NumberRead::kOk);
  EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(ParseReal("Infinity", v), NumberRead::kOk);
  EXPECT_EQ(v, std::numeric_limits<float>::infinity());
  // The whole text has to be the number: strtof would take the front of "1.2.3" or "1 " and skip
  // the space of " 1". The keywords are matched with their case.
  for (const char* bad : {"", "-", ".", "+", "e5", "1e", "1e+", "1.2.3", "0x10", "1 ", " 1", "NAN",
                          "nanx", "--1", "1-", "inf5"}) {
    EXPECT_EQ(ParseReal(bad, v), NumberRead::kNotNumber) << bad;
  }
}

TEST(MdlNumber, IntegersWithinTheirType) {
  struct Case {
    const char* text;
    NumberRead i32, u32, word;
    std::int64_t value;  // when read
  };
  const NumberRead ok = NumberRead::kOk, range = NumberRead::kOutOfRange,
                   fraction = NumberRead::kNotInteger, no = NumberRead::kNotNumber;
  // The word reader takes either range, from -2147483648 to 4294967295, and keeps the low 32 bits:
  // -1 becomes 4294967295.
  const Case cases[] = {
      {"0", ok, ok, ok, 0},
      {"-0", ok, ok, ok, 0},
      {"+7", ok, ok, ok, 7},
      {"2147483647", ok, ok, ok, 2147483647},
      {"2147483648", range, ok, ok, 2147483648},
      {"-2147483648", ok, range, ok, -2147483648LL},
      {"-2147483649", range, range, range, 0},
      {"4294967295", range, ok, ok, 4294967295},
      {"4294967296", range, range, range, 0},
      {"-1", ok, range, ok, -1},
      {"00000000000000000000000012", ok, ok, ok, 12},
      {"99999999999999999999999999999", range, range, range, 0},
      {"1.0", fraction, fraction, fraction, 0},
      {"1e3", fraction, fraction, fraction, 0},
      {"x", no, no, no, 0},
      {"", no, no, no, 0},
  };
  for (const Case& c : cases) {
    // 99 is no value of the table, so an output touched by a failed read shows.
    std::int32_t i = 99;
    std::uint32_t u = 99, w = 99;
    EXPECT_EQ(ParseInt32(c.text, i), c.i32) << c.text;
    EXPECT_EQ(ParseUint32(c.text, u), c.u32) << c.text;
    EXPECT_EQ(ParseWord32(c.text, w), c.word) << c.text;
    // Left as it was when not read.
    EXPECT_EQ(i, c.i32 == ok ? c.value : 99) << c.text;
    EXPECT_EQ(u, c.u32 == ok ? static_cast<std::uint32_t>(c.value) : 99u) << c.text;
    EXPECT_EQ(w, c.word == ok ? static_cast<std::uint32_t>(c.value) : 99u) << c.text;
  }
  char buf[kMaxNumberChars];
  // Written as a subtraction because 2147483648 does not fit an int before the minus is applied.
  EXPECT_EQ(std::string(buf, FormatInt(buf, -2147483647 - 1)), "-2147483648");
  EXPECT_EQ(std::string(buf, FormatUint(buf, 4294967295u)), "4294967295");
}

}  // namespace
}  // namespace quarvel::mdl
