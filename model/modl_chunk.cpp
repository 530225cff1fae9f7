/*
 * Reads, writes and shows the fixed-size model header. Read and Write go through the same fields
 * in the same order, so a change to one needs the same change in the other. Only Write handles the
 * tag, so Read must start just after it. The size field is carried as stored and does not set how
 * much is read or written.
 */
#include "modl_chunk.h"

#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

void ModlChunk::Read(ByteReader& r) {
  r.I32(size);
  r.Read(name.data(), kNameSize);
  r.I32(unknown1);
  r.I32(unknown2);
  for (float& f : minimumExtent) r.F32(f);
  for (float& f : maximumExtent) r.F32(f);
  r.I32(blendTime);
}

void ModlChunk::Write(ByteWriter& w) const {
  w.Tag(kTag);
  w.I32(size);
  w.Bytes(name.data(), kNameSize);
  w.I32(unknown1);
  w.I32(unknown2);
  for (float f : minimumExtent) w.F32(f);
  for (float f : maximumExtent) w.F32(f);
  w.I32(blendTime);
}

void ModlChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("MODL - Model Header", parent);
  tree.InsertItem(IntText(size), tree.InsertItem("Size", headingItem));
  TreeItem nameItem =
      tree.InsertItem(FixedText(name.data(), kNameSize), tree.InsertItem("Name", headingItem));
  // The item carries the address of the name inside this record, so the record must stay in place
  // while the tree uses that pointer.
  tree.SetItemData(nameItem, reinterpret_cast<TreeItemData>(name.data()));
  tree.InsertItem(IntText(unknown1), tree.InsertItem("Unknown1", headingItem));
  tree.InsertItem(IntText(unknown2), tree.InsertItem("Unknown2", headingItem));
  tree.InsertItem(Text().Floats3(minimumExtent[0], minimumExtent[1], minimumExtent[2]),
                  tree.InsertItem("Minimum Extent", headingItem));
  tree.InsertItem(Text().Floats3(maximumExtent[0], maximumExtent[1], maximumExtent[2]),
                  tree.InsertItem("Maximum Extent", headingItem));
  tree.InsertItem(IntText(blendTime), tree.InsertItem("Blend Time", headingItem));
}

std::int32_t ModlChunk::TotalSize() const { return ChunkTotal(size); }

}  // namespace quarvel
