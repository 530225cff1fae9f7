#include "evts_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void EvtsChunk::Read(ByteReader& r) {
  *this = EvtsChunk{};
  r.I32(size);
}

void EvtsChunk::Write(ByteWriter& w) const {
  w.Tag("EVTS");
  w.I32(size);
}

void EvtsChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("EVTS - Events", parent);
}

std::int32_t EvtsChunk::TotalSize() const { return ChunkTotal(size); }

void EvtsChunk::Release() { *this = EvtsChunk{}; }

}  // namespace quarvel
