#include "lite_chunk.h"

#include "chunk_size.h"
#include "raw_chunks.h"

namespace quarvel {

void LiteChunk::Read(ByteReader& r) { ReadOpaque(r, size, contents); }

void LiteChunk::Write(ByteWriter& w) const { WriteOpaque(w, "LITE", size, contents); }

void LiteChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("LITE - Light List", parent);
}

std::int32_t LiteChunk::TotalSize() const { return ChunkTotal(size); }

void LiteChunk::Release() { *this = LiteChunk{}; }

}  // namespace quarvel
