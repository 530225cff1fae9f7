#include "texs_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void TexsChunk::Read(ByteReader& r) {
  *this = TexsChunk{};
  r.I32(size);
}

void TexsChunk::Write(ByteWriter& w) const {
  w.Tag("TEXS");
  w.I32(size);
}

void TexsChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("TEXS - Texture List", parent);
}

std::int32_t TexsChunk::TotalSize() const { return ChunkTotal(size); }

void TexsChunk::Release() { *this = TexsChunk{}; }

}  // namespace quarvel
