// Letter case of ASCII alone. The game's paths, tags and sequence names are
// ASCII and compared without case the way the game compares them; bytes
// above 127 are compared as they are. The <cctype> functions follow the
// program's locale (a window sets the user's), where a Turkish one lowers
// 'I' to a dotless i and a Latin-1 one takes 0xC0 for a letter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarvel {

constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLetter(char c) { return IsAsciiUpper(c) || (c >= 'a' && c <= 'z'); }

// A character as getc gives it, an unsigned char's value or EOF, which
// stays as it is.
constexpr int AsciiLower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
constexpr char AsciiLower(char c) { return static_cast<char>(AsciiLower(static_cast<int>(c))); }
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Whether `path` ends in `extension` (with its dot: ".blp"), either of them
// in any case. A bare extension (".tga") ends in itself.
constexpr bool HasExtension(std::string_view path, std::string_view extension) {
  return path.size() >= extension.size() &&
         EqualsIgnoringAsciiCase(path.substr(path.size() - extension.size()), extension);
}

}  // namespace quarvel
