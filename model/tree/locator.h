// A place in a model, named by what it is rather than by the tree item
// that shows it: a chunk, a record of its list, a part of that record (a
// node object of a bone, a layer of a material) and a block or track inside
// it by its tag. Records hold no tree items; the tree a model is shown in
// maps places to its items (TreeView::Locate), and the check names places.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace quarvel {

struct Locator {
  static constexpr std::int32_t kWhole = -1;  // no index at this level

  // The file as a whole. Declared so that no other value (a stray 0, say)
  // converts to a place.
  Locator() = default;

  std::array<char, 4> chunk{};  // the chunk's tag; zeros for the file as a whole
  std::int32_t record = kWhole;
  std::int32_t part = kWhole;
  std::array<char, 4> block{};  // a block or track tag; zeros for none

  static Locator Chunk(std::string_view tag) {
    Locator l;
    std::memcpy(l.chunk.data(), tag.data(), tag.size() < 4 ? tag.size() : 4);
    return l;
  }
  Locator Record(std::size_t index) const {
    Locator l = *this;
    l.record = static_cast<std::int32_t>(index);
    return l;
  }
  Locator Part(std::size_t index) const {
    Locator l = *this;
    l.part = static_cast<std::int32_t>(index);
    return l;
  }
  // The place one level further in: the record, or when the record is
  // named, its part.
  Locator Child(std::size_t index) const { return record == kWhole ? Record(index) : Part(index); }
  Locator Block(const char* tag) const {
    Locator l = *this;
    std::memcpy(l.block.data(), tag, 4);
    return l;
  }
  Locator Block(const std::array<char, 4>& tag) const { return Block(tag.data()); }

  bool HasBlock() const { return block != std::array<char, 4>{}; }
  std::string_view ChunkTag() const {
    return {chunk.data(), chunk[0] == 0 ? std::size_t{0} : std::size_t{4}};
  }
  // The place that holds this one: without the block, then without the
  // part, then without the record. The chunk's own place is its own
  // enclosing place (check with IsChunk).
  Locator Enclosing() const {
    Locator l = *this;
    if (l.HasBlock()) {
      l.block = {};
    } else if (l.part != kWhole) {
      l.part = kWhole;
    } else {
      l.record = kWhole;
    }
    return l;
  }
  bool IsChunk() const { return !HasBlock() && part == kWhole && record == kWhole; }

  friend bool operator==(const Locator&, const Locator&) = default;
};

struct LocatorHash {
  std::size_t operator()(const Locator& l) const {
    std::uint64_t a, b;
    std::memcpy(&a, l.chunk.data(), 4);
    std::memcpy(reinterpret_cast<char*>(&a) + 4, &l.record, 4);
    std::memcpy(&b, &l.part, 4);
    std::memcpy(reinterpret_cast<char*>(&b) + 4, l.block.data(), 4);
    return std::hash<std::uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
  }
};

}  // namespace quarvel
