// PIVT: the pivot points, three floats each.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "tree_view.h"

namespace quarvel {

struct PivtChunk {
  static constexpr char kTag[] = "PIVT";
  static constexpr std::size_t kPointSize = 12;  // bytes of one point in the file

  std::int32_t size = 0;
  std::vector<std::array<float, 3>> points;  // x, y, z each
  TreeItem headingItem = kTreeTop;
  std::int32_t count = 0;          // the number of elements of `points`
  std::vector<std::uint8_t> kept;  // the chunk's bytes after the points

  // Takes the whole points that fit in the chunk, size / 12 (the same as
  // (size - 8) / 12 + 1 for every positive multiple of 12; that formula
  // would read past the chunk or stop short of it for other sizes); the
  // rest of the chunk is left to the container, which keeps it.
  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

}  // namespace quarvel
