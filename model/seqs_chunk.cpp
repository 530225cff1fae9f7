#include "seqs_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void SeqsChunk::Read(ByteReader& r) {
  *this = SeqsChunk{};
  r.I32(size);
}

void SeqsChunk::Write(ByteWriter& w) const {
  w.Tag("SEQS");
  w.I32(size);
}

void SeqsChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("SEQS - Sequence List", parent);
}

std::int32_t SeqsChunk::TotalSize() const { return ChunkTotal(size); }

void SeqsChunk::Release() { *this = SeqsChunk{}; }

}  // namespace quarvel
