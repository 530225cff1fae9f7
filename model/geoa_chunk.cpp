#include "geoa_chunk.h"

#include <cstring>

#include "chunk_size.h"
#include "record_reading.h"
#include "text_format.h"

namespace quarvel {

namespace {

void ValueChild(TreeView& tree, TreeItem parent, const char* label, Text value) {
  tree.InsertItem(value, tree.InsertItem(label, parent));
}

void KgaoBuildTree(KgaoTrack& track, TreeView& tree, TreeItem parent) {
  track.headingItem = tree.InsertItem("KGAO - Geoset Operations?", parent);
  ValueChild(tree, track.headingItem, "nunks", IntText(track.keyCount));
  ValueChild(tree, track.headingItem, "Line Type  (0=Don't interp, 1=Linear, 2=Hermite, 3=Bezier",
             IntText(track.lineType));
  ValueChild(tree, track.headingItem, "0xFFFFFFFF  -Don't mess with this!!!",
             IntText(track.globalSeqId));
  for (const KgaoTrack::Key& key : track.keys) {
    const TreeItem item = tree.InsertItem("Unknown", track.headingItem);
    ValueChild(tree, item, "Unknown", IntText(key.time));
    ValueChild(tree, item, "State  (0, or 1)", FloatText(key.value[0]));
  }
}

}  // namespace

void GeosetAnimation::Read(ByteReader& r, std::size_t end) {
  const std::size_t saved = r.NarrowTo(end);
  r.I32(size);
  r.F32(unknown1);
  r.F32(unknown2);
  r.F32(unknown3);
  r.F32(unknown4);
  r.F32(unknown5);
  r.I32(geosetId);
  const std::size_t tracks = r.Tell();
  // Fewer than four bytes cannot start a track; they are kept.
  if (r.Remaining() >= 4) hasTrack = track.Read(r) != TrackRead::kNone;
  kept.assign(r.Data() + r.Tell(), r.Data() + r.Limit());
  // The same bytes by their tags: a colour track taken by position above
  // has the alpha's width, and a second track is in the kept bytes. A
  // fault the positional reading met is met again at the same place and
  // told once.
  r.Seek(tracks);
  ReadTracksUpTo(r, "a geoset animation", TrackSlot{"KGAO", alphaTrack, hasAlphaTrack},
                 TrackSlot{"KGAC", colourTrack, hasColourTrack});
  r.Seek(r.Limit());
  r.RestoreLimit(saved);
}

void GeosetAnimation::Write(ByteWriter& w) const {
  w.I32(size);
  w.F32(unknown1);
  w.F32(unknown2);
  w.F32(unknown3);
  w.F32(unknown4);
  w.F32(unknown5);
  w.I32(geosetId);
  if (hasTrack) track.Write(w);
  w.Kept(kept);
}

void GeosetAnimation::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("Geoset Animation", parent);
  ValueChild(tree, headingItem, "Bytes", IntText(size));
  ValueChild(tree, headingItem, "Unknown1", FloatText(unknown1));
  ValueChild(tree, headingItem, "Unknown2", FloatText(unknown2));
  ValueChild(tree, headingItem, "Unknown3", FloatText(unknown3));
  ValueChild(tree, headingItem, "Unknown4", FloatText(unknown4));
  ValueChild(tree, headingItem, "Unknown5", FloatText(unknown5));
  ValueChild(tree, headingItem, "GeosetID", IntText(geosetId));
  if (hasTrack) KgaoBuildTree(track, tree, headingItem);
}

void GeoaChunk::Read(ByteReader& r) {
  Release();
  if (!r.I32(size) || size <= 0) return;
  // A record without room for its seven fields ends the list.
  ReadSizedRecords(r, size, GeosetAnimation::kFieldsSize, [&](std::size_t end) {
    animations.emplace_back().Read(r, end);
    ++count;
  });
}

void GeoaChunk::Write(ByteWriter& w) const {
  w.Tag(kTag);
  w.I32(size);
  for (const GeosetAnimation& a : animations) a.Write(w);
}

void GeoaChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("GEOA - Geoset Animations", parent);
  // The records hang under the "Bytes" label, after its value.
  const TreeItem bytes = tree.InsertItem("Bytes", headingItem);
  tree.InsertItem(IntText(size), bytes);
  for (GeosetAnimation& a : animations) a.BuildTree(tree, bytes);
}

std::int32_t GeoaChunk::TotalSize() const { return ChunkTotal(size); }

void GeoaChunk::Release() { *this = GeoaChunk{}; }

}  // namespace quarvel
