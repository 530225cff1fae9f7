#include "pivt_chunk.h"

#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

static_assert(sizeof(std::array<float, 3>) == PivtChunk::kPointSize);

void PivtChunk::Read(ByteReader& r) {
  *this = PivtChunk{};
  r.I32(size);
  const std::size_t n = r.WholeFitting(size / static_cast<std::int32_t>(kPointSize), kPointSize);
  points.resize(n);
  count = static_cast<std::int32_t>(n);
  r.Read(points.data(), kPointSize * n);
}

void PivtChunk::Write(ByteWriter& w) const {
  w.Tag(kTag);
  w.I32(size);
  w.Bytes(points.data(), kPointSize * points.size());
}

void PivtChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("PIVT - Pivot Point List", parent);
  for (const auto& p : points) {
    const TreeItem point = tree.InsertItem("Pivot Point", headingItem);
    tree.InsertItem(FloatText(p[0]), tree.InsertItem("x", point));
    tree.InsertItem(FloatText(p[1]), tree.InsertItem("y", point));
    tree.InsertItem(FloatText(p[2]), tree.InsertItem("z", point));
  }
}

std::int32_t PivtChunk::TotalSize() const { return ChunkTotal(size); }

void PivtChunk::Release() { *this = PivtChunk{}; }

}  // namespace quarvel
