#include "atch_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void AtchChunk::Read(ByteReader& r) {
  *this = AtchChunk{};
  r.I32(size);
}

void AtchChunk::Write(ByteWriter& w) const {
  w.Tag("ATCH");
  w.I32(size);
}

void AtchChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("ATCH - Attachment", parent);
}

std::int32_t AtchChunk::TotalSize() const { return ChunkTotal(size); }

void AtchChunk::Release() { *this = AtchChunk{}; }

}  // namespace quarvel
