/*
 * Hands the record whole to shared field walks for reading, writing and building the tree.
 */
#include "pivt_chunk.h"

#include "chunk_size.h"

namespace quarvel {

// Resets first, so nothing of an earlier read remains.
void PivtChunk::Read(ByteReader& r) {
  *this = PivtChunk{};
  ReadFields(r, *this);
}

void PivtChunk::Write(ByteWriter& w) const { WriteFields(w, *this); }

void PivtChunk::BuildTree(TreeView& tree, TreeItem parent) { BuildFieldTree(tree, parent, *this); }

std::int32_t PivtChunk::TotalSize() const { return ChunkTotal(size); }

void PivtChunk::Release() { *this = PivtChunk{}; }

}  // namespace quarvel
