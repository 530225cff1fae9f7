/*
 * Hands the chunk's work to the field helpers; reading first resets the chunk, so no value of an
 * earlier read stays behind.
 */
#include "seqs_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void SeqsChunk::Read(ByteReader& r) {
  *this = SeqsChunk{};
  ReadFields(r, *this);
}

void SeqsChunk::Write(ByteWriter& w) const { WriteFields(w, *this); }

void SeqsChunk::BuildTree(TreeView& tree, TreeItem parent) { BuildFieldTree(tree, parent, *this); }

std::int32_t SeqsChunk::TotalSize() const { return ChunkTotal(size); }

void SeqsChunk::Release() { *this = SeqsChunk{}; }

}  // namespace quarvel
