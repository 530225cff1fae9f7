// Size arithmetic shared by the chunk records. Sizes are 32-bit fields of
// the file; sums wrap as 32-bit values do rather than overflow.
#pragma once

#include <cstdint>

namespace quarvel {

constexpr std::int32_t WrapAdd(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) +
                                   static_cast<std::uint32_t>(static_cast<std::uint64_t>(b)));
}

// A chunk's length in the file: its size field plus the tag and the field.
constexpr std::int32_t ChunkTotal(std::int32_t size) { return WrapAdd(size, 8); }

}  // namespace quarvel
