// LITE: the lights. Shown as a single item; the contents are carried as
// opaque bytes and written back, so a saved model keeps its lights (as
// specified they were dropped on save while the size update counted them).
#pragma once

#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "tree_view.h"

namespace quarvel {

struct LiteChunk {
  std::int32_t size = 0;
  TreeItem headingItem = kTreeTop;
  std::vector<std::uint8_t> contents;  // the light data as read

  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

}  // namespace quarvel
