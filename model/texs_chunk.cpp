/*
 * Passes the chunk's work on to the field helpers; both reading and releasing start by dropping
 * the textures and sizes held before.
 */
#include "texs_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void TexsChunk::Read(ByteReader& r) {
  *this = TexsChunk{};
  ReadFields(r, *this);
}

void TexsChunk::Write(ByteWriter& w) const { WriteFields(w, *this); }

void TexsChunk::BuildTree(TreeView& tree, TreeItem parent) { BuildFieldTree(tree, parent, *this); }

std::int32_t TexsChunk::TotalSize() const { return ChunkTotal(size); }

void TexsChunk::Release() { *this = TexsChunk{}; }

}  // namespace quarvel
