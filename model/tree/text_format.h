// Tree texts: values printed exactly as printf's "%d" and "%f" print them,
// without a printf call per value (a large model has millions of them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarvel {

// Writes v as "%d" would; returns the number of characters (at most 11).
std::size_t FormatInt(char* out, std::int32_t v);

// Writes v, widened to double, as "%f" would in the C locale: six decimals,
// rounded exactly. Returns the number of characters (at most 48).
std::size_t FormatFloat(char* out, float v);

// The text of a fixed-width field: up to its first zero byte, never beyond
// the field.
std::string_view FixedText(const void* field, std::size_t width);

// A 256-byte text buffer, filled piece by piece ("Bytes: " then a value).
class Text {
 public:
  // The buffer is left as it is: only the first size_ bytes are ever read.
  Text() {}
  explicit Text(std::string_view s) { Str(s); }

  Text& Str(std::string_view s);
  Text& Int(std::int32_t v);
  Text& Float(float v);
  // "%f, %f, %f"
  Text& Floats3(float x, float y, float z);
  // "%d, %d, %d"
  Text& Ints3(std::int32_t a, std::int32_t b, std::int32_t c);

  Text& Clear() {
    size_ = 0;
    return *this;
  }
  std::string_view View() const { return {buf_, size_}; }
  operator std::string_view() const { return View(); }

 private:
  static constexpr std::size_t kCapacity = 256;
  char buf_[kCapacity];
  std::size_t size_ = 0;
};

// Shorthands for a single formatted value, returned without a copy.
inline Text IntText(std::int32_t v) {
  Text t;
  t.Int(v);
  return t;
}
inline Text FloatText(float v) {
  Text t;
  t.Float(v);
  return t;
}

}  // namespace quarvel
