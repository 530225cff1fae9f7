// HELP: the helper objects, bare node objects one after another with no
// count. They run up to the chunk's end or to the tag of the chunk that
// usually follows.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "node_object.h"
#include "tree_view.h"

namespace quarvel {

struct HelpChunk {
  static constexpr char kTag[] = "HELP";

  std::int32_t size = 0;
  std::vector<NodeObject> nodes;
  std::int32_t count = 0;
  TreeItem headingItem = kTreeTop;
  std::vector<std::uint8_t> kept;  // the chunk's bytes after what the record read

  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

}  // namespace quarvel
