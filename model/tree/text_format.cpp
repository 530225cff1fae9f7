/*
 * Prints integers and floats into a caller's buffer with integer arithmetic alone, and gathers
 * such pieces in a Text. A float is taken apart into its bits, scaled to whole millionths, rounded
 * once, and printed as a whole part and six decimals. The formatters write no closing zero, so
 * callers go by the returned length.
 */
#include "tree/text_format.h"

#include <cstring>

namespace quarvel {

namespace {

// The two digits of a number below 100 start at twice its value: 42 is at 84 and 85.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of v; returns their number.
std::size_t WriteUnsigned(char* out, std::uint64_t v) {
  // The digits are counted first, as they are filled in from the right: 12345 is written as 45,
  // 23, then 1.
  std::size_t digits = 1;
  for (std::uint64_t rest = v; rest >= 10; rest /= 10) ++digits;
  char* p = out + digits;
  while (v >= 100) {
    const unsigned pair = static_cast<unsigned>(v % 100) * 2;
    v /= 100;
    *--p = kDigitPairs[pair + 1];
    *--p = kDigitPairs[pair];
  }
  if (v >= 10) {
    const unsigned pair = static_cast<unsigned>(v) * 2;
    *--p = kDigitPairs[pair + 1];
    *--p = kDigitPairs[pair];
  } else {
    *--p = static_cast<char>('0' + v);
  }
  return digits;
}

// Exactly six digits, leading zeros kept.
void WriteSixDigits(char* out, std::uint32_t v) {
  // 123456 splits into 12 and 3456, and that into 34 and 56.
  unsigned a = v / 10000, b = v % 10000;
  unsigned b1 = b / 100, b2 = b % 100;
  out[0] = kDigitPairs[a * 2];
  out[1] = kDigitPairs[a * 2 + 1];
  out[2] = kDigitPairs[b1 * 2];
  out[3] = kDigitPairs[b1 * 2 + 1];
  out[4] = kDigitPairs[b2 * 2];
  out[5] = kDigitPairs[b2 * 2 + 1];
}

}  // namespace

std::size_t FormatInt(char* out, std::int32_t v) {
  if (v < 0) {
    out[0] = '-';
    // Widened before the sign is turned, since the lowest 32-bit value has no positive counterpart
    // in 32 bits.
    return 1 + WriteUnsigned(out + 1, static_cast<std::uint64_t>(-static_cast<std::int64_t>(v)));
  }
  return WriteUnsigned(out, static_cast<std::uint32_t>(v));
}

std::size_t FormatFloat(char* out, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  const bool negative = bits >> 31;
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  std::size_t n = 0;
  if (negative) out[n++] = '-';
  if (biased == 0xFF) {
    std::memcpy(out + n, fraction ? "nan" : "inf", 3);
    return n + 3;
  }
  // v = mantissa * 2^exponent exactly; v * 10^6 is rounded to an integer,
  // halves to even, as glibc's printf rounds in the default rounding mode.
  const std::uint64_t mantissa = biased ? (fraction | 0x800000u) : fraction;
  // 150 is the exponent bias of 127 plus the 23 fraction bits: 1.0 has a biased exponent of 127,
  // so it is 2^23 * 2^-23.
  const int exponent = biased ? static_cast<int>(biased) - 150 : -149;
  const std::uint64_t scaled = mantissa * 1000000u;  // below 2^44
  std::uint64_t micros;
  if (exponent >= 0) {
    // A value below 2^44 shifted by up to 19 stays below 2^63 and fits in 64 bits.
    if (exponent > 19) {
      // Beyond 2^63 millionths: a whole number of up to 128 bits, printed
      // digit by digit, then six zeros.
      unsigned __int128 whole = static_cast<unsigned __int128>(mantissa) << exponent;
      // The largest float is below 2^128, which has 39 digits.
      char tmp[40];
      char* p = tmp + sizeof tmp;
      do {
        *--p = static_cast<char>('0' + static_cast<int>(whole % 10));
        whole /= 10;
      } while (whole);
      std::size_t digits = static_cast<std::size_t>(tmp + sizeof tmp - p);
      std::memcpy(out + n, p, digits);
      n += digits;
      std::memcpy(out + n, ".000000", 7);
      return n + 7;
    }
    micros = scaled << exponent;
  } else {
    const int shift = -exponent;
    // Shifting a 64-bit value by 64 or more is undefined, so this case is taken out first.
    if (shift >= 64) {
      micros = 0;  // below 2^-20: far less than half a millionth
    } else {
      // 0.0078125 is 7812.5 millionths, a tie: 7812 is even and stays, giving 0.007812. 0.0234375
      // is 23437.5, and the odd 23437 goes up to 23438.
      micros = scaled >> shift;
      const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      if (rest > half || (rest == half && (micros & 1))) ++micros;
    }
  }
  // Split only after rounding, so that a carry reaches the whole part: 0.9999999 becomes 1000000
  // millionths and prints as 1.000000.
  n += WriteUnsigned(out + n, micros / 1000000u);
  out[n++] = '.';
  WriteSixDigits(out + n, static_cast<std::uint32_t>(micros % 1000000u));
  return n + 6;
}

// The view points into the field itself, so it holds only as long as the field does.
std::string_view FixedText(const void* field, std::size_t width) {
  const char* p = static_cast<const char*>(field);
  const void* zero = std::memchr(p, 0, width);
  return {p, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - p) : width};
}

Text& Text::Str(std::string_view s) {
  // At most 255 bytes are held; what goes beyond is cut off without a sign.
  std::size_t room = kCapacity - 1 - size_;
  std::size_t n = s.size() < room ? s.size() : room;
  std::memcpy(buf_ + size_, s.data(), n);
  size_ += n;
  return *this;
}

Text& Text::Int(std::int32_t v) {
  // Formats in place when the longest result surely fits; otherwise Str cuts it to the room left.
  if (kCapacity - 1 - size_ >= 16) {
    size_ += FormatInt(buf_ + size_, v);
    return *this;
  }
  char tmp[16];
  return Str({tmp, FormatInt(tmp, v)});
}

Text& Text::Float(float v) {
  if (kCapacity - 1 - size_ >= 64) {
    size_ += FormatFloat(buf_ + size_, v);
    return *this;
  }
  char tmp[64];
  return Str({tmp, FormatFloat(tmp, v)});
}

Text& Text::Floats3(float x, float y, float z) {
  return Float(x).Str(", ").Float(y).Str(", ").Float(z);
}

Text& Text::Ints3(std::int32_t a, std::int32_t b, std::int32_t c) {
  return Int(a).Str(", ").Int(b).Str(", ").Int(c);
}

}  // namespace quarvel
