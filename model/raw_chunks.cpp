/*
 * Moves three kinds of chunk between file and memory as uninterpreted bytes. ReadOpaque fills
 * `size` and `contents`, WriteOpaque puts them back behind a tag, and the chunk types differ only
 * in tag and heading.
 */
#include "raw_chunks.h"

#include "chunk_size.h"

namespace quarvel {

void ReadOpaque(ByteReader& r, std::int32_t& size, std::vector<std::uint8_t>& contents) {
  size = 0;
  contents.clear();
  r.I32(size);
  // Must come before the cast, which would turn a negative size into a huge count; `size` itself
  // keeps the negative value for the write.
  if (size <= 0) return;
  std::size_t n = static_cast<std::size_t>(size);
  if (n > r.Remaining()) {
    // A truncated file: keep what is there, so a save gives it back.
    r.NoteDamage("the chunk is larger than what is left of the file");
    // Only `n` shrinks: with a size of 100 and 40 bytes left, `contents` gets 40 bytes while
    // `size` stays 100 and is written back so.
    n = r.Remaining();
  }
  const std::uint8_t* p = r.Take(n);
  contents.assign(p, p + n);
}

void WriteOpaque(ByteWriter& w, const char* tag, std::int32_t size,
                 const std::vector<std::uint8_t>& contents) {
  w.Tag(tag);
  w.I32(size);
  w.Kept(contents);
}

void ClidChunk::Read(ByteReader& r) { ReadOpaque(r, size, contents); }
void ClidChunk::Write(ByteWriter& w) const { WriteOpaque(w, "CLID", size, contents); }
void ClidChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("CLID - Collision Sphere", parent);
}
// Follows the size field, not the bytes held, so the two differ after a truncated read.
std::int32_t ClidChunk::TotalSize() const { return ChunkTotal(size); }
void ClidChunk::Release() { *this = ClidChunk{}; }

void Pre2Chunk::Read(ByteReader& r) { ReadOpaque(r, size, contents); }
void Pre2Chunk::Write(ByteWriter& w) const { WriteOpaque(w, "PRE2", size, contents); }
void Pre2Chunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("PRE2", parent);
}
std::int32_t Pre2Chunk::TotalSize() const { return ChunkTotal(size); }
void Pre2Chunk::Release() { *this = Pre2Chunk{}; }

void CamsChunk::Read(ByteReader& r) { ReadOpaque(r, size, contents); }
void CamsChunk::Write(ByteWriter& w) const { WriteOpaque(w, "CAMS", size, contents); }
void CamsChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("CAMS", parent);
}
std::int32_t CamsChunk::TotalSize() const { return ChunkTotal(size); }
void CamsChunk::Release() { *this = CamsChunk{}; }

}  // namespace quarvel
