#include "lite_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void LiteChunk::Read(ByteReader& r) {
  *this = LiteChunk{};
  r.I32(size);
}

void LiteChunk::Write(ByteWriter& w) const {
  w.Tag("LITE");
  w.I32(size);
}

void LiteChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("LITE - Light List", parent);
}

std::int32_t LiteChunk::TotalSize() const { return ChunkTotal(size); }

void LiteChunk::Release() { *this = LiteChunk{}; }

}  // namespace quarvel
