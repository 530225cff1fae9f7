#include "seqs_chunk.h"

#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

void Sequence::Read(ByteReader& r) {
  r.Read(name.data(), kNameSize);
  r.I32(start);
  r.I32(end);
  r.I32(moveSpeed);
  r.I32(looping);
  r.I32(rarity);
  r.I32(unknown);
  r.F32(boundsRadius);
  for (float& f : minimumExtent) r.F32(f);
  for (float& f : maximumExtent) r.F32(f);
}

void Sequence::Write(ByteWriter& w) const {
  w.Bytes(name.data(), kNameSize);
  w.I32(start);
  w.I32(end);
  w.I32(moveSpeed);
  w.I32(looping);
  w.I32(rarity);
  w.I32(unknown);
  w.F32(boundsRadius);
  for (float f : minimumExtent) w.F32(f);
  for (float f : maximumExtent) w.F32(f);
}

void Sequence::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("Sequence", parent);
  tree.InsertItem(FixedText(name.data(), kNameSize), tree.InsertItem("Name", headingItem));
  tree.InsertItem(IntText(start), tree.InsertItem("Start", headingItem));
  tree.InsertItem(IntText(end), tree.InsertItem("End", headingItem));
  tree.InsertItem(IntText(moveSpeed), tree.InsertItem("Move Speed", headingItem));
  tree.InsertItem(IntText(looping),
                  tree.InsertItem("Looping/NonLooping (0:Looping, 1:NonLooping)", headingItem));
  tree.InsertItem(IntText(rarity), tree.InsertItem("Rarity", headingItem));
  tree.InsertItem(IntText(unknown), tree.InsertItem("Unknown", headingItem));
  tree.InsertItem(FloatText(boundsRadius), tree.InsertItem("Bounds Radius", headingItem));
  const TreeItem minimum = tree.InsertItem("Minimum Extent", headingItem);
  for (float f : minimumExtent) tree.InsertItem(FloatText(f), minimum);
  const TreeItem maximum = tree.InsertItem("Maximum Extent", headingItem);
  for (float f : maximumExtent) tree.InsertItem(FloatText(f), maximum);
}

void SeqsChunk::Read(ByteReader& r) {
  *this = SeqsChunk{};
  r.I32(size);
  const std::size_t n =
      r.WholeFitting(size / static_cast<std::int32_t>(Sequence::kFileSize), Sequence::kFileSize);
  sequences.resize(n);
  for (Sequence& s : sequences) s.Read(r);
}

void SeqsChunk::Write(ByteWriter& w) const {
  w.Tag(kTag);
  w.I32(size);
  for (const Sequence& s : sequences) s.Write(w);
}

void SeqsChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("SEQS - Sequence List", parent);
  tree.InsertItem(Text("Bytes: ").Int(size), headingItem);
  tree.InsertItem(Text("Sequence Num: ").Int(static_cast<std::int32_t>(sequences.size())),
                  headingItem);
  for (Sequence& s : sequences) s.BuildTree(tree, headingItem);
}

std::int32_t SeqsChunk::TotalSize() const { return ChunkTotal(size); }

void SeqsChunk::Release() { *this = SeqsChunk{}; }

}  // namespace quarvel
