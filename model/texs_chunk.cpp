#include "texs_chunk.h"

#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

void Texture::Read(ByteReader& r) {
  r.I32(replaceableId);
  r.Read(path.data(), kPathSize);
  path[kPathSize] = 0;
  r.I32(unknown1);
  r.I32(unknown2);
}

void Texture::Write(ByteWriter& w) const {
  w.I32(replaceableId);
  w.Bytes(path.data(), kPathSize);
  w.I32(unknown1);
  w.I32(unknown2);
}

void Texture::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("Texture", parent);
  tree.InsertItem(IntText(replaceableId), tree.InsertItem("ReplaceableID", headingItem));
  tree.InsertItem(FixedText(path.data(), kPathSize), tree.InsertItem("Pathname", headingItem));
  tree.InsertItem(IntText(unknown1), tree.InsertItem("Unknown1", headingItem));
  tree.InsertItem(IntText(unknown2), tree.InsertItem("Unknown2", headingItem));
}

void TexsChunk::Read(ByteReader& r) {
  *this = TexsChunk{};
  r.I32(size);
  const std::size_t n =
      r.WholeFitting(size / static_cast<std::int32_t>(Texture::kFileSize), Texture::kFileSize);
  textures.resize(n);
  textureCount = static_cast<std::int32_t>(n);
  for (Texture& t : textures) t.Read(r);
}

void TexsChunk::Write(ByteWriter& w) const {
  w.Tag(kTag);
  w.I32(size);
  for (const Texture& t : textures) t.Write(w);
}

void TexsChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("TEXS - Texture List", parent);
  tree.InsertItem(Text("Bytes Number: ").Int(size), headingItem);
  for (Texture& t : textures) t.BuildTree(tree, headingItem);
}

std::int32_t TexsChunk::TotalSize() const { return ChunkTotal(size); }

void TexsChunk::Release() { *this = TexsChunk{}; }

}  // namespace quarvel
