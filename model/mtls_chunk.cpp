#include "mtls_chunk.h"

#include "chunk_size.h"

namespace quarvel {

void MtlsChunk::Read(ByteReader& r) {
  *this = MtlsChunk{};
  r.I32(size);
}

void MtlsChunk::Write(ByteWriter& w) const {
  w.Tag("MTLS");
  w.I32(size);
}

void MtlsChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("MTLS - Material List", parent);
}

std::int32_t MtlsChunk::TotalSize() const { return ChunkTotal(size); }

void MtlsChunk::Release() { *this = MtlsChunk{}; }

}  // namespace quarvel
