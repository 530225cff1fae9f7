#include "obj_scanner.h"

#include <locale.h>

#include <cstdlib>
#include <utility>

#include "base/ascii.h"

namespace quarvel {

namespace {

// The classes of the C locale, whatever locale the program runs in.
bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

ObjScanner::ObjScanner(std::vector<char> text) : text_(std::move(text)) {}

void ObjScanner::SkipSpace() {
  int c;
  do c = Get();
  while (IsSpace(c));
  Unget(c);
}

// glibc's "%f" step by step: it collects characters while they can still
// be part of a number, gives back only the character that ended the run,
// and converts what it collected with strtof, which may use only a prefix.
// Inside "nan", "inf" and "infinity" a character that does not fit ends the
// read and is not given back.
bool ObjScanner::Number(float& out) {
  SkipSpace();
  // What is taken from here on, up to the character given back, is what
  // glibc collects.
  const std::size_t start = pos_;
  int c = Get();
  if (c == kEnd) return false;
  bool sign = false;
  if (c == '-' || c == '+') {
    sign = true;
    if ((c = Get()) == kEnd) return false;
  }
  // Each letter of a word must follow, else the read fails with it taken.
  auto word = [&](const char* letters) {
    for (; *letters; ++letters)
      if ((c = Get()) == kEnd || AsciiLower(c) != *letters) return false;
    return true;
  };
  if (AsciiLower(c) == 'n') {
    if (!word("an")) return false;
  } else if (AsciiLower(c) == 'i') {
    if (!word("nf")) return false;
    if ((c = Get()) != kEnd) {
      if (AsciiLower(c) == 'i') {
        if (!word("nity")) return false;
      } else {
        Unget(c);
      }
    }
  } else {
    bool hex = false, digit = false, dot = false, exponent = false;
    if (c == '0') {
      const int next = Get();
      if (next != kEnd && AsciiLower(next) == 'x') {
        hex = true;
        c = Get();
      } else {
        Unget(next);  // the zero is a digit like any other
      }
    }
    const int exponentMark = hex ? 'p' : 'e';
    for (;; c = Get()) {
      if (IsDigit(c) || (hex && !exponent && IsHexDigit(c))) {
        digit = true;
      } else if ((c == '-' || c == '+') && exponent &&
                 AsciiLower(static_cast<unsigned char>(text_[pos_ - 2])) == exponentMark) {
        // a sign right after the exponent mark
      } else if (digit && !exponent && AsciiLower(c) == exponentMark) {
        exponent = dot = true;
      } else if (c == '.' && !dot) {
        dot = true;
      } else {
        Unget(c);
        break;
      }
    }
    // A sign alone, or "0x" with nothing after it, is no number.
    if (pos_ - start == std::size_t{sign} + (hex ? 2 : 0)) return false;
  }
  number_.assign(text_.data() + start, pos_ - start);
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  char* end = nullptr;
  const float value = strtof_l(number_.c_str(), &end, cLocale);
  if (end == number_.c_str()) return false;
  out = value;
  return true;
}

bool ObjScanner::ReadVertex(float& x, float& y, float& z) {
  const int c = Get();
  if (c != 'v') {
    Unget(c);
    return false;
  }
  if (!Number(x) || !Number(y) || !Number(z)) return false;
  SkipSpace();
  return true;
}

}  // namespace quarvel
