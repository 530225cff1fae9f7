// Numbers of the MDL text: every 32-bit float written in the shortest form
// that reads back to the same bits, and read back exactly as strtof rounds.
//
// Forms written: std::to_chars' shortest, e.g. `0.25`, `-305.24634`,
// `1e-07`, `3.4028235e+38`; integers as decimal integers. Negative zero is
// written `-0` (other writers write `0`, but every reader takes `-0`, and
// only it gives the sign back). Infinities are written `1e39` and `-1e39`,
// numbers every float reader rounds to them. A NaN has no spelling that keeps
// its bits: it is written `0`, and WrittenExactly says so, for the caller to
// carry the bits elsewhere.
//
// Forms read: an optional sign, digits with an optional fraction (`5`, `5.`,
// `5.25`, `.25`), an optional exponent with an optional sign (`e-007`,
// `E+38`); the keywords `NaN`, `nan`, `Inf`, `inf`, `Infinity` and
// `infinity` as reals too, since some writers spell them so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarvel::mdl {

// Room that FormatReal and FormatInt never exceed.
inline constexpr std::size_t kMaxNumberChars = 24;

// Writes v in the shortest form that reads back to it; returns the number of
// characters.
std::size_t FormatReal(char* out, float v);
// False for the floats whose written form does not read back to their bits:
// the NaNs.
bool WrittenExactly(float v);

std::size_t FormatInt(char* out, std::int32_t v);
std::size_t FormatUint(char* out, std::uint32_t v);

enum class NumberRead : std::uint8_t {
  kOk,
  kNotNumber,   // not a number at all
  kNotInteger,  // a fraction or an exponent where an integer was wanted
  kOutOfRange,  // an integer beyond the type
};

// Whether text has the shape of a number as the lexer takes it (no keyword
// forms).
bool IsNumberShape(std::string_view text);

// The float nearest to the number, as strtof rounds it: beyond the largest
// float it is an infinity, below the smallest a zero of its sign.
NumberRead ParseReal(std::string_view text, float& out);
// An integer form only (`-12`, `+3`, `0`), within the type.
NumberRead ParseInt32(std::string_view text, std::int32_t& out);
NumberRead ParseUint32(std::string_view text, std::uint32_t& out);
// A 32-bit word written either way: -2147483648 to 4294967295, negatives as
// their two's complement bits (writers differ on flags and ids of -1).
NumberRead ParseWord32(std::string_view text, std::uint32_t& out);

// What was wanted, for messages: "a number", "an integer", ...
std::string_view ExpectedText(NumberRead r);

}  // namespace quarvel::mdl
