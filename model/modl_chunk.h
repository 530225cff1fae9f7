// MODL: the model's name and extents, a fixed 380 bytes after the header.
#pragma once

#include <array>
#include <cstdint>

#include "byte_reader.h"
#include "byte_writer.h"
#include "tree_view.h"

namespace quarvel {

struct ModlChunk {
  static constexpr std::size_t kNameSize = 336;

  std::int32_t size = 0;
  // One byte more than the field, always zero, so that the bound text stays
  // a terminated string whatever the 336 bytes hold.
  std::array<char, kNameSize + 1> name{};
  std::int32_t unknown1 = 0;
  std::int32_t unknown2 = 0;
  float minimumExtent[3] = {0, 0, 0};
  float maximumExtent[3] = {0, 0, 0};
  std::int32_t blendTime = 0;
  TreeItem headingItem = kTreeTop;

  // Takes 376 bytes after the tag whatever the size field says.
  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release() {}
};

}  // namespace quarvel
