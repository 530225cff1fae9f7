#include "help_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void HelpChunk::Read(ByteReader& r) {
  *this = HelpChunk{};
  r.I32(size);
}

void HelpChunk::Write(ByteWriter& w) const {
  w.Tag("HELP");
  w.I32(size);
}

void HelpChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("HELP - Helper Bone", parent);
}

std::int32_t HelpChunk::TotalSize() const { return ChunkTotal(size); }

void HelpChunk::Release() { *this = HelpChunk{}; }

}  // namespace quarvel
