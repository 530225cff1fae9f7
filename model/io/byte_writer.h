// Output of model bytes: appended to one growing buffer, which the caller
// then writes to its stream in a single call.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quarvel {

static_assert(std::endian::native == std::endian::little,
              "MDX values are little-endian and are copied as they are");

class ByteWriter {
 public:
  void Bytes(const void* src, std::size_t n) {
    if (!n) return;
    std::size_t at = out_.size();
    out_.resize(at + n);
    std::memcpy(out_.data() + at, src, n);
  }
  void Tag(const char* tag) { Bytes(tag, 4); }
  void I32(std::int32_t v) { Bytes(&v, 4); }
  void U32(std::uint32_t v) { Bytes(&v, 4); }
  void I16(std::int16_t v) { Bytes(&v, 2); }
  void F32(float v) { Bytes(&v, 4); }
  void Kept(const std::vector<std::uint8_t>& bytes) { Bytes(bytes.data(), bytes.size()); }

  // Room for n bytes at the end, for writers that interleave arrays.
  std::uint8_t* Grow(std::size_t n) {
    std::size_t at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
  }
  void Reserve(std::size_t n) { out_.reserve(n); }

  std::size_t Size() const { return out_.size(); }
  const std::vector<std::uint8_t>& Buffer() const { return out_; }
  std::vector<std::uint8_t>& Buffer() { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

}  // namespace quarvel
