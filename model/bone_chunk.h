// PLACEHOLDER: carries only the size field; the contents are kept by the
// container as the chunk's unread bytes.
#pragma once

#include <cstdint>

#include "byte_reader.h"
#include "byte_writer.h"
#include "tree_view.h"

namespace quarvel {

struct BoneChunk {
  std::int32_t size = 0;
  TreeItem headingItem = kTreeTop;

  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

}  // namespace quarvel
