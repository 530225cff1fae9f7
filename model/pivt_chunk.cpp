#include "pivt_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void PivtChunk::Read(ByteReader& r) {
  *this = PivtChunk{};
  r.I32(size);
}

void PivtChunk::Write(ByteWriter& w) const {
  w.Tag("PIVT");
  w.I32(size);
}

void PivtChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("PIVT - Pivot Point List", parent);
}

std::int32_t PivtChunk::TotalSize() const { return ChunkTotal(size); }

void PivtChunk::Release() { *this = PivtChunk{}; }

}  // namespace quarvel
