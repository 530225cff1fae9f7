// The OBJ vertex reader against the C library itself: every text is read
// both by ObjScanner and by glibc's fscanf(f, "v %f %f %f\n", ...) over
// fmemopen, a few reads in a row, and the two must agree on every number
// stored (bit for bit), every number left alone and where each read stops.
#include "obj_scanner.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_handle.h"

namespace quarvel {
namespace {

constexpr int kReads = 3;

struct Reads {
  std::array<std::uint32_t, 3 * kReads> bits;  // the floats after the reads
  std::array<long, kReads> next;               // where the next read starts
  bool operator==(const Reads&) const = default;
};

std::array<float, 3 * kReads> Untouched() {
  std::array<float, 3 * kReads> v;
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = -1000.0f - static_cast<float>(i);
  return v;
}

std::array<std::uint32_t, 3 * kReads> Bits(const std::array<float, 3 * kReads>& v) {
  std::array<std::uint32_t, 3 * kReads> b;
  std::memcpy(b.data(), v.data(), sizeof b);
  return b;
}

Reads WithFscanf(std::string_view text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');  // fmemopen wants a buffer even for no text
  FileHandle f(fmemopen(buffer.data(), text.size(), "r"));
  EXPECT_NE(f, nullptr);
  Reads r{};
  if (!f) return r;
  auto v = Untouched();
  for (int k = 0; k < kReads; ++k) {
    std::fscanf(f.get(), "v %f %f %f\n", &v[3 * k], &v[3 * k + 1], &v[3 * k + 2]);
    r.next[k] = std::ftell(f.get());
  }
  r.bits = Bits(v);
  return r;
}

Reads WithScanner(std::string_view text) {
  ObjScanner scanner(std::vector<char>(text.begin(), text.end()));
  Reads r{};
  auto v = Untouched();
  for (int k = 0; k < kReads; ++k) {
    scanner.ReadVertex(v[3 * k], v[3 * k + 1], v[3 * k + 2]);
    r.next[k] = static_cast<long>(scanner.Position());
  }
  r.bits = Bits(v);
  return r;
}

std::string Shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    }
  }
  return out;
}

std::string Describe(const Reads& r) {
  std::string out;
  for (std::uint32_t b : r.bits) {
    char hex[12];
    std::snprintf(hex, sizeof hex, " %08x", b);
    out += hex;
  }
  for (long n : r.next) out += " @" + std::to_string(n);
  return out;
}

// Returns false, with a failure naming the text, where the two disagree.
bool Agrees(std::string_view text) {
  const Reads expected = WithFscanf(text);
  const Reads got = WithScanner(text);
  EXPECT_EQ(got, expected) << "text \"" << Shown(text) << "\"\n  fscanf: " << Describe(expected)
                           << "\n  scanner:" << Describe(got);
  return got == expected;
}

// What glibc 2.36 does with each, as found by trying; the comparison is
// with the library itself, so the notes only explain the cases.
TEST(ObjScanner, ReadsTrickyNumbersAsFscanfDoes) {
  using namespace std::string_view_literals;
  const std::string_view numbers[] = {
      "1e",  // 1 is stored; the 'e' was taken and is lost
      "1e ",
      "1.5e+",
      "1.5e+x",
      "1e-",
      "1E+5",
      "1e5e3",
      "1.2.3",
      "1..",
      "0.e",
      "+.5",
      ".5.",
      "0x",  // fails: nothing after "0x"; both characters are taken
      "0xg",
      "-0x",
      "0xp1",  // fails; "p1" stays for the next read
      "0x1p",  // 1; the 'p' is taken
      "0x1p+",
      "0x1P-2",
      "0X1.8P3",
      "0x.",
      "0x.p1",
      "0x..",
      "0x.1",
      "0xAg",
      "0x1e+1",
      "0xe+1",
      "0x1pA",
      "0x1.p",
      "00x1",
      "-0x1",
      "inf",
      "-inf",
      "infx",
      "INFINITY",
      "InFiNiTy",
      "infinit",   // fails with all seven characters taken
      "infinitx",  // fails with the 'x' taken too: a word's wrong letter is not given back
      "infix",
      "in",
      "inx",
      "in\0f"sv,
      "n\0an"sv,
      "nan",
      "+nan",
      "-nan",
      "nAN(",
      "nan(123)",  // NaN, and "(123)" stays: the parentheses are not read
      "nan(",
      "na",
      "nax",
      "-.",
      "-",
      "+",
      ".",
      ".e1",  // ".e1" fails with only the '.' taken
      "+x",
      "-e",
      "e1",
      ",1",
      "1e99",
      "-1e-99",
      "1e-45",
      "0x1p128",
      "3.4028235e38",
      "340282356779733661637539395458142568448",
      "\v1",
      "+-1",
      "--1",
      "\xe9"
      "1",
  };
  for (const std::string_view n : numbers) {
    const std::string number(n);
    Agrees(number);
    Agrees("v " + number + " 2 3\nv 4 5 6\n");
    Agrees("v 1 " + number + " 3\nv 4 5 6\n");
    Agrees("v 1 2 " + number + "\nv 4 5 6\n");
    Agrees("v" + number + "v 4 5 6\n");
  }
}

