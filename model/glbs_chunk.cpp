#include "glbs_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void GlbsChunk::Read(ByteReader& r) {
  *this = GlbsChunk{};
  r.I32(size);
}

void GlbsChunk::Write(ByteWriter& w) const {
  w.Tag("GLBS");
  w.I32(size);
}

void GlbsChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("GLBS - Globals", parent);
}

std::int32_t GlbsChunk::TotalSize() const { return ChunkTotal(size); }

void GlbsChunk::Release() { *this = GlbsChunk{}; }

}  // namespace quarvel
