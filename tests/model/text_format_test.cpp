// Tree texts must be exactly what printf prints, for every value.
#include "tree/text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace quarvel {
namespace {

std::string Printf(const char* format, double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string Ours(float v) {
  // The longest finite result, for the negative float maximum, has 47 characters: sign, 39 digits,
  // point and 6 decimals. FormatFloat returns the length, and the string takes exactly that many
  // characters, so no terminator is relied on.
  char buf[64];
  return std::string(buf, FormatFloat(buf, v));
}

float FromBits(std::uint32_t bits) {
  float f;
  // Copying the bytes keeps the bit pattern; a cast would convert the number instead.
  std::memcpy(&f, &bits, 4);
  return f;
}

TEST(FormatFloat, MatchesPrintfOnChosenValues) {
  const float values[] = {0.0f,
                          -0.0f,
                          1.5f,
                          -2.5f,
                          0.25f,
                          1e-7f,
                          -1e-7f,
                          0.0000005f,
                          0.0000015f,
                          0.0000025f,
                          123456.789f,
                          8388608.0f,
                          16777217.0f,
                          1e10f,
                          9.2233720e18f,
                          1e20f,
                          3.4028235e38f,
                          -3.4028235e38f,
                          std::numeric_limits<float>::denorm_min(),
                          1.17549435e-38f,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          270.0f,
                          0.1f,
                          0.7f};
  for (float v : values) EXPECT_EQ(Ours(v), Printf("%f", v)) << "bits of " << v;
}

TEST(FormatFloat, NanIsSpelledAsPrintfSpellsIt) {
  // A NaN equals nothing, itself included, so the texts are compared. The two patterns differ only
  // in the sign bit, and the expected spelling is taken from the C library in use.
  EXPECT_EQ(Ours(FromBits(0x7FC00000u)), Printf("%f", FromBits(0x7FC00000u)));
  EXPECT_EQ(Ours(FromBits(0xFFC00000u)), Printf("%f", FromBits(0xFFC00000u)));
}

// Values halfway between two millionths are rounded to even by printf; the
// multiples of 2^-7 up to a few units include many exact halves.
TEST(FormatFloat, MatchesPrintfOnExactTies) {
  for (int i = -40000; i <= 40000; ++i) {
    // 128 * 15625 is 2,000,000, so i counts half millionths. For i = 15625 the value is exactly
    // 1/128 = 0.0078125, a tie between 0.007812 and 0.007813 that goes to the even 0.007812. Where
    // i is not a multiple of 15625, the float can only lie near a half.
    const float v = static_cast<float>(i) / 128.0f / 15625.0f;  // k * 2^-7 / 5^6
    ASSERT_EQ(Ours(v), Printf("%f", v)) << i;
    // Multiplying by a rounded constant can land on a neighbouring float, on the other side of the
    // half.
    const float w = static_cast<float>(i) * 0.0000005f;
    ASSERT_EQ(Ours(w), Printf("%f", w)) << i;
  }
  for (int e = -30; e <= 0; ++e) {
    const float v = std::ldexp(1.0f, e);  // 2^e: ties at millionths for small e
    ASSERT_EQ(Ours(v), Printf("%f", v)) << e;
    // From e = -21 down the value is under half a millionth, so the negative one must print as
    // -0.000000, keeping its sign.
    ASSERT_EQ(Ours(-v), Printf("%f", -v)) << e;
  }
}

TEST(FormatFloat, MatchesPrintfOnMillionsOfBitPatterns) {
  // The fixed seed makes each run draw the same patterns, among them NaNs, infinities and
  // denormals if they come up. On failure i is printed in hex.
  std::mt19937 random(20261222);
  for (int i = 0; i < 2'000'000; ++i) {
    const float v = FromBits(random());
    ASSERT_EQ(Ours(v), Printf("%f", v)) << std::hex << i;
  }
  // Every float of a range where numbers from real models live.
  for (std::uint32_t bits = 0x3F800000u; bits < 0x3F800000u + 500'000u; ++bits) {
    // 0x3F800000 is 1.0f and neighbours here lie 2^-23 apart, so the loop runs from 1.0 to about
    // 1.0596.
    const float v = FromBits(bits);
    ASSERT_EQ(Ours(v), Printf("%f", v)) << std::hex << bits;
  }
}

TEST(FormatInt, MatchesPrintf) {
  // The smallest int32 is written as a subtraction because 2147483648 does not fit an int. Its
  // magnitude has no positive int32, so a formatter that simply negates would overflow on it.
  const std::int32_t values[] = {
      0,          1,         -1, 9, 10, 99, 100, -56, 1065353216, 2147483647, -2147483647 - 1,
      1000000000, -999999999};
  for (std::int32_t v : values) {
    // The longest text, -2147483648, has 11 characters.
    char buf[16];
    char expected[16];
    std::snprintf(expected, sizeof expected, "%d", v);
    EXPECT_EQ(std::string(buf, FormatInt(buf, v)), expected);
  }
  std::mt19937 random(7);
  for (int i = 0; i < 200'000; ++i) {
    const auto v = static_cast<std::int32_t>(random());
    char buf[16];
    char expected[16];
    std::snprintf(expected, sizeof expected, "%d", v);
    ASSERT_EQ(std::string(buf, FormatInt(buf, v)), expected);
  }
}

TEST(Text, BuildsLabelsAndStopsAt255Characters) {
  EXPECT_EQ(Text("Bytes: ").Int(-4).View(), "Bytes: -4");
  EXPECT_EQ(Text().Floats3(1, 2.5f, -3).View(), "1.000000, 2.500000, -3.000000");
  EXPECT_EQ(Text().Ints3(0, -1, 2).View(), "0, -1, 2");
  EXPECT_EQ(Text(std::string(300, 'a')).View().size(), 255u);
}

TEST(FixedText, EndsAtTheFirstZeroOrTheFieldsEnd) {
  const char field[6] = {'a', 'b', 0, 'c', 'd', 'e'};
  EXPECT_EQ(FixedText(field, 6), "ab");
  // No zero ends this array, so the length alone must stop the read.
  const char full[3] = {'x', 'y', 'z'};
  EXPECT_EQ(FixedText(full, 3), "xyz");
}

}  // namespace
}  // namespace quarvel
