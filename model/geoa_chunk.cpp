#include "geoa_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void GeoaChunk::Read(ByteReader& r) {
  *this = GeoaChunk{};
  r.I32(size);
}

void GeoaChunk::Write(ByteWriter& w) const {
  w.Tag("GEOA");
  w.I32(size);
}

void GeoaChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("GEOA - Geoset Animations", parent);
}

std::int32_t GeoaChunk::TotalSize() const { return ChunkTotal(size); }

void GeoaChunk::Release() { *this = GeoaChunk{}; }

}  // namespace quarvel