TEST(ObjScanner, MatchesTheFormatsLiteralsAndWhiteSpaceAsFscanfDoes) {
  using namespace std::string_view_literals;
  const std::string_view texts[] = {
      "",
      "v",
      "v 1 2 3",
      "v1 2 3v4 5 6",  // a blank in the format also matches no white space
      "v\t1\v2\f3\r\n\n  v 4 5 6",
      " v 1 2 3\n",  // white space before the first v: the v does not match
      "vv 1 2 3\n",  // the second v fails the first number and is given back
      "v 1 2 3 # note\nv 4 5 6\n",
      "v 1 2\nv 3 4 5\n",
      "V 1 2 3\n",
      "vn 0 0 1\nv 1 2 3\n",
      "v 1 2 3\nf 1 2 3\nv 4 5 6\n",
      "v 1,5 2 3\n",
      "v 1 2 3\n\n\n",
      "v 1 2 3\n\0v 4 5 6\n"sv,    // a zero byte matches nothing and stops the reads
      "v in\0f 2 3\nv 4 5 6\n"sv,  // unless a failed word takes it
  };
  for (const std::string_view text : texts) Agrees(text);
}

// Every number of up to four characters from the letters that matter, in
// each place of a vertex line.
TEST(ObjScanner, AgreesWithFscanfOnEveryShortNumber) {
  static const char kLetters[] = "01.eExXpP+-infatyIN( \n";
  constexpr int kCount = sizeof kLetters - 1;
  int disagreements = 0;
  for (int length = 1; length <= 4 && disagreements < 10; ++length) {
    std::vector<int> digit(static_cast<std::size_t>(length), 0);
    for (;;) {
      std::string n;
      for (int d : digit) n += kLetters[d];
      if (!Agrees("v " + n + " 2 3\nv 4 5 6\n")) ++disagreements;
      if (!Agrees("v 1 " + n)) ++disagreements;
      int i = 0;
      for (; i < length && ++digit[static_cast<std::size_t>(i)] == kCount; ++i)
        digit[static_cast<std::size_t>(i)] = 0;
      if (i == length) break;
    }
  }
}

// Longer texts of the same letters and a few more, drawn at random with a
// fixed seed.
TEST(ObjScanner, AgreesWithFscanfOnRandomTexts) {
  static const char kLetters[] = "vv  \n\t\r01259.eExXpP+-infatyINFaA()\xe9";
  std::mt19937 random(20240611);
  int disagreements = 0;
  for (int i = 0; i < 40000 && disagreements < 10; ++i) {
    std::string text = random() % 2 ? "v " : "";
    const std::size_t length = random() % 32;
    for (std::size_t k = 0; k < length; ++k) text += kLetters[random() % (sizeof kLetters - 1)];
    if (random() % 8 == 0) text += '\0';
    if (!Agrees(text)) ++disagreements;
  }
}

}  // namespace
}  // namespace quarvel
