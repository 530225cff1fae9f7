#include "mdl_number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace quarvel::mdl {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The parts of a number's text: [sign] mantissa [e exponent].
struct Shape {
  bool valid = false;
  bool negative = false;
  bool integer = false;        // digits alone, no '.', no exponent
  std::size_t mantissaAt = 0;  // after the sign
};

Shape Scan(std::string_view s) {
  Shape shape;
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && (s[i] == '-' || s[i] == '+')) {
    shape.negative = s[i] == '-';
    ++i;
  }
  shape.mantissaAt = i;
  std::size_t digits = 0;
  while (i < n && IsDigit(s[i])) ++i, ++digits;
  bool fraction = false;
  if (i < n && s[i] == '.') {
    fraction = true;
    ++i;
    while (i < n && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return shape;
  bool exponent = false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t expDigits = 0;
    while (i < n && IsDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return shape;
  }
  if (i != n) return shape;
  shape.valid = true;
  shape.integer = !fraction && !exponent;
  return shape;
}

// Whether a number that from_chars found beyond the floats is large (an
// infinity) or small (a zero): its decimal magnitude, the exponent of its
// first significant digit, decides, since the two ranges are far apart.
bool IsLarge(std::string_view m) {
  std::size_t i = 0;
  const std::size_t n = m.size();
  std::int64_t magnitude = 0;
  bool seen = false;  // a significant digit
  while (i < n && IsDigit(m[i])) {
    if (seen) {
      if (magnitude < 1'000'000'000) ++magnitude;
    } else if (m[i] != '0') {
      seen = true;
    }
    ++i;
  }
  if (i < n && m[i] == '.') {
    ++i;
    while (i < n && IsDigit(m[i])) {
      if (!seen) {
        if (magnitude > -1'000'000'000) --magnitude;
        if (m[i] != '0') seen = true;
      }
      ++i;
    }
  }
  if (!seen) return false;  // all zeros: from_chars does not fail on them
  if (i < n && (m[i] == 'e' || m[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < n && (m[i] == '-' || m[i] == '+')) negative = m[i++] == '-';
    std::int64_t e = 0;
    while (i < n && IsDigit(m[i])) {
      if (e < 1'000'000'000) e = e * 10 + (m[i] - '0');
      ++i;
    }
    magnitude += negative ? -e : e;
  }
  return magnitude >= 0;
}

// The keyword spellings of the reals without a decimal form.
bool KeywordReal(std::string_view s, float& out) {
  if (s == "NaN" || s == "nan") {
    out = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  if (s == "Inf" || s == "inf" || s == "Infinity" || s == "infinity") {
    out = std::numeric_limits<float>::infinity();
    return true;
  }
  return false;
}

NumberRead ParseUnsigned(std::string_view digits, std::uint64_t limit, std::uint64_t& out) {
  std::uint64_t v = 0;
  for (char c : digits) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > limit) return NumberRead::kOutOfRange;
  }
  out = v;
  return NumberRead::kOk;
}

// An integer form within [-negativeLimit, positiveLimit], as a 64-bit value.
NumberRead ParseInteger(std::string_view s, std::uint64_t negativeLimit,
                        std::uint64_t positiveLimit, std::int64_t& out) {
  const Shape shape = Scan(s);
  if (!shape.valid) return NumberRead::kNotNumber;
  if (!shape.integer) return NumberRead::kNotInteger;
  std::uint64_t magnitude = 0;
  const NumberRead r = ParseUnsigned(s.substr(shape.mantissaAt),
                                     shape.negative ? negativeLimit : positiveLimit, magnitude);
  if (r != NumberRead::kOk) return r;
  out =
      shape.negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return NumberRead::kOk;
}

}  // namespace

std::size_t FormatReal(char* out, float v) {
  if (std::isnan(v)) {
    out[0] = '0';
    return 1;
  }
  if (std::isinf(v)) {
    const char* text = v < 0 ? "-1e39" : "1e39";
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return n;
  }
  // Whole numbers below 100000 are what to_chars writes for them, their
  // digits (a shorter "1e+05" begins at 100000): many a model's values are 0,
  // 1 or -1, and the integer form costs a fraction of the shortest search.
  if (v > -100000.0f && v < 100000.0f) {
    const std::int32_t whole = static_cast<std::int32_t>(v);
    if (static_cast<float>(whole) == v && (whole != 0 || !std::signbit(v))) {
      return FormatInt(out, whole);
    }
  }
  return static_cast<std::size_t>(std::to_chars(out, out + kMaxNumberChars, v).ptr - out);
}

bool WrittenExactly(float v) { return !std::isnan(v); }

std::size_t FormatInt(char* out, std::int32_t v) {
  return static_cast<std::size_t>(std::to_chars(out, out + kMaxNumberChars, v).ptr - out);
}

std::size_t FormatUint(char* out, std::uint32_t v) {
  return static_cast<std::size_t>(std::to_chars(out, out + kMaxNumberChars, v).ptr - out);
}

bool IsNumberShape(std::string_view text) { return Scan(text).valid; }

NumberRead ParseReal(std::string_view s, float& out) {
  // from_chars takes '-' but no '+', and also words (inf, nan) that are no
  // number form: it reads only what starts with a digit or a point.
  std::string_view m = s;
  bool negative = false;
  if (!m.empty() && (m.front() == '-' || m.front() == '+')) {
    negative = m.front() == '-';
    m.remove_prefix(1);
  }
  if (m.empty() || !(IsDigit(m.front()) || m.front() == '.')) {
    return KeywordReal(s, out) ? NumberRead::kOk : NumberRead::kNotNumber;
  }
  float v = 0;
  const auto r = std::from_chars(m.data(), m.data() + m.size(), v, std::chars_format::general);
  if (r.ptr != m.data() + m.size()) return NumberRead::kNotNumber;
  if (r.ec == std::errc::result_out_of_range) {
    if (!Scan(m).valid) return NumberRead::kNotNumber;
    v = IsLarge(m) ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (r.ec != std::errc()) {
    return NumberRead::kNotNumber;
  }
  out = negative ? -v : v;
  return NumberRead::kOk;
}

NumberRead ParseInt32(std::string_view s, std::int32_t& out) {
  std::int64_t v = 0;
  const NumberRead r = ParseInteger(s, 2147483648u, 2147483647u, v);
  if (r == NumberRead::kOk) out = static_cast<std::int32_t>(v);
  return r;
}

NumberRead ParseUint32(std::string_view s, std::uint32_t& out) {
  std::int64_t v = 0;
  // -0 is zero.
  const NumberRead r = ParseInteger(s, 0, 4294967295u, v);
  if (r == NumberRead::kOk) out = static_cast<std::uint32_t>(v);
  return r;
}

NumberRead ParseWord32(std::string_view s, std::uint32_t& out) {
  std::int64_t v = 0;
  const NumberRead r = ParseInteger(s, 2147483648u, 4294967295u, v);
  if (r == NumberRead::kOk) out = static_cast<std::uint32_t>(v);
  return r;
}

std::string_view ExpectedText(NumberRead r) {
  switch (r) {
    case NumberRead::kOk:
      return "";
    case NumberRead::kNotNumber:
      return "a number";
    case NumberRead::kNotInteger:
      return "an integer";
    case NumberRead::kOutOfRange:
      return "an integer within 32 bits";
  }
  return "a number";
}

}  // namespace quarvel::mdl
