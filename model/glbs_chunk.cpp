#include "glbs_chunk.h"

#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

void GlbsChunk::Read(ByteReader& r) {
  *this = GlbsChunk{};
  r.I32(size);
  const std::size_t n = r.WholeFitting(size / 4, 4);
  globals.resize(n);
  r.Read(globals.data(), 4 * n);
}

void GlbsChunk::Write(ByteWriter& w) const {
  w.Tag(kTag);
  w.I32(size);
  w.Bytes(globals.data(), 4 * globals.size());
}

void GlbsChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("GLBS - Globals", parent);
  tree.InsertItem(IntText(static_cast<std::int32_t>(globals.size())),
                  tree.InsertItem("Global Number", headingItem));
  for (std::int32_t value : globals)
    tree.InsertItem(IntText(value), tree.InsertItem("Global", headingItem));
}

std::int32_t GlbsChunk::TotalSize() const { return ChunkTotal(size); }

void GlbsChunk::Release() { *this = GlbsChunk{}; }

}  // namespace quarvel
