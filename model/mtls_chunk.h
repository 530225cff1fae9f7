// MTLS: the materials, carried as opaque bytes and written back unchanged;
// the tree shows the heading and the byte count only.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "tree_view.h"

namespace quarvel {

struct MtlsChunk {
  std::int32_t size = 0;
  TreeItem headingItem = kTreeTop;
  std::vector<std::uint8_t> contents;  // the material data as read

  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

}  // namespace quarvel
