/*
 * Reads, writes and shows the model header through one shared field description, so the three
 * cannot disagree on field order.
 */
#include "chunks/modl_chunk.h"

#include "io/chunk_size.h"

namespace quarvel {

void ModlChunk::Read(ByteReader& r) { ReadFields(r, *this); }

void ModlChunk::Write(ByteWriter& w) const { WriteFields(w, *this); }

void ModlChunk::BuildTree(TreeView& tree, TreeItem parent) { BuildFieldTree(tree, parent, *this); }

std::int32_t ModlChunk::TotalSize() const { return ChunkTotal(size); }

}  // namespace quarvel
