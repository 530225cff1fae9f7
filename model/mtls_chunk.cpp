#include "mtls_chunk.h"

#include "chunk_size.h"
#include "raw_chunks.h"
#include "text_format.h"

namespace quarvel {

// The contents are taken whole, so tags inside the material data never
// start a chunk in the load scan.
void MtlsChunk::Read(ByteReader& r) { ReadOpaque(r, size, contents); }

void MtlsChunk::Write(ByteWriter& w) const { WriteOpaque(w, "MTLS", size, contents); }

void MtlsChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("MTLS - Material List", parent);
  tree.InsertItem(Text("Bytes: ").Int(size), headingItem);
}

std::int32_t MtlsChunk::TotalSize() const { return ChunkTotal(size); }

void MtlsChunk::Release() { *this = MtlsChunk{}; }

}  // namespace quarvel
