// BONE: the bones, each a run of node objects of a bone type followed by two
// ids. Neither the chunk nor a bone stores a count: the bones are read until
// their lengths add up to the chunk's size, and a bone's node objects until
// one of another type comes.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "node_object.h"
#include "tree_view.h"

namespace quarvel {

struct Bone {
  std::vector<NodeObject> nodes;
  std::int32_t geosetAnimId = 0;
  std::int32_t geosetId = 0;
  std::int32_t nodeCount = 0;
};

struct BoneChunk {
  static constexpr char kTag[] = "BONE";

  std::int32_t size = 0;
  std::vector<Bone> bones;  // in file order
  TreeItem headingItem = kTreeTop;
  std::int32_t count = 0;
  std::vector<std::uint8_t> kept;  // the chunk's bytes after what the record read

  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release();
};

}  // namespace quarvel
