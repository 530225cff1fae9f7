#include "bone_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void BoneChunk::Read(ByteReader& r) {
  *this = BoneChunk{};
  r.I32(size);
}

void BoneChunk::Write(ByteWriter& w) const {
  w.Tag("BONE");
  w.I32(size);
}

void BoneChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("BONE - Animation Bone", parent);
}

std::int32_t BoneChunk::TotalSize() const { return ChunkTotal(size); }

void BoneChunk::Release() { *this = BoneChunk{}; }

}  // namespace quarvel
