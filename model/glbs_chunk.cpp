/*
 * Hands reading, writing and tree building to shared field helpers, clearing the record before
 * each read so that no earlier values remain.
 */
#include "glbs_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void GlbsChunk::Read(ByteReader& r) {
  *this = GlbsChunk{};
  ReadFields(r, *this);
}

void GlbsChunk::Write(ByteWriter& w) const { WriteFields(w, *this); }

void GlbsChunk::BuildTree(TreeView& tree, TreeItem parent) { BuildFieldTree(tree, parent, *this); }

std::int32_t GlbsChunk::TotalSize() const { return ChunkTotal(size); }

void GlbsChunk::Release() { *this = GlbsChunk{}; }

}  // namespace quarvel
